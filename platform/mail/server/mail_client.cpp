#include "platform/mail/server/mail_client.h"

#include <unistd.h>

#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/mail/mapi_message.h"
#include "platform/mail/server/objects.h"

namespace qdx::mail::server {

using namespace qdx::tlb;

namespace {

MemberDef reserved(DISPID id, const char16_t* name) {
  MemberDef m = method(id, name);
  m.hidden = true;
  return m;
}

InterfaceDef connectionInterface() {
  return {u"IMailConnection",
          IMailConnection::iid,
          InterfaceKind::Dual,
          {
              propGet(1, u"EventSource", type(VT_UNKNOWN)),
              propGet(2, u"Connected", type(VT_BOOL)),
              reserved(3, u"Reserved3"),
              propGet(4, u"SessionID", type(VT_I4)),
              propGet(5, u"AddrBookFieldCount", type(VT_I4)),
              reserved(6, u"Reserved6"),
              reserved(7, u"Reserved7"),
              reserved(8, u"Reserved8"),
              method(9, u"Send", {in(u"SaveCopy", VT_BOOL)}, type(VT_BOOL)),
              method(10, u"SetField", {in(u"Index", VT_I4), in(u"Value", VT_VARIANT)}),
              method(11, u"GetField", {in(u"Index", VT_I4)}, type(VT_VARIANT)),
              reserved(12, u"Reserved12"),
              reserved(13, u"Reserved13"),
              reserved(14, u"Reserved14"),
              reserved(15, u"Reserved15"),
              method(16, u"Compose", {in(u"SaveCopy", VT_BOOL)}, type(VT_I4)),
              method(17, u"IsComposing", {in(u"ComposeID", VT_I4)}, type(VT_BOOL)),
              reserved(18, u"Reserved18"),
              reserved(19, u"Reserved19"),
              reserved(20, u"Reserved20"),
              reserved(21, u"Reserved21"),
              reserved(22, u"Reserved22"),
              method(23, u"ExchangeAddrBook", {in(u"AddrBook", VT_BSTR), in(u"Buffer", VT_VARIANT)},
                     type(VT_VARIANT)),
          },
          u"Connection to the CRM mail client"};
}

InterfaceDef eventInterface() {
  const auto i4 = [](const char16_t* n) { return in(n, VT_I4); };
  const auto text = [](const char16_t* n) { return in(n, VT_BSTR); };
  return {u"IMailConnectionEvents",
          DIID_IMailConnectionEvents,
          InterfaceKind::DispatchOnly,
          {
              method(meComposeBegin, u"OnComposeBegin", {i4(u"SessionID"), i4(u"ComposeID")}),
              method(meComposeEnd, u"OnComposeEnd",
                     {i4(u"SessionID"), i4(u"ComposeID"), in(u"Sent", VT_BOOL)}),
              method(meMessageSent, u"OnMessageSent", {i4(u"SessionID"), text(u"MessageID")}),
              method(meMessageDelivered, u"OnMessageDelivered", {text(u"MessageID")}),
              method(meMessageStatus, u"OnMessageStatus",
                     {i4(u"SessionID"), in(u"Status", VT_VARIANT)}),
              method(meError, u"OnError", {i4(u"ErrorType")}),
              method(meAddrBookOpen, u"OnAddrBookOpen", {text(u"AddrBook")}),
              method(meAddrBookClose, u"OnAddrBookClose", {text(u"AddrBook")}),
              method(meAddrBookUpdate, u"OnAddrBookUpdate",
                     {i4(u"SessionID"), text(u"AddrBook"), i4(u"Rows")}),
              method(meShutdown, u"OnShutdown"),
              method(meUserAction, u"OnUserAction", {i4(u"Action"), text(u"Text")}),
          },
          u"Events of the CRM mail client"};
}

// A field holding one or more recipients, separated by ";".
std::vector<PropMap> recipientRows(const std::u16string& field, LONG type) {
  std::vector<PropMap> rows;
  size_t start = 0;
  while (start <= field.size()) {
    size_t end = field.find(u';', start);
    if (end == std::u16string::npos) end = field.size();
    const std::u16string piece = field.substr(start, end - start);
    if (piece.find_first_not_of(u" \t") != std::u16string::npos) {
      PropMap row;
      if (!resolveRecipient(row, piece))
        throw com::AutomationError(
            E_INVALIDARG, "The recipient \"" + utf16ToUtf8(piece) + "\" has no valid address.");
      setProp(row, PR_RECIPIENT_TYPE, int32_t(type));
      rows.push_back(std::move(row));
    }
    start = end + 1;
  }
  return rows;
}

}  // namespace

const LibraryDef& mailClientTypeLibrary() {
  static const LibraryDef lib{
      .name = u"QDMailClient",
      .libid = LIBID_QDMailClient,
      .major = 1,
      .minor = 0,
      .doc = u"CRM mail client stand-in library",
      .enums = {},
      .interfaces = {connectionInterface(), eventInterface()},
      .coclasses = {{u"CoMailConnection",
                     CLSID_CoMailConnection,
                     {{u"IMailConnection", kImplDefault},
                      {u"IMailConnectionEvents", kImplDefault | kImplSource}},
                     u"CRM mail client connection"}},
  };
  return lib;
}

MailConnection::MailConnection()
    : AutomationObject({DIID_IMailConnectionEvents}),
      m_store(MessageStore::open()),
      m_sessionId(static_cast<LONG>(::getpid())) {}

const com::DispatchMap<MailConnection>& MailConnection::dispatchMap() {
  static const com::DispatchMap<MailConnection> map{
      QDX_DISP_GET(MailConnection, EventSource),
      QDX_DISP_GET(MailConnection, Connected),
      QDX_DISP_METHOD(MailConnection, Reserved3),
      QDX_DISP_GET(MailConnection, SessionID),
      QDX_DISP_GET(MailConnection, AddrBookFieldCount),
      QDX_DISP_METHOD(MailConnection, Reserved6),
      QDX_DISP_METHOD(MailConnection, Reserved7),
      QDX_DISP_METHOD(MailConnection, Reserved8),
      QDX_DISP_METHOD(MailConnection, Send),
      QDX_DISP_METHOD(MailConnection, SetField),
      QDX_DISP_METHOD(MailConnection, GetField),
      QDX_DISP_METHOD(MailConnection, Reserved12),
      QDX_DISP_METHOD(MailConnection, Reserved13),
      QDX_DISP_METHOD(MailConnection, Reserved14),
      QDX_DISP_METHOD(MailConnection, Reserved15),
      QDX_DISP_METHOD(MailConnection, Compose),
      QDX_DISP_METHOD(MailConnection, IsComposing),
      QDX_DISP_METHOD(MailConnection, Reserved18),
      QDX_DISP_METHOD(MailConnection, Reserved19),
      QDX_DISP_METHOD(MailConnection, Reserved20),
      QDX_DISP_METHOD(MailConnection, Reserved21),
      QDX_DISP_METHOD(MailConnection, Reserved22),
      QDX_DISP_METHOD(MailConnection, ExchangeAddrBook),
  };
  return map;
}

HRESULT MailConnection::get_EventSource(IUnknown** value) {
  if (!value) return E_POINTER;
  *value = static_cast<IUnknown*>(static_cast<IConnectionPointContainer*>(this));
  (*value)->AddRef();
  return S_OK;
}

HRESULT MailConnection::get_Connected(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = VARIANT_TRUE;
  return S_OK;
}

HRESULT MailConnection::get_SessionID(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_sessionId;
  return S_OK;
}

// The address book offers no fields here: nothing is exchanged with it.
HRESULT MailConnection::get_AddrBookFieldCount(LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return S_OK;
}

HRESULT MailConnection::ExchangeAddrBook(BSTR, VARIANT, VARIANT* result) {
  if (result) VariantInit(result);
  return E_NOTIMPL;
}

HRESULT MailConnection::SetField(LONG index, VARIANT value) {
  return guarded([&] {
    if (index < 0 || index >= mfFieldCount) return E_INVALIDARG;
    m_fields[index] =
        Variant(value.vt == (VT_BYREF | VT_VARIANT) ? *value.pvarVal : value).toString();
    return S_OK;
  });
}

HRESULT MailConnection::GetField(LONG index, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  if (index < 0 || index >= mfFieldCount) return E_INVALIDARG;
  const auto it = m_fields.find(index);
  Variant(it == m_fields.end() ? std::u16string() : it->second).detach(value);
  return S_OK;
}

StoredMessage MailConnection::composed() const {
  auto field = [&](LONG i) {
    const auto it = m_fields.find(i);
    return it == m_fields.end() ? std::u16string() : it->second;
  };
  StoredMessage m;
  setProp(m.props, PR_MESSAGE_CLASS, std::u16string(u"IPM.Note"));
  setProp(m.props, PR_SUBJECT, field(mfSubject));
  setProp(m.props, PR_BODY, field(mfBody));
  setProp(m.props, PR_READ_RECEIPT_REQUESTED, field(mfReceipt) == u"1");
  const std::u16string priority = field(mfPriority);
  setProp(m.props, PR_IMPORTANCE, int32_t(priority == u"0" ? 0 : priority == u"2" ? 2 : 1));
  if (!field(mfFrom).empty()) {
    PropMap from;
    if (resolveRecipient(from, field(mfFrom))) {
      setProp(m.props, PR_SENT_REPRESENTING_NAME, textProp(from, PR_DISPLAY_NAME));
      setProp(m.props, PR_SENT_REPRESENTING_EMAIL_ADDRESS, textProp(from, PR_EMAIL_ADDRESS));
    } else {
      setProp(m.props, PR_SENT_REPRESENTING_NAME, field(mfFrom));
    }
  }
  for (auto [index, type] : {std::pair{mfTo, MAPI_TO}, {mfCC, MAPI_CC}, {mfBCC, MAPI_BCC}})
    for (PropMap& row : recipientRows(field(index), type)) m.recipients.push_back(std::move(row));
  const std::u16string files = field(mfAttachments);
  size_t start = 0;
  LONG position = 0;
  while (start < files.size()) {
    size_t end = files.find(u';', start);
    if (end == std::u16string::npos) end = files.size();
    const std::u16string file = files.substr(start, end - start);
    if (!file.empty()) m.attachments.push_back(attachmentFromFile(file, {}, position++));
    start = end + 1;
  }
  return m;
}

HRESULT MailConnection::Send(VARIANT_BOOL saveCopy, VARIANT_BOOL* sent) {
  if (!sent) return E_POINTER;
  *sent = VARIANT_FALSE;
  try {
    StoredMessage m = composed();
    m.folder = u"Outbox";
    setProp(m.props, PR_DELETE_AFTER_SUBMIT, saveCopy == VARIANT_FALSE);
    submitStoredMessage(*m_store, m, m_submission);
    *sent = VARIANT_TRUE;
    fire(DIID_IMailConnectionEvents, meMessageSent,
         {Variant(m_sessionId), Variant(utf8ToUtf16(hexText(m.entryId)))});
  } catch (const std::exception&) {
    fire(DIID_IMailConnectionEvents, meError, {Variant(0)});  // an e-mail system error
  }
  return S_OK;
}

HRESULT MailConnection::Compose(VARIANT_BOOL, LONG* composeId) {
  if (!composeId) return E_POINTER;
  *composeId = 0;
  try {
    StoredMessage m = composed();
    m.folder = u"Drafts";
    m_store->save(m);
    *composeId = m_nextComposeId++;
    fire(DIID_IMailConnectionEvents, meComposeBegin, {Variant(m_sessionId), Variant(*composeId)});
    fire(DIID_IMailConnectionEvents, meComposeEnd,
         {Variant(m_sessionId), Variant(*composeId), Variant(false)});
  } catch (const std::exception&) {
    fire(DIID_IMailConnectionEvents, meError, {Variant(0)});
  }
  return S_OK;
}

HRESULT MailConnection::IsComposing(LONG, VARIANT_BOOL* open) {
  if (!open) return E_POINTER;
  *open = VARIANT_FALSE;
  return S_OK;
}

}  // namespace qdx::mail::server
