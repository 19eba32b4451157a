// SAFEARRAY. Each array is one block: a hidden header with the element type, then
// the descriptor with its bounds; the elements live in a separate block.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/oleauto.h"

namespace {

struct Header {
  VARTYPE vt;
  // Keeps the descriptor after it aligned for its pointer member.
  alignas(std::max_align_t) unsigned char descriptor[1];
};

constexpr std::size_t kDescriptorOffset = offsetof(Header, descriptor);

Header* headerOf(SAFEARRAY* psa) {
  return reinterpret_cast<Header*>(reinterpret_cast<unsigned char*>(psa) - kDescriptorOffset);
}

ULONG elementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_R8:
    case VT_DATE:
    case VT_CY:
    case VT_I8:
    case VT_UI8:
      return 8;
    case VT_BSTR:
      return sizeof(BSTR);
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(IUnknown*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    case VT_DECIMAL:
      return sizeof(DECIMAL);
    default:
      return 0;
  }
}

USHORT featuresOf(VARTYPE vt) {
  USHORT f = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) f |= FADF_BSTR;
  if (vt == VT_VARIANT) f |= FADF_VARIANT;
  if (vt == VT_UNKNOWN) f |= FADF_UNKNOWN;
  if (vt == VT_DISPATCH) f |= FADF_DISPATCH;
  return f;
}

// Bounds of dimension d, counted left to right from 0.
SAFEARRAYBOUND& bound(SAFEARRAY* psa, UINT d) {
  return psa->rgsabound[psa->cDims - 1 - d];
}

std::size_t elementCount(SAFEARRAY* psa) {
  std::size_t n = 1;
  for (UINT d = 0; d < psa->cDims; ++d) n *= bound(psa, d).cElements;
  return n;
}

// False when the elements could not fit in memory at all (their count would wrap).
bool fitsInMemory(const SAFEARRAYBOUND* sizes, UINT n, ULONG elementSize) {
  std::size_t count = 1;
  for (UINT d = 0; d < n; ++d)
    if (__builtin_mul_overflow(count, static_cast<std::size_t>(sizes[d].cElements), &count))
      return false;
  std::size_t bytes;
  return !__builtin_mul_overflow(count, static_cast<std::size_t>(elementSize), &bytes);
}

void releaseElements(SAFEARRAY* psa, std::size_t from, std::size_t to) {
  auto* data = static_cast<unsigned char*>(psa->pvData);
  for (std::size_t k = from; k < to; ++k) {
    void* e = data + k * psa->cbElements;
    if (psa->fFeatures & FADF_BSTR) {
      SysFreeString(*static_cast<BSTR*>(e));
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      if (auto* p = *static_cast<IUnknown**>(e)) p->Release();
    } else if (psa->fFeatures & FADF_VARIANT) {
      VariantClear(static_cast<VARIANT*>(e));
    }
  }
}

// Copies one element into a place that holds no value yet.
HRESULT copyElement(SAFEARRAY* psa, const void* from, void* to) {
  if (psa->fFeatures & FADF_BSTR) {
    BSTR s = *static_cast<const BSTR*>(from);
    BSTR copy =
        s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr;
    if (s && !copy) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(to) = copy;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* p = *static_cast<IUnknown* const*>(from);
    if (p) p->AddRef();
    *static_cast<IUnknown**>(to) = p;
  } else if (psa->fFeatures & FADF_VARIANT) {
    VariantInit(static_cast<VARIANT*>(to));
    return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
  } else {
    std::memcpy(to, from, psa->cbElements);
  }
  return S_OK;
}

SAFEARRAY* allocDescriptor(VARTYPE vt, UINT cDims) {
  const std::size_t size =
      kDescriptorOffset + sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
  auto* block = static_cast<unsigned char*>(std::calloc(1, size));
  if (!block) return nullptr;
  reinterpret_cast<Header*>(block)->vt = vt;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kDescriptorOffset);
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = featuresOf(vt);
  psa->cbElements = elementSize(vt);
  return psa;
}

}  // namespace

extern "C" {

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  if (cDims == 0 || cDims > 0xFFFF || !rgsabound || elementSize(vt) == 0) return nullptr;
  if (!fitsInMemory(rgsabound, cDims, elementSize(vt))) return nullptr;
  SAFEARRAY* psa = allocDescriptor(vt, cDims);
  if (!psa) return nullptr;
  for (UINT d = 0; d < cDims; ++d) bound(psa, d) = rgsabound[d];
  const std::size_t count = elementCount(psa);
  psa->pvData = std::calloc(count ? count : 1, psa->cbElements);
  if (!psa->pvData) {
    std::free(headerOf(psa));
    return nullptr;
  }
  if (psa->fFeatures & FADF_VARIANT)
    for (std::size_t k = 0; k < count; ++k) VariantInit(static_cast<VARIANT*>(psa->pvData) + k);
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND b{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  releaseElements(psa, 0, elementCount(psa));
  std::free(psa->pvData);
  std::free(headerOf(psa));
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
  return psa ? psa->cDims : 0;
}
UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
  return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  *pvt = headerOf(psa)->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = bound(psa, nDim - 1).lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = bound(psa, nDim - 1);
  *plUbound = static_cast<LONG>(static_cast<long long>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0xFFFF) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  const HRESULT hr = SafeArrayLock(psa);
  *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
  return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  return SafeArrayUnlock(psa);
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  std::size_t offset = 0, stride = 1;
  for (UINT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = bound(psa, d);
    const long long k = static_cast<long long>(rgIndices[d]) - b.lLbound;
    if (k < 0 || k >= static_cast<long long>(b.cElements)) return DISP_E_BADINDEX;
    offset += static_cast<std::size_t>(k) * stride;
    stride *= b.cElements;
  }
  *ppvData = static_cast<unsigned char*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!pv) return E_INVALIDARG;
  void* e = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &e);
  if (FAILED(hr)) return hr;
  return copyElement(psa, e, pv);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa) return E_INVALIDARG;
  void* e = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &e);
  if (FAILED(hr)) return hr;
  if (psa->fFeatures & FADF_BSTR) {
    // pv is the text itself for BSTR arrays, as on the platform.
    BSTR s = static_cast<BSTR>(pv);
    BSTR copy =
        s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr;
    if (s && !copy) return E_OUTOFMEMORY;
    SysFreeString(*static_cast<BSTR*>(e));
    *static_cast<BSTR*>(e) = copy;
    return S_OK;
  }
  if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    // pv is the interface pointer itself.
    auto* p = static_cast<IUnknown*>(pv);
    if (p) p->AddRef();
    if (auto* old = *static_cast<IUnknown**>(e)) old->Release();
    *static_cast<IUnknown**>(e) = p;
    return S_OK;
  }
  if (!pv) return E_INVALIDARG;
  if (psa->fFeatures & FADF_VARIANT)
    return VariantCopy(static_cast<VARIANT*>(e), static_cast<VARIANT*>(pv));
  std::memcpy(e, pv, psa->cbElements);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  std::vector<SAFEARRAYBOUND> bounds(psa->cDims);
  for (UINT d = 0; d < psa->cDims; ++d) bounds[d] = bound(psa, d);
  SAFEARRAY* copy = SafeArrayCreate(headerOf(psa)->vt, psa->cDims, bounds.data());
  if (!copy) return E_OUTOFMEMORY;
  const std::size_t count = elementCount(psa);
  for (std::size_t k = 0; k < count; ++k) {
    const HRESULT hr =
        copyElement(psa, static_cast<unsigned char*>(psa->pvData) + k * psa->cbElements,
                    static_cast<unsigned char*>(copy->pvData) + k * psa->cbElements);
    if (FAILED(hr)) {
      releaseElements(copy, 0, k);
      std::memset(copy->pvData, 0, count * copy->cbElements);
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  const UINT last = psa->cDims - 1u;
  const std::size_t oldCount = elementCount(psa);
  // The last dimension varies slowest, so its elements are whole runs at the end.
  std::size_t inner = 1;
  for (UINT d = 0; d < last; ++d) inner *= bound(psa, d).cElements;
  const std::size_t newCount = inner * psaboundNew->cElements;
  if (newCount < oldCount) releaseElements(psa, newCount, oldCount);
  void* data = std::realloc(psa->pvData, (newCount ? newCount : 1) * psa->cbElements);
  if (!data) {
    if (newCount > oldCount) return E_OUTOFMEMORY;
    data = psa->pvData;  // a failed shrink keeps the larger block
  }
  psa->pvData = data;
  if (newCount > oldCount) {
    std::memset(static_cast<unsigned char*>(data) + oldCount * psa->cbElements, 0,
                (newCount - oldCount) * psa->cbElements);
    if (psa->fFeatures & FADF_VARIANT)
      for (std::size_t k = oldCount; k < newCount; ++k)
        VariantInit(static_cast<VARIANT*>(data) + k);
  }
  bound(psa, last) = *psaboundNew;
  return S_OK;
}

}  // extern "C"
