#include "ui/framework/connection_points.h"

#include <algorithm>

#include "platform/com/com_error.h"
#include "platform/com/late_bound.h"
#include "platform/com/object.h"
#include "platform/com/server/connection_point.h"
#include "ui/framework/com_boundary.h"

namespace qdx {

namespace {

// Advise and Unadvise: an OLE system error keeps its (negative) code, anything else
// is E_UNEXPECTED.
HRESULT ConnectFailure() noexcept {
  return SafeCallException({}, IConnectionPoint::iid);
}

// The sinks of one connection point, from slot `index` on. It holds a reference to
// the container's controller, which keeps the connection point alive.
class TEnumConnections final : public ComObject<IEnumConnections> {
 public:
  TEnumConnections(TConnectionPoint& point, std::size_t index, std::size_t count)
      : m_point(point), m_keepAlive(&point), m_index(index), m_count(count) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG wanted, CONNECTDATA* out, ULONG* fetched) override {
    if (!out && wanted) return E_POINTER;
    ULONG got = 0;
    const auto& sinks = m_point.SinkList();
    while (got < wanted && m_index < m_count) {
      // The live list, but never beyond the slots it had when this enumerator was made.
      if (m_index < sinks.size() && sinks[m_index]) {
        out[got].pUnk = sinks[m_index].get();
        out[got].pUnk->AddRef();
        out[got].dwCookie = static_cast<DWORD>(m_index + 1);
        ++got;
      }
      ++m_index;
    }
    if (fetched) *fetched = got;
    return got == wanted ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG n) override {
    const auto& sinks = m_point.SinkList();
    while (n > 0 && m_index < m_count) {
      if (m_index < sinks.size() && sinks[m_index]) --n;
      ++m_index;
    }
    return n == 0 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    m_index = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    try {
      *ppEnum = makeObject<TEnumConnections>(m_point, m_index, m_count).detach();
      return S_OK;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  TConnectionPoint& m_point;
  ComPtr<IConnectionPoint> m_keepAlive;
  std::size_t m_index;
  std::size_t m_count;
};

// The connection points of a container, by index.
class TEnumConnectionPoints final : public ComObject<IEnumConnectionPoints> {
 public:
  TEnumConnectionPoints(TConnectionPoints& container, std::size_t index)
      : m_container(container), m_keepAlive(container.Controller()), m_index(index) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG wanted, IConnectionPoint** out, ULONG* fetched) override {
    if (!out && wanted) return E_POINTER;
    ULONG got = 0;
    const auto& points = m_container.ConnectionPoints();
    while (got < wanted && m_index < points.size()) {
      out[got] = points[m_index].get();
      out[got]->AddRef();
      ++got, ++m_index;
    }
    if (fetched) *fetched = got;
    return got == wanted ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG n) override {
    const std::size_t count = m_container.ConnectionPoints().size();
    m_index += n;
    if (m_index > count) {
      m_index = count;
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    m_index = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    try {
      *ppEnum = makeObject<TEnumConnectionPoints>(m_container, m_index).detach();
      return S_OK;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  TConnectionPoints& m_container;
  ComPtr<IUnknown> m_keepAlive;
  std::size_t m_index;
};

}  // namespace

// ---- TConnectionPoint -----------------------------------------------------------

TConnectionPoint::TConnectionPoint(TConnectionPoints& container, const IID& iid,
                                   TConnectionKind kind, TConnectEvent onConnect)
    : m_container(container), m_iid(iid), m_kind(kind), m_onConnect(std::move(onConnect)) {}

TConnectionPoint::~TConnectionPoint() = default;  // releases every remaining sink

HRESULT TConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IConnectionPoint::iid) {
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  return m_container.Controller()->QueryInterface(riid, ppv);
}

ULONG TConnectionPoint::AddRef() {
  return m_container.Controller()->AddRef();
}
ULONG TConnectionPoint::Release() {
  return m_container.Controller()->Release();
}

HRESULT TConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = m_iid;
  return S_OK;
}

HRESULT TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  *ppCPC = nullptr;
  return m_container.Controller()->QueryInterface(IConnectionPointContainer::iid,
                                                  reinterpret_cast<void**>(ppCPC));
}

std::size_t TConnectionPoint::AddSink(IUnknown* sink) {
  const auto free = std::find(m_sinks.begin(), m_sinks.end(), ComPtr<IUnknown>());
  if (free != m_sinks.end()) {
    *free = sink;
    return static_cast<std::size_t>(free - m_sinks.begin());
  }
  m_sinks.emplace_back(sink);
  return m_sinks.size() - 1;
}

void TConnectionPoint::RemoveSink(std::size_t slot) {
  m_sinks[slot].reset();
}

HRESULT TConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  if (m_kind == ckSingle && !m_sinks.empty() && m_sinks[0]) return CONNECT_E_ADVISELIMIT;
  try {
    if (!pUnkSink) throw ComError(E_POINTER);
    if (m_onConnect) m_onConnect(pUnkSink, true);
    *pdwCookie = static_cast<DWORD>(AddSink(pUnkSink) + 1);
    return S_OK;
  } catch (...) {
    return ConnectFailure();
  }
}

HRESULT TConnectionPoint::Unadvise(DWORD dwCookie) {
  const std::size_t slot = static_cast<std::size_t>(dwCookie) - 1;
  if (dwCookie == 0 || slot >= m_sinks.size() || !m_sinks[slot]) return CONNECT_E_NOCONNECTION;
  try {
    if (m_onConnect) m_onConnect(m_sinks[slot].get(), false);
    RemoveSink(slot);
    return S_OK;
  } catch (...) {
    return ConnectFailure();
  }
}

HRESULT TConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  try {
    *ppEnum = makeObject<TEnumConnections>(*this, 0, m_sinks.size()).detach();
    return S_OK;
  } catch (...) {
    return ConnectFailure();
  }
}

// ---- TConnectionPoints ----------------------------------------------------------

TConnectionPoints::~TConnectionPoints() {
  while (!m_points.empty()) m_points.pop_back();  // last first
}

TConnectionPoint& TConnectionPoints::CreateConnectionPoint(const IID& iid, TConnectionKind kind,
                                                           TConnectEvent onConnect) {
  m_points.push_back(std::make_unique<TConnectionPoint>(*this, iid, kind, std::move(onConnect)));
  return *m_points.back();
}

HRESULT TConnectionPoints::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) noexcept {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  try {
    *ppEnum = makeObject<TEnumConnectionPoints>(*this, 0).detach();
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT TConnectionPoints::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) noexcept {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  for (const auto& point : m_points)
    if (point->IID_() == riid) {
      *ppCP = point.get();
      point->AddRef();
      return S_OK;
    }
  return CONNECT_E_NOCONNECTION;
}

// ---- TMulticastEventIntf --------------------------------------------------------

HRESULT TMulticastEventIntf::queryOther(REFIID riid, void** ppv) {
  if (riid != IDispatch::iid && riid != m_eventIID) return E_NOINTERFACE;
  *ppv = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

HRESULT TMulticastEventIntf::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT TMulticastEventIntf::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_UNEXPECTED;
}

HRESULT TMulticastEventIntf::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT TMulticastEventIntf::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                    DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                    EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  HRESULT firstFailure = S_OK;
  for (const ComPtr<IUnknown>& slot : m_sinks) {
    if (!slot) continue;
    ComPtr<IDispatch> sink = slot.query<IDispatch>();
    if (!sink) continue;
    // Once a sink failed, later sinks report into scratch space, so that the first
    // failure's exception information reaches the caller unchanged.
    EXCEPINFO scratchInfo{};
    UINT scratchArgErr = 0;
    EXCEPINFO* info = SUCCEEDED(firstFailure) ? pExcepInfo : (pExcepInfo ? &scratchInfo : nullptr);
    UINT* argErr = SUCCEEDED(firstFailure) ? puArgErr : (puArgErr ? &scratchArgErr : nullptr);
    if (pVarResult) VariantClear(pVarResult);
    const HRESULT hr = com::invokeEventSink(sink.get(), m_eventName, dispIdMember, riid, lcid,
                                            wFlags, pDispParams, pVarResult, info, argErr);
    // A later sink's failure is dropped; taking it as an error frees its texts.
    if (info == &scratchInfo) (void)errorFromInvoke(hr, scratchInfo);
    if (FAILED(hr) && SUCCEEDED(firstFailure)) firstFailure = hr;
  }
  return firstFailure;
}

// ---- TQuendrelAutoObjectWithEvents ----------------------------------------------

void TQuendrelAutoObjectWithEvents::Initialize() {
  TQuendrelImplements::Initialize();
  m_connectionPoints = std::make_unique<TConnectionPoints>(OwnUnknown());
  if (AutoFactory().EventTypeInfo())
    m_eventConnectionPoint = &m_connectionPoints->CreateConnectionPoint(
        AutoFactory().EventIID(), ckMulti,
        [this](IUnknown* sink, bool connecting) { EventConnect(sink, connecting); });
}

HRESULT TQuendrelAutoObjectWithEvents::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  return m_connectionPoints->EnumConnectionPoints(ppEnum);
}

HRESULT TQuendrelAutoObjectWithEvents::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  return m_connectionPoints->FindConnectionPoint(riid, ppCP);
}

ComPtr<IDispatch> TQuendrelAutoObjectWithEvents::GetEventSink(const IID& eventIID,
                                                              std::u16string_view eventName) {
  for (const auto& point : m_connectionPoints->ConnectionPoints())
    if (point->IID_() == eventIID)
      return makeObject<TMulticastEventIntf>(eventIID, std::u16string(eventName),
                                             point->SinkList());
  return makeObject<TMulticastEventIntf>(eventIID, std::u16string(),
                                         std::vector<ComPtr<IUnknown>>());
}

}  // namespace qdx
