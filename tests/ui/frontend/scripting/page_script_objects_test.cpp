// The page-script objects without a browser: which classes script may create, the
// dispids a wrapper lends an object's events, the rules for assigning handlers, the
// dates script passes, the build info and object safety.
#include "ui/frontend/scripting/page_script_objects.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/com/server/connection_point.h"
#include "platform/com/typeinfo.h"
#include "platform/registry/registry.h"
#include "platform/win/process.h"
#include "tests/common/test_support.h"
#include "typelibs/qdxmmenginew.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/framework/utils.h"

namespace qdx {
namespace {

const IID kThing = {0x7d2e0b01, 0x2222, 0x4bbb, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
const IID kThingEvents = {0x7d2e0b02, 0x2222, 0x4bbb, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

// Members 1 to 3; "OnDone" is a member and an event. The events are listed so that,
// numbered last first, OnExtra gets 1, OnStarted 2, OnDone 3 and OnLate nothing.
std::shared_ptr<const tlb::LibraryDef> library() {
  using namespace tlb;
  static const auto lib = [] {
    auto def = std::make_shared<LibraryDef>();
    def->name = u"PageScriptTestLib";
    def->libid = {0x7d2e0b00, 0x2222, 0x4bbb, {0x80, 0, 0, 0, 0, 0, 0, 0}};
    def->interfaces = {
        {u"IThing",
         kThing,
         InterfaceKind::Dual,
         {propGet(1, u"Caption", type(VT_VARIANT)), propPut(1, u"Caption", type(VT_VARIANT)),
          method(2, u"Run", {in(u"Stamp", VT_VARIANT)}), propGet(3, u"OnDone", type(VT_DISPATCH)),
          propPut(3, u"OnDone", type(VT_DISPATCH))},
         {},
         false},
        {u"ThingEvents",
         kThingEvents,
         InterfaceKind::DispatchOnly,
         {method(6, u"OnLate"), method(1, u"OnDone", {in(u"Code", VT_I4)}), method(2, u"OnStarted"),
          method(5, u"OnExtra")},
         {},
         false},
    };
    return def;
  }();
  return lib;
}

// An object with the library's type information and one connection point; every
// call it gets is recorded.
class Thing : public ComObject<IDispatch, IConnectionPointContainer> {
 public:
  struct Call {
    DISPID id;
    WORD flags;
    std::vector<VARTYPE> types;
    std::vector<DATE> dates;
  };
  Thing() : m_points(this, {kThingEvents}) {
    createTypeLib(library())->GetTypeInfoOfGuid(kThing, m_info.put());
  }
  HRESULT fire(DISPID id, std::vector<Variant> args = {}) {
    return m_points.get(kThingEvents)->fire(id, {}, args);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    return m_info->QueryInterface(ITypeInfo::iid, reinterpret_cast<void**>(info));
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    return m_info->GetIDsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT*, EXCEPINFO*, UINT*) override {
    Call call{id, flags, {}, {}};
    for (UINT k = 0; k < params->cArgs; ++k) {
      call.types.push_back(params->rgvarg[k].vt);
      call.dates.push_back(params->rgvarg[k].vt == VT_DATE ? params->rgvarg[k].date : 0);
    }
    calls.push_back(call);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
    return m_points.enumerate(points);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return m_points.find(iid, point);
  }

  std::vector<Call> calls;

 private:
  ComPtr<ITypeInfo> m_info;
  com::ConnectionPoints m_points;
};

// A script function (member 0) that records each call's first argument, or a script
// object with getTime answering `time`.
class Script : public ComObject<IDispatch> {
 public:
  explicit Script(Variant time = {}) : m_time(std::move(time)) {}
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID,
                                          DISPID* ids) override {
    if (m_time.vt == VT_EMPTY || std::u16string_view(names[0]) != u"getTime")
      return DISP_E_UNKNOWNNAME;
    ids[0] = 7;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id == 7) return VariantCopy(result, &m_time);
    if (id != DISPID_VALUE || flags != DISPATCH_METHOD) return DISP_E_MEMBERNOTFOUND;
    calls.push_back(params->cArgs ? Variant(params->rgvarg[params->cArgs - 1]) : Variant());
    return S_OK;
  }
  std::vector<Variant> calls;

 private:
  Variant m_time;
};

HRESULT put(IDispatch* target, DISPID id, IDispatch* value) {
  Variant arg(value);
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &named, 1, 1};
  return target->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

HRESULT call(IDispatch* target, DISPID id, Variant arg) {
  DISPPARAMS params{&arg, nullptr, 1, 0};
  return target->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

class PageScriptObjectsTest : public ::testing::Test {
 protected:
  ComApartment m_apartment;
  std::vector<std::u16string> m_debug;

  static void SetUpTestSuite() {
    declareModuleTypeLib(guiw::typeLibrary(), utf16ToUtf8(QuendrelComServer().GetServerFileName()));
    static const bool registered = (RegisterPageScriptFactories(), true);
    (void)registered;
  }
  void SetUp() override {
    setDebugOutputHandler([this](std::u16string_view text) { m_debug.emplace_back(text); });
  }
  void TearDown() override {
    setDebugOutputHandler(nullptr);
    test::removeClassRegistrations();
  }
  static LateBound creator() {
    return LateBound(ComPtr<IDispatch>(NewQdxObject(nullptr).get())).object(u"COM");
  }
  static ComPtr<TCOMObjectWrapper> wrap(Thing* thing) {
    return makeObject<TCOMObjectWrapper>(static_cast<IDispatch*>(thing));
  }
};

TEST_F(PageScriptObjectsTest, WhitelistTakesPrefixesInAnyCaseAndTheRegistryList) {
  const struct {
    const char16_t* progId;
    bool allowed;
  } cases[] = {
      {u"Word.Application", true},      {u"word.application", true},
      {u"Word.Application.16", true},   {u"QDXMMGUIW.MailMergeGUI", true},
      {u"qdxdocw.QDXDocument", true},   {u"Excel.Application", true},
      {u"VOVUVI.Anything", true},       {u"Word", false},
      {u"Scripting.Shell", false},      {u"", false},
      {u"XQDXMMGUIW.MailMerge", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsClassNameWhitelisted(c.progId), c.allowed) << utf16ToUtf8(c.progId);

  RegKey key = RegKey::createOrThrow(HKEY_LOCAL_MACHINE, kAllowedCOMObjectsKey);
  key.writeDword(u"Scripting.Shell", 0);  // type and data do not matter
  EXPECT_TRUE(IsClassNameWhitelisted(u"Scripting.Shell"));
  EXPECT_FALSE(IsClassNameWhitelisted(u"Scripting.Shell2"));
  key.close();
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kAllowedCOMObjectsKey);
}

TEST_F(PageScriptObjectsTest, CreateRefusesUnlistedClassesAndWrapsWhatItMakes) {
  LateBound com = creator();
  try {
    com.call(u"create", {Variant(u"Scripting.Shell")});
    FAIL() << "created an unlisted class";
  } catch (const ComError& e) {
    EXPECT_EQ(e.hr(), E_INVALIDARG);
    EXPECT_EQ(e.description(), u"Class name Scripting.Shell is not whitelisted");
  }
  // Listed but not installed here: the class error, reported to the debugger output.
  try {
    com.call(u"create", {Variant(u"Excel.Application")});
    FAIL() << "created Excel";
  } catch (const ComError& e) {
    EXPECT_NE(e.description(), u"Class name Excel.Application is not whitelisted");
  }
  ASSERT_FALSE(m_debug.empty());
  EXPECT_EQ(m_debug.back().rfind(u"TComObject.create(Excel.Application) failure: ", 0), 0u)
      << utf16ToUtf8(m_debug.back());

  ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
  Variant params = com.call(u"create", {Variant(u"qdxmmenginew.params")});
  ComPtr<IDispatch> wrapper = params.toDispatch();
  // The wrapper answers IDispatch itself and passes every other interface on.
  ComPtr<enginew::IParams> inner;
  EXPECT_EQ(wrapper->QueryInterface(enginew::IParams::iid, inner.putVoid()), S_OK);
  EXPECT_NE(static_cast<IUnknown*>(inner.get()), static_cast<IUnknown*>(wrapper.get()));
  LateBound(wrapper).call(u"AddNameValuePair", {Variant(u"Success"), Variant(true)});
  EXPECT_TRUE(LateBound(wrapper).object(u"Find", {Variant(u"Success")}).get(u"Value").toBool());

  try {
    com.call(u"hookEvents", {Variant(static_cast<IDispatch*>(nullptr))});
    FAIL() << "wrapped nothing";
  } catch (const ComError& e) {
    EXPECT_EQ(e.hr(), E_INVALIDARG);
    EXPECT_EQ(e.description(), u"Cannot wrap null object");
  }
}

TEST_F(PageScriptObjectsTest, EventsBorrowMemberDispidsLastEventFirst) {
  auto thing = makeObject<Thing>();
  auto wrapper = wrap(thing.get());
  EXPECT_EQ(wrapper->EventDispID(u"onextra"), 1);
  EXPECT_EQ(wrapper->EventDispID(u"OnStarted"), 2);
  EXPECT_EQ(wrapper->EventDispID(u"OnDone"), 3);
  // Three members, four events: the first listed is left without a dispid.
  EXPECT_EQ(wrapper->EventDispID(u"OnLate"), DISPID_UNKNOWN);

  // The object's own names come first; an event name comes from the wrapper.
  const struct {
    const char16_t* name;
    HRESULT hr;
    DISPID id;
  } names[] = {{u"Caption", S_OK, 1},
               {u"OnDone", S_OK, 3},
               {u"ONSTARTED", S_OK, 2},
               {u"OnLate", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
               {u"Nothing", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}};
  for (const auto& n : names) {
    LPOLESTR name = const_cast<LPOLESTR>(n.name);
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(wrapper->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), n.hr) << utf16ToUtf8(n.name);
    if (n.hr == S_OK) {
      EXPECT_EQ(id, n.id) << utf16ToUtf8(n.name);
    }
  }
}

TEST_F(PageScriptObjectsTest, HandlersReplaceAndNullPassesThrough) {
  auto thing = makeObject<Thing>();
  auto wrapper = wrap(thing.get());
  auto first = makeObject<Script>();
  auto second = makeObject<Script>();

  // OnStarted borrowed dispid 2 (Run); the event's own dispid is 2 as well.
  ASSERT_EQ(put(wrapper.get(), 2, first.get()), S_OK);
  ASSERT_EQ(thing->fire(2, {Variant(41)}), S_OK);
  ASSERT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(first->calls[0].lVal, 41);

  ASSERT_EQ(put(wrapper.get(), 2, second.get()), S_OK);
  thing->fire(2, {Variant(42)});
  EXPECT_EQ(first->calls.size(), 1u);
  ASSERT_EQ(second->calls.size(), 1u);
  EXPECT_TRUE(thing->calls.empty());

  // null is no handler: the put reaches the object and the handler stays.
  ASSERT_EQ(put(wrapper.get(), 2, nullptr), S_OK);
  ASSERT_EQ(thing->calls.size(), 1u);
  EXPECT_EQ(thing->calls[0].id, 2);
  EXPECT_EQ(thing->calls[0].flags, DISPATCH_PROPERTYPUT);
  thing->fire(2, {Variant(43)});
  EXPECT_EQ(second->calls.size(), 2u);

  // An event without a handler reaches nobody.
  EXPECT_EQ(thing->fire(6), S_OK);
}

TEST_F(PageScriptObjectsTest, FirstSetupSwallowsAPutOnAMemberNamedLikeAnEvent) {
  auto thing = makeObject<Thing>();
  auto wrapper = wrap(thing.get());
  auto handler = makeObject<Script>();

  // The put that sets the wrapper up names member OnDone, also an event: dropped.
  ASSERT_EQ(put(wrapper.get(), 3, handler.get()), S_OK);
  EXPECT_TRUE(thing->calls.empty());
  thing->fire(1, {Variant(7)});
  EXPECT_TRUE(handler->calls.empty());

  // From then on dispid 3 is the OnDone event's (real dispid 1).
  ASSERT_EQ(put(wrapper.get(), 3, handler.get()), S_OK);
  thing->fire(1, {Variant(7)});
  ASSERT_EQ(handler->calls.size(), 1u);
  EXPECT_EQ(handler->calls[0].lVal, 7);
  EXPECT_TRUE(thing->calls.empty());
}

TEST_F(PageScriptObjectsTest, AnObjectPutOnABorrowedDispidIsAHandler) {
  auto thing = makeObject<Thing>();
  auto wrapper = wrap(thing.get());
  auto value = makeObject<Script>();
  // Caption (1) lent its dispid to OnExtra (5): an object put there hooks OnExtra.
  ASSERT_EQ(put(wrapper.get(), 1, value.get()), S_OK);
  EXPECT_TRUE(thing->calls.empty());
  thing->fire(5);
  EXPECT_EQ(value->calls.size(), 1u);
}

TEST_F(PageScriptObjectsTest, ScriptDatesArriveAsLocalDates) {
  test::ScopedEnv zone("TZ", "Europe/Berlin");
  tzset();
  const struct {
    double milliseconds;
    DATE local;
  } cases[] = {
      // 2024-07-01 10:00:00.500 UTC is 12:00:00.500 summer time.
      {1719828000500.0, test::dateAt(2024, 7, 1, 12, 0, 0) + 0.5 / 86400},
      // 2024-01-15 10:00:00 UTC is 11:00 winter time; the fraction of a millisecond goes.
      {1705312800000.9, test::dateAt(2024, 1, 15, 11, 0, 0)},
      {0.0, test::dateAt(1970, 1, 1, 1, 0, 0)},
  };
  for (const auto& c : cases) {
    DATE date = 0;
    ASSERT_TRUE(JavaScriptTimeToDate(c.milliseconds, &date)) << c.milliseconds;
    EXPECT_NEAR(date, c.local, 1e-9) << c.milliseconds;
  }
  DATE unused = 0;
  EXPECT_FALSE(JavaScriptTimeToDate(std::nan(""), &unused));
  EXPECT_FALSE(JavaScriptTimeToDate(8.64e15, &unused));  // past any FILETIME

  auto thing = makeObject<Thing>();
  auto wrapper = wrap(thing.get());
  auto date = makeObject<Script>(Variant(1719828000500.0));
  auto notADate = makeObject<Script>(Variant(12));  // getTime answers an integer
  ASSERT_EQ(call(wrapper.get(), 2, Variant(static_cast<IDispatch*>(date.get()))), S_OK);
  ASSERT_EQ(call(wrapper.get(), 2, Variant(static_cast<IDispatch*>(notADate.get()))), S_OK);
  ASSERT_EQ(thing->calls.size(), 2u);
  EXPECT_EQ(thing->calls[0].types, std::vector<VARTYPE>{VT_DATE});
  EXPECT_NEAR(thing->calls[0].dates[0], cases[0].local, 1e-9);
  EXPECT_EQ(thing->calls[1].types, std::vector<VARTYPE>{VT_DISPATCH});
  tzset();
}

TEST_F(PageScriptObjectsTest, BuildInfoIsTheVersionAndTheFlags) {
  const auto notes = test::makeTempDir("buildinfo");
  test::writeFile(notes / "plain.so", "not an ELF file");
  EXPECT_EQ(BuildInfoOf(wideFromPath(notes / "plain.so")), u"0.0.0.0;official;opt;win32;ie");
  std::filesystem::remove_all(notes);

  LateBound root(ComPtr<IDispatch>(NewQdxObject(nullptr).get()));
  EXPECT_EQ(root.call(u"getBuildInfo").toString(), GetModuleVersion() + u";official;opt;win32;ie");
}

TEST_F(PageScriptObjectsTest, SafetyAndSiteOfARootObject) {
  auto helper = makeObject<Script>();
  ComPtr<guiw::IQdx> root = NewQdxObject(helper.get());
  ComPtr<IObjectSafety> safety;
  ASSERT_EQ(root->QueryInterface(IObjectSafety::iid, safety.putVoid()), S_OK);
  DWORD supported = 9, enabled = 9;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(guiw::IQdx::iid, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, 3u);
  EXPECT_EQ(enabled, 3u);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IConnectionPointContainer::iid, &supported, &enabled),
            E_NOINTERFACE);
  EXPECT_EQ(supported, 0u);
  EXPECT_EQ(enabled, 0u);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(guiw::IQdx::iid, nullptr, &enabled), E_POINTER);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IDispatch::iid, 3, 3), S_OK);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IConnectionPointContainer::iid, 3, 3), E_NOINTERFACE);

  ComPtr<IObjectWithSite> withSite;
  ASSERT_EQ(root->QueryInterface(IObjectWithSite::iid, withSite.putVoid()), S_OK);
  ComPtr<IUnknown> site;
  EXPECT_EQ(withSite->GetSite(IUnknown::iid, site.putVoid()), E_FAIL);
  // The root object has its helper already: no other is made for the site.
  auto page = makeObject<Script>();
  EXPECT_EQ(withSite->SetSite(static_cast<IDispatch*>(page.get())), S_OK);
  ComPtr<IDispatch> back;
  EXPECT_EQ(withSite->GetSite(IDispatch::iid, back.putVoid()), S_OK);
  EXPECT_EQ(back.get(), static_cast<IDispatch*>(page.get()));
  EXPECT_EQ(withSite->SetSite(nullptr), S_OK);

  // The creator belongs to the same helper.
  ComPtr<guiw::ICOM> com;
  ASSERT_EQ(root->get_COM(com.put()), S_OK);
  ComPtr<IObjectReference> reference;
  ASSERT_EQ(com->QueryInterface(IObjectReference::iid, reference.putVoid()), S_OK);
  auto* creator = dynamic_cast<TComObject*>(reference->GetObject());
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(creator->BrowserHelper(),
            static_cast<IUnknown*>(static_cast<IDispatch*>(helper.get())));
}

TEST_F(PageScriptObjectsTest, TheRootClassRegistersAsBhoQdxmmPreApprovedAndTheCreatorNot) {
  TQuendrelComObjectFactory* root =
      QuendrelComClassManager().GetFactoryFromClassID(guiw::CLSID_Qdx);
  TQuendrelComObjectFactory* creator =
      QuendrelComClassManager().GetFactoryFromClassID(guiw::CLSID_COM);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(root->GetProgID(), u"bho.qdxmm");
  // Every member of both interfaces reaches its method.
  EXPECT_TRUE(
      com::unboundMembers<TQdxObject>(*guiw::typeLibrary().findInterface(guiw::IQdx::iid)).empty());
  EXPECT_TRUE(
      com::unboundMembers<TComObject>(*guiw::typeLibrary().findInterface(guiw::ICOM::iid)).empty());
  EXPECT_EQ(creator->Instancing(), ciInternal);

  const std::u16string clsid = guidToString(guiw::CLSID_Qdx);
  const std::u16string approved =
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Ext\\PreApproved\\" + clsid;
  root->UpdateRegistry(true);
  creator->UpdateRegistry(true);
  RegKey progId;
  ASSERT_EQ(progId.open(HKEY_CLASSES_ROOT, u"bho.qdxmm\\Clsid"), ERROR_SUCCESS);
  EXPECT_EQ(progId.readString(u""), clsid);
  RegKey preApproved;
  ASSERT_EQ(preApproved.open(HKEY_LOCAL_MACHINE, approved), ERROR_SUCCESS);
  EXPECT_EQ(preApproved.readString(u""), u"bho.qdxmm");
  preApproved.close();
  EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, u"CLSID\\" + guidToString(guiw::CLSID_COM)));

  root->UpdateRegistry(false);
  EXPECT_FALSE(RegKey::exists(HKEY_LOCAL_MACHINE, approved));
  EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, u"bho.qdxmm"));
}

}  // namespace
}  // namespace qdx
