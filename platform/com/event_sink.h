// qdx::EventSink: the IDispatch a client advises on an event source to receive its
// events. Each call goes to one handler with the event's DISPID and its arguments in
// source order; QueryInterface answers IUnknown, IDispatch and the source's event
// interface. It has no type information. A sink with state of its own derives from it
// and hands its constructor a handler bound to itself. Header-only, so that the module
// that makes a sink counts it among its live objects. Reference counts are atomic; the
// handler runs on the thread the source fires on.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace qdx {

// One event as the sink receives it.
struct DispatchEvent {
  DISPID id = DISPID_UNKNOWN;
  // Source order (DISPPARAMS holds them last first); copies, so a by-reference
  // argument still points at the source's value.
  std::vector<Variant> args;
  // Where a handler that answers DISP_E_EXCEPTION describes the failure; may be null.
  EXCEPINFO* excepInfo = nullptr;
};

class EventSink : public ComObject<IDispatch> {
 public:
  // The handler's result is Invoke's; an exception that leaves it is E_FAIL.
  using Handler = std::function<HRESULT(const DispatchEvent& event)>;
  // GetIDsOfNames, name by name; without a lookup it is E_NOTIMPL.
  using NameLookup = std::function<HRESULT(std::u16string_view name, DISPID* id)>;

  // events: the source's event interface (GUID_NULL: only IUnknown and IDispatch).
  EventSink(const IID& events, Handler handler, NameLookup names = {})
      : m_events(events), m_handler(std::move(handler)), m_names(std::move(names)) {}

  // Drops the handler: later events are answered S_OK and go nowhere. For an owner
  // that goes away while a source may still hold its sink.
  void clear() noexcept { m_handler = nullptr; }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!m_names) return E_NOTIMPL;
    if (!names || !ids) return E_POINTER;
    for (UINT i = 0; i < count; ++i)
      if (const HRESULT hr = m_names(names[i] ? names[i] : u"", &ids[i]); hr != S_OK) return hr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO* excepInfo, UINT*) override {
    if (!m_handler) return S_OK;
    try {
      DispatchEvent event{id, {}, excepInfo};
      if (params) {
        event.args.reserve(params->cArgs);
        for (UINT k = params->cArgs; k > 0; --k) event.args.emplace_back(params->rgvarg[k - 1]);
      }
      return m_handler(event);
    } catch (...) {
      return E_FAIL;
    }
  }

 protected:
  HRESULT queryOther(REFIID riid, void** ppv) override {
    if (m_events == GUID_NULL || riid != m_events) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }

 private:
  const IID m_events;
  Handler m_handler;
  NameLookup m_names;
};

}  // namespace qdx
