#include "shared/enum_variant_collection.h"

#include <gtest/gtest.h>

#include <vector>

namespace qdx {
namespace {

class Owner final : public ComObject<IDispatch> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  ULONG refs() {
    AddRef();
    return Release();
  }
};

class Collection final : public ComObject<IVariantCollection> {
 public:
  Collection(std::vector<std::u16string> items, ComPtr<IUnknown> owner)
      : m_items(std::move(items)), m_owner(std::move(owner)) {}
  ComPtr<IUnknown> GetController() override { return m_owner; }
  LONG GetEnumerableCount() override { return static_cast<LONG>(m_items.size()); }
  Variant GetEnumerableItem(const Variant& index) override {
    return Variant(m_items.at(index.toInt32()));
  }

 private:
  std::vector<std::u16string> m_items;
  ComPtr<IUnknown> m_owner;
};

std::vector<std::u16string> take(IEnumVARIANT* e, ULONG n, HRESULT* hr) {
  std::vector<VARIANT> out(n);
  ULONG fetched = 99;
  *hr = e->Next(n, out.data(), &fetched);
  std::vector<std::u16string> texts;
  for (ULONG k = 0; k < fetched; ++k) texts.push_back(Variant::attach(out[k]).toString());
  return texts;
}

class EnumVariantCollection : public testing::Test {
 protected:
  ComPtr<Owner> owner = makeObject<Owner>();
  ComPtr<IEnumVARIANT> walker = makeObject<TEnumVariantCollection>(makeObject<Collection>(
      std::vector<std::u16string>{u"a", u"b", u"c"}, ComPtr<IUnknown>(owner.get())));
};

TEST_F(EnumVariantCollection, NextStopsAtTheEndWithSFalse) {
  HRESULT hr;
  EXPECT_EQ(take(walker.get(), 2, &hr), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(take(walker.get(), 2, &hr), (std::vector<std::u16string>{u"c"}));
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_TRUE(take(walker.get(), 2, &hr).empty());
  EXPECT_EQ(hr, S_FALSE);
  ASSERT_EQ(walker->Reset(), S_OK);
  EXPECT_EQ(take(walker.get(), 1, &hr), (std::vector<std::u16string>{u"a"}));
}

TEST_F(EnumVariantCollection, SkipPastTheEndStopsAtTheEnd) {
  HRESULT hr;
  take(walker.get(), 1, &hr);
  EXPECT_EQ(walker->Skip(5), S_FALSE);
  EXPECT_TRUE(take(walker.get(), 1, &hr).empty());
  walker->Reset();
  EXPECT_EQ(walker->Skip(3), S_OK);
}

TEST_F(EnumVariantCollection, CloneStartsAgainFromTheFirstItem) {
  HRESULT hr;
  take(walker.get(), 2, &hr);
  ComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(walker->Clone(clone.put()), S_OK);
  EXPECT_EQ(take(clone.get(), 3, &hr), (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST_F(EnumVariantCollection, HoldsTheOwnerWhileItLives) {
  const ULONG before = owner->refs();
  ComPtr<IEnumVARIANT> second;
  walker->Clone(second.put());
  EXPECT_EQ(owner->refs(), before + 1);
  second.reset();
  walker.reset();
  EXPECT_LT(owner->refs(), before);
}

}  // namespace
}  // namespace qdx
