// VariantChangeType: the platform's conversion rules between the automation types.
// Numbers round half to even when they lose their fraction; a value outside the
// target's range is DISP_E_OVERFLOW; text that does not read as the target type is
// DISP_E_TYPEMISMATCH, as is NULL to anything but NULL. Texts use the en-US forms
// (decimal point, "M/D/YYYY h:mm:ss AM"), which is the user locale of this system.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/base/case_map.h"
#include "platform/com/com_error.h"
#include "platform/com/dispatch.h"
#include "platform/com/oleauto.h"
#include "platform/com/variant_ref.h"

namespace {

using u128 = unsigned __int128;

// A source value reduced to one of a few kinds.
struct Num {
  enum Kind { Int, UInt, Real, Currency, Decimal } kind = Int;
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
  DECIMAL dec{};
};

double decimalToDouble(const DECIMAL& dec) {
  const u128 mantissa = (static_cast<u128>(dec.Hi32) << 64) | dec.Lo64;
  double v = static_cast<double>(mantissa);
  for (int s = 0; s < dec.scale; ++s) v /= 10.0;
  return dec.sign & DECIMAL_NEG ? -v : v;
}

double toDouble(const Num& n) {
  switch (n.kind) {
    case Num::Int:
      return static_cast<double>(n.i);
    case Num::UInt:
      return static_cast<double>(n.u);
    case Num::Real:
      return n.d;
    case Num::Currency:
      return static_cast<double>(n.i) / 10000.0;
    case Num::Decimal:
      return decimalToDouble(n.dec);
  }
  return 0;
}

// Integral value of n, rounded half to even; false when it does not fit.
bool toInt128(const Num& n, __int128* out) {
  switch (n.kind) {
    case Num::Int:
      *out = n.i;
      return true;
    case Num::UInt:
      *out = n.u;
      return true;
    case Num::Currency: {
      long long q = n.i / 10000, r = n.i % 10000;
      if (r > 5000 || (r == 5000 && (q & 1))) ++q;
      if (r < -5000 || (r == -5000 && (q & 1))) --q;
      *out = q;
      return true;
    }
    case Num::Real:
    case Num::Decimal: {
      const double v = std::nearbyint(toDouble(n));
      if (!(v > -1.8e19 && v < 1.9e19)) return false;
      *out = static_cast<__int128>(v);
      return true;
    }
  }
  return false;
}

HRESULT toCurrency(const Num& n, CY* out) {
  if (n.kind == Num::Currency) {
    out->int64 = n.i;
    return S_OK;
  }
  if (n.kind == Num::Int || n.kind == Num::UInt) {
    const __int128 v = n.kind == Num::Int ? static_cast<__int128>(n.i) : static_cast<__int128>(n.u);
    const __int128 scaled = v * 10000;
    if (scaled < std::numeric_limits<long long>::min() ||
        scaled > std::numeric_limits<long long>::max())
      return DISP_E_OVERFLOW;
    out->int64 = static_cast<long long>(scaled);
    return S_OK;
  }
  return VarCyFromR8(toDouble(n), out);
}

// ---- text to number -------------------------------------------------------

std::string asciiTrimmed(const BSTR s) {
  std::string a;
  for (UINT k = 0, n = SysStringLen(s); k < n; ++k) {
    const char16_t c = s[k];
    a += c < 0x80 ? static_cast<char>(c) : '\x7F';
  }
  const auto first = a.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return a.substr(first, a.find_last_not_of(" \t\r\n") - first + 1);
}

bool parseNumber(const BSTR s, Num* out) {
  std::string t = asciiTrimmed(s);
  if (t.empty()) return false;
  // Thousands separators are allowed in the integer part only.
  std::string plain;
  bool seenPoint = false, seenExp = false;
  for (char c : t) {
    if (c == ',' && !seenPoint && !seenExp) continue;
    if (c == '.') seenPoint = true;
    if (c == 'e' || c == 'E') seenExp = true;
    plain += c;
  }
  for (char c : plain)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' ||
          c == 'e' || c == 'E'))
      return false;
  if (!seenPoint && !seenExp) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(plain.c_str(), &end, 10);
    if (end && *end == 0 && errno == 0) {
      out->kind = Num::Int;
      out->i = v;
      return true;
    }
  }
  errno = 0;
  char* end = nullptr;
  const double d = std::strtod(plain.c_str(), &end);
  if (!end || *end != 0 || end == plain.c_str()) return false;
  out->kind = Num::Real;
  out->d = d;
  return true;
}

// ---- dates as text ----------------------------------------------------------

std::u16string widen(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

std::u16string formatDate(DATE date) {
  qdx::DateParts p;
  if (!qdx::splitDate(date, &p)) return {};
  char buf[64];
  const bool hasTime = p.hour || p.minute || p.second;
  const bool hasDate = std::trunc(date) != 0;
  const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  const char* ampm = p.hour < 12 ? "AM" : "PM";
  if (hasDate && hasTime)
    std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", p.month, p.day, p.year, h12,
                  p.minute, p.second, ampm);
  else if (hasDate)
    std::snprintf(buf, sizeof buf, "%d/%d/%d", p.month, p.day, p.year);
  else
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, p.minute, p.second, ampm);
  return widen(buf);
}

// Reads "M/D/YYYY", "YYYY-MM-DD" (with 'T' or a blank before the time), a time
// "h:mm[:ss] [AM|PM]", or a date followed by a time. Two-digit years 00-29 are
// 2000-2029, 30-99 are 1930-1999.
bool parseDate(const BSTR s, DATE* out) {
  const std::string t = asciiTrimmed(s);
  if (t.empty()) return false;
  std::size_t pos = 0;
  auto number = [&](int* v, int maxDigits) {
    const std::size_t start = pos;
    long value = 0;
    while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos])) &&
           pos - start < static_cast<std::size_t>(maxDigits))
      value = value * 10 + (t[pos++] - '0');
    *v = static_cast<int>(value);
    return pos > start ? static_cast<int>(pos - start) : 0;
  };
  auto skipBlanks = [&] {
    while (pos < t.size() && t[pos] == ' ') ++pos;
  };
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  bool haveDate = false, haveTime = false;

  int a = 0;
  const int aDigits = number(&a, 4);
  if (!aDigits) return false;
  if (pos < t.size() && (t[pos] == '/' || t[pos] == '-')) {
    const char sep = t[pos++];
    int b = 0, c = 0;
    if (!number(&b, 2)) return false;
    if (pos >= t.size() || t[pos] != sep) return false;
    ++pos;
    const int cDigits = number(&c, 4);
    if (!cDigits) return false;
    if (aDigits == 4) {
      year = a, month = b, day = c;
    } else {
      month = a, day = b, year = c;
      if (cDigits <= 2) year += year < 30 ? 2000 : 1900;
    }
    haveDate = true;
    if (pos < t.size() && (t[pos] == 'T' || t[pos] == ' ')) ++pos;
    skipBlanks();
    if (pos < t.size() && !number(&hour, 2)) return false;
  } else {
    hour = a;
    if (pos >= t.size() || t[pos] != ':') return false;
  }
  if (pos < t.size() && t[pos] == ':') {
    ++pos;
    if (!number(&minute, 2)) return false;
    if (pos < t.size() && t[pos] == ':') {
      ++pos;
      if (!number(&second, 2)) return false;
    }
    haveTime = true;
    skipBlanks();
    if (pos + 2 <= t.size()) {
      const std::string suffix = t.substr(pos, 2);
      if (SameText(suffix, "AM") || SameText(suffix, "PM")) {
        if (hour < 1 || hour > 12) return false;
        hour %= 12;
        if (SameText(suffix, "PM")) hour += 12;
        pos += 2;
      }
    }
  }
  if (pos != t.size() || (!haveDate && !haveTime)) return false;
  if (!haveDate) {
    if (hour > 23 || minute > 59 || second > 59) return false;
    *out = (hour * 3600 + minute * 60 + second) / 86400.0;
    return true;
  }
  return qdx::makeDate(year, month, day, hour, minute, second, out);
}

// ---- numbers as text --------------------------------------------------------

std::u16string formatReal(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", digits, v);
  return widen(buf);
}

std::u16string formatCurrency(long long units) {
  const bool negative = units < 0;
  const unsigned long long mag = negative ? 0ull - static_cast<unsigned long long>(units)
                                          : static_cast<unsigned long long>(units);
  std::string s = std::to_string(mag / 10000);
  unsigned long long frac = mag % 10000;
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04llu", frac);
    std::string f = buf;
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return widen(negative ? "-" + s : s);
}

std::u16string formatDecimal(const DECIMAL& dec) {
  u128 m = (static_cast<u128>(dec.Hi32) << 64) | dec.Lo64;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m);
  if (dec.scale) {
    while (digits.size() <= dec.scale) digits.insert(digits.begin(), '0');
    digits.insert(digits.end() - dec.scale, '.');
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  if ((dec.sign & DECIMAL_NEG) && digits != "0") digits.insert(digits.begin(), '-');
  return widen(digits);
}

bool decimalFromText(const std::string& text, DECIMAL* out) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  u128 m = 0;
  int scale = 0, exponent = 0;
  bool point = false, any = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c == 'e' || c == 'E') {
      exponent = std::atoi(text.c_str() + pos + 1);
      break;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    any = true;
    if (m > (static_cast<u128>(1) << 96) / 10) {
      if (!point) ++exponent;  // digits beyond 96 bits of the integer part
      continue;
    }
    m = m * 10 + static_cast<unsigned>(c - '0');
    if (point) ++scale;
  }
  if (!any) return false;
  scale -= exponent;
  while (scale < 0) {
    m *= 10;
    ++scale;
    if (m >> 96) return false;
  }
  while (scale > 28) {
    m /= 10;
    --scale;
  }
  *out = DECIMAL{0, static_cast<BYTE>(scale), static_cast<BYTE>(negative ? DECIMAL_NEG : 0),
                 static_cast<ULONG>(m >> 64), static_cast<ULONGLONG>(m)};
  return true;
}

// ---- the conversion --------------------------------------------------------

// A shallow view of the value behind a VT_BYREF variant (borrowed, never cleared).
bool dereference(const VARIANT* src, VARIANT* view) {
  *view = *src;
  if (!(src->vt & VT_BYREF)) return true;
  if (!src->byref) return false;
  const VARTYPE vt = src->vt & ~VT_BYREF;
  if (vt == VT_VARIANT) {
    if (src->pvarVal->vt & VT_BYREF) return false;
    *view = *src->pvarVal;
    return true;
  }
  return qdx::detail::borrowReferenced(*src, view);
}

// Reads a numeric source; false (with the HRESULT) when it has no number.
HRESULT numberOf(const VARIANT& v, Num* n) {
  switch (v.vt) {
    case VT_EMPTY:
      n->kind = Num::Int;
      n->i = 0;
      return S_OK;
    case VT_I1:
      n->i = static_cast<signed char>(v.cVal);
      return S_OK;
    case VT_UI1:
      n->i = v.bVal;
      return S_OK;
    case VT_I2:
      n->i = v.iVal;
      return S_OK;
    case VT_UI2:
      n->i = v.uiVal;
      return S_OK;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
      n->i = v.lVal;
      return S_OK;
    case VT_UI4:
    case VT_UINT:
      n->i = v.ulVal;
      return S_OK;
    case VT_I8:
      n->i = v.llVal;
      return S_OK;
    case VT_UI8:
      n->kind = Num::UInt;
      n->u = v.ullVal;
      return S_OK;
    case VT_BOOL:
      n->i = v.boolVal ? -1 : 0;
      return S_OK;
    case VT_R4:
      n->kind = Num::Real;
      n->d = v.fltVal;
      return S_OK;
    case VT_R8:
    case VT_DATE:
      n->kind = Num::Real;
      n->d = v.dblVal;
      return S_OK;
    case VT_CY:
      n->kind = Num::Currency;
      n->i = v.cyVal.int64;
      return S_OK;
    case VT_DECIMAL:
      n->kind = Num::Decimal;
      n->dec = v.decVal;
      return S_OK;
    case VT_BSTR: {
      if (parseNumber(v.bstrVal, n)) return S_OK;
      // A date or a Boolean text also has a numeric value.
      DATE d;
      if (parseDate(v.bstrVal, &d)) {
        n->kind = Num::Real;
        n->d = d;
        return S_OK;
      }
      const std::string t = asciiTrimmed(v.bstrVal);
      if (SameText(t, "true") || SameText(t, "false")) {
        n->kind = Num::Int;
        n->i = SameText(t, "true") ? -1 : 0;
        return S_OK;
      }
      return DISP_E_TYPEMISMATCH;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

template <typename T>
HRESULT fitInteger(const Num& n, T* out) {
  __int128 v;
  if (!toInt128(n, &v)) return DISP_E_OVERFLOW;
  if (v < static_cast<__int128>(std::numeric_limits<T>::min()) ||
      v > static_cast<__int128>(std::numeric_limits<T>::max()))
    return DISP_E_OVERFLOW;
  *out = static_cast<T>(v);
  return S_OK;
}

HRESULT toText(const VARIANT& v, USHORT flags, BSTR* out) {
  std::u16string text;
  switch (v.vt) {
    case VT_EMPTY:
      break;
    case VT_BSTR:
      *out = SysAllocStringLen(v.bstrVal, SysStringLen(v.bstrVal));
      return *out ? S_OK : E_OUTOFMEMORY;
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        text = v.boolVal ? u"True" : u"False";
      else
        text = v.boolVal ? u"-1" : u"0";
      break;
    case VT_R4:
      text = formatReal(v.fltVal, 7);
      break;
    case VT_R8:
      text = formatReal(v.dblVal, 15);
      break;
    case VT_CY:
      text = formatCurrency(v.cyVal.int64);
      break;
    case VT_DATE:
      text = formatDate(v.date);
      if (text.empty()) return DISP_E_OVERFLOW;
      break;
    case VT_DECIMAL:
      text = formatDecimal(v.decVal);
      break;
    case VT_UI8:
      text = widen(std::to_string(v.ullVal));
      break;
    default: {
      Num n;
      RETURN_IF_FAILED(numberOf(v, &n));
      text = widen(std::to_string(n.i));
    }
  }
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* dst) {
  if (vt & VT_ARRAY) {
    if (src.vt != vt) return DISP_E_TYPEMISMATCH;
    return VariantCopy(dst, &src);
  }
  if (src.vt & VT_ARRAY) return DISP_E_TYPEMISMATCH;
  if (vt == VT_VARIANT || vt == src.vt) return VariantCopy(dst, &src);
  if (vt == VT_EMPTY) return S_OK;
  if (src.vt == VT_NULL || vt == VT_NULL)
    return src.vt == VT_NULL && vt == VT_NULL ? S_OK : DISP_E_TYPEMISMATCH;

  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    if (src.vt == VT_EMPTY) {
      dst->vt = vt;
      dst->punkVal = nullptr;
      return S_OK;
    }
    if (src.vt != VT_DISPATCH && src.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    if (!src.punkVal) {
      dst->vt = vt;
      dst->punkVal = nullptr;
      return S_OK;
    }
    void* p = nullptr;
    const HRESULT hr =
        src.punkVal->QueryInterface(vt == VT_DISPATCH ? IDispatch::iid : IUnknown::iid, &p);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    dst->vt = vt;
    dst->punkVal = static_cast<IUnknown*>(p);
    return S_OK;
  }

  // An object converts through its value property.
  if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
    if (flags & VARIANT_NOVALUEPROP || !src.punkVal) return DISP_E_TYPEMISMATCH;
    void* p = nullptr;
    if (FAILED(src.punkVal->QueryInterface(IDispatch::iid, &p))) return DISP_E_TYPEMISMATCH;
    auto* disp = static_cast<IDispatch*>(p);
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                              &none, &value, nullptr, nullptr);
    disp->Release();
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
      VariantClear(&value);
      return DISP_E_TYPEMISMATCH;
    }
    hr = convert(value, flags, vt, dst);
    VariantClear(&value);
    return hr;
  }

  if (vt == VT_BSTR) {
    if (src.vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
    BSTR text = nullptr;
    RETURN_IF_FAILED(toText(src, flags, &text));
    dst->vt = VT_BSTR;
    dst->bstrVal = text;
    return S_OK;
  }
  if (vt == VT_ERROR) {
    if (src.vt != VT_I4 && src.vt != VT_UI4 && src.vt != VT_INT && src.vt != VT_UINT)
      return DISP_E_TYPEMISMATCH;
    dst->vt = VT_ERROR;
    dst->scode = src.lVal;
    return S_OK;
  }
  if (src.vt == VT_ERROR && vt != VT_I4 && vt != VT_UI4 && vt != VT_INT && vt != VT_UINT)
    return DISP_E_TYPEMISMATCH;

  if (vt == VT_DATE && src.vt == VT_BSTR) {
    DATE d;
    if (!parseDate(src.bstrVal, &d)) {
      Num n;
      if (!parseNumber(src.bstrVal, &n)) return DISP_E_TYPEMISMATCH;
      d = toDouble(n);
      if (!(d >= qdx::kMinDate && d <= qdx::kMaxDate)) return DISP_E_OVERFLOW;
    }
    dst->vt = VT_DATE;
    dst->date = d;
    return S_OK;
  }

  Num n;
  RETURN_IF_FAILED(numberOf(src, &n));
  HRESULT hr = S_OK;
  VARIANT r;
  VariantInit(&r);
  switch (vt) {
    case VT_BOOL: {
      const bool nonzero = n.kind == Num::Real      ? n.d != 0
                           : n.kind == Num::Decimal ? toDouble(n) != 0
                           : n.kind == Num::UInt    ? n.u != 0
                                                    : n.i != 0;
      r.boolVal = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    }
    case VT_I1: {
      signed char c;
      hr = fitInteger(n, &c);
      r.cVal = static_cast<char>(c);
      break;
    }
    case VT_UI1:
      hr = fitInteger(n, &r.bVal);
      break;
    case VT_I2:
      hr = fitInteger(n, &r.iVal);
      break;
    case VT_UI2:
      hr = fitInteger(n, &r.uiVal);
      break;
    case VT_I4:
    case VT_INT:
      hr = fitInteger(n, &r.lVal);
      break;
    case VT_UI4:
    case VT_UINT:
      hr = fitInteger(n, &r.ulVal);
      break;
    case VT_I8:
      hr = fitInteger(n, &r.llVal);
      break;
    case VT_UI8:
      hr = fitInteger(n, &r.ullVal);
      break;
    case VT_R4: {
      const double d = toDouble(n);
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        hr = DISP_E_OVERFLOW;
      r.fltVal = static_cast<float>(d);
      break;
    }
    case VT_R8:
      r.dblVal = toDouble(n);
      break;
    case VT_DATE:
      r.date = toDouble(n);
      if (!(r.date >= qdx::kMinDate && r.date <= qdx::kMaxDate)) hr = DISP_E_OVERFLOW;
      break;
    case VT_CY:
      hr = toCurrency(n, &r.cyVal);
      break;
    case VT_DECIMAL: {
      if (n.kind == Num::Decimal) {
        r.decVal = n.dec;
      } else if (n.kind == Num::Int || n.kind == Num::UInt || n.kind == Num::Currency) {
        const bool neg = n.kind != Num::UInt && n.i < 0;
        const unsigned long long mag = n.kind == Num::UInt ? n.u
                                       : neg ? 0ull - static_cast<unsigned long long>(n.i)
                                             : static_cast<unsigned long long>(n.i);
        r.decVal = DECIMAL{0, static_cast<BYTE>(n.kind == Num::Currency ? 4 : 0),
                           static_cast<BYTE>(neg ? DECIMAL_NEG : 0), 0, mag};
      } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15G", n.d);
        if (!std::isfinite(n.d) || !decimalFromText(buf, &r.decVal)) hr = DISP_E_OVERFLOW;
      }
      break;
    }
    default:
      return DISP_E_BADVARTYPE;
  }
  if (FAILED(hr)) return hr;
  r.vt = vt;
  *dst = r;
  return S_OK;
}

bool isSupportedTarget(VARTYPE vt) {
  if (vt & VT_BYREF) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  return qdx::detail::isValueType(base) || base == VT_VARIANT;
}

}  // namespace

extern "C" {

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags,
                            VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!isSupportedTarget(vt)) return DISP_E_BADVARTYPE;
  VARIANT view;
  if (!dereference(pvarSrc, &view)) return DISP_E_BADVARTYPE;
  // Convert into a fresh variant first: the source may be the destination.
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr = convert(view, wFlags, vt, &result);
  if (FAILED(hr)) return hr;
  VariantClear(pvargDest);
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

}  // extern "C"
