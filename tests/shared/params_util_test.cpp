// Event-parameter access against a stand-in of the engine's Params bag that keeps
// its documented contract: an ordered list, IndexOf returning the first item whose
// name matches ignoring case.
#include "shared/params_util.h"

#include <gtest/gtest.h>

#include "platform/base/case_map.h"
#include "platform/com/com_error.h"
#include "platform/com/object.h"
#include "platform/com/ole_error.h"

namespace qdx {
namespace {

using enginew::IParam;
using enginew::IParams;

class FakeParam final : public ComObject<IParam> {
 public:
  FakeParam(std::u16string name, Variant value) : name(std::move(name)), value(std::move(value)) {}
  std::u16string name;
  Variant value;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* v) override {
    *v = Bstr(name).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR v) override {
    name = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Value(VARIANT* v) override {
    Variant(value).detach(v);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Value(VARIANT v) override {
    value = Variant(v);
    return S_OK;
  }
};

class FakeParams final : public ComObject<IParams> {
 public:
  std::vector<ComPtr<FakeParam>> items;
  bool failLookups = false;

  void add(std::u16string name, Variant value) {
    items.push_back(makeObject<FakeParam>(std::move(name), std::move(value)));
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Add(IParam**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Delete(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IndexOf(BSTR name, IParam** value) override {
    *value = nullptr;
    if (failLookups) return E_FAIL;
    for (auto& item : items)
      if (SameText(item->name, name)) {
        *value = item.get();
        item->AddRef();
        break;
      }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* v) override {
    *v = static_cast<LONG>(items.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Item(LONG, IParam**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddNameValuePair(BSTR, VARIANT, IParam**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Find(BSTR name, IParam** value) override {
    return IndexOf(name, value);
  }
  HRESULT STDMETHODCALLTYPE GetItem(LONG, IParam**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Exists(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

class ParamsUtil : public ::testing::Test {
 protected:
  void SetUp() override {
    bag = makeObject<FakeParams>();
    bag->add(u"Success", Variant(false));
    bag->add(u"Error", Variant(u"first"));
    bag->add(u"error", Variant(u"second"));
    holder = Variant(static_cast<IDispatch*>(bag.get()));
  }
  ComPtr<FakeParams> bag;
  Variant holder;
};

TEST_F(ParamsUtil, ReadsAndWritesTheFirstValueOfANameIgnoringCase) {
  EXPECT_FALSE(uParamsUtil::GetParamValue(bag.get(), u"SUCCESS").toBool());
  EXPECT_EQ(uParamsUtil::GetParamValue(bag.get(), u"ERROR").toString(), u"first");
  EXPECT_TRUE(uParamsUtil::GetParamValue(bag.get(), u"Result").isEmpty());

  EXPECT_TRUE(uParamsUtil::SetParamValue(holder, u"ERROR", Variant(u"changed"), true));
  EXPECT_EQ(bag->items[1]->value.toString(), u"changed");
  EXPECT_EQ(bag->items[2]->value.toString(), u"second");

  Variant value;
  EXPECT_TRUE(uParamsUtil::TryGetParamValue(holder, u"error", value, false));
  EXPECT_EQ(value.toString(), u"changed");
}

TEST_F(ParamsUtil, MissingValuesAreNeverCreatedAndRaiseOnlyWhenAsked) {
  Variant value(u"stale");
  EXPECT_FALSE(uParamsUtil::TryGetParamValue(holder, u"Result", value, false));
  EXPECT_TRUE(value.isEmpty());
  EXPECT_FALSE(uParamsUtil::SetParamValue(holder, u"Result", Variant(1), false));
  EXPECT_EQ(bag->items.size(), 3u);

  const struct {
    const char16_t* name;
    bool write;
    HRESULT code;
    const char* message;
  } cases[] = {
      {u"Result", false, static_cast<HRESULT>(0x80040201),
       "The parameter name 'Result' could not be located."},
      {u"Result", true, static_cast<HRESULT>(0x80040202),
       "The parameter name 'Result' could not be located."},
      {u"", false, static_cast<HRESULT>(0x80040201), "The parameter name was not defined."},
  };
  for (const auto& c : cases) {
    try {
      if (c.write)
        uParamsUtil::SetParamValue(holder, c.name, Variant(1), true);
      else
        uParamsUtil::TryGetParamValue(holder, c.name, value, true);
      ADD_FAILURE() << c.message;
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST_F(ParamsUtil, OnlyADispatchVariantHoldingTheBagCounts) {
  Variant byRef;
  IDispatch* raw = bag.get();
  byRef.vt = VT_BYREF | VT_DISPATCH;
  byRef.ppdispVal = &raw;
  Variant asUnknown(static_cast<IUnknown*>(static_cast<IParams*>(bag.get())));
  Variant text(u"Success");
  for (const VARIANT* v :
       {static_cast<const VARIANT*>(&byRef), static_cast<const VARIANT*>(&asUnknown),
        static_cast<const VARIANT*>(&text)}) {
    EXPECT_FALSE(uParamsUtil::ParamsFromVariant(*v));
    Variant value;
    EXPECT_FALSE(uParamsUtil::TryGetParamValue(*v, u"Success", value, false));
    EXPECT_THROW(uParamsUtil::SetParamValue(*v, u"Success", Variant(true), true), EOleSysError);
  }
  byRef.vt = VT_EMPTY;  // borrowed, not owned

  bag->failLookups = true;  // a failing lookup counts as not found
  EXPECT_TRUE(uParamsUtil::GetParamValue(bag.get(), u"Success").isEmpty());
}

}  // namespace
}  // namespace qdx
