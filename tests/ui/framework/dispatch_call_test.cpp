#include "ui/framework/dispatch_call.h"

#include <gtest/gtest.h>

#include "platform/com/com_error.h"
#include "platform/com/object.h"
#include "platform/com/ole_error.h"

namespace qdx {
namespace {

// Records how it was called and answers as configured.
class Recorder final : public ComObject<IDispatch> {
 public:
  WORD flags = 0;
  DISPID member = 0;
  std::vector<VARTYPE> types;  // rgvarg order
  std::vector<DISPID> named;
  std::vector<std::u16string> texts;
  HRESULT answer = S_OK;
  Variant value;
  bool changeStrings = false;
  bool resultAsked = false;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD f, DISPPARAMS* p, VARIANT* result,
                                   EXCEPINFO* info, UINT*) override {
    member = id;
    flags = f;
    resultAsked = result != nullptr;
    types.clear();
    texts.clear();
    for (UINT k = 0; k < p->cArgs; ++k) {
      VARIANT& v = p->rgvarg[k];
      types.push_back(v.vt);
      if (v.vt == VT_BSTR) texts.push_back(v.bstrVal ? v.bstrVal : u"");
      if (v.vt == (VT_BYREF | VT_BSTR)) {
        texts.push_back(*v.pbstrVal);
        if (changeStrings) SysReAllocString(v.pbstrVal, u"changed");
      }
    }
    named.assign(p->rgdispidNamedArgs, p->rgdispidNamedArgs + p->cNamedArgs);
    if (answer == DISP_E_EXCEPTION) {
      info->scode = static_cast<SCODE>(0x800A0005);
      info->bstrDescription = SysAllocString(u"Bad call");
      info->bstrSource = SysAllocString(u"Word.Application");
      return answer;
    }
    if (result) VariantCopy(result, &value);
    return answer;
  }
};

class DispatchCall : public testing::Test {
 protected:
  ComPtr<Recorder> target = makeObject<Recorder>();
};

TEST_F(DispatchCall, PacksArgumentsInReverseWithTheirTypes) {
  std::vector<DispArg> args{DispArg::of(Variant(5)),    DispArg::ansiText("ab"),
                            DispArg::wideText(u""),     DispArg::missing(),
                            DispArg::of(Variant(true)), DispArg::of(Variant(), VT_NULL)};
  DispatchInvoke(target.get(), DISPATCH_METHOD, 7, args);
  EXPECT_EQ(target->member, 7);
  EXPECT_EQ(target->flags, DISPATCH_METHOD);
  EXPECT_EQ(target->types,
            (std::vector<VARTYPE>{VT_NULL, VT_BOOL, VT_ERROR, VT_BSTR, VT_BSTR, VT_I4}));
  EXPECT_EQ(target->texts, (std::vector<std::u16string>{u"", u"ab"}));
  EXPECT_FALSE(target->resultAsked);
}

TEST_F(DispatchCall, PutUsesPutRefForObjectsAndNamesTheValue) {
  std::vector<DispArg> text{DispArg::wideText(u"x")};
  DispatchInvoke(target.get(), DISPATCH_PROPERTYPUT, 3, text);
  EXPECT_EQ(target->flags, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(target->named, std::vector<DISPID>{DISPID_PROPERTYPUT});

  auto other = makeObject<Recorder>();
  std::vector<DispArg> object{DispArg::of(Variant(static_cast<IDispatch*>(other.get())))};
  DispatchInvoke(target.get(), DISPATCH_PROPERTYPUT, 3, object);
  EXPECT_EQ(target->flags, DISPATCH_PROPERTYPUTREF);
  EXPECT_EQ(target->named, std::vector<DISPID>{DISPID_PROPERTYPUT});

  std::vector<DispArg> indexed{DispArg::of(Variant(2)), DispArg::of(Variant(1.5))};
  const DISPID index[] = {11};
  DispatchInvoke(target.get(), DISPATCH_PROPERTYPUT, 3, indexed, index);
  EXPECT_EQ(target->named, (std::vector<DISPID>{DISPID_PROPERTYPUT, 11}));
}

TEST_F(DispatchCall, MethodWithoutArgumentsForItsValueIsAlsoAGet) {
  target->value = Variant(u"42");
  std::vector<DispArg> none;
  const Variant count = DispatchInvoke(target.get(), DISPATCH_METHOD, 1, none, {}, VT_I4);
  EXPECT_EQ(target->flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_EQ(count.vt, VT_I4);
  EXPECT_EQ(count.lVal, 42);
  DispatchInvoke(target.get(), DISPATCH_METHOD, 1, none);
  EXPECT_EQ(target->flags, DISPATCH_METHOD);
}

TEST_F(DispatchCall, ReferenceStringsComeBackChangedOnlyAfterSuccess) {
  target->changeStrings = true;
  std::string ansi = "old";
  std::u16string wide = u"wide";
  std::vector<DispArg> args{DispArg::ansiRef(&ansi), DispArg::wideRef(&wide)};
  DispatchInvoke(target.get(), DISPATCH_METHOD, 2, args);
  EXPECT_EQ(target->types, (std::vector<VARTYPE>{VT_BYREF | VT_BSTR, VT_BYREF | VT_BSTR}));
  EXPECT_EQ(ansi, "changed");
  EXPECT_EQ(wide, u"changed");

  ansi = "old";
  target->answer = E_FAIL;
  EXPECT_THROW(DispatchInvoke(target.get(), DISPATCH_METHOD, 2, args), EOleSysError);
  EXPECT_EQ(ansi, "old");
}

TEST_F(DispatchCall, FailuresRaiseTheOleExceptions) {
  std::vector<DispArg> none;
  target->answer = DISP_E_EXCEPTION;
  try {
    DispatchInvoke(target.get(), DISPATCH_METHOD, 1, none);
    FAIL();
  } catch (const EOleException& e) {
    EXPECT_EQ(e.message(), "Bad call");
    EXPECT_EQ(e.ErrorCode(), static_cast<HRESULT>(0x800A0005));
    EXPECT_EQ(e.Source(), u"Word.Application");
  }
  target->answer = DISP_E_MEMBERNOTFOUND;
  try {
    DispatchInvoke(target.get(), DISPATCH_METHOD, 1, none);
    FAIL();
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), DISP_E_MEMBERNOTFOUND);
  }
  target->answer = S_FALSE;  // anything but S_OK raises
  EXPECT_THROW(DispatchInvoke(target.get(), DISPATCH_METHOD, 1, none), EOleSysError);
}

TEST_F(DispatchCall, UnlistedTypesFailBeforeAnyCall) {
  target->member = -99;
  std::vector<DispArg> args{DispArg::of(Variant(), 0x24)};
  try {
    DispatchInvoke(target.get(), DISPATCH_METHOD, 1, args);
    FAIL();
  } catch (const EOleError& e) {
    EXPECT_EQ(e.message(), "Variant method calls not supported");
  }
  EXPECT_EQ(target->member, -99);
}

}  // namespace
}  // namespace qdx
