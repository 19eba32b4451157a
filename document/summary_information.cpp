#include "document/summary_information.h"

#include <type_traits>

namespace qdx::doc {

namespace {

constexpr char kSecurityRangeError[] =
    "The DocumentSecurity value is out of range. The valid range is 0..15.";

}  // namespace

template <typename D, typename I, typename Info, typename E>
HRESULT TStandardInformation<D, I, Info, E>::DeleteProperty(E property) {
  return this->guarded([&] {
    // Taken as one byte; the set ignores indexes beyond its width.
    m_info.DeleteProperty(static_cast<BYTE>(property));
    m_modified = true;
  });
}

template <typename D, typename I, typename Info, typename E>
HRESULT TStandardInformation<D, I, Info, E>::WasRead(E property, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = ToVariantBool(m_info.WasRead(static_cast<BYTE>(property)));
  return S_OK;
}

template <typename D, typename I, typename Info, typename E>
HRESULT TStandardInformation<D, I, Info, E>::LoadFromStream(VARIANT stream, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  return this->guarded([&] {
    *result = VARIANT_FALSE;
    if (ComPtr<IStream> s = StreamOfVariant(stream)) *result = ToVariantBool(Load(s.get()));
  });
}

template <typename D, typename I, typename Info, typename E>
HRESULT TStandardInformation<D, I, Info, E>::SaveToStream(VARIANT stream, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  return this->guarded([&] {
    *result = VARIANT_FALSE;
    if (ComPtr<IStream> s = StreamOfVariant(stream)) *result = ToVariantBool(Save(s.get()));
  });
}

template <typename D, typename I, typename Info, typename E>
template <typename T>
HRESULT TStandardInformation<D, I, Info, E>::getValue(int index, T* value) {
  if (!value) return E_POINTER;
  return this->guarded([&] {
    if constexpr (std::is_same_v<T, BSTR>) {
      *value = NewBstr(m_info.GetText(index));
    } else if constexpr (std::is_same_v<T, DATE>) {
      *value = m_info.GetDate(index);
    } else if constexpr (std::is_same_v<T, docw::SecurityLevels>) {
      *value = static_cast<T>(m_info.Security());
    } else if constexpr (std::is_same_v<T, SHORT>) {  // CodePage or a Boolean
      if (m_info.DefByIndex(index)->type == VT_BOOL)
        *value = ToVariantBool(m_info.GetBool(index));
      else
        *value = static_cast<SHORT>(m_info.GetInt(index));
    } else if constexpr (std::is_same_v<Info, TSummaryInfo>) {
      *value = index == siEditTime ? m_info.EditTime() : m_info.GetInt(index);
    } else {
      *value = m_info.GetInt(index);
    }
  });
}

template <typename D, typename I, typename Info, typename E>
template <typename T>
HRESULT TStandardInformation<D, I, Info, E>::putValue(int index, T value) {
  return this->guarded([&] {
    if constexpr (std::is_same_v<T, BSTR>) {
      m_info.SetText(index, BstrText(value));
    } else if constexpr (std::is_same_v<T, DATE>) {
      m_info.SetDate(index, value);
    } else if constexpr (std::is_same_v<T, docw::SecurityLevels>) {
      if (value < 0 || value > 15) RaiseDocError(kSecurityRangeError);
      m_info.SetSecurity(value);
    } else if constexpr (std::is_same_v<T, SHORT>) {
      if (m_info.DefByIndex(index)->type == VT_BOOL)
        m_info.SetBool(index, value != 0);
      else
        m_info.SetInt(index, value);
    } else if constexpr (std::is_same_v<Info, TSummaryInfo>) {
      if (index == siEditTime)
        m_info.SetEditTime(value);
      else
        m_info.SetInt(index, value);
    } else {
      m_info.SetInt(index, value);
    }
    m_modified = true;
  });
}

template class TStandardInformation<TSummaryInformation, docw::ISummaryInformation, TSummaryInfo,
                                    docw::SIProperty>;
template class TStandardInformation<TDocumentSummaryInformation, docw::IDocumentSummaryInformation,
                                    TDocumentSummaryInfo, docw::DSIProperty>;

#define QDX_SI_DEFINE(Class, Name, Type, Index)  \
  HRESULT Class::get_##Name(docw::Type* value) { \
    return getValue(Index, value);               \
  }                                              \
  HRESULT Class::put_##Name(docw::Type value) {  \
    return putValue(Index, value);               \
  }
#define QDX_SI_DEFINE_SUMMARY(Name, Id, Type, Index) \
  QDX_SI_DEFINE(TSummaryInformation, Name, Type, Index)
#define QDX_SI_DEFINE_SUMMARY_GETTER(Name, Id, Type, Index)    \
  HRESULT TSummaryInformation::get_##Name(docw::Type* value) { \
    return getValue(Index, value);                             \
  }
#define QDX_SI_DEFINE_DOCUMENT(Name, Id, Type, Index) \
  QDX_SI_DEFINE(TDocumentSummaryInformation, Name, Type, Index)
QDX_SI_PROPERTIES(QDX_SI_DEFINE_SUMMARY, QDX_SI_DEFINE_SUMMARY_GETTER)
QDX_DSI_PROPERTIES(QDX_SI_DEFINE_DOCUMENT)

#define QDX_SI_BIND(Class, Name) QDX_DISP_GET(Class, Name), QDX_DISP_PUT(Class, Name),
#define QDX_SI_BIND_SUMMARY(Name, Id, Type, Index) QDX_SI_BIND(TSummaryInformation, Name)
#define QDX_SI_BIND_SUMMARY_GETTER(Name, Id, Type, Index) QDX_DISP_GET(TSummaryInformation, Name),
#define QDX_SI_BIND_DOCUMENT(Name, Id, Type, Index) QDX_SI_BIND(TDocumentSummaryInformation, Name)

const com::DispatchMap<TSummaryInformation>& TSummaryInformation::dispatchMap() {
  static const com::DispatchMap<TSummaryInformation> map{
      QDX_DISP_METHOD(TSummaryInformation, DeleteProperty),
      QDX_DISP_METHOD(TSummaryInformation, LoadFromStream),
      QDX_DISP_METHOD(TSummaryInformation, SaveToStream),
      QDX_DISP_METHOD(TSummaryInformation, WasRead),
      QDX_SI_PROPERTIES(QDX_SI_BIND_SUMMARY, QDX_SI_BIND_SUMMARY_GETTER)};
  return map;
}

const com::DispatchMap<TDocumentSummaryInformation>& TDocumentSummaryInformation::dispatchMap() {
  static const com::DispatchMap<TDocumentSummaryInformation> map{
      QDX_DISP_METHOD(TDocumentSummaryInformation, DeleteProperty),
      QDX_DISP_METHOD(TDocumentSummaryInformation, LoadFromStream),
      QDX_DISP_METHOD(TDocumentSummaryInformation, SaveToStream),
      QDX_DISP_METHOD(TDocumentSummaryInformation, WasRead),
      QDX_DSI_PROPERTIES(QDX_SI_BIND_DOCUMENT)};
  return map;
}

}  // namespace qdx::doc
