#include "tests/platform/com/server/calculator_typelib.h"

namespace qdx::test {

using namespace qdx::tlb;

const LibraryDef& calculatorTypeLibrary() {
  static const LibraryDef lib{
      .name = u"QdxTestServer",
      .libid = LIBID_QdxTestServer,
      .major = 1,
      .minor = 2,
      .doc = u"Test server type library",
      .enums = {{u"CalcMode", {{u"cmDecimal", cmDecimal}, {u"cmHex", cmHex}}, {}}},
      .interfaces =
          {
              {u"ICalculator",
               ICalculator::iid,
               InterfaceKind::Dual,
               {
                   propGet(1, u"Name", type(VT_BSTR)),
                   propPut(1, u"Name", type(VT_BSTR)),
                   method(2, u"Add", {in(u"A", VT_I4), in(u"B", VT_I4)}, type(VT_I4)),
                   method(3, u"Describe", {in(u"Text", VT_BSTR), optional(u"Suffix")},
                          type(VT_BSTR)),
                   method(4, u"Scale",
                          {in(u"Value", VT_R8), withDefault(u"Factor", VT_I4, Variant(2))},
                          type(VT_R8)),
                   method(5, u"Reverse", {byRef(u"Text", VT_BSTR)}),
                   method(6, u"Fail"),
                   method(7, u"Notify", {in(u"Message", VT_BSTR)}),
                   propGet(8, u"Child", type(VT_DISPATCH)),
                   propPutRef(8, u"Child", type(VT_DISPATCH)),
                   propGet(9, u"Mode", enumType(u"CalcMode")),
                   propPut(9, u"Mode", enumType(u"CalcMode")),
               },
               u"A calculator"},
              {u"ICalculatorEvents",
               DIID_ICalculatorEvents,
               InterfaceKind::DispatchOnly,
               {method(1, u"OnNotify", {in(u"Message", VT_BSTR)})},
               {}},
          },
      .coclasses = {{u"Calculator",
                     CLSID_Calculator,
                     {{u"ICalculator", kImplDefault},
                      {u"ICalculatorEvents", kImplDefault | kImplSource}},
                     u"Test calculator"}},
  };
  return lib;
}

}  // namespace qdx::test
