// The reflection of a dispatch object from its type information and its event sink,
// over a small library: which members become what, a coclass seen through its first
// interface, connection points found and the last one connected, events that reach
// the sink, and an object without type information.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/server/connection_point.h"
#include "platform/com/typeinfo.h"
#include "platform/win/message_box.h"
#include "ui/frontend/scripting/type_info.h"

namespace qdx {
namespace {

const IID kThing = {0x7d2e0a01, 0x1111, 0x4aaa, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
const IID kFirstEvents = {0x7d2e0a02, 0x1111, 0x4aaa, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
const IID kSecondEvents = {0x7d2e0a03, 0x1111, 0x4aaa, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
const CLSID kThingClass = {0x7d2e0a04, 0x1111, 0x4aaa, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};

std::shared_ptr<const tlb::LibraryDef> library() {
  using namespace tlb;
  static const auto lib = [] {
    auto def = std::make_shared<LibraryDef>();
    def->name = u"ReflectionTestLib";
    def->libid = {0x7d2e0a00, 0x1111, 0x4aaa, {0x80, 0, 0, 0, 0, 0, 0, 0}};
    def->enums = {{u"Colour", {{u"clRed", 1}, {u"clBlue", 4}}, {}}};
    def->interfaces = {
        {u"IThing",
         kThing,
         InterfaceKind::Dual,
         {propGet(1, u"Caption", type(VT_BSTR)), propPut(1, u"Caption", type(VT_BSTR)),
          propGet(2, u"Tint", enumType(u"Colour")),
          propGet(3, u"Item", type(VT_I4), {in(u"Index", VT_I4)}),
          method(4, u"Run", {in(u"Count", VT_I4), withDefault(u"Mode", VT_I2, Variant(SHORT{3}))},
                 type(VT_BOOL))},
         {},
         false},
        {u"ThingEvents",
         kFirstEvents,
         InterfaceKind::DispatchOnly,
         {method(1, u"Done"), method(2, u"Started")},
         {},
         false},
        {u"MoreThingEvents",
         kSecondEvents,
         InterfaceKind::DispatchOnly,
         {method(7, u"DONE", {in(u"Code", VT_I4)})},
         {},
         false},
    };
    def->coclasses = {{u"Thing",
                       kThingClass,
                       {{u"IThing", kImplDefault},
                        {u"ThingEvents", kImplSource},
                        {u"MoreThingEvents", kImplSource}},
                       {},
                       true}};
    return def;
  }();
  return lib;
}

// An object with the library's type information (that of `type`, or none for
// GUID_NULL) and connection points for `points`, in that order.
class Thing : public ComObject<IDispatch, IConnectionPointContainer> {
 public:
  Thing(const GUID& type, std::initializer_list<IID> points) : m_points(this, points) {
    if (type != GUID_NULL) createTypeLib(library())->GetTypeInfoOfGuid(type, m_info.put());
  }
  com::ConnectionPoint* point(const IID& iid) { return m_points.get(iid); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = m_info ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (!m_info) return DISP_E_BADINDEX;
    return m_info->QueryInterface(ITypeInfo::iid, reinterpret_cast<void**>(info));
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excep, UINT*) override {
    return answer ? answer(id, flags, params, result, excep) : DISP_E_MEMBERNOTFOUND;
  }
  std::function<HRESULT(DISPID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*)> answer;
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
    return m_points.enumerate(points);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return m_points.find(iid, point);
  }

 private:
  ComPtr<ITypeInfo> m_info;
  com::ConnectionPoints m_points;
};

template <typename T>
const T* as(const TTypeElement* element) {
  return dynamic_cast<const T*>(element);
}

TEST(DispatchReflectionTest, ReflectsAnInterfaceMemberByMember) {
  auto thing = makeObject<Thing>(kThing, std::initializer_list<IID>{});
  TDispatch reflection(static_cast<IDispatch*>(thing.get()));
  EXPECT_EQ(reflection.TypeName(), u"IThing");
  EXPECT_EQ(reflection.InterfaceId(), kThing);

  // Caption get and Tint are properties, Caption put a put; Item takes parameters.
  ASSERT_EQ(reflection.Properties().size(), 3u);
  ASSERT_EQ(reflection.Functions().size(), 2u);
  const auto* put = as<TPropertyPutElement>(reflection.Properties()[1].get());
  ASSERT_NE(put, nullptr);
  EXPECT_EQ(put->ValueType, VT_BSTR);
  EXPECT_TRUE(put->Params.empty());
  const auto* tint = as<TPropertyElement>(reflection.Properties()[2].get());
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(tint->ValueTypeName, u"Colour");
  EXPECT_EQ(tint->Constants,
            (std::vector<std::pair<WideString, LONG>>{{u"clRed", 1}, {u"clBlue", 4}}));
  EXPECT_NE(as<TPropertyWithParamsElement>(reflection.Functions()[0].get()), nullptr);

  const auto* run = as<TFunctionElement>(reflection.Members().FindElement(4));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->Name, u"Run");
  EXPECT_EQ(run->ValueType, VT_BOOL);
  ASSERT_EQ(run->Params.size(), 2u);
  EXPECT_EQ(run->Params[0]->Name, u"Count");
  EXPECT_EQ(run->Params[1]->Name, u"Mode");
  EXPECT_TRUE(run->Params[1]->Flags & PARAMFLAG_FHASDEFAULT);
  EXPECT_EQ(run->Params[1]->DefaultValue.vt, VT_I2);
  EXPECT_EQ(run->Params[1]->DefaultValue.iVal, 3);

  // Of the two accessors of dispid 1 the table keeps the last one read.
  EXPECT_EQ(reflection.Members().FindElement(1), put);
}

TEST(DispatchReflectionTest, WithoutTypeInformationReflectsNothing) {
  auto thing = makeObject<Thing>(GUID_NULL, std::initializer_list<IID>{kFirstEvents});
  TDispatch reflection(static_cast<IDispatch*>(thing.get()));
  EXPECT_TRUE(reflection.Properties().empty());
  EXPECT_TRUE(reflection.Functions().empty());
  EXPECT_EQ(reflection.Events().EventFunctions().Count(), 0u);
  EXPECT_FALSE(reflection.Events().Connected());
  EXPECT_FALSE(thing->point(kFirstEvents)->hasSinks());
}

TEST(DispatchReflectionTest, ACoclassIsSeenThroughItsFirstInterface) {
  auto thing = makeObject<Thing>(kThingClass, std::initializer_list<IID>{});
  TDispatch reflection(static_cast<IDispatch*>(thing.get()));
  EXPECT_EQ(reflection.TypeName(), u"IThing");
  EXPECT_EQ(reflection.InterfaceId(), kThing);
  // Through a coclass every accessor counts as a property, the methods as functions.
  EXPECT_EQ(reflection.Properties().size(), 4u);
  EXPECT_EQ(reflection.Functions().size(), 1u);
}

TEST(DispatchReflectionTest, ListsEveryEventInterfaceAndListensOnTheLast) {
  auto thing = makeObject<Thing>(kThing, std::initializer_list<IID>{kFirstEvents, kSecondEvents});
  TDispatch reflection(static_cast<IDispatch*>(thing.get()));
  TEvents& events = reflection.Events();
  EXPECT_EQ(events.InterfaceNames(), u"ThingEvents, MoreThingEvents");
  ASSERT_EQ(events.Interfaces().size(), 2u);
  EXPECT_FALSE(events.Interfaces()[0]->Connected);
  EXPECT_TRUE(events.Interfaces()[1]->Connected);
  EXPECT_TRUE(events.Connected());
  EXPECT_FALSE(thing->point(kFirstEvents)->hasSinks());

  // "DONE" of the second interface replaced "Done" of the first.
  ASSERT_EQ(events.EventFunctions().Count(), 2u);
  DISPID id = 0;
  const TFunctionElement* done = events.EventFunctions().FindByName(u"done", &id);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(done->Name, u"DONE");
  EXPECT_EQ(done->Params.size(), 1u);
  EXPECT_EQ(done->Owner, nullptr);

  std::vector<DISPID> seen;
  events.OnEvent = [&](TEvents* sender, DISPID event, DISPPARAMS* params, VARIANT*) {
    EXPECT_EQ(sender, &events);
    EXPECT_EQ(params->cArgs, 1u);
    seen.push_back(event);
  };
  std::vector<Variant> args{Variant(5)};
  EXPECT_EQ(thing->point(kSecondEvents)->fire(7, {}, args), S_OK);
  EXPECT_EQ(seen, std::vector<DISPID>{7});
}

TEST(DispatchReflectionTest, ARepeatedInterfaceEndsTheEnumeration) {
  auto thing = makeObject<Thing>(
      kThing, std::initializer_list<IID>{kFirstEvents, kFirstEvents, kSecondEvents});
  TDispatch reflection(static_cast<IDispatch*>(thing.get()));
  ASSERT_EQ(reflection.Events().Interfaces().size(), 1u);
  EXPECT_EQ(reflection.Events().InterfaceNames(), u"ThingEvents");
  EXPECT_TRUE(reflection.Events().Interfaces()[0]->Connected);
  EXPECT_FALSE(thing->point(kSecondEvents)->hasSinks());
}

TEST(DispatchReflectionTest, LetsGoOfTheSourceAndTheReflectorFailsLaterEvents) {
  auto thing = makeObject<Thing>(kThing, std::initializer_list<IID>{kFirstEvents});
  ComPtr<TDispatchReflector> reflector;
  {
    TDispatch reflection(static_cast<IDispatch*>(thing.get()));
    reflector = reflection.Events().Reflector();
    EXPECT_TRUE(thing->point(kFirstEvents)->hasSinks());
  }
  EXPECT_FALSE(thing->point(kFirstEvents)->hasSinks());
  DISPPARAMS none{};
  EXPECT_EQ(reflector->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            E_FAIL);
}

class TracedCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prompt_script::force(true);
    prompt_script::clear();
  }
  void TearDown() override {
    prompt_script::clear();
    prompt_script::force(false);
  }
};

TEST_F(TracedCallTest, CallsWithArgumentsLastFirstAndShowsTheOutcome) {
  auto thing = makeObject<Thing>(kThing, std::initializer_list<IID>{});
  std::vector<LONG> received;
  thing->answer = [&](DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep) {
    if (id == 1 && flags == DISPATCH_PROPERTYGET) {
      Variant(u"Hello").detach(result);
      return S_OK;
    }
    if (id == 4 && flags == DISPATCH_METHOD) {
      for (UINT k = 0; k < params->cArgs; ++k) received.push_back(params->rgvarg[k].lVal);
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
      return S_FALSE;
    }
    excep->bstrDescription = SysAllocString(u"No such row");
    return DISP_E_EXCEPTION;
  };
  TDispatch reflection(static_cast<IDispatch*>(thing.get()));

  Variant caption;
  static_cast<TPropertyElement*>(reflection.Properties()[0].get())->GetValue(&caption);
  EXPECT_EQ(Bstr::copyOf(caption.bstrVal).str(), u"Hello");

  auto* run = dynamic_cast<TFunctionElement*>(reflection.Members().FindElement(4));
  ASSERT_NE(run, nullptr);
  Variant result;
  run->Call({Variant(1), Variant(2)}, &result);
  EXPECT_EQ(received, (std::vector<LONG>{2, 1}));
  EXPECT_EQ(result.vt, VT_BOOL);

  auto* item = dynamic_cast<TFunctionElement*>(reflection.Members().FindElement(3));
  ASSERT_NE(item, nullptr);
  Variant failed(7);
  item->Call({Variant(9)}, &failed);
  EXPECT_EQ(failed.vt, VT_EMPTY);

  const std::vector<Prompt> boxes = prompt_script::recorded();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"Calling Run()");
  EXPECT_EQ(boxes[0].text,
            u"Successfully called Run()\nReturn value: true\nReturn value type: Boolean\n"
            u"Noncritical error calling IDispatch::Invoke(): 0x00000001");
  EXPECT_EQ(boxes[1].caption, u"Error");
  EXPECT_EQ(boxes[1].text, u"Error calling Item()\nReturn code 0x80020009");
}

}  // namespace
}  // namespace qdx
