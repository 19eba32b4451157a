#include "shared/mapi_routines.h"

#include <string>
#include <vector>

#include "platform/base/code_page.h"
#include "platform/com/com_error.h"
#include "shared/email_util.h"
#include "shared/mapi_loader.h"
#include "shared/one_off_entry_id.h"

namespace qdx {

using namespace qdx::mail;

namespace {

using MAPIInitializeFn = HRESULT (*)(void*);
using MAPIUninitializeFn = void (*)();
using MAPIFreeBufferFn = ULONG (*)(void*);
using MAPILogonExFn = HRESULT (*)(uintptr_t, void*, void*, ULONG, IMAPISession**);

// Logon flags: extended, allow others, and an explicit profile or a dialog allowed.
constexpr ULONG kLogonNamedProfile = 0x38, kLogonDefaultProfile = 0x29;

constexpr ULONG kEditorHTML = 2, kEditorPlainText = 1;
constexpr LONG kMimeTextAndHtml = 0x160000;

void setLongs(IMessage* message, std::initializer_list<std::pair<ULONG, LONG>> values) {
  std::vector<SPropValue> props;
  for (const auto& [tag, value] : values) {
    SPropValue v{};
    v.ulPropTag = tag;
    v.Value.l = value;
    props.push_back(v);
  }
  message->SetProps(static_cast<ULONG>(props.size()), props.data(), nullptr);
}

// The object model's way of adding recipients: by address, typed, then resolved.
void addThroughObjectModel(const LateBound& item, const TEmailRecipients& recipients) {
  LateBound list = item.object(u"Recipients");
  for (size_t i = 0; i < recipients.Count(); ++i) {
    LateBound added = list.object(u"Add", {Variant(recipients[i].EmailAddress)});
    added.put(u"Type", Variant(static_cast<int>(recipients[i].RecipientType)));
  }
  list.call(u"ResolveAll");
}

}  // namespace

MapiInitialization::MapiInitialization() {
  const auto init = reinterpret_cast<MAPIInitializeFn>(MapiEntryPoint("MAPIInitialize"));
  m_ok = init && !MapiBitnessMismatch() && SUCCEEDED(init(nullptr));
}

MapiInitialization::~MapiInitialization() {
  if (!m_ok) return;
  if (const auto done = reinterpret_cast<MAPIUninitializeFn>(MapiEntryPoint("MAPIUninitialize")))
    done();
}

void FreeMapiBuffer(void* buffer) {
  if (const auto free = reinterpret_cast<MAPIFreeBufferFn>(MapiEntryPoint("MAPIFreeBuffer")))
    free(buffer);
}

void SetHTMLEditorFormat(IMessage* message) {
  if (message)
    setLongs(message, {{PR_MSG_EDITOR_FORMAT, kEditorHTML},
                       {PR_INETMAIL_OVERRIDE_FORMAT, kMimeTextAndHtml}});
}

void SetPlainTextEditorFormat(IMessage* message) {
  if (message) setLongs(message, {{PR_MSG_EDITOR_FORMAT, kEditorPlainText}});
}

ComPtr<IMessage> OutlookItemMessage(const LateBound& item) {
  const Variant object = item.get(u"MAPIOBJECT");
  if ((object.vt != VT_UNKNOWN && object.vt != VT_DISPATCH) || !object.punkVal)
    throw ComError(E_NOINTERFACE, u"The item has no MAPI message.");
  ComPtr<IMessage> message;
  throwIfFailedCall(object.punkVal->QueryInterface(IMessage::iid, message.putVoid()));
  return message;
}

ComPtr<IMAPISession> MapiLogon(std::string_view profileName) {
  const auto logon = reinterpret_cast<MAPILogonExFn>(MapiEntryPoint("MAPILogonEx"));
  if (!logon) return nullptr;
  std::string profile(profileName);
  ComPtr<IMAPISession> session;
  if (FAILED(logon(0, profile.empty() ? nullptr : profile.data(), nullptr,
                   profile.empty() ? kLogonDefaultProfile : kLogonNamedProfile, session.put())))
    session.reset();
  return session;
}

ComPtr<IMAPISession> OutlookMapiSession(const LateBound& nameSpace, std::string_view profileName) {
  ComPtr<IMAPISession> session;
  try {
    const Variant object = nameSpace.get(u"MAPIOBJECT");
    if ((object.vt == VT_UNKNOWN || object.vt == VT_DISPATCH) && object.punkVal &&
        SUCCEEDED(object.punkVal->QueryInterface(IMAPISession::iid, session.putVoid())))
      return session;
  } catch (const std::exception&) {
    // No session object: log on below.
  }
  return MapiLogon(profileName);
}

void AddMessageRecipients(const LateBound& item, const TEmailRecipients& recipients) {
  if (recipients.Count() == 0) return;
  try {
    MapiInitialization mapi;
    const ComPtr<IMessage> message = OutlookItemMessage(item);
    // Storage for the address list: texts and entry ids live until ModifyRecipients.
    struct Row {
      WideString name, address, type = u"SMTP";
      std::vector<BYTE> entryId;
      SPropValue values[6]{};
    };
    std::vector<Row> rows(recipients.Count());
    std::vector<BYTE> list(sizeof(ULONG) * 2 + sizeof(ADRENTRY) * rows.size());
    auto* adr = reinterpret_cast<ADRLIST*>(list.data());
    adr->cEntries = static_cast<ULONG>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const TEmailRecipient& r = recipients[i];
      Row& row = rows[i];
      row.name = r.DisplayName.empty() ? r.EmailAddress : r.DisplayName;
      row.address = r.EmailAddress;
      row.values[0].ulPropTag = PR_DISPLAY_NAME;
      row.values[0].Value.lpszW = row.name.data();
      row.values[1].ulPropTag = PR_RECIPIENT_TYPE;
      row.values[1].Value.l = r.RecipientType;
      ULONG count = 2;
      if (!r.EmailAddress.empty() && IsValidEmailAddress(wideToAnsi(r.EmailAddress))) {
        row.entryId = OneOffEntryID(row.name, row.address, OneOffForm::Recipient);
        row.values[2].ulPropTag = PR_EMAIL_ADDRESS;
        row.values[2].Value.lpszW = row.address.data();
        row.values[3].ulPropTag = PR_ADDRTYPE;
        row.values[3].Value.lpszW = row.type.data();
        row.values[4].ulPropTag = PR_ENTRYID;
        row.values[4].Value.bin = {static_cast<ULONG>(row.entryId.size()), row.entryId.data()};
        row.values[5].ulPropTag = PR_DISPLAY_TYPE;
        row.values[5].Value.l = 0;
        count = 6;
      }
      adr->aEntries[i] = ADRENTRY{0, count, row.values};
    }
    throwIfFailedCall(message->ModifyRecipients(MODRECIP_ADD, adr));
  } catch (const std::exception&) {
    try {
      addThroughObjectModel(item, recipients);
    } catch (const std::exception&) {
      // The fall-back's own failures are not reported: the user sees the draft.
    }
  }
}

}  // namespace qdx
