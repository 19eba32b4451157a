#include "engine/email/qd_mail_auto.h"

#include "platform/base/code_page.h"
#include "platform/com/com_error.h"
#include "platform/com/event_sink.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/typeinfo.h"
#include "platform/com/variant.h"

namespace qdx {

using namespace qdx::mail;

HRESULT TQDMailAuto::MailEvent(const DispatchEvent& event) {
  auto arg = [&](std::size_t i) { return i < event.args.size() ? event.args[i] : Variant(); };
  auto num = [&](std::size_t i) { return arg(i).toInt32(); };
  auto text = [&](std::size_t i) { return wideToAnsi(arg(i).toString()); };
  try {
    switch (event.id) {
      case meComposeBegin:
        if (OnComposeBegin) OnComposeBegin(num(0), num(1));
        break;
      case meComposeEnd:
        if (OnComposeEnd) OnComposeEnd(num(0), num(1), arg(2).toBool());
        break;
      case meMessageSent:
        if (OnMessageSent) OnMessageSent(num(0), text(1));
        break;
      case meMessageDelivered:
        if (OnMessageDelivered) OnMessageDelivered(0, text(0));
        break;
      case meError:
        if (OnError) OnError(num(0));
        break;
      case meAddrBookOpen:
        if (OnAddrBookOpen) OnAddrBookOpen(text(0));
        break;
      case meAddrBookClose:
        if (OnAddrBookClose) OnAddrBookClose(text(0));
        break;
      case meAddrBookUpdate:
        if (OnAddrBookUpdate) OnAddrBookUpdate(num(0), text(1), num(2));
        break;
      case meShutdown:
        if (OnShutdown) OnShutdown();
        Disconnect();
        break;
      case meUserAction:
        if (OnUserAction) OnUserAction(num(0), text(1));
        break;
      default:
        break;
    }
    return S_OK;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

TQDMailAuto::TQDMailAuto() {
  ComPtr<ITypeLib> library;
  throwIfFailedCall(LoadRegTypeLib(LIBID_QDMailClient, 1, 0, 0, library.put()));
  m_events = makeObject<EventSink>(DIID_IMailConnectionEvents,
                                   [this](const DispatchEvent& event) { return MailEvent(event); });
}

TQDMailAuto::~TQDMailAuto() {
  Disconnect();
  m_events->clear();
}

bool TQDMailAuto::Connect() {
  if (m_connection) return m_advice.connected();
  throwIfFailedCall(CoCreateInstance(CLSID_CoMailConnection, nullptr,
                                     CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                     IMailConnection::iid, m_connection.putVoid()));
  ComPtr<IUnknown> source;
  throwIfFailedCall(m_connection->get_EventSource(source.put()));
  throwIfFailedCall(m_advice.advise(source.get(), DIID_IMailConnectionEvents,
                                    static_cast<IDispatch*>(m_events.get())));
  return m_advice.connected();
}

bool TQDMailAuto::Disconnect() {
  if (m_connection) {
    m_advice.disconnect();
    m_connection.reset();
  }
  return !m_connection;
}

bool TQDMailAuto::Connected() const {
  VARIANT_BOOL connected = VARIANT_FALSE;
  return m_connection && SUCCEEDED(m_connection->get_Connected(&connected)) &&
         connected != VARIANT_FALSE;
}

WideString TQDMailAuto::GetField(MailField index) const {
  if (!m_connection) return {};
  Variant value;
  if (FAILED(m_connection->GetField(index, &value))) return {};
  return value.toString();
}

void TQDMailAuto::SetField(MailField index, WideStringView value) {
  if (m_connection) throwIfFailedCall(m_connection->SetField(index, Variant(WideString(value))));
}

void TQDMailAuto::ClearFields() {
  for (LONG i = mfFrom; i <= mfAttachments; ++i) SetField(static_cast<MailField>(i), u"");
  SetField(mfReceipt, u"0");
  SetField(mfPriority, u"1");
}

bool TQDMailAuto::Send(bool saveCopy) {
  VARIANT_BOOL sent = VARIANT_FALSE;
  return m_connection &&
         SUCCEEDED(m_connection->Send(saveCopy ? VARIANT_TRUE : VARIANT_FALSE, &sent)) &&
         sent != VARIANT_FALSE;
}

LONG TQDMailAuto::Compose(bool saveCopy) {
  LONG id = 0;
  if (!m_connection || FAILED(m_connection->Compose(saveCopy ? VARIANT_TRUE : VARIANT_FALSE, &id)))
    return 0;
  return id;
}

bool TQDMailAuto::IsComposing(LONG composeId) {
  VARIANT_BOOL open = VARIANT_FALSE;
  return m_connection && SUCCEEDED(m_connection->IsComposing(composeId, &open)) &&
         open != VARIANT_FALSE;
}

}  // namespace qdx
