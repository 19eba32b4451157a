// TMAPIAddressBook: picks e-mail recipients from the address book of the default
// MAPI profile for the mail-merge dialog's From, CC and BCC fields, the merge-field
// editor's reply-to and the template editor's sender. Connect logs on and opens the
// default store and the address book; ShowAddressBook shows the book's dialog with
// one or two wells filled from the lists and gives back the chosen recipients as
// "name <address>" lines with SMTP addresses. MAPI is reached only through the
// entry points the MAPI loader bound; failures are shown in message boxes owned by
// the owner window. Caller's (GUI) thread; the object lives for one dialog's use.
#pragma once

#include <functional>
#include <string>

#include "platform/base/status.h"
#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "platform/win/window.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace mail {
struct IAddrBook;
struct IMsgStore;
struct IMAPISession;
}  // namespace mail

class TMAPIAddressBook {
 public:
  // Dialog modes: wells and their recipient types. 4 is the sender ("From"), 5 the
  // copies ("CC", "BCC"), 6 the reply address ("Reply To"); 1 to 3 have MAPI's own
  // titles (To; To, CC; To, CC, BCC). Any other mode shows the book without wells.
  static constexpr int kModeFrom = 4, kModeCopies = 5, kModeReplyTo = 6;

  // Initialises MAPI (when a provider is bound) until the object goes.
  explicit TMAPIAddressBook(HWND ownerWindow);
  ~TMAPIAddressBook();
  TMAPIAddressBook(const TMAPIAddressBook&) = delete;
  TMAPIAddressBook& operator=(const TMAPIAddressBook&) = delete;

  // Logs on to the default profile and opens its default store and address book;
  // on failure shows "The following error occured while trying to connect to a
  // MAPI provider:" with the error's text, and stays not connected.
  void Connect();
  void Disconnect();
  bool Connected() const { return m_connected; }

  // True after OK: the lists then hold the chosen recipients, one line each.
  // Cancelled, failed or not connected: false and the lists as they were; canceled
  // is true only when the user cancelled.
  bool ShowAddressBook(TWideStringList& to, TWideStringList& cc, TWideStringList& bcc, int mode,
                       bool& canceled);
  // The dialog on a data pack's stream form ("TO", "CC", "BCC": UTF-8 lines joined
  // by CR LF), replaced by the chosen recipients after OK.
  bool ExecuteAddressBookDialog(std::string& packText, int mode, bool& canceled);

  // Called right before the dialog opens.
  std::function<void(TMAPIAddressBook* sender)> OnBeforeDialog;

  const WideString& LastErrorText() const { return m_lastErrorText; }
  HRESULT LastErrorCode() const { return m_lastErrorCode; }

 private:
  void release();
  void reportError() const;

  ComPtr<mail::IAddrBook> m_addressBook;
  WideString m_lastErrorText;
  HRESULT m_lastErrorCode = -1;
  ComPtr<mail::IMsgStore> m_store;
  ComPtr<mail::IMAPISession> m_session;
  bool m_connected = false;
  HWND m_ownerWindow;
  bool m_initialized = false;
};

// The lines as one field's text: every CR LF becomes "; ", the result is trimmed
// and a final ";" dropped.
WideString RecipientsToText(WideStringView lines);

}  // namespace qdx
