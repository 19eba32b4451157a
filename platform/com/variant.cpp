// VariantInit, VariantClear, VariantCopy and VariantCopyInd. The conversions of
// VariantChangeType are in variant_change.cpp.
#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/com/oleauto.h"
#include "platform/com/variant_ref.h"

namespace {

// The types a VARIANT holds by value, one bit each: every VariantClear and
// VariantCopy asks, so the answer is a shift rather than a call.
constexpr std::uint64_t kValueTypes =
    (1ull << VT_EMPTY) | (1ull << VT_NULL) | (1ull << VT_I2) | (1ull << VT_I4) | (1ull << VT_R4) |
    (1ull << VT_R8) | (1ull << VT_CY) | (1ull << VT_DATE) | (1ull << VT_BSTR) |
    (1ull << VT_DISPATCH) | (1ull << VT_ERROR) | (1ull << VT_BOOL) | (1ull << VT_UNKNOWN) |
    (1ull << VT_DECIMAL) | (1ull << VT_I1) | (1ull << VT_UI1) | (1ull << VT_UI2) |
    (1ull << VT_UI4) | (1ull << VT_I8) | (1ull << VT_UI8) | (1ull << VT_INT) | (1ull << VT_UINT);

inline bool valueType(VARTYPE t) {
  return t < 64 && ((kValueTypes >> t) & 1);
}

bool isValidType(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  if (vt & ~(VT_TYPEMASK | VT_BYREF | VT_ARRAY)) return false;
  // Arrays and references may hold VARIANTs, but never nothing.
  if (vt & (VT_ARRAY | VT_BYREF))
    return base != VT_EMPTY && base != VT_NULL && (valueType(base) || base == VT_VARIANT);
  return valueType(base);
}

}  // namespace

bool qdx::detail::isValueType(VARTYPE t) {
  return valueType(t);
}

bool qdx::detail::borrowReferenced(const VARIANT& src, VARIANT* view) {
  const VARTYPE vt = src.vt & ~VT_BYREF;
  view->vt = vt;
  if (vt & VT_ARRAY) {
    view->parray = *src.pparray;
    return true;
  }
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      view->bVal = *src.pbVal;
      return true;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      view->iVal = *src.piVal;
      return true;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      view->lVal = *src.plVal;
      return true;
    case VT_R4:
      view->fltVal = *src.pfltVal;
      return true;
    case VT_R8:
    case VT_DATE:
      view->dblVal = *src.pdblVal;
      return true;
    case VT_CY:
    case VT_I8:
    case VT_UI8:
      view->llVal = *src.pllVal;
      return true;
    case VT_BSTR:
      view->bstrVal = *src.pbstrVal;
      return true;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      view->punkVal = *src.ppunkVal;
      return true;
    case VT_DECIMAL:
      view->decVal = *src.pdecVal;
      return true;
    default:
      return false;
  }
}

extern "C" {

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
  pvarg->decVal = DECIMAL{};
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  if (!isValidType(pvarg->vt)) return DISP_E_BADVARTYPE;
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      // A locked array stays with the variant, as on the platform, rather than leak.
      if (const HRESULT hr = SafeArrayDestroy(pvarg->parray); FAILED(hr)) return hr;
    } else {
      switch (pvarg->vt) {
        case VT_BSTR:
          SysFreeString(pvarg->bstrVal);
          break;
        case VT_DISPATCH:
          if (pvarg->pdispVal) pvarg->pdispVal->Release();
          break;
        case VT_UNKNOWN:
          if (pvarg->punkVal) pvarg->punkVal->Release();
          break;
        default:
          break;
      }
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!isValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT copy = *pvargSrc;
  if (!(copy.vt & VT_BYREF)) {
    if (copy.vt & VT_ARRAY) {
      if (copy.parray) {
        const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (copy.vt == VT_BSTR) {
      if (copy.bstrVal) {
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(pvargSrc->bstrVal),
                                             SysStringByteLen(pvargSrc->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
      }
    } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal) {
      copy.punkVal->AddRef();
    }
  }
  const HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  if (!isValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!pvargSrc->byref) return E_INVALIDARG;
  const VARTYPE vt = pvargSrc->vt & ~VT_BYREF;
  VARIANT view;
  VariantInit(&view);
  if (vt == VT_VARIANT) {
    const VARIANT* inner = pvargSrc->pvarVal;
    // A reference to a reference is one level too deep for the platform too.
    if (inner->vt == (VT_VARIANT | VT_BYREF)) return E_INVALIDARG;
    if (inner == pvarDest) return S_OK;
    return VariantCopyInd(pvarDest, inner);
  }
  if (!qdx::detail::borrowReferenced(*pvargSrc, &view)) return DISP_E_BADVARTYPE;
  // view borrows the referenced value; VariantCopy makes the owned copy.
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr = VariantCopy(&result, &view);
  if (FAILED(hr)) return hr;
  VariantClear(pvarDest);
  *pvarDest = result;
  return S_OK;
}

}  // extern "C"
