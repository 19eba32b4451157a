// The type library of the test server: one dual interface with properties, methods,
// optional, default and by-reference parameters, an object-valued property, an
// enumeration and an event interface. Shared by the server and the tests.
#pragma once

#include "platform/com/typelib_def.h"

namespace qdx::test {

inline constexpr GUID LIBID_QdxTestServer = makeGuid("{3F2A7C10-5B1E-4D2A-9C3B-7E6F5A4B3C21}");
inline constexpr CLSID CLSID_Calculator = makeGuid("{3F2A7C11-5B1E-4D2A-9C3B-7E6F5A4B3C21}");
// Not registered by the server: a test points it at the server library by hand.
inline constexpr CLSID CLSID_CalculatorAfterFree =
    makeGuid("{3F2A7C14-5B1E-4D2A-9C3B-7E6F5A4B3C21}");
inline constexpr IID DIID_ICalculatorEvents = makeGuid("{3F2A7C13-5B1E-4D2A-9C3B-7E6F5A4B3C21}");
inline constexpr char16_t kCalculatorProgId[] = u"QdxTest.Calculator";

enum CalcMode : LONG { cmDecimal = 0, cmHex = 1 };

struct ICalculator : IDispatch {
  QDX_INTERFACE_ID("{3F2A7C12-5B1E-4D2A-9C3B-7E6F5A4B3C21}");
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Describe(BSTR text, VARIANT suffix, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Scale(double value, LONG factor, double* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reverse(BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE Fail() = 0;
  virtual HRESULT STDMETHODCALLTYPE Notify(BSTR message) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Child(IDispatch** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE putref_Child(IDispatch* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Mode(CalcMode* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Mode(CalcMode value) = 0;

 protected:
  ~ICalculator() = default;
};

const tlb::LibraryDef& calculatorTypeLibrary();

}  // namespace qdx::test
