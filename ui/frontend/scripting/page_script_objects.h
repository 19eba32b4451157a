// The objects page script of the web client sees: the root object `window.qdxmm`
// (TQdxObject, "bho.qdxmm"), its creator of whitelisted automation objects
// (TComObject, reached only as IQdx.COM), and the wrapper that hands script an
// object's events as properties it can assign a function to (TCOMObjectWrapper).
// Dates that script passes to a wrapped object arrive as local automation dates.
// One apartment thread: the browser's, which owns the page; events arrive on it.
#pragma once

#include <memory>

#include "platform/com/object.h"
#include "platform/com/web_browser.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/auto_obj_ex.h"
#include "ui/frontend/scripting/dispatch_items.h"

namespace qdx {

class TDispatch;
class TEvents;
class TFunctionElement;

// The key whose value names allow further ProgIDs (HKEY_LOCAL_MACHINE).
inline constexpr char16_t kAllowedCOMObjectsKey[] =
    u"Software\\Torvale Software\\Wendrick\\AllowedCOMObjects";
// What getBuildInfo adds to the version; the web client reads it.
inline constexpr char16_t kBuildInfoFlags[] = u";official;opt;win32;ie";

// Gives the object behind a script object's interface.
struct IObjectReference : IUnknown {
  QDX_INTERFACE_ID("{08988242-1FB2-4DA6-8FC8-3AC138F651A8}");
  virtual TQuendrelComObject* STDMETHODCALLTYPE GetObject() = 0;

 protected:
  ~IObjectReference() = default;
};

// Whether page script may create the class: a prefix of the fixed list (any case),
// or a value of that name under the allowed-objects key.
bool IsClassNameWhitelisted(WideStringView progId);
// A JavaScript time (milliseconds since 1970 UTC, cut to whole milliseconds) as the
// local automation date of that instant; false for a time no date can hold.
bool JavaScriptTimeToDate(double milliseconds, DATE* date);
// A library file's version, "0.0.0.0" without a version note, and the build's flags.
WideString BuildInfoOf(WideStringView libraryFile);

// The base of the script objects: the browser helper object it belongs to (not
// counted; the one made for a site is held), its site, and object safety for
// untrusted callers and data on every interface it answers.
class TBrowserHelperScriptObject : public TQuendrelAutoObject {
 public:
  IUnknown* BrowserHelper() const { return m_helper; }
  void SetBrowserHelper(IUnknown* helper) { m_helper = helper; }

 protected:
  HRESULT SiteSet(IUnknown* site) noexcept;
  HRESULT SiteGet(REFIID riid, void** ppvSite) noexcept;
  HRESULT SafetyOptionsGet(REFIID riid, DWORD* supported, DWORD* enabled) noexcept;
  HRESULT SafetyOptionsSet(REFIID riid) noexcept;

 private:
  IUnknown* m_helper = nullptr;
  ComPtr<IObjectWithSite> m_ownHelper;  // the helper SetSite made
  ComPtr<IUnknown> m_site;
};

// The COM interfaces every script object answers the same way.
template <typename Derived, typename DefaultIface>
class TBrowserHelperScriptClass
    : public TQuendrelAutoClass<Derived, TBrowserHelperScriptObject, DefaultIface, IObjectWithSite,
                                IObjectReference> {
 public:
  HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override { return this->SiteSet(site); }
  HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** ppvSite) override {
    return this->SiteGet(riid, ppvSite);
  }
  HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID riid, DWORD* supported,
                                                      DWORD* enabled) override {
    return this->SafetyOptionsGet(riid, supported, enabled);
  }
  HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID riid, DWORD, DWORD) override {
    return this->SafetyOptionsSet(riid);
  }
  TQuendrelComObject* STDMETHODCALLTYPE GetObject() override { return this; }
};

// window.qdxmm.
class TQdxObject final : public TBrowserHelperScriptClass<TQdxObject, guiw::IQdx> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TQdxObject>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_COM(guiw::ICOM** value) override;
  HRESULT STDMETHODCALLTYPE getBuildInfo(BSTR* buildInfo) override;
};

// The creator; made for each read of IQdx.COM, never by a client.
class TComObject final : public TBrowserHelperScriptClass<TComObject, guiw::ICOM> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TComObject>& dispatchMap();

  HRESULT STDMETHODCALLTYPE create(BSTR ClassName, IDispatch** retVal) override;
  HRESULT STDMETHODCALLTYPE hookEvents(IDispatch* obj, IDispatch** wrapper) override;
};

// An object as script holds it: its own members pass through, and each of its
// events gets the dispid of one of its members (counting up from 0) so that script
// can assign a handler to the event's name. Set up on first need.
class TCOMObjectWrapper final : public ComObject<IDispatch> {
 public:
  // Raises for a null object.
  explicit TCOMObjectWrapper(IDispatch* wrapped);
  ~TCOMObjectWrapper() override;

  IDispatch* Wrapped() const { return m_wrapped.get(); }
  // The wrapper's dispid of an event, by name (any case); DISPID_UNKNOWN when the
  // event has none. Sets the wrapper up.
  DISPID EventDispID(WideStringView name);

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                   UINT* argErr) override;

 protected:
  // Any other interface is the wrapped object's own answer.
  HRESULT queryOther(REFIID riid, void** ppv) override;

 private:
  void setUp();
  void eventFired(DISPID id, DISPPARAMS* params, VARIANT* result);

  ComPtr<IDispatch> m_wrapped;
  std::unique_ptr<TDispatch> m_reflection;
  std::unique_ptr<TEvents> m_events;
  TFunctionElementItems m_eventTable;  // the wrapper's dispid -> event function
  TDispatchItems m_handlers;           // the event's own dispid -> script function
  bool m_setUp = false;
};

// A root object belonging to a browser helper object, as the helper puts it into a page.
ComPtr<guiw::IQdx> NewQdxObject(IUnknown* browserHelper);

// Makes the factories of the root object ("bho.qdxmm", registered with its
// pre-approval for the browser) and of the creator (internal); at library start.
void RegisterPageScriptFactories();

}  // namespace qdx
