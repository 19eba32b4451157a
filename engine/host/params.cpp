#include "engine/host/params.h"

#include "platform/com/runtime.h"
#include "platform/vcl/classes.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

using enginew::IParam;

// ---- TParam ----------------------------------------------------------------------------

TParam::TParam() {
  // A new item stands for a missing argument until it is given a value.
  m_value.vt = VT_ERROR;
  m_value.scode = DISP_E_PARAMNOTFOUND;
}

const com::DispatchMap<TParam>& TParam::dispatchMap() {
  static const com::DispatchMap<TParam> map{QDX_DISP_GET(TParam, Name), QDX_DISP_PUT(TParam, Name),
                                            QDX_DISP_GET(TParam, Value),
                                            QDX_DISP_PUT(TParam, Value)};
  return map;
}

HRESULT TParam::get_Name(BSTR* value) {
  if (!value) return E_POINTER;
  return guarded([&] {
    *value = NewBstr(m_name);
    return S_OK;
  });
}

HRESULT TParam::put_Name(BSTR value) {
  return guarded([&] {
    m_name = BstrText(value);
    return S_OK;
  });
}

HRESULT TParam::get_Value(VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  return guarded([&] {
    throwIfFailedCall(VariantCopy(value, &m_value));
    return S_OK;
  });
}

HRESULT TParam::put_Value(VARIANT value) {
  return guarded([&] {
    // A copy of the value, never a reference to the caller's variable.
    Variant copy;
    throwIfFailedCall(VariantCopyInd(&copy, &value));
    m_value = std::move(copy);
    return S_OK;
  });
}

// ---- TParams ---------------------------------------------------------------------------

const com::DispatchMap<TParams>& TParams::dispatchMap() {
  static const com::DispatchMap<TParams> map{
      QDX_DISP_METHOD(TParams, Add),    QDX_DISP_METHOD(TParams, Clear),
      QDX_DISP_METHOD(TParams, Delete), QDX_DISP_METHOD(TParams, IndexOf),
      QDX_DISP_GET(TParams, Count),     QDX_DISP_GET(TParams, Item),
      QDX_DISP_GET(TParams, _NewEnum),  QDX_DISP_METHOD(TParams, AddNameValuePair),
      QDX_DISP_METHOD(TParams, Find),   QDX_DISP_METHOD(TParams, GetItem),
      QDX_DISP_METHOD(TParams, Exists),
  };
  return map;
}

const ComPtr<IParam>& TParams::at(LONG index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
    throw vcl::EListError(vcl::msg::kListIndexError, {static_cast<int>(index)});
  return m_items[static_cast<std::size_t>(index)];
}

ComPtr<IParam> TParams::find(std::u16string_view name) const {
  for (const auto& item : m_items) {
    Bstr itemName;
    throwIfFailed(item->get_Name(itemName.put()));
    if (WideCompareText(itemName.view(), name) == 0) return item;
  }
  return {};
}

HRESULT TParams::Add(IParam** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    ComPtr<IParam> item(makeObject<TParam>().get());
    m_items.push_back(item);
    *value = item.detach();
    return S_OK;
  });
}

HRESULT TParams::Clear() {
  m_items.clear();
  return S_OK;
}

HRESULT TParams::Delete(LONG index) {
  return guarded([&] {
    at(index);
    m_items.erase(m_items.begin() + index);
    return S_OK;
  });
}

HRESULT TParams::IndexOf(BSTR name, IParam** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    *value = find(Bstr::copyOf(name).view()).detach();
    return S_OK;
  });
}

HRESULT TParams::get_Count(LONG* value) {
  if (!value) return E_POINTER;
  *value = static_cast<LONG>(m_items.size());
  return S_OK;
}

HRESULT TParams::get_Item(LONG index, IParam** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    ComPtr<IParam> item = at(index);
    *value = item.detach();
    return S_OK;
  });
}

HRESULT TParams::get__NewEnum(IUnknown** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    auto enumerator = makeObject<TEnumVariantCollection>(ComPtr<IVariantCollection>(this));
    *value = enumerator.detach();
    return S_OK;
  });
}

HRESULT TParams::AddNameValuePair(BSTR name, VARIANT value, IParam** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return guarded([&] {
    ComPtr<IParam> item;
    throwIfFailed(Add(item.put()));
    throwIfFailed(item->put_Name(name));
    throwIfFailed(item->put_Value(value));
    *result = item.detach();
    return S_OK;
  });
}

HRESULT TParams::Find(BSTR name, IParam** value) {
  return IndexOf(name, value);
}

HRESULT TParams::GetItem(LONG index, IParam** value) {
  return get_Item(index, value);
}

HRESULT TParams::Exists(BSTR name, VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  return guarded([&] {
    *value = find(Bstr::copyOf(name).view()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

ComPtr<IUnknown> TParams::GetController() {
  return ComPtr<IUnknown>(identity());
}

Variant TParams::GetEnumerableItem(const Variant& index) {
  return Variant(static_cast<IDispatch*>(at(index.toInt32()).get()));
}

}  // namespace qdx::engine
