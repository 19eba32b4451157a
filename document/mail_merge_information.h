// TMailMergeInformation: the automation face of a merge document's mail-merge
// property set (IMailMergeInformation). Texts are stored as UTF-8 so that any
// wide text survives; the connection string is stored scrambled and handed out in
// that form. Created by the merge document or on its own through its class factory.
// One apartment thread.
#pragma once

#include "document/com_support.h"
#include "document/mail_merge_info.h"

namespace qdx::doc {

class TMailMergeInformation final
    : public TDocAutoObject<TMailMergeInformation, docw::IMailMergeInformation, true> {
 public:
  static const com::DispatchMap<TMailMergeInformation>& dispatchMap();

  // The property set behind the object, for the merge document.
  TMailMergeInfo& Info() { return m_info; }

  // The set's index for an MMIProperty value taken as one byte, or -1 for none.
  static int PropertyIndex(LONG property);

  HRESULT STDMETHODCALLTYPE DeleteProperty(docw::MMIProperty property) override;
  HRESULT STDMETHODCALLTYPE LoadFromStream(VARIANT stream, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SaveToStream(VARIANT stream, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE WasRead(docw::MMIProperty property, VARIANT_BOOL* result) override;

#define QDX_MMI_DECLARE(Name, Id, Type, Index)                      \
  HRESULT STDMETHODCALLTYPE get_##Name(docw::Type* value) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(docw::Type value) override;
  QDX_MMI_PROPERTIES(QDX_MMI_DECLARE)
#undef QDX_MMI_DECLARE

 protected:
  std::u16string errorSource() const override {
    return docw::kMailMergeInformationProgId;
  }

 private:
  template <typename T>
  HRESULT getValue(int index, T* value);
  template <typename T>
  HRESULT putValue(int index, T value);

  TMailMergeInfo m_info;
};

}  // namespace qdx::doc
