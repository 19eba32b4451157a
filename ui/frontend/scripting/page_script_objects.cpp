#include "ui/frontend/scripting/page_script_objects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/base/case_map.h"
#include "platform/base/date_time.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "ui/framework/utils.h"
#include "ui/frontend/browser/qdx_browser_helper.h"
#include "ui/frontend/scripting/type_info.h"

namespace qdx {
namespace {

// Tested in this order; prefixes, so that a versioned Word ProgID and every class of
// this library pass.
constexpr const char16_t* kWhitelist[] = {
    u"VOVUVI.",           u"QDXMMGUIW.",       u"QDXMMEngineW.",      u"QDXDocW.",
    u"Excel.Application", u"Word.Application", u"Outlook.Application"};

constexpr char16_t kPreApprovedKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Ext\\PreApproved\\";
constexpr LCID kUserDefaultLocale = 0x400;
constexpr LCID kSystemDefaultLocale = 0x800;
// 1970-01-01 in FILETIME steps.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

[[noreturn]] void failWith(HRESULT hr, std::u16string text) {
  throw ComError(hr, std::move(text));
}

WideString replaceArgument(std::u16string_view pattern, WideStringView value) {
  WideString text(pattern);
  if (const auto at = text.find(u"%s"); at != WideString::npos) text.replace(at, 2, value);
  return text;
}

// A script Date (or anything with a getTime answering a double) as a VT_DATE; false
// leaves the argument as it is.
bool scriptDateOf(IDispatch* object, VARIANT* date) {
  LPOLESTR name = const_cast<LPOLESTR>(u"getTime");
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id))) return false;
  DISPPARAMS none{};
  Variant value;
  if (FAILED(object->Invoke(id, GUID_NULL, kSystemDefaultLocale, DISPATCH_METHOD, &none, &value,
                            nullptr, nullptr)) ||
      value.vt != VT_R8)
    return false;
  DATE converted = 0;
  if (!JavaScriptTimeToDate(value.dblVal, &converted)) return false;
  date->vt = VT_DATE;
  date->date = converted;
  return true;
}

// The root object's factory: a fixed ProgID, and the browser's pre-approval of the
// class so that pages may use it without asking.
class TRootObjectFactory final : public TQuendrelAutoObjectFactory {
 public:
  using TQuendrelAutoObjectFactory::TQuendrelAutoObjectFactory;

  std::u16string GetProgID() const override { return guiw::kQdxProgId; }

  void UpdateRegistry(bool doRegister) override {
    TQuendrelAutoObjectFactory::UpdateRegistry(doRegister);
    const std::u16string key = kPreApprovedKey + guidToString(ClassID());
    if (doRegister) {
      // Only an administrator can pre-approve; the class works without it.
      RegKey approved;
      if (approved.create(HKEY_LOCAL_MACHINE, key) == ERROR_SUCCESS) {
        try {
          approved.writeString(u"", GetProgID());
        } catch (const std::exception&) {
        }
      }
    } else {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    }
  }
};

}  // namespace

// ---- helpers ------------------------------------------------------------------------

bool IsClassNameWhitelisted(WideStringView progId) {
  for (const char16_t* prefix : kWhitelist) {
    const WideStringView allowed(prefix);
    if (progId.size() >= allowed.size() && SameText(progId.substr(0, allowed.size()), allowed))
      return true;
  }
  RegKey key;
  return key.open(HKEY_LOCAL_MACHINE, kAllowedCOMObjectsKey) == ERROR_SUCCESS &&
         key.valueExists(progId);
}

bool JavaScriptTimeToDate(double milliseconds, DATE* date) {
  using namespace std::chrono;
  if (!std::isfinite(milliseconds)) return false;
  const double whole = std::trunc(milliseconds);
  // FILETIME steps must fit in 64 bits.
  constexpr double kLimit =
      static_cast<double>(std::numeric_limits<std::int64_t>::max() - kUnixEpochTicks) / 10000;
  if (whole >= kLimit || whole <= -kLimit) return false;
  const FileTimeTicks utc{static_cast<std::int64_t>(whole) * 10000 + kUnixEpochTicks};
  // The zone's offset at that instant, so a summer date keeps its summer offset.
  const sys_seconds instant = floor<seconds>(FileTimePoint(utc));
  const seconds offset = toLocalTime(instant).time_since_epoch() - instant.time_since_epoch();
  const DATE local = linearDateFromFileTime(utc + offset);
  if (local < kMinDate || local > kMaxDate) return false;
  *date = local;
  return true;
}

WideString BuildInfoOf(WideStringView libraryFile) {
  WideString version = FileVersionText(libraryFile);
  if (version.empty()) version = u"0.0.0.0";
  return version + kBuildInfoFlags;
}

// ---- TBrowserHelperScriptObject -----------------------------------------------------

HRESULT TBrowserHelperScriptObject::SiteSet(IUnknown* site) noexcept {
  try {
    m_site = ComPtr<IUnknown>(site);
    if (site && !m_helper) {
      // A script object a page made itself: its own helper serves the page's browser.
      TQuendrelComObjectFactory* factory =
          QuendrelComClassManager().GetFactoryFromClassID(CLSID_QuendrelBrowserHelper);
      if (!factory) throw ComError(CLASS_E_CLASSNOTAVAILABLE);
      ComPtr<IObjectWithSite> helper;
      throwIfFailed(factory->CreateInstance(nullptr, IObjectWithSite::iid, helper.putVoid()));
      m_ownHelper = helper;
      m_helper = helper.get();
      helper->SetSite(site);  // its own failures are its own business
    } else if (!site && m_ownHelper) {
      m_ownHelper.reset();
      m_helper = nullptr;
    }
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TBrowserHelperScriptObject::SiteGet(REFIID riid, void** ppvSite) noexcept {
  if (!ppvSite) return E_POINTER;
  *ppvSite = nullptr;
  if (!m_site) return E_FAIL;
  return m_site->QueryInterface(riid, ppvSite);
}

HRESULT TBrowserHelperScriptObject::SafetyOptionsGet(REFIID riid, DWORD* supported,
                                                     DWORD* enabled) noexcept {
  if (!supported || !enabled) return E_POINTER;
  ComPtr<IUnknown> answer;
  const HRESULT hr = ObjQueryInterface(riid, answer.putVoid());
  const DWORD options =
      SUCCEEDED(hr) ? INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA : 0;
  *supported = options;
  *enabled = options;
  return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT TBrowserHelperScriptObject::SafetyOptionsSet(REFIID riid) noexcept {
  ComPtr<IUnknown> answer;
  return SUCCEEDED(ObjQueryInterface(riid, answer.putVoid())) ? S_OK : E_NOINTERFACE;
}

// ---- TQdxObject ---------------------------------------------------------------------

const TQuendrelComClass& TQdxObject::Class() {
  return ComClassOf<TQdxObject>("TQdxObject");
}

const com::DispatchMap<TQdxObject>& TQdxObject::dispatchMap() {
  using T = TQdxObject;
  static const com::DispatchMap<T> map{QDX_DISP_GET(T, COM), QDX_DISP_METHOD(T, getBuildInfo)};
  return map;
}

HRESULT TQdxObject::get_COM(guiw::ICOM** value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = nullptr;
    ComPtr<TComObject> creator = Create<TComObject>(TComObject::Class());
    creator->SetBrowserHelper(BrowserHelper());
    *value = static_cast<guiw::ICOM*>(creator.detach());
  });
}

HRESULT TQdxObject::getBuildInfo(BSTR* buildInfo) {
  return guarded([&] {
    if (!buildInfo) throw ComError(E_POINTER);
    static const int anchor = 0;
    *buildInfo = Bstr(BuildInfoOf(wideFromPath(modulePath(&anchor)))).detach();
  });
}

ComPtr<guiw::IQdx> NewQdxObject(IUnknown* browserHelper) {
  ComPtr<TQdxObject> root = TQuendrelComObject::Create<TQdxObject>(TQdxObject::Class());
  root->SetBrowserHelper(browserHelper);
  return ComPtr<guiw::IQdx>(static_cast<guiw::IQdx*>(root.get()));
}

// ---- TComObject ---------------------------------------------------------------------

const TQuendrelComClass& TComObject::Class() {
  return ComClassOf<TComObject>("TComObject");
}

const com::DispatchMap<TComObject>& TComObject::dispatchMap() {
  using T = TComObject;
  static const com::DispatchMap<T> map{QDX_DISP_METHOD(T, create), QDX_DISP_METHOD(T, hookEvents)};
  return map;
}

HRESULT TComObject::create(BSTR ClassName, IDispatch** retVal) {
  return guarded([&] {
    if (!retVal) throw ComError(E_POINTER);
    *retVal = nullptr;
    const WideString progId = BstrText(ClassName);
    if (!IsClassNameWhitelisted(progId))
      failWith(E_INVALIDARG, replaceArgument(u"Class name %s is not whitelisted", progId));
    try {
      CLSID clsid;
      throwIfFailed(CLSIDFromProgID(progId.c_str(), &clsid));
      ComPtr<IDispatch> object = createInstance<IDispatch>(clsid);
      *retVal = makeObject<TCOMObjectWrapper>(object.get()).detach();
    } catch (...) {
      outputDebugString(u"TComObject.create(" + progId + u") failure: " + exceptionText(E_FAIL));
      throw;
    }
  });
}

HRESULT TComObject::hookEvents(IDispatch* obj, IDispatch** wrapper) {
  return guarded([&] {
    if (!wrapper) throw ComError(E_POINTER);
    *wrapper = nullptr;
    if (!obj) failWith(E_INVALIDARG, u"Cannot wrap null object");
    *wrapper = makeObject<TCOMObjectWrapper>(obj).detach();
  });
}

// ---- TCOMObjectWrapper --------------------------------------------------------------

TCOMObjectWrapper::TCOMObjectWrapper(IDispatch* wrapped) : m_wrapped(wrapped) {
  if (!wrapped) throw ComError(E_INVALIDARG, u"Cannot wrap null object");
}

TCOMObjectWrapper::~TCOMObjectWrapper() = default;

HRESULT TCOMObjectWrapper::queryOther(REFIID riid, void** ppv) {
  return m_wrapped->QueryInterface(riid, ppv);
}

void TCOMObjectWrapper::setUp() {
  if (m_setUp) return;
  m_setUp = true;
  m_reflection = std::make_unique<TDispatch>(m_wrapped.get());
  m_events = std::make_unique<TEvents>(m_wrapped.get());
  m_events->OnEvent = [this](TEvents*, DISPID id, DISPPARAMS* params, VARIANT* result) {
    eventFired(id, params, result);
  };
  // Events borrow the dispids of the object's own members, the last event first.
  std::vector<DISPID> free;
  const TTypeElementItems& members = m_reflection->Members();
  for (size_t k = 0; k < members.Count(); ++k)
    if (members.ItemAt(k).DispID >= 0) free.push_back(members.ItemAt(k).DispID);
  std::sort(free.begin(), free.end());
  free.erase(std::unique(free.begin(), free.end()), free.end());
  const TFunctionElementItems& events = m_events->EventFunctions();
  for (size_t k = events.Count(), next = 0; k > 0 && next < free.size(); --k, ++next)
    m_eventTable.AddItem(free[next], events.ItemAt(k - 1).Value);
}

DISPID TCOMObjectWrapper::EventDispID(WideStringView name) {
  setUp();
  DISPID id = DISPID_UNKNOWN;
  for (size_t k = 0; k < m_eventTable.Count(); ++k)
    if (SameText(m_eventTable.ItemAt(k).Name, name)) return m_eventTable.ItemAt(k).DispID;
  return id;
}

HRESULT TCOMObjectWrapper::GetTypeInfoCount(UINT* count) {
  return m_wrapped->GetTypeInfoCount(count);
}

HRESULT TCOMObjectWrapper::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  return m_wrapped->GetTypeInfo(index, lcid, info);
}

HRESULT TCOMObjectWrapper::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                         DISPID* ids) {
  const HRESULT hr = m_wrapped->GetIDsOfNames(riid, names, count, lcid, ids);
  if (hr != DISP_E_UNKNOWNNAME) return hr;
  if (!names || !ids || count == 0 || !names[0]) return hr;
  try {
    const DISPID id = EventDispID(WideStringView(names[0]));
    if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
    ids[0] = id;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TCOMObjectWrapper::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  try {
    // A put of one object may assign an event's handler.
    IDispatch* handler = nullptr;
    bool candidate = false;
    if ((flags & DISPATCH_PROPERTYPUT) && params && params->cArgs == 1 &&
        (params->rgvarg[0].vt & VT_TYPEMASK) == VT_DISPATCH) {
      candidate = true;
      const VARIANT& value = params->rgvarg[0];
      handler =
          (value.vt & VT_BYREF) ? (value.ppdispVal ? *value.ppdispVal : nullptr) : value.pdispVal;
    }
    if (candidate && !m_setUp) {
      setUp();
      // The put that set the wrapper up is dropped when it names a member that is
      // also an event of the object.
      if (const TTypeElement* member = m_reflection->Members().FindElement(id)) {
        DISPID unused = DISPID_UNKNOWN;
        if (m_events->EventFunctions().FindByName(member->Name, &unused)) return S_OK;
      }
    }
    if (handler) {
      if (const TFunctionElement* event = m_eventTable.FindByDispID(id)) {
        m_handlers.SetItem(event->DispID, handler);
        return S_OK;
      }
    }
    // Script dates become automation dates, in a copy of the arguments.
    DISPPARAMS copy = params ? *params : DISPPARAMS{};
    std::vector<VARIANT> args;
    if (params && params->cArgs > 0) {
      args.assign(params->rgvarg, params->rgvarg + params->cArgs);
      for (VARIANT& arg : args)
        if (arg.vt == VT_DISPATCH && arg.pdispVal) scriptDateOf(arg.pdispVal, &arg);
      copy.rgvarg = args.data();
    }
    return m_wrapped->Invoke(id, riid, lcid, flags, params ? &copy : nullptr, result, excepInfo,
                             argErr);
  } catch (...) {
    return E_FAIL;
  }
}

void TCOMObjectWrapper::eventFired(DISPID id, DISPPARAMS* params, VARIANT* result) {
  ComPtr<IDispatch> handler;
  if (!m_handlers.TryGet(id, &handler) || !handler) return;
  // The handler may drop the page's last reference to this wrapper.
  ComPtr<TCOMObjectWrapper> keep(this);
  DISPPARAMS copy = params ? *params : DISPPARAMS{};
  handler->Invoke(DISPID_VALUE, GUID_NULL, kUserDefaultLocale, DISPATCH_METHOD, &copy, result,
                  nullptr, nullptr);
}

// ---- factories ----------------------------------------------------------------------

void RegisterPageScriptFactories() {
  CreateFactory<TRootObjectFactory>(QuendrelComServer(), TQdxObject::Class(), guiw::CLSID_Qdx,
                                    ciMultiInstance, tmApartment);
  CreateFactory<TQuendrelAutoObjectFactory>(QuendrelComServer(), TComObject::Class(),
                                            guiw::CLSID_COM, ciInternal, tmApartment);
  // The browser helper puts this root object into the pages it admits.
  SetPageObjectCreator([](TQuendrelBrowserHelperObject& owner) -> ComPtr<IDispatch> {
    ComPtr<guiw::IQdx> root = NewQdxObject(static_cast<IObjectWithSite*>(&owner));
    return ComPtr<IDispatch>(root.get());
  });
}

}  // namespace qdx
