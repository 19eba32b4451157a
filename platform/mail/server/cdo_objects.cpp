// MAPI.Session (CDO) over the message store: one logon per session object, the
// outbox with its messages, their recipients and attachments, and Send, which
// delivers a message as the Extended MAPI submission does.
#include <fstream>
#include <iterator>

#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/mail/mapi_message.h"
#include "platform/mail/server/objects.h"

namespace qdx::mail::server {

using com::DispatchMap;

namespace {

constexpr HRESULT kNotLoggedOn = static_cast<HRESULT>(0x80040111);  // MAPI_E_LOGON_FAILED

void checkLoggedOn(const CdoState& state) {
  if (!state.loggedOn) throw com::AutomationError(kNotLoggedOn, "The session is not logged on.");
}

}  // namespace

const DispatchMap<CdoSession>& CdoSession::dispatchMap() {
  static const DispatchMap<CdoSession> map{
      QDX_DISP_METHOD(CdoSession, Logon), QDX_DISP_METHOD(CdoSession, Logoff),
      QDX_DISP_GET(CdoSession, Name), QDX_DISP_GET(CdoSession, Outbox)};
  return map;
}

// There is one profile, the store's user's; a named profile must be that one.
HRESULT CdoSession::Logon(VARIANT profileName, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                          VARIANT* r) {
  const std::u16string profile = text(profileName, "ProfileName");
  if (!profile.empty() && profile != kProfileName)
    throw com::AutomationError(kNotLoggedOn,
                               "The profile \"" + utf16ToUtf8(profile) + "\" does not exist.");
  m_state->store = MessageStore::open();
  m_state->submission = std::make_shared<SubmitSession>();
  m_state->profile = kProfileName;
  m_state->loggedOn = true;
  putNothing(r);
  return S_OK;
}

HRESULT CdoSession::Logoff(VARIANT* r) {
  m_state->loggedOn = false;
  m_state->submission.reset();  // closes the relay connection
  putNothing(r);
  return S_OK;
}

HRESULT CdoSession::get_Name(VARIANT* r) {
  checkLoggedOn(*m_state);
  put(r, Variant(m_state->profile));
  return S_OK;
}

HRESULT CdoSession::get_Outbox(VARIANT* r) {
  checkLoggedOn(*m_state);
  putObject<CdoFolder>(r, m_state);
  return S_OK;
}

const DispatchMap<CdoFolder>& CdoFolder::dispatchMap() {
  static const DispatchMap<CdoFolder> map{QDX_DISP_GET(CdoFolder, Messages),
                                          QDX_DISP_GET(CdoFolder, Name)};
  return map;
}
HRESULT CdoFolder::get_Messages(VARIANT* r) {
  putObject<CdoMessages>(r, m_state);
  return S_OK;
}
HRESULT CdoFolder::get_Name(VARIANT* r) {
  put(r, Variant(u"Outbox"));
  return S_OK;
}

const DispatchMap<CdoMessages>& CdoMessages::dispatchMap() {
  static const DispatchMap<CdoMessages> map{QDX_DISP_METHOD(CdoMessages, Item),
                                            QDX_DISP_GET(CdoMessages, Count),
                                            QDX_DISP_METHOD(CdoMessages, Add)};
  return map;
}
HRESULT CdoMessages::Item(VARIANT index, VARIANT* r) {
  checkLoggedOn(*m_state);
  const auto all = m_state->store->messages(u"Outbox");
  const LONG n = number(index, "Index", 0);
  if (n < 1 || static_cast<size_t>(n) > all.size())
    throw com::AutomationError(DISP_E_BADINDEX, "Array index out of bounds.");
  putObject<CdoMessage>(r, m_state, all[n - 1]);
  return S_OK;
}
HRESULT CdoMessages::get_Count(VARIANT* r) {
  checkLoggedOn(*m_state);
  put(r, Variant(static_cast<LONG>(m_state->store->messages(u"Outbox").size())));
  return S_OK;
}
HRESULT CdoMessages::Add(VARIANT subject, VARIANT textArg, VARIANT, VARIANT importance,
                         VARIANT* r) {
  checkLoggedOn(*m_state);
  auto message = std::make_shared<StoredMessage>();
  message->folder = u"Outbox";
  setProp(message->props, PR_MESSAGE_CLASS, std::u16string(u"IPM.Note"));
  setProp(message->props, PR_SUBJECT, text(subject, "Subject"));
  setProp(message->props, PR_BODY, text(textArg, "Text"));
  setProp(message->props, PR_IMPORTANCE, int32_t(number(importance, "Importance", 1)));
  putObject<CdoMessage>(r, m_state, message);
  return S_OK;
}

const DispatchMap<CdoMessage>& CdoMessage::dispatchMap() {
  static const DispatchMap<CdoMessage> map{
      QDX_DISP_GET(CdoMessage, Subject),     QDX_DISP_PUT(CdoMessage, Subject),
      QDX_DISP_GET(CdoMessage, Text),        QDX_DISP_PUT(CdoMessage, Text),
      QDX_DISP_GET(CdoMessage, Attachments), QDX_DISP_GET(CdoMessage, Recipients),
      QDX_DISP_METHOD(CdoMessage, Send),     QDX_DISP_METHOD(CdoMessage, Update)};
  return map;
}
HRESULT CdoMessage::get_Subject(VARIANT* r) {
  put(r, Variant(textProp(m_message->props, PR_SUBJECT)));
  return S_OK;
}
HRESULT CdoMessage::put_Subject(VARIANT v) {
  setProp(m_message->props, PR_SUBJECT, text(v, "Subject"));
  return S_OK;
}
HRESULT CdoMessage::get_Text(VARIANT* r) {
  put(r, Variant(textProp(m_message->props, PR_BODY)));
  return S_OK;
}
HRESULT CdoMessage::put_Text(VARIANT v) {
  setProp(m_message->props, PR_BODY, text(v, "Text"));
  return S_OK;
}
HRESULT CdoMessage::get_Attachments(VARIANT* r) {
  putObject<CdoAttachments>(r, m_message);
  return S_OK;
}
HRESULT CdoMessage::get_Recipients(VARIANT* r) {
  putObject<CdoRecipients>(r, m_message);
  return S_OK;
}
HRESULT CdoMessage::Send(VARIANT saveCopy, VARIANT, VARIANT, VARIANT* r) {
  checkLoggedOn(*m_state);
  setProp(m_message->props, PR_DELETE_AFTER_SUBMIT, !flag(saveCopy, "SaveCopy", true));
  try {
    submitStoredMessage(*m_state->store, *m_message, *m_state->submission);
  } catch (const std::exception& e) {
    throw com::AutomationError(E_FAIL, e.what());
  }
  putNothing(r);
  return S_OK;
}
HRESULT CdoMessage::Update(VARIANT, VARIANT, VARIANT* r) {
  checkLoggedOn(*m_state);
  m_state->store->save(*m_message);
  putNothing(r);
  return S_OK;
}

const DispatchMap<CdoAttachments>& CdoAttachments::dispatchMap() {
  static const DispatchMap<CdoAttachments> map{QDX_DISP_GET(CdoAttachments, Count),
                                               QDX_DISP_METHOD(CdoAttachments, Add)};
  return map;
}
HRESULT CdoAttachments::get_Count(VARIANT* r) {
  put(r, Variant(static_cast<LONG>(m_message->attachments.size())));
  return S_OK;
}
HRESULT CdoAttachments::Add(VARIANT name, VARIANT position, VARIANT type, VARIANT source,
                            VARIANT* r) {
  if (number(type, "Type", 1) != 1)
    throw com::AutomationError(E_INVALIDARG, "Only file attachments (type 1) are supported.");
  m_message->attachments.push_back(attachmentFromFile(text(source, "Source"), text(name, "Name"),
                                                      number(position, "Position", -1)));
  putNothing(r);
  return S_OK;
}

const DispatchMap<CdoRecipients>& CdoRecipients::dispatchMap() {
  static const DispatchMap<CdoRecipients> map{QDX_DISP_GET(CdoRecipients, Count),
                                              QDX_DISP_METHOD(CdoRecipients, Add)};
  return map;
}
HRESULT CdoRecipients::get_Count(VARIANT* r) {
  put(r, Variant(static_cast<LONG>(m_message->recipients.size())));
  return S_OK;
}
HRESULT CdoRecipients::Add(VARIANT name, VARIANT address, VARIANT type, VARIANT, VARIANT* r) {
  PropMap row;
  const std::u16string displayName = text(name, "Name");
  const std::u16string addressText = text(address, "Address");
  setProp(row, PR_DISPLAY_NAME, displayName);
  setProp(row, PR_RECIPIENT_TYPE, int32_t(number(type, "Type", MAPI_TO)));
  if (!addressText.empty()) {
    if (!resolveRecipient(row, addressText))
      throw com::AutomationError(E_INVALIDARG,
                                 "The address \"" + utf16ToUtf8(addressText) + "\" is not valid.");
    if (!displayName.empty()) setProp(row, PR_DISPLAY_NAME, displayName);
  } else {
    resolveRecipient(row, displayName);
  }
  m_message->recipients.push_back(std::move(row));
  putObject<CdoRecipient>(r, m_message, m_message->recipients.size() - 1);
  return S_OK;
}

const DispatchMap<CdoRecipient>& CdoRecipient::dispatchMap() {
  static const DispatchMap<CdoRecipient> map{
      QDX_DISP_GET(CdoRecipient, Name),    QDX_DISP_PUT(CdoRecipient, Name),
      QDX_DISP_GET(CdoRecipient, Address), QDX_DISP_PUT(CdoRecipient, Address),
      QDX_DISP_GET(CdoRecipient, Type),    QDX_DISP_PUT(CdoRecipient, Type)};
  return map;
}
PropMap& CdoRecipient::row() {
  if (m_index >= m_message->recipients.size())
    throw com::AutomationError(E_FAIL, "The recipient has been removed.");
  return m_message->recipients[m_index];
}
HRESULT CdoRecipient::get_Name(VARIANT* r) {
  put(r, Variant(textProp(row(), PR_DISPLAY_NAME)));
  return S_OK;
}
// A name that is an address resolves the recipient to it, as the address book does.
HRESULT CdoRecipient::put_Name(VARIANT v) {
  const std::u16string name = text(v, "Name");
  if (!resolveRecipient(row(), name)) setProp(row(), PR_DISPLAY_NAME, name);
  return S_OK;
}
HRESULT CdoRecipient::get_Address(VARIANT* r) {
  const std::u16string address = textProp(row(), PR_EMAIL_ADDRESS);
  put(r, Variant(address.empty() ? address : u"SMTP:" + address));
  return S_OK;
}
HRESULT CdoRecipient::put_Address(VARIANT v) {
  const std::u16string address = text(v, "Address");
  const std::u16string name = textProp(row(), PR_DISPLAY_NAME);
  if (!resolveRecipient(row(), address))
    throw com::AutomationError(E_INVALIDARG,
                               "The address \"" + utf16ToUtf8(address) + "\" is not valid.");
  if (!name.empty()) setProp(row(), PR_DISPLAY_NAME, name);
  return S_OK;
}
HRESULT CdoRecipient::get_Type(VARIANT* r) {
  put(r, Variant(static_cast<LONG>(longProp(row(), PR_RECIPIENT_TYPE, MAPI_TO))));
  return S_OK;
}
HRESULT CdoRecipient::put_Type(VARIANT v) {
  setProp(row(), PR_RECIPIENT_TYPE, int32_t(number(v, "Type", MAPI_TO)));
  return S_OK;
}

}  // namespace qdx::mail::server
