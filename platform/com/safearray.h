// qdx::SafeArray: the owner of one SAFEARRAY, with element access by index that
// throws qdx::ComError on a bad index or type. One and two dimensions are what the
// system uses (byte arrays for binary data, variant arrays for tables).
// Not thread-safe; one owner at a time.
#pragma once

#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "platform/com/variant.h"

namespace qdx {

class SafeArray {
 public:
  SafeArray() noexcept = default;
  // A one-dimensional array of count elements from lowerBound.
  SafeArray(VARTYPE vt, ULONG count, LONG lowerBound = 0);
  // Any number of dimensions, listed left to right.
  SafeArray(VARTYPE vt, std::initializer_list<SAFEARRAYBOUND> bounds);
  SafeArray(const SafeArray& other);
  SafeArray(SafeArray&& other) noexcept : m_psa(std::exchange(other.m_psa, nullptr)) {}
  ~SafeArray() { SafeArrayDestroy(m_psa); }
  SafeArray& operator=(SafeArray other) noexcept {
    std::swap(m_psa, other.m_psa);
    return *this;
  }

  static SafeArray attach(SAFEARRAY* psa) noexcept {
    SafeArray a;
    a.m_psa = psa;
    return a;
  }
  // A byte array (VT_UI1, lower bound 0) holding a copy of bytes.
  static SafeArray fromBytes(std::span<const BYTE> bytes);

  SAFEARRAY* get() const noexcept { return m_psa; }
  SAFEARRAY* detach() noexcept { return std::exchange(m_psa, nullptr); }
  explicit operator bool() const noexcept { return m_psa != nullptr; }

  VARTYPE elementType() const;
  UINT dims() const noexcept { return SafeArrayGetDim(m_psa); }
  // Dimensions count from 1, as on the platform.
  LONG lowerBound(UINT dim = 1) const;
  LONG upperBound(UINT dim = 1) const;
  ULONG count(UINT dim = 1) const {
    return static_cast<ULONG>(upperBound(dim) - lowerBound(dim) + 1);
  }

  // Elements as variants, whatever the element type (indices left to right).
  Variant getVariant(std::initializer_list<LONG> indices) const;
  void putVariant(std::initializer_list<LONG> indices, const VARIANT& value);
  // The bytes of a VT_UI1 or VT_I1 array.
  std::vector<BYTE> bytes() const;
  // Resizes the last dimension (platform ReDim Preserve).
  void redim(ULONG count, LONG lowerBound);

  // Locks the data for direct access while it lives.
  template <typename T>
  class Access {
   public:
    explicit Access(const SafeArray& a);
    ~Access() { SafeArrayUnaccessData(m_psa); }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    T* data() const noexcept { return m_data; }
    T& operator[](std::size_t k) const noexcept { return m_data[k]; }

   private:
    SAFEARRAY* m_psa;
    T* m_data = nullptr;
  };

 private:
  SAFEARRAY* m_psa = nullptr;
};

void throwIfFailedArray(HRESULT hr);

template <typename T>
SafeArray::Access<T>::Access(const SafeArray& a) : m_psa(a.get()) {
  void* p = nullptr;
  throwIfFailedArray(SafeArrayAccessData(m_psa, &p));
  m_data = static_cast<T*>(p);
}

}  // namespace qdx
