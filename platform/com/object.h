// qdx::ComObject: the reference counting and QueryInterface of a C++ class that
// implements COM interfaces. Each module (deliverable, program) counts its own live
// objects so that its DllCanUnloadNow can answer truthfully. Reference counts are
// atomic; everything else belongs to the object's apartment thread.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/com/unknown.h"

namespace qdx {

// Live objects and server locks of the module this header is compiled into
// (deliverables hide the symbol, so every module has its own).
inline std::atomic<long>& moduleLockCount() noexcept {
  static std::atomic<long> count{0};
  return count;
}

template <typename First, typename... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IUnknown::iid) {
      *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (!(tryCast<First>(riid, ppv) || (tryCast<Rest>(riid, ppv) || ...))) {
      if (HRESULT hr = queryOther(riid, ppv); FAILED(hr)) return hr;
      if (!*ppv) return E_NOINTERFACE;
      return S_OK;  // queryOther added its reference already
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() noexcept { ++moduleLockCount(); }
  virtual ~ComObject() { --moduleLockCount(); }

  // Interfaces answered beyond the listed ones (a base interface such as IDispatch,
  // a delegated companion). Sets *ppv with a reference added, or returns E_NOINTERFACE.
  virtual HRESULT queryOther(REFIID riid, void** ppv) {
    (void)riid;
    (void)ppv;
    return E_NOINTERFACE;
  }

  IUnknown* identity() noexcept { return static_cast<IUnknown*>(static_cast<First*>(this)); }

 private:
  template <typename I>
  bool tryCast(REFIID riid, void** ppv) noexcept {
    // Interfaces without an id of their own (GUID_NULL) are never handed out by id.
    if (I::iid == GUID_NULL || riid != I::iid) return false;
    *ppv = static_cast<I*>(this);
    return true;
  }

  // Starts at 1: make() and the factories adopt that first reference.
  std::atomic<ULONG> m_refs{1};
};

// Creates an object derived from ComObject and adopts its first reference.
template <typename Derived, typename... Args>
ComPtr<Derived> makeObject(Args&&... args) {
  return ComPtr<Derived>::attach(new Derived(std::forward<Args>(args)...));
}

}  // namespace qdx
