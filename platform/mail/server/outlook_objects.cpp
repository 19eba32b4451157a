// Outlook.Application over the message store: the "MAPI" namespace, its default
// folders, items created in a folder and saved there, recipients and attachments,
// and the Extended MAPI objects behind them.
#include "platform/base/unicode.h"
#include "platform/http/html_text.h"
#include "platform/mail/mapi_message.h"
#include "platform/mail/server/compose_window.h"
#include "platform/mail/server/mapi_session.h"
#include "platform/mail/server/objects.h"
#include "platform/win/window.h"

namespace qdx::mail::server {

using com::DispatchMap;

namespace {

constexpr HRESULT kNotFound = static_cast<HRESULT>(0x8004010F);  // MAPI_E_NOT_FOUND
constexpr LONG olFormatPlain = 1, olFormatHTML = 2;
// The version the stand-in reports as Outlook's.
constexpr char16_t kVersion[] = u"16.0.0.0";

std::u16string hexWide(const std::vector<BYTE>& bytes) {
  return utf8ToUtf16(hexText(bytes));
}

std::vector<BYTE> idFromText(const std::u16string& text, const char* what) {
  const auto bytes = bytesFromHex(utf16ToUtf8(text));
  if (!bytes || bytes->empty())
    throw com::AutomationError(E_INVALIDARG, std::string("The ") + what + " is not valid.");
  return *bytes;
}

size_t itemIndex(const VARIANT& index, size_t count) {
  const LONG n = number(index, "Index", 0);
  if (n < 1 || static_cast<size_t>(n) > count)
    throw com::AutomationError(DISP_E_BADINDEX, "Array index out of bounds.");
  return static_cast<size_t>(n - 1);
}

template <typename T>
void putUnknown(VARIANT* r, ComPtr<T> object) {
  put(r, Variant(static_cast<IUnknown*>(object.get())));
}

}  // namespace

// ---- Application ------------------------------------------------------------------

const DispatchMap<OlApplication>& OlApplication::dispatchMap() {
  static const DispatchMap<OlApplication> map{QDX_DISP_METHOD(OlApplication, GetNamespace),
                                              QDX_DISP_GET(OlApplication, Inspectors),
                                              QDX_DISP_METHOD(OlApplication, ActiveInspector),
                                              QDX_DISP_METHOD(OlApplication, ActiveExplorer),
                                              QDX_DISP_METHOD(OlApplication, Quit),
                                              QDX_DISP_GET(OlApplication, Version)};
  return map;
}

HRESULT OlApplication::get_Version(VARIANT* r) {
  put(r, Variant(kVersion));
  return S_OK;
}

HRESULT OlApplication::GetNamespace(VARIANT type, VARIANT* r) {
  if (text(type, "Type") != u"MAPI")
    throw com::AutomationError(E_INVALIDARG, "The only namespace is \"MAPI\".");
  putObject<OlNamespace>(r, m_state);
  return S_OK;
}

HRESULT OlApplication::get_Inspectors(VARIANT* r) {
  putObject<OlInspectors>(r, m_state);
  return S_OK;
}

HRESULT OlApplication::ActiveInspector(VARIANT* r) {
  if (m_state->inspectors.empty())
    putNothing(r);
  else
    putObject<OlInspector>(r, m_state, m_state->inspectors.back());
  return S_OK;
}

// Only compose windows are shown here: there is no explorer window.
HRESULT OlApplication::ActiveExplorer(VARIANT* r) {
  putNothing(r);
  return S_OK;
}

HRESULT OlApplication::Quit(VARIANT* r) {
  putNothing(r);
  return S_OK;
}

// ---- Namespace --------------------------------------------------------------------

const DispatchMap<OlNamespace>& OlNamespace::dispatchMap() {
  static const DispatchMap<OlNamespace> map{
      QDX_DISP_METHOD(OlNamespace, Logon), QDX_DISP_METHOD(OlNamespace, Logoff),
      QDX_DISP_METHOD(OlNamespace, GetDefaultFolder), QDX_DISP_METHOD(OlNamespace, GetItemFromID),
      QDX_DISP_GET(OlNamespace, MAPIOBJECT)};
  return map;
}

// The store is the current user's whatever profile is named: there is one.
HRESULT OlNamespace::Logon(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT* r) {
  m_state->submission = std::make_shared<SubmitSession>();
  putNothing(r);
  return S_OK;
}

// Closes the relay connection of the session's job, once the copies of the
// messages it sent are on disk.
HRESULT OlNamespace::Logoff(VARIANT* r) {
  m_state->store->flushFiled();
  m_state->submission = std::make_shared<SubmitSession>();
  putNothing(r);
  return S_OK;
}

HRESULT OlNamespace::GetDefaultFolder(VARIANT folderType, VARIANT* r) {
  const auto name = defaultFolderName(number(folderType, "FolderType", -1));
  if (!name) throw com::AutomationError(E_INVALIDARG, "The folder type is not a default folder.");
  putObject<OlFolder>(r, m_state, *name);
  return S_OK;
}

HRESULT OlNamespace::GetItemFromID(VARIANT entryId, VARIANT storeId, VARIANT* r) {
  const auto id = idFromText(text(entryId, "EntryIDItem"), "entry id");
  if (given(storeId) &&
      idFromText(text(storeId, "EntryIDStore"), "store id") != m_state->store->storeId())
    throw com::AutomationError(kNotFound, "The message store could not be found.");
  Message message = m_state->store->load(id);
  if (!message) throw com::AutomationError(kNotFound, "The item could not be found.");
  putObject<OlMailItem>(r, m_state, message);
  return S_OK;
}

// The Extended MAPI session of the namespace's store.
HRESULT OlNamespace::get_MAPIOBJECT(VARIANT* r) {
  putUnknown(r, makeMapiSession(m_state->store));
  return S_OK;
}

// ---- Folder and items ---------------------------------------------------------------

const DispatchMap<OlFolder>& OlFolder::dispatchMap() {
  static const DispatchMap<OlFolder> map{
      QDX_DISP_GET(OlFolder, Items), QDX_DISP_GET(OlFolder, StoreID),
      QDX_DISP_GET(OlFolder, EntryID), QDX_DISP_GET(OlFolder, MAPIOBJECT),
      QDX_DISP_GET(OlFolder, Name)};
  return map;
}

HRESULT OlFolder::get_Items(VARIANT* r) {
  putObject<OlItems>(r, m_state, m_name);
  return S_OK;
}
HRESULT OlFolder::get_StoreID(VARIANT* r) {
  put(r, Variant(hexWide(m_state->store->storeId())));
  return S_OK;
}
HRESULT OlFolder::get_EntryID(VARIANT* r) {
  put(r, Variant(hexWide(m_state->store->folderEntryId(m_name))));
  return S_OK;
}
HRESULT OlFolder::get_MAPIOBJECT(VARIANT* r) {
  PropMap props;
  setProp(props, PR_ENTRYID, m_state->store->folderEntryId(m_name));
  setProp(props, PR_DISPLAY_NAME, m_name);
  putUnknown(r, makeMapiProps(m_state->store, std::move(props)));
  return S_OK;
}
HRESULT OlFolder::get_Name(VARIANT* r) {
  put(r, Variant(m_name));
  return S_OK;
}

const DispatchMap<OlItems>& OlItems::dispatchMap() {
  static const DispatchMap<OlItems> map{
      QDX_DISP_METHOD(OlItems, Item), QDX_DISP_GET(OlItems, Count), QDX_DISP_METHOD(OlItems, Add)};
  return map;
}

HRESULT OlItems::Item(VARIANT index, VARIANT* r) {
  const auto all = m_state->store->messages(m_folder);
  putObject<OlMailItem>(r, m_state, all[itemIndex(index, all.size())]);
  return S_OK;
}
HRESULT OlItems::get_Count(VARIANT* r) {
  put(r, Variant(static_cast<LONG>(m_state->store->messages(m_folder).size())));
  return S_OK;
}
HRESULT OlItems::Add(VARIANT type, VARIANT* r) {
  const std::u16string cls = text(type, "Type", u"IPM.Note");
  if (cls != u"IPM.Note" && cls != u"0")
    throw com::AutomationError(E_INVALIDARG, "Only mail items (\"IPM.Note\") can be added.");
  auto message = std::make_shared<StoredMessage>();
  message->folder = m_folder;
  setProp(message->props, PR_MESSAGE_CLASS, std::u16string(u"IPM.Note"));
  setProp(message->props, PR_IMPORTANCE, int32_t(1));
  putObject<OlMailItem>(r, m_state, message);
  return S_OK;
}

// ---- Mail item --------------------------------------------------------------------

const DispatchMap<OlMailItem>& OlMailItem::dispatchMap() {
  static const DispatchMap<OlMailItem> map{
#define QDX_BOTH(Name) QDX_DISP_GET(OlMailItem, Name), QDX_DISP_PUT(OlMailItem, Name)
      QDX_BOTH(Subject),
      QDX_BOTH(Importance),
      QDX_BOTH(Sensitivity),
      QDX_BOTH(ReadReceiptRequested),
      QDX_BOTH(OriginatorDeliveryReportRequested),
      QDX_BOTH(DeleteAfterSubmit),
      QDX_BOTH(SentOnBehalfOfName),
      QDX_BOTH(Body),
      QDX_BOTH(HTMLBody),
      QDX_BOTH(BodyFormat),
#undef QDX_BOTH
      QDX_DISP_GET(OlMailItem, Attachments),
      QDX_DISP_GET(OlMailItem, Recipients),
      QDX_DISP_GET(OlMailItem, EntryID),
      QDX_DISP_GET(OlMailItem, MAPIOBJECT),
      QDX_DISP_GET(OlMailItem, Application),
      QDX_DISP_GET(OlMailItem, OutlookVersion),
      QDX_DISP_METHOD(OlMailItem, Save),
      QDX_DISP_METHOD(OlMailItem, Display),
      QDX_DISP_METHOD(OlMailItem, Delete),
  };
  return map;
}

#define QDX_TEXT_PROPERTY(Name, Tag)                  \
  HRESULT OlMailItem::get_##Name(VARIANT* r) {        \
    put(r, Variant(textProp(m_message->props, Tag))); \
    return S_OK;                                      \
  }                                                   \
  HRESULT OlMailItem::put_##Name(VARIANT v) {         \
    setProp(m_message->props, Tag, text(v, #Name));   \
    return S_OK;                                      \
  }
#define QDX_LONG_PROPERTY(Name, Tag, Fallback)                                     \
  HRESULT OlMailItem::get_##Name(VARIANT* r) {                                     \
    put(r, Variant(static_cast<LONG>(longProp(m_message->props, Tag, Fallback)))); \
    return S_OK;                                                                   \
  }                                                                                \
  HRESULT OlMailItem::put_##Name(VARIANT v) {                                      \
    setProp(m_message->props, Tag, int32_t(number(v, #Name, Fallback)));           \
    return S_OK;                                                                   \
  }
#define QDX_FLAG_PROPERTY(Name, Tag)                       \
  HRESULT OlMailItem::get_##Name(VARIANT* r) {             \
    put(r, Variant(boolProp(m_message->props, Tag)));      \
    return S_OK;                                           \
  }                                                        \
  HRESULT OlMailItem::put_##Name(VARIANT v) {              \
    setProp(m_message->props, Tag, flag(v, #Name, false)); \
    return S_OK;                                           \
  }
QDX_TEXT_PROPERTY(Subject, PR_SUBJECT)
QDX_TEXT_PROPERTY(SentOnBehalfOfName, PR_SENT_REPRESENTING_NAME)
QDX_LONG_PROPERTY(Importance, PR_IMPORTANCE, 1)
QDX_LONG_PROPERTY(Sensitivity, PR_SENSITIVITY, 0)
QDX_FLAG_PROPERTY(ReadReceiptRequested, PR_READ_RECEIPT_REQUESTED)
QDX_FLAG_PROPERTY(OriginatorDeliveryReportRequested, PR_ORIGINATOR_DELIVERY_REPORT_REQUESTED)
QDX_FLAG_PROPERTY(DeleteAfterSubmit, PR_DELETE_AFTER_SUBMIT)
#undef QDX_TEXT_PROPERTY
#undef QDX_LONG_PROPERTY
#undef QDX_FLAG_PROPERTY

HRESULT OlMailItem::get_Body(VARIANT* r) {
  put(r, Variant(textProp(m_message->props, PR_BODY)));
  return S_OK;
}

// A plain body replaces any HTML body, as setting it in the editor does.
HRESULT OlMailItem::put_Body(VARIANT v) {
  setProp(m_message->props, PR_BODY, text(v, "Body"));
  m_message->props.erase(propId(PR_HTML));
  return S_OK;
}

HRESULT OlMailItem::get_HTMLBody(VARIANT* r) {
  put(r, Variant(htmlFromPropBytes(binaryProp(m_message->props, PR_HTML))));
  return S_OK;
}

// An HTML body also gives the plain body its text, so readers without HTML see it.
HRESULT OlMailItem::put_HTMLBody(VARIANT v) {
  const std::u16string html = text(v, "HTMLBody");
  setProp(m_message->props, PR_HTML, htmlPropBytes(html));
  setProp(m_message->props, PR_BODY, http::htmlToPlainText(html));
  setProp(m_message->props, PR_MSG_EDITOR_FORMAT, int32_t(olFormatHTML));
  return S_OK;
}

HRESULT OlMailItem::get_BodyFormat(VARIANT* r) {
  const bool html = findProp(m_message->props, PR_HTML) != nullptr;
  put(r, Variant(static_cast<LONG>(longProp(m_message->props, PR_MSG_EDITOR_FORMAT,
                                            html ? olFormatHTML : olFormatPlain))));
  return S_OK;
}

HRESULT OlMailItem::put_BodyFormat(VARIANT v) {
  const LONG format = number(v, "BodyFormat", olFormatPlain);
  if (format < 1 || format > 3)
    throw com::AutomationError(E_INVALIDARG, "The body format is not valid.");
  setProp(m_message->props, PR_MSG_EDITOR_FORMAT, int32_t(format));
  if (format == olFormatPlain) m_message->props.erase(propId(PR_HTML));
  return S_OK;
}

HRESULT OlMailItem::get_Attachments(VARIANT* r) {
  putObject<OlAttachments>(r, m_message);
  return S_OK;
}
HRESULT OlMailItem::get_Recipients(VARIANT* r) {
  putObject<OlRecipients>(r, m_message);
  return S_OK;
}
HRESULT OlMailItem::get_EntryID(VARIANT* r) {
  put(r, Variant(hexWide(m_message->entryId)));
  return S_OK;
}
HRESULT OlMailItem::get_MAPIOBJECT(VARIANT* r) {
  putUnknown(r, makeMapiMessage(m_state->store, m_message, m_state->submission));
  return S_OK;
}
HRESULT OlMailItem::Save(VARIANT* r) {
  try {
    m_state->store->save(*m_message, Durability::Unsynced);
  } catch (const std::exception& e) {
    throw com::AutomationError(E_FAIL, e.what());
  }
  putNothing(r);
  return S_OK;
}

HRESULT OlMailItem::get_Application(VARIANT* r) {
  putObject<OlApplication>(r, m_state);
  return S_OK;
}
HRESULT OlMailItem::get_OutlookVersion(VARIANT* r) {
  put(r, Variant(kVersion));
  return S_OK;
}

// Modeless always: the window stays open after the call. Without a QApplication
// nothing can be shown, so no inspector opens either.
HRESULT OlMailItem::Display(VARIANT, VARIANT* r) {
  openComposeWindow(m_state, m_message);
  putNothing(r);
  return S_OK;
}

// An item never saved has nothing in the store to remove.
HRESULT OlMailItem::Delete(VARIANT* r) {
  try {
    m_state->store->remove(*m_message);
  } catch (const std::exception& e) {
    throw com::AutomationError(E_FAIL, e.what());
  }
  putNothing(r);
  return S_OK;
}

// ---- Recipients -------------------------------------------------------------------

const DispatchMap<OlRecipients>& OlRecipients::dispatchMap() {
  static const DispatchMap<OlRecipients> map{
      QDX_DISP_METHOD(OlRecipients, Item), QDX_DISP_GET(OlRecipients, Count),
      QDX_DISP_METHOD(OlRecipients, Add), QDX_DISP_METHOD(OlRecipients, ResolveAll)};
  return map;
}

HRESULT OlRecipients::Item(VARIANT index, VARIANT* r) {
  putObject<OlRecipient>(r, m_message, itemIndex(index, m_message->recipients.size()));
  return S_OK;
}
HRESULT OlRecipients::get_Count(VARIANT* r) {
  put(r, Variant(static_cast<LONG>(m_message->recipients.size())));
  return S_OK;
}
HRESULT OlRecipients::Add(VARIANT name, VARIANT* r) {
  const std::u16string value = text(name, "Name");
  if (value.empty())
    throw com::AutomationError(E_INVALIDARG, "A recipient needs a name or an address.");
  PropMap row;
  setProp(row, PR_DISPLAY_NAME, value);
  setProp(row, PR_RECIPIENT_TYPE, int32_t(MAPI_TO));
  m_message->recipients.push_back(std::move(row));
  putObject<OlRecipient>(r, m_message, m_message->recipients.size() - 1);
  return S_OK;
}
HRESULT OlRecipients::ResolveAll(VARIANT* r) {
  bool all = true;
  for (PropMap& row : m_message->recipients) {
    if (!textProp(row, PR_EMAIL_ADDRESS).empty()) continue;
    all = resolveRecipient(row, textProp(row, PR_DISPLAY_NAME)) && all;
  }
  put(r, Variant(all));
  return S_OK;
}

const DispatchMap<OlRecipient>& OlRecipient::dispatchMap() {
  static const DispatchMap<OlRecipient> map{
      QDX_DISP_GET(OlRecipient, Type), QDX_DISP_PUT(OlRecipient, Type),
      QDX_DISP_GET(OlRecipient, Name), QDX_DISP_GET(OlRecipient, Address),
      QDX_DISP_GET(OlRecipient, Resolved)};
  return map;
}

PropMap& OlRecipient::row() {
  if (m_index >= m_message->recipients.size())
    throw com::AutomationError(E_FAIL, "The recipient has been removed.");
  return m_message->recipients[m_index];
}
HRESULT OlRecipient::get_Type(VARIANT* r) {
  put(r, Variant(static_cast<LONG>(longProp(row(), PR_RECIPIENT_TYPE, MAPI_TO))));
  return S_OK;
}
HRESULT OlRecipient::put_Type(VARIANT v) {
  const LONG type = number(v, "Type", MAPI_TO);
  if (type < MAPI_ORIG || type > MAPI_BCC)
    throw com::AutomationError(E_INVALIDARG, "The recipient type is not valid.");
  setProp(row(), PR_RECIPIENT_TYPE, int32_t(type));
  return S_OK;
}
HRESULT OlRecipient::get_Name(VARIANT* r) {
  put(r, Variant(textProp(row(), PR_DISPLAY_NAME)));
  return S_OK;
}
HRESULT OlRecipient::get_Address(VARIANT* r) {
  put(r, Variant(textProp(row(), PR_EMAIL_ADDRESS)));
  return S_OK;
}
HRESULT OlRecipient::get_Resolved(VARIANT* r) {
  put(r, Variant(!textProp(row(), PR_EMAIL_ADDRESS).empty()));
  return S_OK;
}

// ---- Attachments ------------------------------------------------------------------

const DispatchMap<OlAttachments>& OlAttachments::dispatchMap() {
  static const DispatchMap<OlAttachments> map{QDX_DISP_METHOD(OlAttachments, Item),
                                              QDX_DISP_GET(OlAttachments, Count),
                                              QDX_DISP_METHOD(OlAttachments, Add)};
  return map;
}

HRESULT OlAttachments::Item(VARIANT index, VARIANT* r) {
  putObject<OlAttachment>(r, m_message, itemIndex(index, m_message->attachments.size()));
  return S_OK;
}
HRESULT OlAttachments::get_Count(VARIANT* r) {
  put(r, Variant(static_cast<LONG>(m_message->attachments.size())));
  return S_OK;
}
HRESULT OlAttachments::Add(VARIANT source, VARIANT type, VARIANT position, VARIANT displayName,
                           VARIANT* r) {
  if (number(type, "Type", 1) != 1)
    throw com::AutomationError(E_INVALIDARG, "Only attachments by value (type 1) are supported.");
  m_message->attachments.push_back(attachmentFromFile(
      text(source, "Source"), text(displayName, "DisplayName"), number(position, "Position", -1)));
  putObject<OlAttachment>(r, m_message, m_message->attachments.size() - 1);
  return S_OK;
}

const DispatchMap<OlAttachment>& OlAttachment::dispatchMap() {
  static const DispatchMap<OlAttachment> map{QDX_DISP_GET(OlAttachment, FileName),
                                             QDX_DISP_GET(OlAttachment, Position)};
  return map;
}
HRESULT OlAttachment::get_FileName(VARIANT* r) {
  put(r, Variant(textProp(m_message->attachments.at(m_index), PR_ATTACH_LONG_FILENAME)));
  return S_OK;
}
HRESULT OlAttachment::get_Position(VARIANT* r) {
  put(r, Variant(static_cast<LONG>(
             longProp(m_message->attachments.at(m_index), PR_RENDERING_POSITION, -1))));
  return S_OK;
}

// ---- Inspectors -------------------------------------------------------------------

const DispatchMap<OlInspectors>& OlInspectors::dispatchMap() {
  static const DispatchMap<OlInspectors> map{QDX_DISP_GET(OlInspectors, Count)};
  return map;
}
HRESULT OlInspectors::get_Count(VARIANT* r) {
  put(r, Variant(static_cast<LONG>(m_state->inspectors.size())));
  return S_OK;
}

const DispatchMap<OlInspector>& OlInspector::dispatchMap() {
  static const DispatchMap<OlInspector> map{QDX_DISP_GET(OlInspector, CurrentItem)};
  return map;
}
HRESULT OlInspector::get_CurrentItem(VARIANT* r) {
  if (m_open.message)
    putObject<OlMailItem>(r, m_state, m_open.message);
  else
    putNothing(r);
  return S_OK;
}

HRESULT OlInspector::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = IsWindow(m_open.window) ? m_open.window : nullptr;
  return *window ? S_OK : E_FAIL;
}

}  // namespace qdx::mail::server
