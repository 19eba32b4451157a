// IUnknown and ComPtr<T>: the root of every interface, laid out as a COM interface
// (abstract class, IUnknown first, no virtual destructor), and its RAII owner.
// Reference counts are atomic; objects live on one apartment thread unless said.
#pragma once

#include <utility>

#include "platform/base/types.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#define STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT
#define STDAPI_(type) extern "C" type

// Interfaces declare their id with QDX_INTERFACE_ID so that ComPtr and QueryInterface
// helpers find it as T::iid.
#define QDX_INTERFACE_ID(text) static constexpr IID iid = qdx::makeGuid(text)

struct IUnknown {
  QDX_INTERFACE_ID("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = IUnknown::iid;

namespace qdx {

// Owns one reference to a COM interface.
template <typename T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Takes a new reference (AddRef).
  ComPtr(T* p) noexcept : m_ptr(p) {
    if (m_ptr) m_ptr->AddRef();
  }
  ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_ptr) {}
  ComPtr(ComPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  template <typename U>
  ComPtr(const ComPtr<U>& other) noexcept : ComPtr(static_cast<T*>(other.get())) {}
  ~ComPtr() { reset(); }

  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_ptr, other.m_ptr);
    return *this;
  }

  // Adopts a reference the caller already owns (no AddRef).
  static ComPtr attach(T* p) noexcept {
    ComPtr r;
    r.m_ptr = p;
    return r;
  }
  // Gives up ownership without Release.
  T* detach() noexcept { return std::exchange(m_ptr, nullptr); }
  void reset() noexcept {
    if (T* p = std::exchange(m_ptr, nullptr)) p->Release();
  }

  T* get() const noexcept { return m_ptr; }
  T* operator->() const noexcept { return m_ptr; }
  T& operator*() const noexcept { return *m_ptr; }
  explicit operator bool() const noexcept { return m_ptr != nullptr; }

  // For out-parameters: releases the current pointer and hands out its address.
  T** put() noexcept {
    reset();
    return &m_ptr;
  }
  void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

  // QueryInterface for another interface U (which declares U::iid).
  template <typename U>
  ComPtr<U> query() const noexcept {
    ComPtr<U> r;
    if (m_ptr) m_ptr->QueryInterface(U::iid, r.putVoid());
    return r;
  }
  template <typename U>
  HRESULT queryTo(U** out) const noexcept {
    if (!m_ptr) return E_POINTER;
    return m_ptr->QueryInterface(U::iid, reinterpret_cast<void**>(out));
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.m_ptr == b.m_ptr; }

 private:
  T* m_ptr = nullptr;
};

}  // namespace qdx
