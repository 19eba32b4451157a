// Late-bound calls by name for the document tests, as a script or the mail-merge
// dialog makes them: names through GetIDsOfNames, arguments through Invoke. A failed
// call throws DispatchFailure with the HRESULT the object gave and its description.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/unicode.h"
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
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    HRESULT hr = m_object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) throw DispatchFailure(hr, u"unknown name " + name);
    std::reverse(args.begin(), args.end());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    if (flags == DISPATCH_PROPERTYPUT) params.rgdispidNamedArgs = &putId, params.cNamedArgs = 1;
    Variant result;
    EXCEPINFO info{};
    UINT argErr = 0;
    hr = m_object->Invoke(id, GUID_NULL, 0, flags, &params, flags == DISPATCH_PROPERTYPUT ? nullptr : &result,
                          &info, &argErr);
    if (FAILED(hr)) {
      Bstr description = Bstr::attach(info.bstrDescription);
      Bstr source = Bstr::attach(info.bstrSource);
      Bstr help = Bstr::attach(info.bstrHelpFile);
      throw DispatchFailure(hr == DISP_E_EXCEPTION ? info.scode : hr, description.str());
    }
    return result;
  }

  ComPtr<IDispatch> m_object;
};

}  // namespace qdx::test
