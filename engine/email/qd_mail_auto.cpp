#include "engine/email/qd_mail_auto.h"

#include "platform/base/code_page.h"
#include "platform/com/com_error.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/typeinfo.h"
#include "platform/com/variant.h"

namespace qdx {

using namespace qdx::mail;

// The sink on the client's event interface: each event goes to the component's
// handler; a handler's exception becomes the failed result of the event call.
class TMailEvent final : public ComObject<IDispatch> {
 public:
  explicit TMailEvent(TQDMailAuto* owner) : m_owner(owner) {}
  void detach() { m_owner = nullptr; }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (!m_owner || !params) return S_OK;
    // Arguments arrive last first.
    auto arg = [&](UINT i) -> Variant {
      const UINT n = params->cArgs;
      return i < n ? Variant(params->rgvarg[n - 1 - i]) : Variant();
    };
    auto num = [&](UINT i) { return arg(i).toInt32(); };
    auto text = [&](UINT i) { return wideToAnsi(arg(i).toString()); };
    try {
      TQDMailAuto& o = *m_owner;
      switch (id) {
        case meComposeBegin:
          if (o.OnComposeBegin) o.OnComposeBegin(num(0), num(1));
          break;
        case meComposeEnd:
          if (o.OnComposeEnd) o.OnComposeEnd(num(0), num(1), arg(2).toBool());
          break;
        case meMessageSent:
          if (o.OnMessageSent) o.OnMessageSent(num(0), text(1));
          break;
        case meMessageDelivered:
          if (o.OnMessageDelivered) o.OnMessageDelivered(0, text(0));
          break;
        case meError:
          if (o.OnError) o.OnError(num(0));
          break;
        case meAddrBookOpen:
          if (o.OnAddrBookOpen) o.OnAddrBookOpen(text(0));
          break;
        case meAddrBookClose:
          if (o.OnAddrBookClose) o.OnAddrBookClose(text(0));
          break;
        case meAddrBookUpdate:
          if (o.OnAddrBookUpdate) o.OnAddrBookUpdate(num(0), text(1), num(2));
          break;
        case meShutdown:
          if (o.OnShutdown) o.OnShutdown();
          o.Disconnect();
          break;
        case meUserAction:
          if (o.OnUserAction) o.OnUserAction(num(0), text(1));
          break;
        default:
          break;
      }
      return S_OK;
    } catch (const std::exception&) {
      return E_FAIL;
    }
  }

 private:
  TQDMailAuto* m_owner;
};

TQDMailAuto::TQDMailAuto() {
  ComPtr<ITypeLib> library;
  throwIfFailedCall(LoadRegTypeLib(LIBID_QDMailClient, 1, 0, 0, library.put()));
  m_events = makeObject<TMailEvent>(this);
}

TQDMailAuto::~TQDMailAuto() {
  Disconnect();
  m_events->detach();
}

ComPtr<IConnectionPoint> TQDMailAuto::connectionPoint() const {
  ComPtr<IUnknown> source;
  throwIfFailedCall(m_connection->get_EventSource(source.put()));
  ComPtr<IConnectionPointContainer> container;
  throwIfFailedCall(source->QueryInterface(IConnectionPointContainer::iid, container.putVoid()));
  ComPtr<IConnectionPoint> point;
  throwIfFailedCall(container->FindConnectionPoint(DIID_IMailConnectionEvents, point.put()));
  return point;
}

bool TQDMailAuto::Connect() {
  if (m_connection) return m_cookie != 0;
  throwIfFailedCall(CoCreateInstance(CLSID_CoMailConnection, nullptr,
                                     CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                     IMailConnection::iid, m_connection.putVoid()));
  throwIfFailedCall(connectionPoint()->Advise(m_events.get(), &m_cookie));
  return m_cookie != 0;
}

bool TQDMailAuto::Disconnect() {
  if (m_connection) {
    try {
      connectionPoint()->Unadvise(m_cookie);
    } catch (const std::exception&) {
      // The connection goes all the same.
    }
    m_cookie = 0;
    m_connection.reset();
  }
  return !m_connection;
}

bool TQDMailAuto::Connected() const {
  VARIANT_BOOL connected = VARIANT_FALSE;
  return m_connection && SUCCEEDED(m_connection->get_Connected(&connected)) &&
         connected != VARIANT_FALSE;
}

std::string TQDMailAuto::GetField(MailField index) const {
  if (!m_connection) return {};
  Variant value;
  if (FAILED(m_connection->GetField(index, &value))) return {};
  return wideToAnsi(value.toString());
}

void TQDMailAuto::SetField(MailField index, const std::string& value) {
  if (m_connection) throwIfFailedCall(m_connection->SetField(index, Variant(ansiToWide(value))));
}

void TQDMailAuto::ClearFields() {
  for (LONG i = mfFrom; i <= mfAttachments; ++i) SetField(static_cast<MailField>(i), "");
  SetField(mfReceipt, "0");
  SetField(mfPriority, "1");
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
