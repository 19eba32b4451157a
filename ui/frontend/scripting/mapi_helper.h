// TMAPIEmailHelper: builds one e-mail draft in Outlook for the user to finish: an
// unsent item saved in Outlook's default folder 5, addressed through Extended MAPI
// (one-off entry ids, names resolved in the session's address book), with its
// subject and a plain or HTML body, then shown in an inspector. Made per
// WriteEmailEx call. Host's apartment thread (Outlook's objects belong to it).
#pragma once

#include <memory>
#include <optional>

#include "platform/base/exception.h"
#include "platform/com/late_bound.h"
#include "platform/win/window.h"
#include "shared/email_recipients.h"
#include "shared/mapi_routines.h"

namespace qdx {

class TMAPIProfiles;

// Outlook's numbers for the default folders and the HTML body format used here.
inline constexpr LONG olFolderSentMail = 5, olFolderDrafts = 16;
inline constexpr LONG olFormatHTML = 2;

class EMAPIEmailHelperError : public Exception {
 public:
  using Exception::Exception;
};

namespace mapi_helper_msg {
inline constexpr char kNoEntryID[] = "The Outlook message EntryID could not be retrieved.";
inline constexpr char kNoStoreID[] = "The Outlook message StoreID could not be retrieved.";
inline constexpr char kNoMailItem[] = "Unable to retrieve the mail item from the drafts folder.";
inline constexpr char16_t kNotDisplayed[] =
    u"Outlook was unable to display the e-mail message. You can open the message by selecting "
    u"the message from the Drafts folder.";
}  // namespace mapi_helper_msg

class TMAPIEmailHelper {
 public:
  // Creates "Outlook.Application" (throws ComError when it cannot be created) and
  // initialises MAPI when the provider is bound.
  TMAPIEmailHelper();
  ~TMAPIEmailHelper();
  TMAPIEmailHelper(const TMAPIEmailHelper&) = delete;
  TMAPIEmailHelper& operator=(const TMAPIEmailHelper&) = delete;

  bool MAPIInitialized() const { return m_mapi.has_value() && m_mapi->ok(); }
  // The namespace "MAPI", logged on to GetProfileName (the dialog only without one).
  void Logon();
  void Logoff();
  // The name order is taken for the caller's sake; the display names come made.
  void CreateDraftMessage(WideStringView subject, WideStringView body,
                          const TEmailRecipients& recipients, LONG nameOrder);
  // Shows the saved draft; when no inspector opens, says where the draft is.
  void DisplayDraftMessage();
  void AddRecipients(const TEmailRecipients& recipients);
  // The remembered profile name, else the default MAPI profile's (remembered).
  std::string GetProfileName();

  const WideString& EntryID() const { return m_entryID; }
  const WideString& StoreID() const { return m_storeID; }

 private:
  LateBound& nameSpace();
  void setBody(mail::IMessage* message, WideStringView body);
  void resolveRecipients(mail::IMessage* message);
  void fileSentCopyIn(mail::IMessage* message);

  LateBound m_application;
  std::optional<LateBound> m_namespace;
  std::optional<LateBound> m_folder;
  std::optional<LateBound> m_item;
  WideString m_entryID;
  WideString m_storeID;
  std::optional<std::string> m_profileName;
  std::optional<MapiInitialization> m_mapi;
  std::unique_ptr<TMAPIProfiles> m_profiles;
};

// The major version of the text before its first full stop; -1 when that is no number.
int MajorVersionOf(WideStringView versionText);
// Raises and activates a registered window's widget; nothing for an invalid window.
void BringWindowToFront(HWND window);

}  // namespace qdx
