#include <cstring>

#include "platform/com/com_error.h"
#include "platform/com/safearray.h"

namespace qdx {

void throwIfFailedArray(HRESULT hr) {
  throwIfFailedCall(hr);
}

namespace {
SAFEARRAY* checked(SAFEARRAY* psa) {
  if (!psa) throw ComError(E_OUTOFMEMORY);
  return psa;
}
}  // namespace

SafeArray::SafeArray(VARTYPE vt, ULONG count, LONG lowerBound)
    : m_psa(checked(SafeArrayCreateVector(vt, lowerBound, count))) {}

SafeArray::SafeArray(VARTYPE vt, std::initializer_list<SAFEARRAYBOUND> bounds) {
  std::vector<SAFEARRAYBOUND> b(bounds);
  if (b.empty()) throw ComError(E_INVALIDARG);
  m_psa = checked(SafeArrayCreate(vt, static_cast<UINT>(b.size()), b.data()));
}

SafeArray::SafeArray(const SafeArray& other) {
  throwIfFailedCall(SafeArrayCopy(other.m_psa, &m_psa));
}

SafeArray SafeArray::fromBytes(std::span<const BYTE> bytes) {
  SafeArray a(VT_UI1, static_cast<ULONG>(bytes.size()));
  if (!bytes.empty()) std::memcpy(a.m_psa->pvData, bytes.data(), bytes.size());
  return a;
}

VARTYPE SafeArray::elementType() const {
  VARTYPE vt = VT_EMPTY;
  throwIfFailedCall(SafeArrayGetVartype(m_psa, &vt));
  return vt;
}

LONG SafeArray::lowerBound(UINT dim) const {
  LONG l = 0;
  throwIfFailedCall(SafeArrayGetLBound(m_psa, dim, &l));
  return l;
}

LONG SafeArray::upperBound(UINT dim) const {
  LONG u = 0;
  throwIfFailedCall(SafeArrayGetUBound(m_psa, dim, &u));
  return u;
}

Variant SafeArray::getVariant(std::initializer_list<LONG> indices) const {
  std::vector<LONG> idx(indices);
  if (idx.size() != dims()) throw ComError(DISP_E_BADINDEX);
  void* e = nullptr;
  throwIfFailedCall(SafeArrayPtrOfIndex(m_psa, idx.data(), &e));
  const VARTYPE vt = elementType();
  if (vt == VT_VARIANT) return Variant(*static_cast<VARIANT*>(e));
  // Borrow the element as a by-reference variant and copy it out.
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = static_cast<VARTYPE>(vt | VT_BYREF);
  ref.byref = e;
  Variant r;
  throwIfFailedCall(VariantCopyInd(&r, &ref));
  return r;
}

void SafeArray::putVariant(std::initializer_list<LONG> indices, const VARIANT& value) {
  std::vector<LONG> idx(indices);
  if (idx.size() != dims()) throw ComError(DISP_E_BADINDEX);
  const VARTYPE vt = elementType();
  if (vt == VT_VARIANT) {
    throwIfFailedCall(SafeArrayPutElement(m_psa, idx.data(), const_cast<VARIANT*>(&value)));
    return;
  }
  Variant v;
  throwIfFailedCall(VariantChangeType(&v, &value, 0, vt));
  void* pv = (vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN)
                 ? v.byref
                 : static_cast<void*>(&v.llVal);
  if (vt == VT_DECIMAL) pv = &v.decVal;
  throwIfFailedCall(SafeArrayPutElement(m_psa, idx.data(), pv));
}

std::vector<BYTE> SafeArray::bytes() const {
  const VARTYPE vt = elementType();
  if (vt != VT_UI1 && vt != VT_I1) throw ComError(DISP_E_TYPEMISMATCH);
  std::size_t n = 1;
  for (UINT d = 1; d <= dims(); ++d) n *= count(d);
  Access<BYTE> data(*this);
  return std::vector<BYTE>(data.data(), data.data() + n);
}

void SafeArray::redim(ULONG count, LONG lowerBound) {
  SAFEARRAYBOUND b{count, lowerBound};
  throwIfFailedCall(SafeArrayRedim(m_psa, &b));
}

}  // namespace qdx
