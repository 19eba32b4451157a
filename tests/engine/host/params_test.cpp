// The parameter bag as the host and page script reach it: created by its ProgID
// through the registry, driven through its interface.
#include "engine/host/params.h"

#include <gtest/gtest.h>

#include "platform/com/runtime.h"
#include "tests/engine/engine_test_support.h"

namespace qdx::engine {
namespace {

using enginew::IParam;
using enginew::IParams;

class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::RegisterEngineLibrary(), S_OK);
    bag = createInstanceByName(enginew::kParamsProgId).query<IParams>();
    ASSERT_TRUE(bag);
  }
  ComPtr<IParam> add(std::u16string_view name, const Variant& value) {
    ComPtr<IParam> item;
    EXPECT_EQ(bag->AddNameValuePair(Bstr(name).get(), value, item.put()), S_OK);
    return item;
  }
  Variant valueOf(IParam* item) {
    Variant value;
    EXPECT_EQ(item->get_Value(value.put()), S_OK);
    return value;
  }
  ComApartment apartment;
  ComPtr<IParams> bag;
};

TEST_F(ParamsTest, NewItemStandsForAMissingArgument) {
  ComPtr<IParam> item;
  ASSERT_EQ(bag->Add(item.put()), S_OK);
  Bstr name;
  ASSERT_EQ(item->get_Name(name.put()), S_OK);
  EXPECT_TRUE(name.view().empty());
  const Variant value = valueOf(item.get());
  EXPECT_EQ(value.vt, VT_ERROR);
  EXPECT_EQ(value.scode, DISP_E_PARAMNOTFOUND);
}

TEST_F(ParamsTest, LookupsIgnoreCaseAndTheFirstOfTwoNamesWins) {
  add(u"Error", Variant(u""));
  ComPtr<IParam> first = add(u"Success", Variant(false));
  add(u"Success", Variant(true));
  LONG count = 0;
  ASSERT_EQ(bag->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);

  ComPtr<IParam> found;
  ASSERT_EQ(bag->Find(Bstr(u"success").get(), found.put()), S_OK);
  EXPECT_EQ(found.get(), first.get());
  VARIANT_BOOL exists = VARIANT_FALSE;
  ASSERT_EQ(bag->Exists(Bstr(u"ERROR").get(), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  ASSERT_EQ(bag->Exists(Bstr(u"Missing").get(), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  ComPtr<IParam> none;
  ASSERT_EQ(bag->IndexOf(Bstr(u"Missing").get(), none.put()), S_OK);
  EXPECT_FALSE(none);
}

TEST_F(ParamsTest, ValueIsACopyNotAReference) {
  Variant original(u"before");
  ComPtr<IParam> item = add(u"Name", original);
  original = Variant(u"after");
  EXPECT_EQ(valueOf(item.get()).toString(), u"before");
}

TEST_F(ParamsTest, IndexOutsideTheListFailsAndLeavesTheBagAlone) {
  add(u"A", Variant(1));
  add(u"B", Variant(2));
  EXPECT_TRUE(FAILED(bag->Delete(2)));
  EXPECT_TRUE(FAILED(bag->Delete(-1)));
  ComPtr<IParam> item;
  EXPECT_TRUE(FAILED(bag->get_Item(2, item.put())));
  LONG count = 0;
  bag->get_Count(&count);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(bag->Delete(0), S_OK);
  ASSERT_EQ(bag->GetItem(0, item.put()), S_OK);
  EXPECT_EQ(valueOf(item.get()).toInt32(), 2);
}

TEST_F(ParamsTest, EnumeratesItemsInOrderAndIsSafeForScript) {
  add(u"A", Variant(1));
  add(u"B", Variant(2));
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(bag->get__NewEnum(unknown.put()), S_OK);
  ComPtr<IEnumVARIANT> items = unknown.query<IEnumVARIANT>();
  VARIANT got[3];
  ULONG fetched = 0;
  EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  for (ULONG k = 0; k < fetched; ++k) {
    Variant item(got[k]);
    VariantClear(&got[k]);
    ComPtr<IParam> param = ComPtr<IUnknown>(item.pdispVal).query<IParam>();
    EXPECT_EQ(valueOf(param.get()).toInt32(), static_cast<int>(k + 1));
  }
  ComPtr<IObjectSafety> safety = bag.query<IObjectSafety>();
  ASSERT_TRUE(safety);
  DWORD supported = 0, enabled = 0;
  ASSERT_EQ(safety->GetInterfaceSafetyOptions(IDispatch::iid, &supported, &enabled), S_OK);
  EXPECT_EQ(enabled, 3u);
}

}  // namespace
}  // namespace qdx::engine
