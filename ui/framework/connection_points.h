// Connection points of the framework's event-firing objects and the multicast
// dispatch object that delivers one event to every connected sink, finding the
// event's member by name in each sink. A removed sink leaves an empty slot, so
// cookies (slot + 1) stay valid and the lowest free one is reused. Everything runs
// on the object's apartment thread; a sink may connect or disconnect from inside
// its handler, because the multicast object delivers to its own copy of the sinks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "ui/framework/auto_obj_ex.h"

namespace qdx {

enum TConnectionKind { ckSingle = 0, ckMulti = 1 };

class TConnectionPoints;

// Called before a sink is added (connecting true) and before one is removed; an
// exception refuses the Advise or Unadvise.
using TConnectEvent = std::function<void(IUnknown* sink, bool connecting)>;

class TConnectionPoint final : public IConnectionPoint {
 public:
  TConnectionPoint(TConnectionPoints& container, const IID& iid, TConnectionKind kind,
                   TConnectEvent onConnect);
  ~TConnectionPoint();
  TConnectionPoint(const TConnectionPoint&) = delete;
  TConnectionPoint& operator=(const TConnectionPoint&) = delete;

  // IUnknown: the container's controller, but for IConnectionPoint itself.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override;

  const IID& IID_() const { return m_iid; }
  // Empty slots included.
  const std::vector<ComPtr<IUnknown>>& SinkList() const { return m_sinks; }
  std::size_t AddSink(IUnknown* sink);
  void RemoveSink(std::size_t slot);

 private:
  TConnectionPoints& m_container;
  IID m_iid;
  TConnectionKind m_kind;
  TConnectEvent m_onConnect;
  std::vector<ComPtr<IUnknown>> m_sinks;
};

// The connection points of one object. The controller (the object's own IUnknown)
// is held without a reference.
class TConnectionPoints {
 public:
  explicit TConnectionPoints(IUnknown* controller) : m_controller(controller) {}
  ~TConnectionPoints();
  TConnectionPoints(const TConnectionPoints&) = delete;
  TConnectionPoints& operator=(const TConnectionPoints&) = delete;

  TConnectionPoint& CreateConnectionPoint(const IID& iid, TConnectionKind kind,
                                          TConnectEvent onConnect);
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) noexcept;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) noexcept;

  IUnknown* Controller() const { return m_controller; }
  const std::vector<std::unique_ptr<TConnectionPoint>>& ConnectionPoints() const {
    return m_points;
  }

 private:
  IUnknown* m_controller;
  std::vector<std::unique_ptr<TConnectionPoint>> m_points;
};

// One event delivered to a fixed copy of a connection point's sinks.
class TMulticastEventIntf final : public ComObject<IDispatch> {
 public:
  TMulticastEventIntf(const IID& eventIID, std::u16string eventName,
                      std::vector<ComPtr<IUnknown>> sinks)
      : m_eventIID(eventIID), m_eventName(std::move(eventName)), m_sinks(std::move(sinks)) {}

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override;
  // Calls every sink in slot order, each under the DISPID its own GetIDsOfNames gives
  // for the event's name (the caller's DISPID when it gives none, and again when
  // that DISPID is not found). Returns the first failure once every sink ran, with
  // that sink's exception information; S_OK when none failed or no sink is connected.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

 protected:
  // The object answers for the event interface as well.
  HRESULT queryOther(REFIID riid, void** ppv) override;

 private:
  IID m_eventIID;
  std::u16string m_eventName;
  std::vector<ComPtr<IUnknown>> m_sinks;
};

// An automation object that fires events to the host through its coclass's
// default source interface.
class TQuendrelAutoObjectWithEvents
    : public TQuendrelImplements<TQuendrelAutoObject, IConnectionPointContainer> {
 public:
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  // A dispatch object that delivers one event (named eventName) to every sink
  // connected now to the connection point of eventIID; it delivers to nobody when
  // the object has no such connection point.
  ComPtr<IDispatch> GetEventSink(const IID& eventIID, std::u16string_view eventName);

  TConnectionPoint* EventConnectionPoint() const { return m_eventConnectionPoint; }

 protected:
  void Initialize() override;

 private:
  std::unique_ptr<TConnectionPoints> m_connectionPoints;
  TConnectionPoint* m_eventConnectionPoint = nullptr;
};

}  // namespace qdx
