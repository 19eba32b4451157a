#include "ui/frontend/scripting/variant_text.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/base/date_text.h"
#include "platform/base/date_time.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "platform/com/oleauto.h"
#include "platform/com/safearray.h"

namespace qdx {

namespace {

struct TypeName {
  VARTYPE type;
  const char16_t* text;
};

constexpr TypeName kTypeNames[] = {
    {0, u"Empty"},
    {1, u"null"},
    {2, u"SmallInt"},
    {3, u"Integer"},
    {4, u"Single"},
    {5, u"Double"},
    {6, u"Currency"},
    {7, u"Date"},
    {8, u"String"},
    {9, u"Object"},
    {10, u"Error"},
    {11, u"Boolean"},
    {12, u"Variant"},
    {13, u"Object"},
    {14, u"Decimal"},
    {16, u"signed char"},
    {17, u"Byte"},
    {18, u"unsigned short"},
    {19, u"unsigned long"},
    {20, u"signed 64bit"},
    {21, u"unsigned 64bit"},
    {23, u"unsigned int"},
    {24, u"Void"},
    {25, u"HResult"},
    {26, u"Pointer"},
    {27, u"SafeArray"},
    {28, u"CArray"},
    {29, u"UserDefined"},
    {30, u"LPSTR"},
    {31, u"LPWSTR"},
    {64, u"FILETIME"},
    {65, u"BLOB"},
    {66, u"Stream"},
    {67, u"Storage"},
    {68, u"STREAMED_OBJECT"},
    {69, u"STORED_OBJECT"},
    {70, u"BLOB_OBJECT"},
    {71, u"Clipboard"},
    {72, u"CLSID"},
    {256, u"String"},
};

// The placeholder a date property holds when nothing was set.
constexpr int kUnsetDateYear = 4501;

// The platform's own text of a number, as a variant converts it.
WideString numberText(const VARIANT& value) {
  Variant text;
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || !text.bstrVal) return u"???";
  return WideString(text.bstrVal, SysStringLen(text.bstrVal));
}

WideString dateText(DATE date) {
  DATE unset = 0;
  if (makeDate(kUnsetDateYear, 1, 1, 0, 0, 0, &unset) && date == unset) return u"<not set>";
  const auto settings = currentFormatSettings();
  return formatDateTime(settings->ShortDateFormat + u" " + settings->ShortTimeFormat, date,
                        *settings);
}

WideString arrayText(SAFEARRAY* array) {
  if (!array || SafeArrayGetDim(array) != 1) return u"???";
  // A copy of its own, read through the wrapper that turns any element into a variant.
  SAFEARRAY* copy = nullptr;
  if (FAILED(SafeArrayCopy(array, &copy))) return u"???";
  const SafeArray owned = SafeArray::attach(copy);
  WideString text;
  for (LONG index = owned.lowerBound(); index <= owned.upperBound(); ++index) {
    if (index > owned.lowerBound()) text += u"\n";
    text += VariantToDisplayText(owned.getVariant({index}));
  }
  return text;
}

}  // namespace

WideString VarTypeToText(VARTYPE type) {
  const VARTYPE base = type & 0x0FFF;
  const auto* found = std::find_if(std::begin(kTypeNames), std::end(kTypeNames),
                                   [base](const TypeName& name) { return name.type == base; });
  WideString text = found != std::end(kTypeNames) ? found->text : u"???";
  return (type & VT_ARRAY) ? u"Array of " + text : text;
}

WideString VariantToDisplayText(const VARIANT& value) {
  const bool byRef = (value.vt & VT_BYREF) != 0;
  const VARTYPE type = value.vt & ~VT_BYREF;
  // A by-reference variant is read through a copy of what it points at.
  Variant direct;
  if (byRef) {
    if (FAILED(VariantCopyInd(&direct, &value))) return u"???";
  }
  const VARIANT& v = byRef ? static_cast<const VARIANT&>(direct) : value;
  if (type & VT_ARRAY) return arrayText(v.parray);
  switch (type) {
    case VT_EMPTY:
    case VT_NULL:
      return u"null";
    case VT_I2:
      return utf8ToUtf16(std::to_string(v.iVal));
    case VT_I4:
      return utf8ToUtf16(std::to_string(v.lVal));
    case VT_ERROR:
      return utf8ToUtf16(std::to_string(v.scode));
    case VT_UI1:
      return utf8ToUtf16(std::to_string(v.bVal));
    case VT_I8:
      return utf8ToUtf16(std::to_string(v.llVal));
    case VT_UI8:
      return utf8ToUtf16(std::to_string(v.ullVal));
    case VT_R4:
    case VT_R8:
    case VT_CY:
      return numberText(v);
    case VT_DATE:
      return dateText(v.date);
    case VT_BSTR:
      return v.bstrVal ? WideString(v.bstrVal, SysStringLen(v.bstrVal)) : WideString();
    case VT_DISPATCH:
      return v.pdispVal ? u"IDispatch" : u"null";
    case VT_BOOL:
      return v.boolVal ? u"true" : u"false";
    case VT_VARIANT:
      return u"???";
    case VT_UNKNOWN:
      return u"IUnknown";
    default: {
      char code[8];
      std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(type));
      return u"<Unknown (VT = 0x" + utf8ToUtf16(code) + u")>";
    }
  }
}

}  // namespace qdx
