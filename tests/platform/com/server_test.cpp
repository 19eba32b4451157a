// The COM run time and the stock server layer end to end: the test server library is
// registered with qdxregsvr into this process's private registry, then created and
// called the ways the system's libraries and host do.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/stream.h"
#include "platform/com/typeinfo.h"
#include "platform/registry/registry.h"
#include "tests/common/test_support.h"
#include "tests/platform/com/server/calculator_typelib.h"

namespace qdx::test {
namespace {

std::string serverPath() {
  return (libDir() / "QdxTestServer.so").string();
}

int regsvr(const std::string& args, std::string* out = nullptr) {
  return runProgram("qdxregsvr", args, out);
}

// An event sink that records what it is called with.
class Sink final : public EventSink {
 public:
  std::vector<std::pair<DISPID, std::u16string>> calls;  // each event with its last argument
  bool* destroyed = nullptr;

  Sink()
      : EventSink(DIID_ICalculatorEvents, [this](const DispatchEvent& event) {
          calls.emplace_back(event.id, event.args.empty() ? u"" : event.args.back().toString());
          return S_OK;
        }) {}
  ~Sink() override {
    if (destroyed) *destroyed = true;
  }
};

HRESULT invoke(IDispatch* d, DISPID id, WORD flags, std::vector<Variant> argsInSourceOrder,
               std::vector<DISPID> named = {}, Variant* result = nullptr, EXCEPINFO* info = nullptr,
               UINT* argErr = nullptr) {
  std::vector<VARIANT> reversed;
  for (auto it = argsInSourceOrder.rbegin(); it != argsInSourceOrder.rend(); ++it)
    reversed.push_back(*it);
  DISPPARAMS params{reversed.data(), named.data(), static_cast<UINT>(reversed.size()),
                    static_cast<UINT>(named.size())};
  return d->Invoke(id, IID_NULL, 0, flags, &params, result, info, argErr);
}

DISPID idOf(IDispatch* d, const char16_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << utf16ToUtf8(name);
  return id;
}

class ComServer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(apartment.result(), S_OK);
    std::string out;
    ASSERT_EQ(registerServer(serverPath(), &out), 0) << out;
  }
  // The case's objects are gone by now: the next case starts with the server unloaded.
  void TearDown() override { CoFreeUnusedLibraries(); }
  ComApartment apartment;
};

TEST_F(ComServer, RegistrationWritesTheStandardKeysAndUnregistrationRemovesThem) {
  const std::u16string clsid = guidToString(CLSID_Calculator);
  RegKey server;
  ASSERT_EQ(server.open(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\InprocServer32"),
            ERROR_SUCCESS);
  EXPECT_EQ(server.readString(u""), utf8ToUtf16(serverPath()));
  EXPECT_EQ(server.readString(u"ThreadingModel"), u"Apartment");
  server.close();
  RegKey progId;
  ASSERT_EQ(progId.open(HKEY_CLASSES_ROOT, std::u16string(kCalculatorProgId) + u"\\CLSID"),
            ERROR_SUCCESS);
  EXPECT_EQ(progId.readString(u""), clsid);
  progId.close();
  EXPECT_TRUE(RegKey::exists(
      HKEY_CLASSES_ROOT, u"TypeLib\\" + guidToString(LIBID_QdxTestServer) + u"\\1.2\\0\\win64"));
  EXPECT_TRUE(RegKey::exists(HKEY_CLASSES_ROOT,
                             u"Interface\\" + guidToString(ICalculator::iid) + u"\\TypeLib"));

  // What a user sees with the registry tool.
  std::string shown;
  const std::string query = "query \"HKCR\\CLSID\\" + utf16ToUtf8(clsid) + "\\InprocServer32\"";
  runProgram("qdxreg", query, &shown);
  EXPECT_NE(shown.find(serverPath()), std::string::npos) << shown;

  std::string out;
  ASSERT_EQ(regsvr("/u " + serverPath(), &out), 0) << out;
  EXPECT_NE(out.find("DllUnregisterServer"), std::string::npos);
  EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid));
  EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, kCalculatorProgId));
  EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, u"TypeLib\\" + guidToString(LIBID_QdxTestServer)));
  EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, u"Interface\\" + guidToString(ICalculator::iid)));
  shown.clear();
  runProgram("qdxreg", query, &shown);
  EXPECT_EQ(shown.find(serverPath()), std::string::npos) << shown;
  ComPtr<IUnknown> none;
  EXPECT_EQ(CoCreateInstance(CLSID_Calculator, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                             none.putVoid()),
            REGDB_E_CLASSNOTREG);
}

TEST(QdxRegSvr, ReportsBadArgumentsAndMissingLibraries) {
  std::string out;
  EXPECT_EQ(regsvr("", &out), 1);
  EXPECT_EQ(regsvr("/nonsense x y", &out), 1);
  EXPECT_EQ(regsvr("/no/such/library.so", &out), 3);
  EXPECT_NE(out.find("failed to load"), std::string::npos) << out;
  // A shared library that is not a COM server.
  EXPECT_EQ(regsvr((libDir() / "libqdxplatform.so").string(), &out), 4) << out;
}

TEST_F(ComServer, CreatesByProgIdAndByClassIdAndCallsEarlyBound) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(kCalculatorProgId, &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_Calculator);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_Calculator, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), kCalculatorProgId);
  CoTaskMemFree(progId);

  auto byName = createInstanceByName(kCalculatorProgId).query<ICalculator>();
  ASSERT_TRUE(byName);
  auto calc = createInstance<ICalculator>(CLSID_Calculator);
  LONG sum = 0;
  ASSERT_EQ(calc->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  Bstr name;
  ASSERT_EQ(calc->get_Name(name.put()), S_OK);
  EXPECT_EQ(name, std::u16string_view(u"calc"));
  EXPECT_TRUE(calc.query<IDispatch>());
  EXPECT_TRUE(calc.query<ISupportErrorInfo>());
  EXPECT_FALSE(calc.query<IClassFactory>());
}

TEST_F(ComServer, FreeUnusedLibrariesUnloadsOnlyAnIdleServer) {
  auto loaded = [] {
    void* h = dlopen(serverPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  };
  EXPECT_FALSE(loaded());
  auto calc = createInstance<ICalculator>(CLSID_Calculator);
  EXPECT_TRUE(loaded());
  CoFreeUnusedLibraries();
  EXPECT_TRUE(loaded());  // an object is alive
  LONG sum = 0;
  EXPECT_EQ(calc->Add(1, 1, &sum), S_OK);
  calc.reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(loaded());
  // Created again, it is loaded again.
  EXPECT_TRUE(createInstance<ICalculator>(CLSID_Calculator));
}

TEST_F(ComServer, LibraryStaysLoadedWhileItsClassObjectIsBeingMade) {
  // The server frees idle libraries from inside DllGetClassObject, when it has no
  // object alive yet; it must not be unloaded under its own running code.
  RegKey::createOrThrow(HKEY_CLASSES_ROOT,
                        u"CLSID\\" + guidToString(CLSID_CalculatorAfterFree) + u"\\InprocServer32")
      .writeString(u"", utf8ToUtf16(serverPath()));
  auto calc = createInstance<ICalculator>(CLSID_CalculatorAfterFree);
  LONG sum = 0;
  EXPECT_EQ(calc->Add(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
  calc.reset();
  CoFreeUnusedLibraries();
}

TEST_F(ComServer, CurVerLeadsFromAVersionIndependentProgId) {
  RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"QdxTest.Calc\\CurVer")
      .writeString(u"", kCalculatorProgId);
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"QdxTest.Calc", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_Calculator);
  EXPECT_EQ(CLSIDFromProgID(u"QdxTest.Nothing", &clsid), CO_E_CLASSSTRING);
}

TEST_F(ComServer, UnknownClassIsNotRegistered) {
  ComPtr<IUnknown> p;
  EXPECT_EQ(CoCreateInstance(newGuid(), nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.putVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_THROW(createInstanceByName(u"No.Such.Class"), ComError);
}

TEST_F(ComServer, LateBoundClientCallsByNameWithNamedArgumentsAndOwnsErrorTexts) {
  const LateBound calc(createInstance<IDispatch>(CLSID_Calculator));
  EXPECT_EQ(calc.call(u"add", {Variant(40), Variant(2)}).toInt32(), 42);
  EXPECT_DOUBLE_EQ(calc.call(u"Scale", {Variant(1.5)}, {{u"factor", Variant(3)}}).toDouble(), 4.5);
  EXPECT_DOUBLE_EQ(calc.call(u"Scale", {}, {{u"Value", Variant(2.0)}}).toDouble(), 4.0);
  // The caller's arguments are read in place and stay the caller's.
  const Variant name(u"abacus");
  calc.put(u"Name", name);
  EXPECT_EQ(name.toString(), u"abacus");
  EXPECT_EQ(calc.get(u"Name").toString(), u"abacus");
  EXPECT_TRUE(calc.has(u"NAME"));
  EXPECT_FALSE(calc.has(u"Nope"));

  struct Case {
    std::function<void()> call;
    HRESULT hr;
    std::u16string description;
  };
  const Case cases[] = {
      {[&] { calc.call(u"Fail"); }, E_FAIL, u"Calculator failure"},  // the callee's EXCEPINFO
      {[&] { calc.call(u"Nope"); }, DISP_E_UNKNOWNNAME, u"no member named Nope"},
      {[&] { calc.call(std::u16string(100, u'n')); }, DISP_E_UNKNOWNNAME,
       u"no member named " + std::u16string(100, u'n')},
      {[&] {
         calc.call(u"Scale", {Variant(1.0)}, {{u"Wrong", Variant(1)}});
       },
       DISP_E_UNKNOWNNAME, u"no member named Wrong"},
      {[&] { calc.call(u"Add", {Variant(1)}); }, DISP_E_BADPARAMCOUNT,
       u"Invalid number of parameters."},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << utf16ToUtf8(c.description);
    } catch (const ComError& e) {
      EXPECT_EQ(e.hr(), c.hr);
      EXPECT_EQ(e.description(), c.description);
    }
  }
}

TEST(ComRuntime, RequiresCoInitialize) {
  ComPtr<IUnknown> p;
  EXPECT_EQ(
      CoCreateInstance(CLSID_Calculator, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.putVoid()),
      CO_E_NOTINITIALIZED);
  ComApartment sta;
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
}

TEST_F(ComServer, LateBoundCallsCoerceNameAndFillArguments) {
  auto calc = createInstance<IDispatch>(CLSID_Calculator);
  // Names are case-insensitive; parameters have their positions as ids.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"sCaLe"), const_cast<LPOLESTR>(u"factor")};
  DISPID ids[2];
  ASSERT_EQ(calc->GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 4);
  EXPECT_EQ(ids[1], 1);
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Nope")};
  DISPID id;
  EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);

  Variant r;
  // Text coerced to the declared integers.
  ASSERT_EQ(invoke(calc.get(), idOf(calc.get(), u"add"), DISPATCH_METHOD,
                   {Variant(u"40"), Variant(2.0)}, {}, &r),
            S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, 42);
  // A named argument (named ones come first in rgvarg, so last here), and the
  // declared default for the one left out.
  ASSERT_EQ(invoke(calc.get(), 4, DISPATCH_METHOD, {Variant(1.5), Variant(3)}, {1}, &r), S_OK);
  EXPECT_DOUBLE_EQ(r.dblVal, 4.5);
  ASSERT_EQ(invoke(calc.get(), 4, DISPATCH_METHOD, {Variant(1.5)}, {}, &r), S_OK);
  EXPECT_DOUBLE_EQ(r.dblVal, 3.0);
  // An optional variant left out arrives as "missing"; given, it is used.
  ASSERT_EQ(invoke(calc.get(), 3, DISPATCH_METHOD, {Variant(u"a")}, {}, &r), S_OK);
  EXPECT_EQ(r.toString(), u"a.");
  ASSERT_EQ(invoke(calc.get(), 3, DISPATCH_METHOD, {Variant(u"a"), Variant::missing()}, {}, &r),
            S_OK);
  EXPECT_EQ(r.toString(), u"a.");
  ASSERT_EQ(invoke(calc.get(), 3, DISPATCH_METHOD, {Variant(u"a"), Variant(7)}, {}, &r), S_OK);
  EXPECT_EQ(r.toString(), u"a7");

  // A mismatch names the argument by its index in rgvarg (reverse order).
  UINT argErr = 99;
  EXPECT_EQ(invoke(calc.get(), 2, DISPATCH_METHOD, {Variant(1), Variant(u"two")}, {}, &r, nullptr,
                   &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  EXPECT_EQ(
      invoke(calc.get(), 2, DISPATCH_METHOD, {Variant(u"x"), Variant(2)}, {}, &r, nullptr, &argErr),
      DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 1u);
  EXPECT_EQ(invoke(calc.get(), 2, DISPATCH_METHOD, {Variant(1)}, {}, &r), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(invoke(calc.get(), 2, DISPATCH_METHOD, {Variant(1), Variant(2), Variant(3)}, {}, &r),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(
      invoke(calc.get(), 2, DISPATCH_METHOD, {Variant(1), Variant(2)}, {7}, &r, nullptr, &argErr),
      DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(invoke(calc.get(), 77, DISPATCH_METHOD, {}, {}, &r), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ComServer, PropertiesGetPutAndPutRef) {
  auto calc = createInstance<IDispatch>(CLSID_Calculator);
  Variant r;
  ASSERT_EQ(invoke(calc.get(), 1, DISPATCH_PROPERTYPUT, {Variant(12345)}, {DISPID_PROPERTYPUT}),
            S_OK);
  ASSERT_EQ(invoke(calc.get(), 1, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, {}, &r), S_OK);
  EXPECT_EQ(r.toString(), u"12345");  // coerced to the declared text

  auto child = createInstance<IDispatch>(CLSID_Calculator);
  ASSERT_EQ(
      invoke(calc.get(), 8, DISPATCH_PROPERTYPUTREF, {Variant(child.get())}, {DISPID_PROPERTYPUT}),
      S_OK);
  ASSERT_EQ(invoke(calc.get(), 8, DISPATCH_PROPERTYGET, {}, {}, &r), S_OK);
  ASSERT_EQ(r.vt, VT_DISPATCH);
  EXPECT_EQ(r.toUnknown().get(), child.query<IUnknown>().get());

  // Enumerations travel as integers.
  ASSERT_EQ(invoke(calc.get(), 9, DISPATCH_PROPERTYPUT, {Variant(u"1")}, {DISPID_PROPERTYPUT}),
            S_OK);
  ASSERT_EQ(invoke(calc.get(), 9, DISPATCH_PROPERTYGET, {}, {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, cmHex);
}

TEST_F(ComServer, ByReferenceStringsAreWrittenBack) {
  auto calc = createInstance<IDispatch>(CLSID_Calculator);
  BSTR text = SysAllocString(u"abc");
  Variant ref;
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  ASSERT_EQ(invoke(calc.get(), 5, DISPATCH_METHOD, {ref}), S_OK);
  EXPECT_EQ(Bstr::attach(text), std::u16string_view(u"cba"));

  // A variant passed by reference is converted to the declared type and written back.
  Variant holder(u"xyz");
  Variant wrapped;
  wrapped.vt = VT_BYREF | VT_VARIANT;
  wrapped.pvarVal = &holder;
  ASSERT_EQ(invoke(calc.get(), 5, DISPATCH_METHOD, {wrapped}), S_OK);
  EXPECT_EQ(holder.toString(), u"zyx");

  // A reference to a variable of another type cannot take the result back: refused,
  // rather than called with the result dropped.
  LONG number = 123;
  Variant other;
  other.vt = VT_BYREF | VT_I4;
  other.plVal = &number;
  UINT argErr = 99;
  EXPECT_EQ(invoke(calc.get(), 5, DISPATCH_METHOD, {other}, {}, nullptr, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  EXPECT_EQ(number, 123);
}

TEST_F(ComServer, ErrorInfoReachesEarlyAndLateBoundCallers) {
  auto calc = createInstance<ICalculator>(CLSID_Calculator);
  EXPECT_EQ(calc->Fail(), E_FAIL);
  try {
    throwComError(E_FAIL);
  } catch (const ComError& e) {
    EXPECT_EQ(e.description(), u"Calculator failure");
    EXPECT_EQ(e.source(), kCalculatorProgId);
  }
  EXCEPINFO info{};
  EXPECT_EQ(invoke(calc.get(), 6, DISPATCH_METHOD, {}, {}, nullptr, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_FAIL);
  EXPECT_EQ(Bstr::attach(info.bstrDescription), std::u16string_view(u"Calculator failure"));
  EXPECT_EQ(Bstr::attach(info.bstrSource), std::u16string_view(kCalculatorProgId));
  SysFreeString(info.bstrHelpFile);
  EXPECT_EQ(calc.query<ISupportErrorInfo>()->InterfaceSupportsErrorInfo(ICalculator::iid), S_OK);
}

TEST_F(ComServer, EventsReachEveryConnectedSink) {
  auto calc = createInstance<ICalculator>(CLSID_Calculator);
  auto container = calc.query<IConnectionPointContainer>();
  ASSERT_TRUE(container);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID_ICalculatorEvents, point.put()), S_OK);
  EXPECT_EQ(container->FindConnectionPoint(ICalculator::iid, point.put()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(DIID_ICalculatorEvents, point.put()), S_OK);
  auto first = makeObject<Sink>(), second = makeObject<Sink>();
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(point->Advise(first.get(), &c1), S_OK);
  ASSERT_EQ(point->Advise(second.get(), &c2), S_OK);
  EXPECT_NE(c1, c2);
  ASSERT_EQ(calc->Notify(Bstr(u"hello").get()), S_OK);
  ASSERT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(first->calls[0], std::make_pair(DISPID(1), std::u16string(u"hello")));
  EXPECT_EQ(second->calls, first->calls);

  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(connections.put()), S_OK);
  CONNECTDATA data[3];
  ULONG fetched = 0;
  EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  for (ULONG k = 0; k < fetched; ++k) data[k].pUnk->Release();

  ASSERT_EQ(point->Unadvise(c1), S_OK);
  EXPECT_EQ(point->Unadvise(c1), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(calc->Notify(Bstr(u"again").get()), S_OK);
  EXPECT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(second->calls.size(), 2u);
  point->Unadvise(c2);
}

// The owner unadvises when it goes, also when a throw ends its scope; a refused
// advice leaves it empty, so that nothing is unadvised twice.
TEST_F(ComServer, EventConnectionEndsWithItsOwner) {
  auto calc = createInstance<ICalculator>(CLSID_Calculator);
  auto sink = makeObject<Sink>();
  try {
    const EventConnection connection(calc.get(), DIID_ICalculatorEvents, sink.get());
    EXPECT_TRUE(connection.connected());
    ASSERT_EQ(calc->Notify(Bstr(u"inside").get()), S_OK);
    throw std::runtime_error("a failure between advise and unadvise");
  } catch (const std::runtime_error&) {
  }
  ASSERT_EQ(calc->Notify(Bstr(u"after").get()), S_OK);
  ASSERT_EQ(sink->calls.size(), 1u);
  EXPECT_EQ(sink->calls[0].second, u"inside");

  EventConnection moved;
  {
    EventConnection first(calc.get(), DIID_ICalculatorEvents, sink.get());
    moved = std::move(first);
    EXPECT_FALSE(first.connected());  // NOLINT(bugprone-use-after-move): the moved-from state
  }
  ASSERT_EQ(calc->Notify(Bstr(u"moved").get()), S_OK);
  EXPECT_EQ(sink->calls.size(), 2u);
  moved.disconnect();
  moved.disconnect();
  ASSERT_EQ(calc->Notify(Bstr(u"gone").get()), S_OK);
  EXPECT_EQ(sink->calls.size(), 2u);

  EventConnection refused;
  EXPECT_EQ(refused.advise(calc.get(), ICalculator::iid, sink.get()), CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(refused.connected());
  EXPECT_THROW(EventConnection(calc.get(), ICalculator::iid, sink.get()), ComError);
}

TEST_F(ComServer, ConnectionSnapshotKeepsItsSinksAfterUnadvise) {
  auto calc = createInstance<ICalculator>(CLSID_Calculator);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(calc.query<IConnectionPointContainer>()->FindConnectionPoint(DIID_ICalculatorEvents,
                                                                         point.put()),
            S_OK);
  bool destroyed = false;
  auto sink = makeObject<Sink>();
  sink->destroyed = &destroyed;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(connections.put()), S_OK);
  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  sink.reset();
  EXPECT_FALSE(destroyed);  // the snapshot still lists it
  CONNECTDATA data{};
  ASSERT_EQ(connections->Next(1, &data, nullptr), S_OK);
  EXPECT_EQ(data.dwCookie, cookie);
  data.pUnk->Release();
  connections.reset();
  EXPECT_TRUE(destroyed);
}

TEST_F(ComServer, TypeInformationDescribesTheLibrary) {
  const std::u16string path = utf8ToUtf16(serverPath());
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put()), S_OK);
  ComPtr<ITypeLib> registered;
  ASSERT_EQ(LoadRegTypeLib(LIBID_QdxTestServer, 1, 0, 0, registered.put()), S_OK);
  EXPECT_EQ(LoadRegTypeLib(LIBID_QdxTestServer, 1, 3, 0, registered.put()),
            TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(LoadRegTypeLib(LIBID_QdxTestServer, 2, 0, 0, registered.put()),
            TYPE_E_LIBNOTREGISTERED);

  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_Calculator, coclass.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_EQ(attr->cImplTypes, 2);
  coclass->ReleaseTypeAttr(attr);
  INT flags = 0;
  ASSERT_EQ(coclass->GetImplTypeFlags(1, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  HREFTYPE ref = 0;
  ASSERT_EQ(coclass->GetRefTypeOfImplType(1, &ref), S_OK);
  ComPtr<ITypeInfo> events;
  ASSERT_EQ(coclass->GetRefTypeInfo(ref, events.put()), S_OK);
  ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, DIID_ICalculatorEvents);
  EXPECT_EQ(attr->wTypeFlags & TYPEFLAG_FDUAL, 0);
  events->ReleaseTypeAttr(attr);

  auto calc = createInstance<IDispatch>(CLSID_Calculator);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(calc->GetTypeInfo(0, 0, info.put()), S_OK);
  Bstr name, doc;
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.put(), doc.put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name, std::u16string_view(u"ICalculator"));
  BSTR names[3] = {};
  UINT count = 0;
  ASSERT_EQ(info->GetNames(2, names, 3, &count), S_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(Bstr::attach(names[0]), std::u16string_view(u"Add"));
  EXPECT_EQ(Bstr::attach(names[1]), std::u16string_view(u"A"));
  EXPECT_EQ(Bstr::attach(names[2]), std::u16string_view(u"B"));
  FUNCDESC* func = nullptr;
  ASSERT_EQ(info->GetFuncDesc(3, &func), S_OK);  // Describe
  EXPECT_EQ(func->memid, 3);
  EXPECT_EQ(func->cParams, 2);
  EXPECT_EQ(func->cParamsOpt, 1);
  EXPECT_EQ(func->elemdescFunc.tdesc.vt, VT_BSTR);
  info->ReleaseFuncDesc(func);
}

TEST(ComModule, CanUnloadNowOnlyWhenNothingIsAlive) {
  void* handle = dlopen(serverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(handle) << dlerror();
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
  auto getClass = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  ASSERT_TRUE(canUnload && getClass);
  EXPECT_EQ(canUnload(), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(getClass(CLSID_Calculator, IClassFactory::iid, factory.putVoid()), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);
  ComPtr<ICalculator> calc;
  ASSERT_EQ(factory->CreateInstance(nullptr, ICalculator::iid, calc.putVoid()), S_OK);
  ComPtr<IUnknown> aggregated;
  EXPECT_EQ(factory->CreateInstance(calc.get(), IUnknown::iid, aggregated.putVoid()),
            CLASS_E_NOAGGREGATION);
  factory.reset();
  EXPECT_EQ(canUnload(), S_FALSE);  // the object still lives
  calc.reset();
  EXPECT_EQ(canUnload(), S_OK);
  ComPtr<IClassFactory> locked;
  ASSERT_EQ(getClass(CLSID_Calculator, IClassFactory::iid, locked.putVoid()), S_OK);
  locked->LockServer(TRUE);
  locked.reset();
  EXPECT_EQ(canUnload(), S_FALSE);
  ASSERT_EQ(getClass(CLSID_Calculator, IClassFactory::iid, locked.putVoid()), S_OK);
  locked->LockServer(FALSE);
  locked.reset();
  EXPECT_EQ(canUnload(), S_OK);
  EXPECT_EQ(getClass(newGuid(), IClassFactory::iid, locked.putVoid()), CLASS_E_CLASSNOTAVAILABLE);
  dlclose(handle);
}

TEST(ComRuntime, RunningObjectTableAndProcessClassObjects) {
  ComApartment sta;
  auto object = makeObject<Sink>();
  const CLSID clsid = newGuid();
  ComPtr<IUnknown> found;
  EXPECT_EQ(GetActiveObject(clsid, nullptr, found.put()), MK_E_UNAVAILABLE);
  DWORD cookie = 0;
  ASSERT_EQ(RegisterActiveObject(object.get(), clsid, ACTIVEOBJECT_STRONG, &cookie), S_OK);
  ASSERT_EQ(GetActiveObject(clsid, nullptr, found.put()), S_OK);
  EXPECT_EQ(found.get(), static_cast<IUnknown*>(object.get()));
  ASSERT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
  EXPECT_EQ(RevokeActiveObject(cookie, nullptr), E_INVALIDARG);
  EXPECT_EQ(GetActiveObject(clsid, nullptr, found.put()), MK_E_UNAVAILABLE);
}

}  // namespace
}  // namespace qdx::test
