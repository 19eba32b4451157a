// Connection points of a stock server object, one per outgoing interface. They live
// inside their object and share its reference count, so a sink or client holding a
// connection point keeps the object alive. A sink must answer the outgoing interface.
// A removed sink leaves an empty slot: cookies (slot + 1) stay valid and the lowest
// free one is reused. Events go to every connected sink in slot order, each under the
// member number its own GetIDsOfNames gives for the event's name. One apartment thread.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qdx::com {

// Calls one sink for an event named eventName whose type library number is `given`:
// under the number the sink's GetIDsOfNames answers for the name, since a host may
// implement the event interface with any dispatch object whose member names match;
// under `given` when the sink names none (or eventName is empty), and once more under
// `given` when the sink's own number is not found.
HRESULT invokeEventSink(IDispatch* sink, std::u16string_view eventName, DISPID given, REFIID riid,
                        LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr);

class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer* owner, const IID& iid) : m_owner(owner), m_iid(iid) {}
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return m_owner->Release(); }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override;

  const IID& iid() const noexcept { return m_iid; }
  bool hasSinks() const noexcept;
  // Calls the event `name` (type library number `id`) on every sink with `args` in
  // source order (invokeEventSink). A failing sink does not stop the others; the first
  // failure is returned.
  HRESULT fire(DISPID id, std::u16string_view name, std::vector<Variant>& args);

 private:
  // An empty slot has neither.
  struct Sink {
    ComPtr<IUnknown> unknown;
    ComPtr<IDispatch> dispatch;
  };
  IConnectionPointContainer* m_owner;
  IID m_iid;
  std::vector<Sink> m_sinks;
};

// The connection points of one object, and the container methods it answers with.
class ConnectionPoints {
 public:
  ConnectionPoints(IConnectionPointContainer* owner, std::initializer_list<IID> iids);
  HRESULT find(REFIID riid, IConnectionPoint** ppCP);
  HRESULT enumerate(IEnumConnectionPoints** ppEnum);
  ConnectionPoint* get(const IID& iid) noexcept;
  bool empty() const noexcept { return m_points.empty(); }

 private:
  std::vector<std::unique_ptr<ConnectionPoint>> m_points;
};

}  // namespace qdx::com
