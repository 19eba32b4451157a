// qdx::Variant: a VARIANT that owns its value (clears it when it goes), with
// constructors for the types the system passes around and throwing conversions
// (qdx::ComError with the VariantChangeType HRESULT). It is a VARIANT, so &v goes
// wherever a VARIANT* is expected. Not thread-safe; one owner at a time.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/oleauto.h"

namespace qdx {

class Variant : public VARIANT {
 public:
  Variant() noexcept { VariantInit(this); }
  Variant(const Variant& other);
  explicit Variant(const VARIANT& other);
  Variant(Variant&& other) noexcept {
    VariantInit(this);
    *static_cast<VARIANT*>(this) = other;
    VariantInit(&other);
  }
  ~Variant() { VariantClear(this); }
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;

  Variant(int v) noexcept : Variant() { vt = VT_I4, lVal = v; }
  Variant(SHORT v) noexcept : Variant() { vt = VT_I2, iVal = v; }
  Variant(BYTE v) noexcept : Variant() { vt = VT_UI1, bVal = v; }
  Variant(LONGLONG v) noexcept : Variant() { vt = VT_I8, llVal = v; }
  Variant(double v) noexcept : Variant() { vt = VT_R8, dblVal = v; }
  Variant(float v) noexcept : Variant() { vt = VT_R4, fltVal = v; }
  Variant(bool v) noexcept : Variant() { vt = VT_BOOL, boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
  Variant(CY v) noexcept : Variant() { vt = VT_CY, cyVal = v; }
  Variant(std::u16string_view text);
  Variant(const char16_t* text) : Variant(std::u16string_view(text ? text : u"")) {}
  Variant(const std::u16string& text) : Variant(std::u16string_view(text)) {}
  Variant(Bstr&& text) noexcept : Variant() { vt = VT_BSTR, bstrVal = text.detach(); }
  // Interfaces: takes a new reference.
  Variant(IDispatch* p) noexcept : Variant() {
    vt = VT_DISPATCH, pdispVal = p;
    if (p) p->AddRef();
  }
  Variant(IUnknown* p) noexcept : Variant() {
    vt = VT_UNKNOWN, punkVal = p;
    if (p) p->AddRef();
  }

  static Variant fromDate(DATE d) noexcept {
    Variant v;
    v.vt = VT_DATE, v.date = d;
    return v;
  }
  static Variant fromError(SCODE code) noexcept {
    Variant v;
    v.vt = VT_ERROR, v.scode = code;
    return v;
  }
  static Variant null() noexcept {
    Variant v;
    v.vt = VT_NULL;
    return v;
  }
  // An optional argument left out: VT_ERROR with DISP_E_PARAMNOTFOUND.
  static Variant missing() noexcept { return fromError(DISP_E_PARAMNOTFOUND); }
  // Takes over the value of a VARIANT the caller owns, leaving it empty.
  static Variant attach(VARIANT& v) noexcept {
    Variant r;
    *static_cast<VARIANT*>(&r) = v;
    VariantInit(&v);
    return r;
  }
  // Moves the value into an uninitialised or empty VARIANT the caller will own.
  void detach(VARIANT* out) noexcept {
    *out = *this;
    VariantInit(this);
  }

  void clear() noexcept { VariantClear(this); }
  // For out-parameters: clears the value and hands out the VARIANT.
  VARIANT* put() noexcept {
    clear();
    return this;
  }
  VARTYPE type() const noexcept { return vt; }
  bool isEmpty() const noexcept { return vt == VT_EMPTY; }
  bool isNull() const noexcept { return vt == VT_NULL; }
  bool isMissing() const noexcept { return vt == VT_ERROR && scode == DISP_E_PARAMNOTFOUND; }

  // In-place conversion; the value is unchanged on failure.
  HRESULT changeType(VARTYPE to, USHORT flags = 0) noexcept {
    return VariantChangeType(this, this, flags, to);
  }
  // Converted copies; throw ComError on failure.
  Variant as(VARTYPE to, USHORT flags = 0) const;
  LONG toInt32() const { return as(VT_I4).lVal; }
  SHORT toInt16() const { return as(VT_I2).iVal; }
  double toDouble() const { return as(VT_R8).dblVal; }
  bool toBool() const { return as(VT_BOOL).boolVal != VARIANT_FALSE; }
  CY toCurrency() const { return as(VT_CY).cyVal; }
  DATE toDate() const { return as(VT_DATE).date; }
  std::u16string toString(USHORT flags = VARIANT_ALPHABOOL) const;
  ComPtr<IDispatch> toDispatch() const;
  ComPtr<IUnknown> toUnknown() const;
};

}  // namespace qdx
