// The test in-process server: the Calculator class on the stock server layer.
#include <algorithm>

#include "platform/com/runtime.h"
#include "platform/com/server/automation.h"
#include "platform/com/server/class_factory.h"
#include "tests/platform/com/server/calculator_typelib.h"

namespace qdx::test {
namespace {

class Calculator final
    : public com::AutomationObject<Calculator, ICalculator, IConnectionPointContainer> {
 public:
  Calculator() : AutomationObject({DIID_ICalculatorEvents}) {}

  static const tlb::LibraryDef& typeLibrary() { return calculatorTypeLibrary(); }
  static const com::DispatchMap<Calculator>& dispatchMap() {
    static const com::DispatchMap<Calculator> map{
        QDX_DISP_GET(Calculator, Name),     QDX_DISP_PUT(Calculator, Name),
        QDX_DISP_METHOD(Calculator, Add),   QDX_DISP_METHOD(Calculator, Describe),
        QDX_DISP_METHOD(Calculator, Scale), QDX_DISP_METHOD(Calculator, Reverse),
        QDX_DISP_METHOD(Calculator, Fail),  QDX_DISP_METHOD(Calculator, Notify),
        QDX_DISP_GET(Calculator, Child),    QDX_DISP_PUTREF(Calculator, Child),
        QDX_DISP_GET(Calculator, Mode),     QDX_DISP_PUT(Calculator, Mode),
    };
    return map;
  }

  HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) override {
    if (!value) return E_POINTER;
    *value = Bstr(m_name).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR value) override {
    m_name = Bstr::copyOf(value).str();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* result) override {
    if (!result) return E_POINTER;
    *result = a + b;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Describe(BSTR text, VARIANT suffix, BSTR* result) override {
    return guarded([&] {
      std::u16string s = Bstr::copyOf(text).str();
      const Variant given(suffix);
      s += given.isMissing() ? u"." : given.toString();
      *result = Bstr(s).detach();
    });
  }
  HRESULT STDMETHODCALLTYPE Scale(double value, LONG factor, double* result) override {
    *result = value * factor;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reverse(BSTR* text) override {
    std::u16string s = Bstr::copyOf(*text).str();
    std::reverse(s.begin(), s.end());
    SysFreeString(*text);
    *text = Bstr(s).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Fail() override { return error(E_FAIL, u"Calculator failure"); }
  HRESULT STDMETHODCALLTYPE Notify(BSTR message) override {
    return fire(DIID_ICalculatorEvents, 1, {Variant(Bstr::copyOf(message).str())});
  }
  HRESULT STDMETHODCALLTYPE get_Child(IDispatch** value) override {
    *value = ComPtr<IDispatch>(m_child).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE putref_Child(IDispatch* value) override {
    m_child = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Mode(CalcMode* value) override {
    *value = m_mode;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Mode(CalcMode value) override {
    if (value != cmDecimal && value != cmHex) return error(E_INVALIDARG, u"Unknown mode");
    m_mode = value;
    return S_OK;
  }

 protected:
  std::u16string errorSource() const override { return kCalculatorProgId; }

 private:
  std::u16string m_name = u"calc";
  ComPtr<IDispatch> m_child;
  CalcMode m_mode = cmDecimal;
};

com::ServerModule& serverModule() {
  static com::ServerModule module(
      calculatorTypeLibrary(),
      {{CLSID_Calculator, kCalculatorProgId, {}, &com::createObject<Calculator>}});
  return module;
}

}  // namespace
}  // namespace qdx::test

// The stock exports, except that one extra class id frees the process's idle libraries
// while its class object is being made, before any object of this library exists.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid,
                                                                            REFIID riid,
                                                                            void** ppv) {
  if (rclsid == qdx::test::CLSID_CalculatorAfterFree) {
    CoFreeUnusedLibraries();
    return qdx::test::serverModule().getClassObject(qdx::test::CLSID_Calculator, riid, ppv);
  }
  return qdx::test::serverModule().getClassObject(rclsid, riid, ppv);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return qdx::test::serverModule().canUnloadNow();
}
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return qdx::test::serverModule().registerServer();
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return qdx::test::serverModule().unregisterServer();
}
[[maybe_unused]] static const bool qdx_server_module_loaded = (qdx::test::serverModule(), true);
