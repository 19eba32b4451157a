// Late-bound calls by name for the document tests, as a script or the mail-merge
// dialog makes them: names through GetIDsOfNames, arguments through Invoke. A failed
// call throws DispatchFailure with the HRESULT the object gave and its description.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/variant.h"

namespace qdx::test {

struct DispatchFailure : std::runtime_error {
  DispatchFailure(HRESULT code, std::u16string text)
      : std::runtime_error(utf16ToUtf8(text)), hr(code), description(std::move(text)) {}
  HRESULT hr;
  std::u16string description;
};

class Driver {
 public:
  explicit Driver(ComPtr<IDispatch> object) : m_object(std::move(object)) {}
  template <typename T>
  explicit Driver(const ComPtr<T>& object) : m_object(object.template query<IDispatch>()) {}

  Variant get(const std::u16string& name, std::vector<Variant> args = {}) const {
    return invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
  }
  Variant call(const std::u16string& name, std::vector<Variant> args = {}) const {
    return invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args));
  }
  void put(const std::u16string& name, Variant value) const {
    invoke(name, DISPATCH_PROPERTYPUT, {std::move(value)});
  }
  Driver object(const std::u16string& name) const { return Driver(get(name).toDispatch()); }
  IDispatch* dispatch() const { return m_object.get(); }

  // The description a failing call reports; empty when it succeeds.
  template <typename F>
  static std::u16string failure(F&& f, HRESULT* hr = nullptr) {
    try {
      f();
    } catch (const DispatchFailure& e) {
      if (hr) *hr = e.hr;
      return e.description;
    }
    return {};
  }

 private:
  Variant invoke(const std::u16string& name, WORD flags, std::vector<Variant> args) const {
    try {
      return LateBound(m_object).invoke(name, flags, std::move(args));
    } catch (const ComError& e) {
      throw DispatchFailure(e.hr(), e.description());
    }
  }

  ComPtr<IDispatch> m_object;
};

}  // namespace qdx::test
