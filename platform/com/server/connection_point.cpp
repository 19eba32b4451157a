#include "platform/com/server/connection_point.h"

#include <algorithm>

#include "platform/com/object.h"

namespace qdx::com {

namespace {

// Enumerators over a snapshot, as the platform's are: later changes do not show.
template <typename Interface, typename Item, typename Copy>
class SnapshotEnum final : public ComObject<Interface> {
 public:
  // keepAlive: references that keep every item valid for the enumerator's life.
  explicit SnapshotEnum(std::vector<Item> items, std::vector<ComPtr<IUnknown>> keepAlive)
      : m_items(std::move(items)), m_keepAlive(std::move(keepAlive)) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG n = 0;
    for (; n < count && m_pos < m_items.size(); ++n, ++m_pos) out[n] = Copy{}(m_items[m_pos]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const std::size_t left = m_items.size() - m_pos;
    m_pos += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    m_pos = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(Interface** out) override {
    if (!out) return E_POINTER;
    auto copy = makeObject<SnapshotEnum>(m_items, m_keepAlive);
    copy->m_pos = m_pos;
    *out = copy.detach();
    return S_OK;
  }

 private:
  std::vector<Item> m_items;
  std::vector<ComPtr<IUnknown>> m_keepAlive;
  std::size_t m_pos = 0;
};

struct CopyConnection {
  CONNECTDATA operator()(const CONNECTDATA& c) const {
    if (c.pUnk) c.pUnk->AddRef();
    return c;
  }
};
struct CopyPoint {
  IConnectionPoint* operator()(IConnectionPoint* p) const {
    p->AddRef();
    return p;
  }
};

}  // namespace

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IUnknown::iid || riid == IConnectionPoint::iid) {
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = m_iid;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  m_owner->AddRef();
  *ppCPC = m_owner;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  if (!pUnkSink) return E_POINTER;
  // The event interface is the sink's promise to take the events; its IDispatch is
  // how they are delivered.
  ComPtr<IDispatch> dispatch;
  if (const HRESULT hr = pUnkSink->QueryInterface(m_iid, dispatch.putVoid()); FAILED(hr)) return hr;
  const auto free =
      std::find_if(m_sinks.begin(), m_sinks.end(), [](const Sink& s) { return !s.unknown; });
  const std::size_t slot = static_cast<std::size_t>(free - m_sinks.begin());
  Sink sink{ComPtr<IUnknown>(pUnkSink), std::move(dispatch)};
  if (free == m_sinks.end())
    m_sinks.push_back(std::move(sink));
  else
    *free = std::move(sink);
  *pdwCookie = static_cast<DWORD>(slot + 1);
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
  if (dwCookie == 0 || dwCookie > m_sinks.size() || !m_sinks[dwCookie - 1].unknown)
    return CONNECT_E_NOCONNECTION;
  Sink gone = std::move(m_sinks[dwCookie - 1]);  // released after the slot is empty again
  m_sinks[dwCookie - 1] = Sink{};
  return S_OK;
}

bool ConnectionPoint::hasSinks() const noexcept {
  return std::any_of(m_sinks.begin(), m_sinks.end(), [](const Sink& s) { return s.unknown; });
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  std::vector<CONNECTDATA> items;
  std::vector<ComPtr<IUnknown>> sinks;
  for (std::size_t slot = 0; slot < m_sinks.size(); ++slot) {
    const Sink& s = m_sinks[slot];
    if (!s.unknown) continue;
    items.push_back(CONNECTDATA{s.unknown.get(), static_cast<DWORD>(slot + 1)});
    sinks.push_back(s.unknown);  // a sink may unadvise while the snapshot lives
  }
  *ppEnum = makeObject<SnapshotEnum<IEnumConnections, CONNECTDATA, CopyConnection>>(
                std::move(items), std::move(sinks))
                .detach();
  return S_OK;
}

HRESULT invokeEventSink(IDispatch* sink, std::u16string_view eventName, DISPID given, REFIID riid,
                        LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr) {
  DISPID id = given;
  if (!eventName.empty()) {
    std::u16string name(eventName);
    LPOLESTR names[] = {name.data()};
    DISPID found = DISPID_UNKNOWN;
    try {
      if (sink->GetIDsOfNames(riid, names, 1, lcid, &found) == S_OK) id = found;
    } catch (...) {
      // A lookup that throws names nothing; the sink still gets the event.
    }
  }
  HRESULT hr = sink->Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
  if (hr == DISP_E_MEMBERNOTFOUND && id != given)
    hr = sink->Invoke(given, riid, lcid, flags, params, result, excepInfo, argErr);
  return hr;
}

HRESULT ConnectionPoint::fire(DISPID id, std::u16string_view name, std::vector<Variant>& args) {
  // A sink may unadvise (or others advise) during the call: work on a snapshot.
  std::vector<ComPtr<IDispatch>> sinks;
  for (const Sink& s : m_sinks)
    if (s.dispatch) sinks.push_back(s.dispatch);
  std::vector<VARIANT> reversed(args.size());
  for (std::size_t k = 0; k < args.size(); ++k)
    reversed[args.size() - 1 - k] = args[k];  // borrowed
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  HRESULT first = S_OK;
  for (const auto& sink : sinks) {
    Variant result;
    const HRESULT hr = invokeEventSink(sink.get(), name, id, IID_NULL, 0, DISPATCH_METHOD, &params,
                                       &result, nullptr, nullptr);
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  return first;
}

ConnectionPoints::ConnectionPoints(IConnectionPointContainer* owner,
                                   std::initializer_list<IID> iids) {
  for (const IID& iid : iids) m_points.push_back(std::make_unique<ConnectionPoint>(owner, iid));
}

ConnectionPoint* ConnectionPoints::get(const IID& iid) noexcept {
  for (auto& p : m_points)
    if (p->iid() == iid) return p.get();
  return nullptr;
}

HRESULT ConnectionPoints::find(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  ConnectionPoint* p = get(riid);
  if (!p) return CONNECT_E_NOCONNECTION;
  p->AddRef();
  *ppCP = p;
  return S_OK;
}

HRESULT ConnectionPoints::enumerate(IEnumConnectionPoints** ppEnum) {
  if (!ppEnum) return E_POINTER;
  std::vector<IConnectionPoint*> items;
  for (auto& p : m_points) items.push_back(p.get());
  std::vector<ComPtr<IUnknown>> owner;
  if (!m_points.empty()) {
    IConnectionPointContainer* c = nullptr;
    m_points.front()->GetConnectionPointContainer(&c);
    owner.push_back(ComPtr<IUnknown>::attach(c));
  }
  *ppEnum = makeObject<SnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, CopyPoint>>(
                std::move(items), std::move(owner))
                .detach();
  return S_OK;
}

}  // namespace qdx::com
