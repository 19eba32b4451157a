#include "fax/common/fax_objects.h"

#include "platform/com/bstr.h"

namespace qdx::fax {

HRESULT GetText(const std::u16string& text, BSTR* value) {
  if (!value) return E_POINTER;
  *value = Bstr(text).detach();
  return S_OK;
}

HRESULT PutText(std::u16string& text, BSTR value) {
  text = Bstr::copyOf(value).str();
  return S_OK;
}

namespace {
// Hands out a counted reference (or null).
template <typename T>
HRESULT copyOut(const ComPtr<T>& source, T** value) {
  if (!value) return E_POINTER;
  *value = source.get();
  if (*value) (*value)->AddRef();
  return S_OK;
}
}  // namespace

const com::DispatchMap<TFaxDoc>& TFaxDoc::dispatchMap() {
  static const com::DispatchMap<TFaxDoc> map = [] {
    com::DispatchMap<TFaxDoc> m{QDX_DISP_GET(TFaxDoc, CoverPage), QDX_DISP_PUT(TFaxDoc, CoverPage)};
#define QDX_FAXDOC_ENTRIES(Name, Id)        \
  m.push_back(QDX_DISP_GET(TFaxDoc, Name)); \
  m.push_back(QDX_DISP_PUT(TFaxDoc, Name));
    QDX_FAXDOC_TEXTS(QDX_FAXDOC_ENTRIES)
#undef QDX_FAXDOC_ENTRIES
    return m;
  }();
  return map;
}

HRESULT TFaxDoc::get_CoverPage(faxw::IFaxCoverPage** value) {
  return copyOut(m_CoverPage, value);
}

HRESULT TFaxDoc::put_CoverPage(faxw::IFaxCoverPage* value) {
  m_CoverPage = value;
  return S_OK;
}

const com::DispatchMap<TFaxCoverPage>& TFaxCoverPage::dispatchMap() {
  static const com::DispatchMap<TFaxCoverPage> map{
      QDX_DISP_GET(TFaxCoverPage, Editable),   QDX_DISP_PUT(TFaxCoverPage, Editable),
      QDX_DISP_GET(TFaxCoverPage, FileName),   QDX_DISP_PUT(TFaxCoverPage, FileName),
      QDX_DISP_GET(TFaxCoverPage, Identifier), QDX_DISP_PUT(TFaxCoverPage, Identifier),
      QDX_DISP_GET(TFaxCoverPage, Title),      QDX_DISP_PUT(TFaxCoverPage, Title)};
  return map;
}

HRESULT TFaxCoverPage::get_Editable(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = ToVariantBool(m_editable);
  return S_OK;
}

HRESULT TFaxCoverPage::put_Editable(VARIANT_BOOL value) {
  m_editable = value != VARIANT_FALSE;
  return S_OK;
}

const com::DispatchMap<TFaxCoverPageList>& TFaxCoverPageList::dispatchMap() {
  static const com::DispatchMap<TFaxCoverPageList> map{
      QDX_DISP_GET(TFaxCoverPageList, Count), QDX_DISP_GET(TFaxCoverPageList, Item),
      QDX_DISP_GET(TFaxCoverPageList, Sortable), QDX_DISP_GET(TFaxCoverPageList, Top)};
  return map;
}

HRESULT TFaxCoverPageList::get_Count(LONG* value) {
  if (!value) return E_POINTER;
  *value = static_cast<LONG>(m_pages.size());
  return S_OK;
}

HRESULT TFaxCoverPageList::get_Item(LONG index, faxw::IFaxCoverPage** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= m_pages.size())
    return error(DISP_E_BADINDEX, u"List index out of bounds");
  return copyOut(m_pages[static_cast<std::size_t>(index)], value);
}

HRESULT TFaxCoverPageList::get_Sortable(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = ToVariantBool(m_sortable);
  return S_OK;
}

HRESULT TFaxCoverPageList::get_Top(faxw::IFaxCoverPage** value) {
  return copyOut(m_top, value);
}

}  // namespace qdx::fax
