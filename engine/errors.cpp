#include "engine/errors.h"

#include "platform/vcl/classes.h"

namespace qdx::engine {

using enginew::IError;

TError::TError(std::u16string message, LONG errorCode, std::u16string source,
               std::u16string helpFile, LONG helpContext, enginew::ErrorType type)
    : m_errorCode(errorCode),
      m_helpContext(helpContext),
      m_helpFile(std::move(helpFile)),
      m_message(std::move(message)),
      m_source(std::move(source)),
      m_type(type) {}

const com::DispatchMap<TError>& TError::dispatchMap() {
  static const com::DispatchMap<TError> map{
      QDX_DISP_GET(TError, ErrorCode), QDX_DISP_GET(TError, HelpContext),
      QDX_DISP_GET(TError, HelpFile),  QDX_DISP_GET(TError, Message),
      QDX_DISP_GET(TError, Source),    QDX_DISP_GET(TError, Type_),
  };
  return map;
}

HRESULT TError::get_ErrorCode(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_errorCode;
  return S_OK;
}

HRESULT TError::get_HelpContext(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_helpContext;
  return S_OK;
}

HRESULT TError::text(const std::u16string& field, BSTR* value) {
  if (!value) return E_POINTER;
  return guarded([&] {
    *value = NewBstr(field);
    return S_OK;
  });
}

HRESULT TError::get_HelpFile(BSTR* value) {
  return text(m_helpFile, value);
}
HRESULT TError::get_Message(BSTR* value) {
  return text(m_message, value);
}
HRESULT TError::get_Source(BSTR* value) {
  return text(m_source, value);
}

HRESULT TError::get_Type_(enginew::ErrorType* value) {
  if (!value) return E_POINTER;
  *value = m_type;
  return S_OK;
}

const com::DispatchMap<TErrors>& TErrors::dispatchMap() {
  static const com::DispatchMap<TErrors> map{
      QDX_DISP_METHOD(TErrors, Clear),   QDX_DISP_GET(TErrors, Count),
      QDX_DISP_GET(TErrors, Item),       QDX_DISP_GET(TErrors, _NewEnum),
      QDX_DISP_METHOD(TErrors, GetItem),
  };
  return map;
}

const ComPtr<IError>& TErrors::at(LONG index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
    throw vcl::EListError(vcl::msg::kListIndexError, {static_cast<int>(index)});
  return m_items[static_cast<std::size_t>(index)];
}

HRESULT TErrors::Clear() {
  m_items.clear();
  return S_OK;
}

HRESULT TErrors::get_Count(LONG* value) {
  if (!value) return E_POINTER;
  *value = static_cast<LONG>(m_items.size());
  return S_OK;
}

HRESULT TErrors::get_Item(LONG index, IError** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    ComPtr<IError> item = at(index);
    *value = item.detach();
    return S_OK;
  });
}

HRESULT TErrors::GetItem(LONG index, IError** value) {
  return get_Item(index, value);
}

HRESULT TErrors::get__NewEnum(IUnknown** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    auto enumerator = makeObject<TEnumVariantCollection>(ComPtr<IVariantCollection>(this));
    *value = enumerator.detach();
    return S_OK;
  });
}

ComPtr<IUnknown> TErrors::GetController() {
  return ComPtr<IUnknown>(identity());
}

Variant TErrors::GetEnumerableItem(const Variant& index) {
  return Variant(static_cast<IDispatch*>(at(index.toInt32()).get()));
}

HRESULT TErrors::Add(std::u16string message, LONG errorCode, std::u16string source,
                     std::u16string helpFile, LONG helpContext, enginew::ErrorType type) {
  return guarded([&] {
    m_items.emplace_back(makeObject<TError>(std::move(message), errorCode, std::move(source),
                                            std::move(helpFile), helpContext, type)
                             .get());
    return S_OK;
  });
}

}  // namespace qdx::engine
