// TParams and TParam: the bag of named values that carries the questions and
// answers of a host event. Items keep their insertion order; lookups by name ignore
// case (the user's locale) and stop at the first match, and nothing ever merges two
// items of one name. Created by ProgID "QDXMMEngineW.Params"; page script may use it.
// One apartment thread.
#pragma once

#include <vector>

#include "engine/com_support.h"
#include "shared/enum_variant_collection.h"

namespace qdx::engine {

class TParam final : public TEngineAutoObject<TParam, enginew::IParam> {
 public:
  TParam();
  static const com::DispatchMap<TParam>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Name(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Value(VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) override;

 private:
  std::u16string m_name;
  Variant m_value;
};

class TParams final
    : public TEngineAutoObject<TParams, enginew::IParams, true, IVariantCollection> {
 public:
  static const com::DispatchMap<TParams>& dispatchMap();

  HRESULT STDMETHODCALLTYPE Add(enginew::IParam** value) override;
  HRESULT STDMETHODCALLTYPE Clear() override;
  HRESULT STDMETHODCALLTYPE Delete(LONG index) override;
  HRESULT STDMETHODCALLTYPE IndexOf(BSTR name, enginew::IParam** value) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, enginew::IParam** value) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) override;
  HRESULT STDMETHODCALLTYPE AddNameValuePair(BSTR name, VARIANT value,
                                             enginew::IParam** result) override;
  HRESULT STDMETHODCALLTYPE Find(BSTR name, enginew::IParam** value) override;
  HRESULT STDMETHODCALLTYPE GetItem(LONG index, enginew::IParam** value) override;
  HRESULT STDMETHODCALLTYPE Exists(BSTR name, VARIANT_BOOL* value) override;

  // IVariantCollection
  ComPtr<IUnknown> GetController() override;
  LONG GetEnumerableCount() override { return static_cast<LONG>(m_items.size()); }
  Variant GetEnumerableItem(const Variant& index) override;

 protected:
  std::u16string errorSource() const override { return enginew::kParamsProgId; }

 private:
  // vcl::EListError outside 0 to Count - 1.
  const ComPtr<enginew::IParam>& at(LONG index) const;
  ComPtr<enginew::IParam> find(std::u16string_view name) const;

  std::vector<ComPtr<enginew::IParam>> m_items;
};

}  // namespace qdx::engine
