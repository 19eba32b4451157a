// The fax objects both providers hand out: the fax document (IFaxDoc), a cover page
// (IFaxCoverPage) and a cover-page list (IFaxCoverPages). None has a class factory;
// they exist only through a provider. Their failures follow the providers' rule: an
// exception with an HRESULT keeps it, any other is E_UNEXPECTED. One apartment thread.
#pragma once

#include <string>
#include <vector>

#include "platform/com/server/automation.h"
#include "typelibs/qdxfaxw.h"

namespace qdx::fax {

// Base of the fax automation objects: type information from QDXFaxW.
template <typename Derived, typename Iface, typename... Extra>
class TFaxAutoObject : public com::AutomationObject<Derived, Iface, Extra...> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return faxw::typeLibrary(); }
  using ErrorPolicy = StockErrorPolicy<E_UNEXPECTED>;
};

// Helpers for the accessors.
HRESULT GetText(const std::u16string& text, BSTR* value);
HRESULT PutText(std::u16string& text, BSTR value);
inline VARIANT_BOOL ToVariantBool(bool value) {
  return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The fax document: one field per property, each stored and returned unchanged.
class TFaxDoc final : public TFaxAutoObject<TFaxDoc, faxw::IFaxDoc> {
 public:
  explicit TFaxDoc(std::u16string fileName) : m_FileName(std::move(fileName)) {}
  static const com::DispatchMap<TFaxDoc>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_CoverPage(faxw::IFaxCoverPage** value) override;
  HRESULT STDMETHODCALLTYPE put_CoverPage(faxw::IFaxCoverPage* value) override;
#define QDX_FAXDOC_ACCESSORS(Name, Id)                         \
  HRESULT STDMETHODCALLTYPE get_##Name(BSTR* value) override { \
    return GetText(m_##Name, value);                           \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BSTR value) override {  \
    return PutText(m_##Name, value);                           \
  }
  QDX_FAXDOC_TEXTS(QDX_FAXDOC_ACCESSORS)
#undef QDX_FAXDOC_ACCESSORS

 private:
  ComPtr<faxw::IFaxCoverPage> m_CoverPage;
#define QDX_FAXDOC_FIELD(Name, Id) std::u16string m_##Name;
  QDX_FAXDOC_TEXTS(QDX_FAXDOC_FIELD)
#undef QDX_FAXDOC_FIELD
};

class TFaxCoverPage final : public TFaxAutoObject<TFaxCoverPage, faxw::IFaxCoverPage> {
 public:
  TFaxCoverPage(std::u16string fileName, std::u16string identifier, std::u16string title,
                bool editable = true)
      : m_editable(editable),
        m_fileName(std::move(fileName)),
        m_identifier(std::move(identifier)),
        m_title(std::move(title)) {}
  static const com::DispatchMap<TFaxCoverPage>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_Editable(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Editable(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) override {
    return GetText(m_fileName, value);
  }
  HRESULT STDMETHODCALLTYPE put_FileName(BSTR value) override { return PutText(m_fileName, value); }
  HRESULT STDMETHODCALLTYPE get_Identifier(BSTR* value) override {
    return GetText(m_identifier, value);
  }
  HRESULT STDMETHODCALLTYPE put_Identifier(BSTR value) override {
    return PutText(m_identifier, value);
  }
  HRESULT STDMETHODCALLTYPE get_Title(BSTR* value) override { return GetText(m_title, value); }
  HRESULT STDMETHODCALLTYPE put_Title(BSTR value) override { return PutText(m_title, value); }

 private:
  bool m_editable;
  std::u16string m_fileName, m_identifier, m_title;
};

// A list of cover pages, built once by its provider and then only read.
class TFaxCoverPageList final : public TFaxAutoObject<TFaxCoverPageList, faxw::IFaxCoverPages> {
 public:
  // top: the page to show first, or null.
  TFaxCoverPageList(std::vector<ComPtr<faxw::IFaxCoverPage>> pages, bool sortable,
                    ComPtr<faxw::IFaxCoverPage> top)
      : m_pages(std::move(pages)), m_sortable(sortable), m_top(std::move(top)) {}
  static const com::DispatchMap<TFaxCoverPageList>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, faxw::IFaxCoverPage** value) override;
  HRESULT STDMETHODCALLTYPE get_Sortable(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_Top(faxw::IFaxCoverPage** value) override;

 private:
  std::vector<ComPtr<faxw::IFaxCoverPage>> m_pages;
  bool m_sortable;
  ComPtr<faxw::IFaxCoverPage> m_top;
};

}  // namespace qdx::fax
