// The framework through its COM surface, as a host sees it: a test class with a
// default interface and an event interface, made by its factory from the class
// manager, registered, driven through IDispatch and firing events to sinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/event_sink.h"
#include "platform/com/ole_error.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "tests/common/test_support.h"
#include "ui/framework/com_boundary.h"
#include "ui/framework/connection_points.h"
#include "ui/framework/dispatch_call.h"

namespace qdx {
namespace {

constexpr GUID kLibId = makeGuid("{5B0E1C52-3F7A-4C1E-9A8D-1F2E3D4C5B6A}");
constexpr CLSID kWidgetClsid = makeGuid("{5B0E1C52-3F7A-4C1E-9A8D-1F2E3D4C5B6B}");
constexpr IID kWidgetEventsIid = makeGuid("{5B0E1C52-3F7A-4C1E-9A8D-1F2E3D4C5B6D}");
constexpr DISPID kOnChanged = 1;

struct IWidget : IDispatch {
  QDX_INTERFACE_ID("{5B0E1C52-3F7A-4C1E-9A8D-1F2E3D4C5B6C}");
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Fail() = 0;

 protected:
  ~IWidget() = default;
};

const tlb::LibraryDef& widgetLibrary() {
  using namespace tlb;
  static const LibraryDef lib{
      .name = u"WidgetLib",
      .libid = kLibId,
      .major = 2,
      .minor = 3,
      .doc = {},
      .enums = {},
      .interfaces = {{u"IWidget",
                      IWidget::iid,
                      InterfaceKind::Dual,
                      {propGet(1, u"Name", type(VT_BSTR)), propPut(1, u"Name", type(VT_BSTR)),
                       method(2, u"Fail")},
                      {}},
                     {u"IWidgetEvents",
                      kWidgetEventsIid,
                      InterfaceKind::DispatchOnly,
                      {method(kOnChanged, u"OnChanged", {in(u"Text", VT_BSTR)})},
                      {}}},
      .coclasses = {{u"Widget",
                     kWidgetClsid,
                     {{u"IWidget", kImplDefault}, {u"IWidgetEvents", kImplDefault | kImplSource}},
                     u"Widget Object",
                     true}},
  };
  return lib;
}

class TWidget final : public TQuendrelAutoClass<TWidget, TQuendrelAutoObjectWithEvents, IWidget> {
 public:
  static const com::DispatchMap<TWidget>& dispatchMap() {
    static const com::DispatchMap<TWidget> map{
        QDX_DISP_GET(TWidget, Name), QDX_DISP_PUT(TWidget, Name), QDX_DISP_METHOD(TWidget, Fail)};
    return map;
  }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) override {
    try {
      *value = Bstr(m_name).detach();
      return S_OK;
    } catch (...) {
      return SafeCallException();
    }
  }
  // Fires OnChanged as the library's windows do: one late-bound call on the multicast sink.
  HRESULT STDMETHODCALLTYPE put_Name(BSTR value) override {
    try {
      m_name = value ? value : u"";
      std::vector<DispArg> args{DispArg::wideText(m_name)};
      DispatchInvoke(GetEventSink(kWidgetEventsIid, u"OnChanged").get(), DISPATCH_METHOD,
                     kOnChanged, args);
      return S_OK;
    } catch (...) {
      return SafeCallException();
    }
  }
  HRESULT STDMETHODCALLTYPE Fail() override {
    try {
      throw EOleSysError("Widget jammed", static_cast<HRESULT>(0x80041234));
    } catch (...) {
      return SafeCallException();
    }
  }

 private:
  std::u16string m_name;
};

class TOrphan final : public TQuendrelImplements<TQuendrelComObject> {};

const TQuendrelComClass& widgetClass() {
  return ComClassOf<TWidget>("TWidget");
}

// A host's event sink: any dispatch object whose member names match.
class Sink final : public EventSink {
 public:
  std::map<std::u16string, DISPID> names{{u"OnChanged", kOnChanged}};  // what GetIDsOfNames answers
  std::vector<DISPID> members{kOnChanged};                             // what Invoke knows
  bool answersEventInterface = true;
  HRESULT answer = S_OK;
  std::vector<DISPID> calls;
  std::vector<std::u16string> texts;
  int* order = nullptr;  // shared call counter
  int calledAs = -1;

  Sink()
      : EventSink(
            kWidgetEventsIid, [this](const DispatchEvent& event) { return onEvent(event); },
            [this](std::u16string_view name, DISPID* id) {
              auto it = names.find(std::u16string(name));
              if (it == names.end()) return DISP_E_UNKNOWNNAME;
              *id = it->second;
              return S_OK;
            }) {}

 protected:
  HRESULT queryOther(REFIID riid, void** ppv) override {
    return answersEventInterface ? EventSink::queryOther(riid, ppv) : E_NOINTERFACE;
  }

 private:
  HRESULT onEvent(const DispatchEvent& event) {
    calls.push_back(event.id);
    if (std::find(members.begin(), members.end(), event.id) == members.end())
      return DISP_E_MEMBERNOTFOUND;
    if (event.args.size() == 1 && event.args[0].vt == VT_BSTR)
      texts.push_back(event.args[0].bstrVal);
    if (order) calledAs = (*order)++;
    if (answer == DISP_E_EXCEPTION && event.excepInfo)
      event.excepInfo->bstrDescription = SysAllocString(u"sink failed");
    return answer;
  }
};

class ComFramework : public ::testing::Test {
 protected:
  static void declareLibrary() {
    declareModuleTypeLib(widgetLibrary(), utf16ToUtf8(QuendrelComServer().GetServerFileName()));
  }
  void SetUp() override {
    declareLibrary();
    m_factory = &CreateFactory<TQuendrelAutoObjectFactory>(
        QuendrelComServer(), widgetClass(), kWidgetClsid, ciMultiInstance, tmApartment);
  }
  void TearDown() override { test::removeClassRegistrations(); }

  ComPtr<IWidget> newWidget() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(QuendrelDllGetClassObject(kWidgetClsid, IClassFactory::iid, factory.putVoid()), S_OK);
    ComPtr<IWidget> widget;
    EXPECT_EQ(factory->CreateInstance(nullptr, IWidget::iid, widget.putVoid()), S_OK);
    return widget;
  }
  static DWORD advise(IUnknown* object, IUnknown* sink, HRESULT expected = S_OK) {
    ComPtr<IConnectionPoint> point = connectionPoint(object);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), expected);
    return cookie;
  }
  static ComPtr<IConnectionPoint> connectionPoint(IUnknown* object) {
    ComPtr<IConnectionPointContainer> container;
    object->QueryInterface(IConnectionPointContainer::iid, container.putVoid());
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(kWidgetEventsIid, point.put()), S_OK);
    return point;
  }
  static HRESULT putName(IWidget* widget, const char16_t* text) {
    return widget->put_Name(Bstr(text).get());
  }

  TQuendrelAutoObjectFactory* m_factory = nullptr;
};

TEST(ServerName, ComesFromTheFileNameCutAtItsFirstPointWithout32Or64) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"/usr/lib/QDXMMGUIW.so", u"QDXMMGUIW"},
      {u"/x/QDXMMGUIW32.so", u"QDXMMGUIW"},
      {u"/x/Thing64.dll.so", u"Thing"},
      {u"/x.y/Name.1.2.so", u"Name"},
      {u"Plain", u"Plain"},
      {u"/x/Server364", u"Server3"},
  };
  for (const auto& [path, name] : cases)
    EXPECT_EQ(ServerNameFromFileName(path), name) << utf16ToUtf8(path);
}

TEST_F(ComFramework, FactoryTakesItsNamesFromTheCoclassAndCountsObjectsAndLocks) {
  EXPECT_EQ(m_factory->ClassName(), u"Widget");
  EXPECT_EQ(m_factory->Description(), u"Widget Object");
  EXPECT_EQ(m_factory->GetProgID(), QuendrelComServer().GetServerName() + u".Widget");
  EXPECT_EQ(m_factory->ErrorIID(), IWidget::iid);
  EXPECT_EQ(m_factory->EventIID(), kWidgetEventsIid);

  EXPECT_EQ(QuendrelDllCanUnloadNow(), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(QuendrelDllGetClassObject(kWidgetClsid, IClassFactory::iid, factory.putVoid()), S_OK);
  EXPECT_EQ(QuendrelDllCanUnloadNow(), S_FALSE);  // a factory reference alone keeps the library
  ComPtr<IWidget> widget;
  ASSERT_EQ(factory->CreateInstance(nullptr, IWidget::iid, widget.putVoid()), S_OK);
  EXPECT_EQ(QuendrelComServer().ObjectCount(), 1);
  factory.reset();
  EXPECT_EQ(QuendrelDllCanUnloadNow(), S_FALSE);
  widget.reset();
  EXPECT_EQ(QuendrelComServer().ObjectCount(), 0);
  EXPECT_EQ(QuendrelDllCanUnloadNow(), S_OK);

  ASSERT_EQ(QuendrelDllGetClassObject(kWidgetClsid, IClassFactory::iid, factory.putVoid()), S_OK);
  factory->LockServer(TRUE);
  ComPtr<IClassFactory> unlocker = factory;
  factory.reset();
  EXPECT_EQ(QuendrelDllCanUnloadNow(), S_FALSE);  // the lock alone keeps the library
  unlocker->LockServer(FALSE);
  unlocker.reset();
  EXPECT_EQ(QuendrelDllCanUnloadNow(), S_OK);
}

TEST_F(ComFramework, ClassObjectAndCreationFailures) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(QuendrelDllGetClassObject(IWidget::iid, IClassFactory::iid, &p),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(QuendrelDllGetClassObject(kWidgetClsid, IClassFactory::iid, factory.putVoid()), S_OK);
  ComPtr<IWidget> outer = newWidget();
  EXPECT_EQ(factory->CreateInstance(outer.get(), IWidget::iid, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::iid, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(QuendrelComServer().ObjectCount(), 1);  // the refused object went at once
  // A class without a factory cannot be made directly either.
  try {
    TQuendrelComObject::Create<TOrphan>(ComClassOf<TOrphan>("TOrphan"));
    ADD_FAILURE();
  } catch (const EOleError& e) {
    EXPECT_EQ(e.message(), "Object factory for class TOrphan missing");
  }
}

TEST_F(ComFramework, DispatchComesFromTheTypeLibraryAndErrorsNameTheClass) {
  ComPtr<IWidget> widget = newWidget();
  ComPtr<IDispatch> dispatch = widget.query<IDispatch>();
  UINT count = 0;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(dispatch->GetTypeInfo(1, 0, info.put()), DISP_E_BADINDEX);
  ASSERT_EQ(dispatch->GetTypeInfo(0, 0, info.put()), S_OK);
  Bstr name;
  info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
  EXPECT_EQ(name.str(), u"IWidget");

  DISPID id = 0;
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Colour")};
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);

  // A put-by-reference alone still reaches the property put.
  Variant value(u"spanner");
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &putId, 1, 1};
  EXPECT_EQ(dispatch->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYPUTREF, &params, nullptr, nullptr,
                             nullptr),
            S_OK);
  std::vector<DispArg> none;
  EXPECT_EQ(DispatchInvoke(dispatch.get(), DISPATCH_PROPERTYGET, 1, none, {}, VT_BSTR).toString(),
            u"spanner");

  EXPECT_EQ(widget->Fail(), static_cast<HRESULT>(0x80041234));
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(GetErrorInfo(0, error.put()), S_OK);
  Bstr source, description;
  GUID guid{};
  error->GetSource(source.put());
  error->GetDescription(description.put());
  error->GetGUID(&guid);
  EXPECT_EQ(source.str(), m_factory->GetProgID());
  EXPECT_EQ(description.str(), u"Widget jammed");
  EXPECT_EQ(guid, IWidget::iid);
  const ComPtr<ISupportErrorInfo> support = widget.query<ISupportErrorInfo>();
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IWidget::iid), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IUnknown::iid), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IClassFactory::iid), S_FALSE);
  EXPECT_EQ(widget.query<IProvideClassInfo>().get() != nullptr, true);
}

TEST_F(ComFramework, ObjectsAreSafeForScriptingThroughTheirCompanion) {
  ComPtr<IObjectSafety> safety = newWidget().query<IObjectSafety>();
  ASSERT_TRUE(safety);
  DWORD supported = 0, enabled = 0;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IDispatch::iid, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, 3u);
  EXPECT_EQ(enabled, 3u);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IClassFactory::iid, &supported, &enabled),
            E_NOINTERFACE);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IDispatch::iid, 1, 1), S_OK);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IDispatch::iid, 4, 4), E_FAIL);
  // The companion answers for the object: same identity.
  ComPtr<IUnknown> a = safety.query<IUnknown>();
  ComPtr<IUnknown> b = safety.query<IWidget>().query<IUnknown>();
  EXPECT_EQ(a.get(), b.get());
}

TEST_F(ComFramework, EventsReachEveryConnectedSinkInSlotOrder) {
  ComPtr<IWidget> widget = newWidget();
  int order = 0;
  auto first = makeObject<Sink>();
  auto second = makeObject<Sink>();
  first->order = second->order = &order;
  second->names[u"OnChanged"] = 77;  // its own DISPID for the member
  second->members = {77};
  EXPECT_EQ(advise(widget.get(), first.get()), 1u);
  EXPECT_EQ(advise(widget.get(), second.get()), 2u);

  EXPECT_EQ(putName(widget.get(), u"bolt"), S_OK);
  EXPECT_EQ(first->calls, std::vector<DISPID>{kOnChanged});
  EXPECT_EQ(second->calls, std::vector<DISPID>{77});
  EXPECT_EQ(first->texts, std::vector<std::u16string>{u"bolt"});
  EXPECT_EQ(second->texts, std::vector<std::u16string>{u"bolt"});
  EXPECT_EQ(first->calledAs, 0);
  EXPECT_EQ(second->calledAs, 1);

  // Cookies are slots: a freed one is handed out again.
  ComPtr<IConnectionPoint> point = connectionPoint(widget.get());
  EXPECT_EQ(point->Unadvise(1), S_OK);
  EXPECT_EQ(point->Unadvise(1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(9), CONNECT_E_NOCONNECTION);
  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(connections.put()), S_OK);
  CONNECTDATA data[2]{};
  ULONG fetched = 0;
  EXPECT_EQ(connections->Next(2, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(data[0].dwCookie, 2u);
  data[0].pUnk->Release();
  EXPECT_EQ(advise(widget.get(), first.get()), 1u);
}

TEST_F(ComFramework, MulticastLooksTheMemberUpPerSinkAndReportsTheFirstFailureAfterAll) {
  ComPtr<IWidget> widget = newWidget();
  auto failing = makeObject<Sink>();
  auto renamed = makeObject<Sink>();   // found under its own id by name
  auto nameless = makeObject<Sink>();  // answers no names: called with the library's id
  auto fine = makeObject<Sink>();
  failing->answer = DISP_E_EXCEPTION;
  renamed->names = {{u"OnChanged", 40}};
  renamed->members = {40};
  nameless->names.clear();
  for (auto* sink : {failing.get(), renamed.get(), nameless.get(), fine.get()})
    advise(widget.get(), sink);

  ComPtr<IDispatch> multicast =
      static_cast<TQuendrelAutoObjectWithEvents*>(static_cast<TWidget*>(widget.get()))
          ->GetEventSink(kWidgetEventsIid, u"OnChanged");
  Variant text(u"nut");
  DISPPARAMS params{&text, nullptr, 1, 0};
  EXCEPINFO info{};
  EXPECT_EQ(multicast->Invoke(kOnChanged, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info,
                              nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(std::u16string(info.bstrDescription), u"sink failed");
  SysFreeString(info.bstrDescription);
  EXPECT_EQ(renamed->calls, std::vector<DISPID>{40});
  EXPECT_EQ(nameless->calls,
            std::vector<DISPID>{kOnChanged});  // not the id found for the sink before it
  EXPECT_EQ(fine->calls, std::vector<DISPID>{kOnChanged});
  // The multicast object answers for the event interface too.
  EXPECT_TRUE(multicast.query<IUnknown>());
  void* p = nullptr;
  EXPECT_EQ(multicast->QueryInterface(kWidgetEventsIid, &p), S_OK);
  static_cast<IDispatch*>(p)->Release();
}

TEST_F(ComFramework, ASinkNamingTheMemberWithAnUnknownIdIsCalledAgainWithTheLibrarysId) {
  ComPtr<IWidget> widget = newWidget();
  // GetIDsOfNames gives 55, which its Invoke does not know.
  auto stale = makeObject<Sink>();
  stale->names = {{u"OnChanged", 55}};
  advise(widget.get(), stale.get());
  EXPECT_EQ(putName(widget.get(), u"washer"), S_OK);
  EXPECT_EQ(stale->calls, (std::vector<DISPID>{55, kOnChanged}));
}

TEST_F(ComFramework, ConnectionPointsRefuseSinksWithoutTheEventInterface) {
  ComPtr<IWidget> widget = newWidget();
  auto stranger = makeObject<Sink>();
  stranger->answersEventInterface = false;
  EXPECT_EQ(advise(widget.get(), stranger.get(), E_NOINTERFACE), 0u);
  EXPECT_EQ(putName(widget.get(), u"x"), S_OK);
  EXPECT_TRUE(stranger->calls.empty());

  ComPtr<IConnectionPointContainer> container = widget.query<IConnectionPointContainer>();
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(IWidget::iid, point.put()), CONNECT_E_NOCONNECTION);
  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
  EXPECT_EQ(points->Skip(5), S_FALSE);
  IConnectionPoint* next = nullptr;
  ULONG fetched = 7;
  EXPECT_EQ(points->Next(1, &next, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  // No connection point for an interface: the event goes nowhere and succeeds.
  ComPtr<IDispatch> nobody =
      static_cast<TWidget*>(widget.get())->GetEventSink(IWidget::iid, u"OnChanged");
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(
      nobody->Invoke(kOnChanged, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
      S_OK);
}

std::optional<std::u16string> readDefault(HKEY root, const std::u16string& key) {
  RegKey k;
  if (k.open(root, key) != ERROR_SUCCESS) return std::nullopt;
  return k.readString(u"");
}

TEST_F(ComFramework, RegistrationFallsBackToTheUserWhenMachineKeysAreReadOnly) {
  const test::ScopedEnv readOnly("QDX_REGISTRY_READONLY", "HKLM");
  const std::u16string clsid = guidToString(kWidgetClsid);
  const std::u16string progId = m_factory->GetProgID();
  EXPECT_EQ(QuendrelDllRegisterServer(), S_OK);
  const std::u16string user = u"Software\\Classes\\";
  EXPECT_EQ(readDefault(HKEY_CURRENT_USER, user + u"CLSID\\" + clsid), u"Widget Object");
  EXPECT_EQ(readDefault(HKEY_CURRENT_USER, user + u"CLSID\\" + clsid + u"\\InprocServer32"),
            QuendrelComServer().GetServerFileName());
  EXPECT_EQ(readDefault(HKEY_CURRENT_USER, user + progId + u"\\Clsid"), clsid);
  EXPECT_EQ(readDefault(HKEY_CURRENT_USER, user + u"CLSID\\" + clsid + u"\\Version"), u"2.3");
  EXPECT_EQ(readDefault(HKEY_CURRENT_USER, user + u"TypeLib\\" + guidToString(kLibId) + u"\\2.3"),
            u"WidgetLib");
  EXPECT_FALSE(RegKey::exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\" + clsid));
  CLSID found{};
  EXPECT_EQ(CLSIDFromProgID(progId.c_str(), &found), S_OK);
  EXPECT_EQ(found, kWidgetClsid);

  EXPECT_EQ(QuendrelDllUnregisterServer(), S_OK);
  EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid));
  EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, progId));
}

TEST_F(ComFramework, RegistrationWritesMachineKeysWhenAllowed) {
  const std::u16string clsid = guidToString(kWidgetClsid);
  ASSERT_EQ(QuendrelDllRegisterServer(), S_OK);
  RegKey key;
  ASSERT_EQ(
      key.open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\" + clsid + u"\\InprocServer32"),
      ERROR_SUCCESS);
  EXPECT_EQ(key.readString(u"ThreadingModel"), u"Apartment");
  EXPECT_EQ(readDefault(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\TypeLib"),
            guidToString(kLibId));
  EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\" + clsid));
}

TEST_F(ComFramework, RegistrationFailsWithEFailWhenNoHiveCanBeWritten) {
  const test::ScopedEnv readOnly("QDX_REGISTRY_READONLY", "HKLM,HKCU");
  EXPECT_EQ(QuendrelDllRegisterServer(), E_FAIL);
}

}  // namespace
}  // namespace qdx
