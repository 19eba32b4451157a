// TErrors and TError: the engine object's list of what went wrong, in the order it
// happened, over all of the object's jobs until the host calls Clear. Items are
// read-only; only the engine adds them. Not creatable from outside. One apartment
// thread.
#pragma once

#include <vector>

#include "engine/com_support.h"
#include "shared/enum_variant_collection.h"

namespace qdx::engine {

class TError final : public TEngineAutoObject<TError, enginew::IError> {
 public:
  TError(std::u16string message, LONG errorCode, std::u16string source, std::u16string helpFile,
         LONG helpContext, enginew::ErrorType type);
  static const com::DispatchMap<TError>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_ErrorCode(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_HelpContext(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_HelpFile(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Message(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Source(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Type_(enginew::ErrorType* value) override;

 private:
  HRESULT text(const std::u16string& field, BSTR* value);

  LONG m_errorCode;
  LONG m_helpContext;
  std::u16string m_helpFile;
  std::u16string m_message;
  std::u16string m_source;
  enginew::ErrorType m_type;
};

class TErrors final
    : public TEngineAutoObject<TErrors, enginew::IErrors, false, IVariantCollection> {
 public:
  static const com::DispatchMap<TErrors>& dispatchMap();

  HRESULT STDMETHODCALLTYPE Clear() override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, enginew::IError** value) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) override;
  HRESULT STDMETHODCALLTYPE GetItem(LONG index, enginew::IError** value) override;

  // IVariantCollection
  ComPtr<IUnknown> GetController() override;
  LONG GetEnumerableCount() override { return static_cast<LONG>(m_items.size()); }
  Variant GetEnumerableItem(const Variant& index) override;

  // Appends a new error; for the engine only.
  HRESULT Add(std::u16string message, LONG errorCode, std::u16string source,
              std::u16string helpFile, LONG helpContext, enginew::ErrorType type);

 private:
  const ComPtr<enginew::IError>& at(LONG index) const;

  std::vector<ComPtr<enginew::IError>> m_items;
};

}  // namespace qdx::engine
