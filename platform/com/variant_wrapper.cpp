#include "platform/com/com_error.h"
#include "platform/com/variant.h"

namespace qdx {

Variant::Variant(const Variant& other) : Variant() {
  throwIfFailedCall(VariantCopy(this, &other));
}

Variant::Variant(const VARIANT& other) : Variant() {
  throwIfFailedCall(VariantCopy(this, &other));
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) throwIfFailedCall(VariantCopy(this, &other));
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    VariantClear(this);
    *static_cast<VARIANT*>(this) = other;
    VariantInit(&other);
  }
  return *this;
}

Variant::Variant(std::u16string_view text) : Variant() {
  BSTR s = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!s) throw ComError(E_OUTOFMEMORY);
  vt = VT_BSTR;
  bstrVal = s;
}

Variant Variant::as(VARTYPE to, USHORT flags) const {
  Variant r;
  throwIfFailedCall(VariantChangeType(&r, this, flags, to));
  return r;
}

std::u16string Variant::toString(USHORT flags) const {
  const Variant s = as(VT_BSTR, flags);
  return std::u16string(s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal));
}

ComPtr<IDispatch> Variant::toDispatch() const {
  Variant d = as(VT_DISPATCH);
  return ComPtr<IDispatch>::attach(std::exchange(d.pdispVal, nullptr));
}

ComPtr<IUnknown> Variant::toUnknown() const {
  Variant u = as(VT_UNKNOWN);
  return ComPtr<IUnknown>::attach(std::exchange(u.punkVal, nullptr));
}

}  // namespace qdx
