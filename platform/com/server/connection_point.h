// Connection points of a stock server object, one per outgoing interface. They live
// inside their object and share its reference count, so a sink or client holding a
// connection point keeps the object alive. Events go to every connected sink in the
// order they connected. One apartment thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qdx::com {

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
  bool hasSinks() const noexcept { return !m_sinks.empty(); }
  // Calls member `id` on every sink with `args` in source order. A failing sink does
  // not stop the others; the first failure is returned.
  HRESULT fire(DISPID id, std::vector<Variant>& args);

 private:
  struct Sink {
    DWORD cookie;
    ComPtr<IUnknown> unknown;
    ComPtr<IDispatch> dispatch;
  };
  IConnectionPointContainer* m_owner;
  IID m_iid;
  std::vector<Sink> m_sinks;
  DWORD m_nextCookie = 1;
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
