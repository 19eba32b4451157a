// The automation objects of the mail stand-ins: Outlook's Application and what it
// hands out, and CDO's Session and its messages, each a thin late-bound face over
// the message store. Members take and return Variants and report a failure as an
// automation error with a description. One apartment thread.
#pragma once

#include <memory>
#include <string>

#include "platform/com/ole_window.h"
#include "platform/com/server/arguments.h"
#include "platform/com/server/automation.h"
#include "platform/com/server/automation_error.h"
#include "platform/com/variant.h"
#include "platform/mail/message_store.h"
#include "platform/mail/server/mail_typelib.h"
#include "platform/mail/submission.h"

namespace qdx::mail::server {

// An item open in a compose window, and that window.
struct OpenInspector {
  std::shared_ptr<StoredMessage> message;
  HWND window = nullptr;
};

// What one Outlook application holds.
struct OutlookState {
  std::shared_ptr<MessageStore> store = MessageStore::open();
  // The delivery of the job the application serves: one relay connection for all
  // its messages, and one bound on their time. A logon or logoff starts another.
  std::shared_ptr<SubmitSession> submission = std::make_shared<SubmitSession>();
  // The compose windows open, oldest first; the newest is the active inspector.
  std::vector<OpenInspector> inspectors;
  // The application's entry in the running-object table while a window is open.
  DWORD runningRegistration = 0;
};
using State = std::shared_ptr<OutlookState>;
using Message = std::shared_ptr<StoredMessage>;

template <typename Derived, typename Iface, typename... Extra>
class OlObject : public com::AutomationObject<Derived, Iface, Extra...> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return outlookTypeLibrary(); }
  using ErrorPolicy = com::AutomationErrorPolicy;

 protected:
  std::u16string errorSource() const override { return u"Outlook"; }
};

template <typename Derived, typename Iface>
class CdoObject : public com::AutomationObject<Derived, Iface> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return cdoTypeLibrary(); }
  using ErrorPolicy = com::AutomationErrorPolicy;

 protected:
  std::u16string errorSource() const override { return u"Collaboration Data Objects"; }
};

class OlApplication final : public OlObject<OlApplication, IOlApplication> {
 public:
  OlApplication() : m_state(std::make_shared<OutlookState>()) {}
  explicit OlApplication(State state) : m_state(std::move(state)) {}
  static const com::DispatchMap<OlApplication>& dispatchMap();
  HRESULT GetNamespace(VARIANT type, VARIANT* r);
  HRESULT get_Version(VARIANT* r);
  HRESULT get_Inspectors(VARIANT* r);
  HRESULT ActiveInspector(VARIANT* r);
  HRESULT ActiveExplorer(VARIANT* r);
  HRESULT Quit(VARIANT* r);

 private:
  State m_state;
};

class OlNamespace final : public OlObject<OlNamespace, IOlNamespace> {
 public:
  explicit OlNamespace(State state) : m_state(std::move(state)) {}
  static const com::DispatchMap<OlNamespace>& dispatchMap();
  HRESULT Logon(VARIANT profile, VARIANT password, VARIANT showDialog, VARIANT newSession,
                VARIANT* r);
  HRESULT Logoff(VARIANT* r);
  HRESULT GetDefaultFolder(VARIANT folderType, VARIANT* r);
  HRESULT GetItemFromID(VARIANT entryId, VARIANT storeId, VARIANT* r);
  HRESULT get_MAPIOBJECT(VARIANT* r);

 private:
  State m_state;
};

class OlFolder final : public OlObject<OlFolder, IOlFolder> {
 public:
  OlFolder(State state, std::u16string name) : m_state(std::move(state)), m_name(std::move(name)) {}
  static const com::DispatchMap<OlFolder>& dispatchMap();
  HRESULT get_Items(VARIANT* r);
  HRESULT get_StoreID(VARIANT* r);
  HRESULT get_EntryID(VARIANT* r);
  HRESULT get_MAPIOBJECT(VARIANT* r);
  HRESULT get_Name(VARIANT* r);

 private:
  State m_state;
  std::u16string m_name;
};

class OlItems final : public OlObject<OlItems, IOlItems> {
 public:
  OlItems(State state, std::u16string folder)
      : m_state(std::move(state)), m_folder(std::move(folder)) {}
  static const com::DispatchMap<OlItems>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT get_Count(VARIANT* r);
  HRESULT Add(VARIANT type, VARIANT* r);

 private:
  State m_state;
  std::u16string m_folder;
};

class OlMailItem final : public OlObject<OlMailItem, IOlMailItem> {
 public:
  OlMailItem(State state, Message message)
      : m_state(std::move(state)), m_message(std::move(message)) {}
  static const com::DispatchMap<OlMailItem>& dispatchMap();
#define QDX_MAIL_PROPERTY(Name)   \
  HRESULT get_##Name(VARIANT* r); \
  HRESULT put_##Name(VARIANT v)
  QDX_MAIL_PROPERTY(Subject);
  QDX_MAIL_PROPERTY(Importance);
  QDX_MAIL_PROPERTY(Sensitivity);
  QDX_MAIL_PROPERTY(ReadReceiptRequested);
  QDX_MAIL_PROPERTY(OriginatorDeliveryReportRequested);
  QDX_MAIL_PROPERTY(DeleteAfterSubmit);
  QDX_MAIL_PROPERTY(SentOnBehalfOfName);
  QDX_MAIL_PROPERTY(Body);
  QDX_MAIL_PROPERTY(HTMLBody);
  QDX_MAIL_PROPERTY(BodyFormat);
#undef QDX_MAIL_PROPERTY
  HRESULT get_Attachments(VARIANT* r);
  HRESULT get_Recipients(VARIANT* r);
  HRESULT get_EntryID(VARIANT* r);
  HRESULT get_MAPIOBJECT(VARIANT* r);
  HRESULT get_Application(VARIANT* r);
  HRESULT get_OutlookVersion(VARIANT* r);
  HRESULT Save(VARIANT* r);
  HRESULT Display(VARIANT modal, VARIANT* r);
  HRESULT Delete(VARIANT* r);

 private:
  State m_state;
  Message m_message;
};

class OlRecipients final : public OlObject<OlRecipients, IOlRecipients> {
 public:
  explicit OlRecipients(Message message) : m_message(std::move(message)) {}
  static const com::DispatchMap<OlRecipients>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT get_Count(VARIANT* r);
  HRESULT Add(VARIANT name, VARIANT* r);
  HRESULT ResolveAll(VARIANT* r);

 private:
  Message m_message;
};

class OlRecipient final : public OlObject<OlRecipient, IOlRecipient> {
 public:
  OlRecipient(Message message, size_t index) : m_message(std::move(message)), m_index(index) {}
  static const com::DispatchMap<OlRecipient>& dispatchMap();
  HRESULT get_Type(VARIANT* r);
  HRESULT put_Type(VARIANT v);
  HRESULT get_Name(VARIANT* r);
  HRESULT get_Address(VARIANT* r);
  HRESULT get_Resolved(VARIANT* r);

 private:
  PropMap& row();
  Message m_message;
  size_t m_index;
};

class OlAttachments final : public OlObject<OlAttachments, IOlAttachments> {
 public:
  explicit OlAttachments(Message message) : m_message(std::move(message)) {}
  static const com::DispatchMap<OlAttachments>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT get_Count(VARIANT* r);
  HRESULT Add(VARIANT source, VARIANT type, VARIANT position, VARIANT displayName, VARIANT* r);

 private:
  Message m_message;
};

class OlAttachment final : public OlObject<OlAttachment, IOlAttachment> {
 public:
  OlAttachment(Message message, size_t index) : m_message(std::move(message)), m_index(index) {}
  static const com::DispatchMap<OlAttachment>& dispatchMap();
  HRESULT get_FileName(VARIANT* r);
  HRESULT get_Position(VARIANT* r);

 private:
  Message m_message;
  size_t m_index;
};

class OlInspectors final : public OlObject<OlInspectors, IOlInspectors> {
 public:
  explicit OlInspectors(State state) : m_state(std::move(state)) {}
  static const com::DispatchMap<OlInspectors>& dispatchMap();
  HRESULT get_Count(VARIANT* r);

 private:
  State m_state;
};

// Also the window of its compose window.
class OlInspector final : public OlObject<OlInspector, IOlInspector, IOleWindow> {
 public:
  OlInspector(State state, OpenInspector open)
      : m_state(std::move(state)), m_open(std::move(open)) {}
  static const com::DispatchMap<OlInspector>& dispatchMap();
  HRESULT get_CurrentItem(VARIANT* r);
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

 private:
  State m_state;
  OpenInspector m_open;
};

// ---- CDO ------------------------------------------------------------------------

struct CdoState {
  std::shared_ptr<MessageStore> store;
  std::shared_ptr<SubmitSession> submission;  // one per logon
  std::u16string profile;
  bool loggedOn = false;
};
using CdoStatePtr = std::shared_ptr<CdoState>;

class CdoSession final : public CdoObject<CdoSession, ICdoSession> {
 public:
  CdoSession() : m_state(std::make_shared<CdoState>()) {}
  static const com::DispatchMap<CdoSession>& dispatchMap();
  HRESULT Logon(VARIANT profileName, VARIANT profilePassword, VARIANT showDialog,
                VARIANT newSession, VARIANT parentWindow, VARIANT noMail, VARIANT profileInfo,
                VARIANT* r);
  HRESULT Logoff(VARIANT* r);
  HRESULT get_Name(VARIANT* r);
  HRESULT get_Outbox(VARIANT* r);

 private:
  CdoStatePtr m_state;
};

class CdoFolder final : public CdoObject<CdoFolder, ICdoFolder> {
 public:
  explicit CdoFolder(CdoStatePtr state) : m_state(std::move(state)) {}
  static const com::DispatchMap<CdoFolder>& dispatchMap();
  HRESULT get_Messages(VARIANT* r);
  HRESULT get_Name(VARIANT* r);

 private:
  CdoStatePtr m_state;
};

class CdoMessages final : public CdoObject<CdoMessages, ICdoMessages> {
 public:
  explicit CdoMessages(CdoStatePtr state) : m_state(std::move(state)) {}
  static const com::DispatchMap<CdoMessages>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT get_Count(VARIANT* r);
  HRESULT Add(VARIANT subject, VARIANT text, VARIANT type, VARIANT importance, VARIANT* r);

 private:
  CdoStatePtr m_state;
};

class CdoMessage final : public CdoObject<CdoMessage, ICdoMessage> {
 public:
  CdoMessage(CdoStatePtr state, Message message)
      : m_state(std::move(state)), m_message(std::move(message)) {}
  static const com::DispatchMap<CdoMessage>& dispatchMap();
  HRESULT get_Subject(VARIANT* r);
  HRESULT put_Subject(VARIANT v);
  HRESULT get_Text(VARIANT* r);
  HRESULT put_Text(VARIANT v);
  HRESULT get_Attachments(VARIANT* r);
  HRESULT get_Recipients(VARIANT* r);
  HRESULT Send(VARIANT saveCopy, VARIANT showDialog, VARIANT parentWindow, VARIANT* r);
  HRESULT Update(VARIANT makePermanent, VARIANT refreshObject, VARIANT* r);

 private:
  CdoStatePtr m_state;
  Message m_message;
};

class CdoAttachments final : public CdoObject<CdoAttachments, ICdoAttachments> {
 public:
  explicit CdoAttachments(Message message) : m_message(std::move(message)) {}
  static const com::DispatchMap<CdoAttachments>& dispatchMap();
  HRESULT get_Count(VARIANT* r);
  HRESULT Add(VARIANT name, VARIANT position, VARIANT type, VARIANT source, VARIANT* r);

 private:
  Message m_message;
};

class CdoRecipients final : public CdoObject<CdoRecipients, ICdoRecipients> {
 public:
  explicit CdoRecipients(Message message) : m_message(std::move(message)) {}
  static const com::DispatchMap<CdoRecipients>& dispatchMap();
  HRESULT get_Count(VARIANT* r);
  HRESULT Add(VARIANT name, VARIANT address, VARIANT type, VARIANT entryId, VARIANT* r);

 private:
  Message m_message;
};

class CdoRecipient final : public CdoObject<CdoRecipient, ICdoRecipient> {
 public:
  CdoRecipient(Message message, size_t index) : m_message(std::move(message)), m_index(index) {}
  static const com::DispatchMap<CdoRecipient>& dispatchMap();
  HRESULT get_Name(VARIANT* r);
  HRESULT put_Name(VARIANT v);
  HRESULT get_Address(VARIANT* r);
  HRESULT put_Address(VARIANT v);
  HRESULT get_Type(VARIANT* r);
  HRESULT put_Type(VARIANT v);

 private:
  PropMap& row();
  Message m_message;
  size_t m_index;
};

// ---- shared helpers -----------------------------------------------------------

// Arguments and results, read and written as every stand-in does.
using com::args::deref, com::args::given, com::args::text, com::args::number, com::args::flag,
    com::args::put, com::args::putObject, com::args::putNothing;
// An attachment row for a file read from disk; throws com::AutomationError when it cannot be read.
PropMap attachmentFromFile(const std::u16string& source, const std::u16string& displayName,
                           LONG position);
// Sets a recipient row's address from a text that is an address, "SMTP:address" or
// "name <address>"; returns false when the text holds no address.
bool resolveRecipient(PropMap& row, const std::u16string& text);

}  // namespace qdx::mail::server
