#include "ui/frontend/scripting/mapi_helper.h"

#include <QWidget>

#include "platform/base/code_page.h"
#include "platform/com/ole_window.h"
#include "platform/com/runtime.h"
#include "platform/mail/mapi.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "platform/win/qt_window.h"
#include "shared/mapi_loader.h"
#include "shared/mapi_profiles.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/messages.h"

namespace qdx {

using namespace qdx::mail;

namespace {

using HrQueryAllRowsFn = HRESULT (*)(IMAPITable*, SPropTagArray*, void*, void*, LONG, SRowSet**);
using FreeProwsFn = void (*)(SRowSet*);

constexpr ULONG PR_STORE_SUPPORT_MASK = propTag(PT_LONG, 0x340D);
constexpr LONG STORE_HTML_OK = 0x00010000;

bool storeSupportsHtml(IMessage* message) {
  SPropTagArray tags{1, {PR_STORE_SUPPORT_MASK}};
  ULONG count = 0;
  SPropValue* values = nullptr;
  const bool html = message->GetProps(&tags, 0, &count, &values) == S_OK && values && count == 1 &&
                    propType(values[0].ulPropTag) == PT_LONG &&
                    (values[0].Value.l & STORE_HTML_OK) != 0;
  FreeMapiBuffer(values);
  return html;
}

// The body with every line break (CR LF, then CR, then LF) as an HTML break.
WideString withHtmlBreaks(WideStringView body) {
  WideString out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == u'\r' || body[i] == u'\n') {
      if (body[i] == u'\r' && i + 1 < body.size() && body[i + 1] == u'\n') ++i;
      out += u"<br>";
    } else {
      out += body[i];
    }
  }
  return out;
}

}  // namespace

int MajorVersionOf(WideStringView versionText) {
  const size_t stop = versionText.find(u'.');
  if (stop == WideStringView::npos || stop == 0 || stop > 9) return -1;
  int major = 0;
  for (char16_t c : versionText.substr(0, stop)) {
    if (c < u'0' || c > u'9') return -1;
    major = major * 10 + (c - u'0');
  }
  return major;
}

void BringWindowToFront(HWND window) {
  if (!IsWindow(window)) return;
  if (QWidget* widget = qtWindowWidget(window)) {
    widget->raise();
    widget->activateWindow();
  }
}

TMAPIEmailHelper::TMAPIEmailHelper()
    : m_application(createInstanceByName(u"Outlook.Application").query<IDispatch>()) {
  // A provider missing or of another architecture leaves MAPI uninitialised.
  if (MapiEntryPoint("MAPIInitialize") && !MapiBitnessMismatch()) m_mapi.emplace();
}

TMAPIEmailHelper::~TMAPIEmailHelper() = default;

LateBound& TMAPIEmailHelper::nameSpace() {
  if (!m_namespace) Logon();
  return *m_namespace;
}

std::string TMAPIEmailHelper::GetProfileName() {
  if (!m_profileName) {
    if (!m_profiles) m_profiles = std::make_unique<TMAPIProfiles>();
    if (m_profiles->DefaultIndex() < 0) return {};
    m_profileName = m_profiles->GetName(m_profiles->DefaultIndex());
  }
  return *m_profileName;
}

void TMAPIEmailHelper::Logon() {
  const std::string profile = GetProfileName();
  LateBound ns = m_application.object(u"GetNamespace", {Variant(u"MAPI")});
  ns.call(u"Logon", {Variant(ansiToWide(profile)), Variant::missing(), Variant(profile.empty()),
                     Variant(false)});
  m_namespace.emplace(std::move(ns));
}

void TMAPIEmailHelper::Logoff() {
  m_namespace.reset();
}

void TMAPIEmailHelper::CreateDraftMessage(WideStringView subject, WideStringView body,
                                          const TEmailRecipients& recipients, LONG) {
  MapiInitialization mapi;
  struct DropObjects {
    TMAPIEmailHelper& helper;
    ~DropObjects() {
      helper.m_item.reset();
      helper.m_folder.reset();
    }
  } drop{*this};

  m_folder.emplace(nameSpace().object(u"GetDefaultFolder", {Variant(olFolderSentMail)}));
  m_item.emplace(m_folder->object(u"Items").object(u"Add", {Variant(u"IPM.Note")}));
  m_item->call(u"Save");
  m_entryID = m_item->get(u"EntryID").toString();
  if (m_entryID.empty()) throw EMAPIEmailHelperError(mapi_helper_msg::kNoEntryID);
  m_storeID = m_folder->get(u"StoreID").toString();
  if (m_storeID.empty()) throw EMAPIEmailHelperError(mapi_helper_msg::kNoStoreID);

  AddRecipients(recipients);
  m_item->put(u"Subject", Variant(WideString(subject)));
  m_item->put(u"DeleteAfterSubmit", Variant(false));
  m_item->call(u"Save");
  const ComPtr<IMessage> message = OutlookItemMessage(*m_item);
  setBody(message.get(), body);
  m_item->call(u"Save");

  resolveRecipients(message.get());
  fileSentCopyIn(message.get());
  // The MAPI changes are the message's own: written so that the draft keeps them.
  message->SaveChanges(KEEP_OPEN_READWRITE);
}

void TMAPIEmailHelper::setBody(IMessage* message, WideStringView body) {
  const WideString text = WideTrim(body);
  if (WideUpperCase(WideStringView(text).substr(0, 5)) != u"<HTML") {
    m_item->put(u"Body", Variant(text));
    return;
  }
  const WideString html = withHtmlBreaks(text);
  m_item->put(u"Body", Variant(html));
  m_item->put(u"HTMLBody", Variant(html));
  if (MajorVersionOf(m_item->get(u"OutlookVersion").toString()) > 9)
    m_item->put(u"BodyFormat", Variant(olFormatHTML));
  if (!storeSupportsHtml(message)) SetHTMLEditorFormat(message);
}

// The recipients as the session's address book resolves them; rows it cannot
// resolve leave the table as it was.
void TMAPIEmailHelper::resolveRecipients(IMessage* message) {
  const ComPtr<IMAPISession> session = OutlookMapiSession(nameSpace(), GetProfileName());
  if (!session) return;
  const auto query = reinterpret_cast<HrQueryAllRowsFn>(MapiEntryPoint("HrQueryAllRows"));
  const auto freeRows = reinterpret_cast<FreeProwsFn>(MapiEntryPoint("FreeProws"));
  if (!query || !freeRows) return;
  ComPtr<IAddrBook> book;
  if (FAILED(session->OpenAddressBook(0, nullptr, 0, book.put())) || !book) return;
  ComPtr<IUnknown> unknown;
  ComPtr<IMAPITable> table;
  if (FAILED(message->GetRecipientTable(0, unknown.put())) || !unknown ||
      FAILED(unknown->QueryInterface(IMAPITable::iid, table.putVoid())))
    return;
  SRowSet* rows = nullptr;
  if (FAILED(query(table.get(), nullptr, nullptr, nullptr, 0, &rows)) || !rows) return;
  struct RowsOwner {
    SRowSet* rows;
    FreeProwsFn free;
    ~RowsOwner() { free(rows); }
  } owner{rows, freeRows};
  // A row set is laid out as an address list: a count, then entries of the same shape.
  auto* list = reinterpret_cast<ADRLIST*>(rows);
  if (SUCCEEDED(book->ResolveName(0, 0, nullptr, list)))
    message->ModifyRecipients(MODRECIP_MODIFY, list);
}

// The sent message is filed in the draft's own folder.
void TMAPIEmailHelper::fileSentCopyIn(IMessage* message) {
  const Variant object = m_folder->get(u"MAPIOBJECT");
  ComPtr<IMAPIProp> folder;
  if ((object.vt != VT_UNKNOWN && object.vt != VT_DISPATCH) || !object.punkVal ||
      FAILED(object.punkVal->QueryInterface(IMAPIProp::iid, folder.putVoid())))
    return;
  SPropTagArray tags{1, {PR_ENTRYID}};
  ULONG count = 0;
  SPropValue* values = nullptr;
  if (folder->GetProps(&tags, 0, &count, &values) == S_OK && values && count == 1) {
    values[0].ulPropTag = PR_SENTMAIL_ENTRYID;
    message->SetProps(1, values, nullptr);
  }
  FreeMapiBuffer(values);
}

void TMAPIEmailHelper::AddRecipients(const TEmailRecipients& recipients) {
  if (recipients.Count() == 0 || !m_item) return;
  AddMessageRecipients(*m_item, recipients);
}

void TMAPIEmailHelper::DisplayDraftMessage() {
  const Variant found = nameSpace().get(u"GetItemFromID", {Variant(m_entryID), Variant(m_storeID)});
  if (found.vt != VT_DISPATCH || !found.pdispVal)
    throw EMAPIEmailHelperError(mapi_helper_msg::kNoMailItem);
  LateBound item(found);
  const LONG before = m_application.object(u"Inspectors").get(u"Count").toInt32();
  try {
    item.call(u"Display", {Variant(false)});
  } catch (const ComError& e) {
    if (e.hr() < 0) throw;
  }
  processMessages();
  if (m_application.object(u"Inspectors").get(u"Count").toInt32() == before) {
    MessageBoxW(nullptr, mapi_helper_msg::kNotDisplayed,
                TranslateToWide(ui_msg::kInformation).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    return;
  }
  const Variant inspector = m_application.call(u"ActiveInspector");
  ComPtr<IOleWindow> window;
  HWND handle = nullptr;
  if ((inspector.vt == VT_DISPATCH || inspector.vt == VT_UNKNOWN) && inspector.punkVal &&
      SUCCEEDED(inspector.punkVal->QueryInterface(IOleWindow::iid, window.putVoid())) &&
      SUCCEEDED(window->GetWindow(&handle))) {
    BringWindowToFront(handle);
  } else if (HWND word = FindWindowW(u"OpusApp", nullptr)) {
    BringWindowToFront(word);
  }
}

}  // namespace qdx
