#include "document/mail_merge_information.h"

#include <type_traits>

#include "shared/scrambler.h"

namespace qdx::doc {

const com::DispatchMap<TMailMergeInformation>& TMailMergeInformation::dispatchMap() {
#define QDX_MMI_BIND(Name, Id, Type, Index) \
  QDX_DISP_GET(TMailMergeInformation, Name), QDX_DISP_PUT(TMailMergeInformation, Name),
  static const com::DispatchMap<TMailMergeInformation> map{
      QDX_DISP_METHOD(TMailMergeInformation, DeleteProperty),
      QDX_DISP_METHOD(TMailMergeInformation, LoadFromStream),
      QDX_DISP_METHOD(TMailMergeInformation, SaveToStream),
      QDX_DISP_METHOD(TMailMergeInformation, WasRead), QDX_MMI_PROPERTIES(QDX_MMI_BIND)};
#undef QDX_MMI_BIND
  return map;
}

int TMailMergeInformation::PropertyIndex(LONG property) {
  constexpr int kUseTemplateDocProperties = 86;  // property id 88
  constexpr int kScheduleFollowUpPriority = 85;  // property id 87
  const BYTE value = static_cast<BYTE>(property);
  if (value < docw::mpUseTemplateDoclProperties) return value;
  // The last member is named for UseTemplateDocProperties, so it addresses it; the
  // next value reaches the one property the enumeration does not name.
  if (value == docw::mpUseTemplateDoclProperties) return kUseTemplateDocProperties;
  if (value == docw::mpUseTemplateDoclProperties + 1) return kScheduleFollowUpPriority;
  return -1;
}

HRESULT TMailMergeInformation::DeleteProperty(docw::MMIProperty property) {
  return guarded([&] {
    if (const int index = PropertyIndex(property); index >= 0)
      m_info.DeleteProperty(static_cast<BYTE>(index));
  });
}

HRESULT TMailMergeInformation::WasRead(docw::MMIProperty property, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  const int index = PropertyIndex(property);
  *result = ToVariantBool(index >= 0 && m_info.WasRead(index));
  return S_OK;
}

HRESULT TMailMergeInformation::LoadFromStream(VARIANT stream, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  return guarded([&] {
    *result = VARIANT_FALSE;
    if (ComPtr<IStream> s = StreamOfVariant(stream))
      *result = ToVariantBool(m_info.LoadFromStream(s.get()));
  });
}

HRESULT TMailMergeInformation::SaveToStream(VARIANT stream, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  return guarded([&] {
    *result = VARIANT_FALSE;
    if (ComPtr<IStream> s = StreamOfVariant(stream))
      *result = ToVariantBool(m_info.SaveToStream(s.get()));
  });
}

template <typename T>
HRESULT TMailMergeInformation::getValue(int index, T* value) {
  if (!value) return E_POINTER;
  return guarded([&] {
    if constexpr (std::is_same_v<T, BSTR>) {
      *value = NewBstr(Utf8UnitsToWide(m_info.GetText(index)));
    } else if constexpr (std::is_same_v<T, DATE>) {
      *value = m_info.GetDate(index);
    } else if constexpr (std::is_same_v<T, VARIANT_BOOL>) {
      *value = ToVariantBool(m_info.GetBool(index));
    } else {
      static_assert(std::is_enum_v<T> || std::is_same_v<T, LONG>);
      *value = static_cast<T>(m_info.GetInt(index));
    }
  });
}

template <typename T>
HRESULT TMailMergeInformation::putValue(int index, T value) {
  return guarded([&] {
    constexpr int kConnectionString = 5;
    if constexpr (std::is_same_v<T, BSTR>) {
      if (index == kConnectionString) {
        // Stored scrambled with the default key; the scrambled form is hex digits,
        // the same in UTF-8 as in the ANSI code page.
        m_info.SetText(index, WideToUtf8Units(ScrambleWide(Bstr::copyOf(value).view(), "")));
      } else {
        m_info.SetText(index, WideToUtf8Units(Bstr::copyOf(value).view()));
      }
    } else if constexpr (std::is_same_v<T, DATE>) {
      m_info.SetDate(index, value);
    } else if constexpr (std::is_same_v<T, VARIANT_BOOL>) {
      m_info.SetBool(index, value != 0);
    } else {
      m_info.SetInt(index, static_cast<std::int32_t>(value));
    }
  });
}

#define QDX_MMI_DEFINE(Name, Id, Type, Index)                    \
  HRESULT TMailMergeInformation::get_##Name(docw::Type* value) { \
    return getValue(Index, value);                               \
  }                                                              \
  HRESULT TMailMergeInformation::put_##Name(docw::Type value) {  \
    return putValue(Index, value);                               \
  }
QDX_MMI_PROPERTIES(QDX_MMI_DEFINE)
#undef QDX_MMI_DEFINE

}  // namespace qdx::doc
