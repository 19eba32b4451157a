#include "platform/com/guarded.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "platform/base/exception.h"
#include "platform/com/bstr.h"

namespace qdx {
namespace {

struct CodedError : std::runtime_error {
  CodedError(HRESULT hr, const char* text) : std::runtime_error(text), m_hr(hr) {}
  HRESULT hr() const { return m_hr; }
  HRESULT m_hr;
};

std::u16string takeDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK) return u"<none>";
  Bstr text;
  info->GetDescription(text.put());
  return text.str();
}

// Each policy against each kind of exception: the code and the text a caller gets.
TEST(Guarded, PoliciesMapEachExceptionToCodeAndErrorInfo) {
  const std::function<void()> throwers[] = {
      [] { throw ComError(DISP_E_TYPEMISMATCH, u"bad type"); },
      [] { throw std::bad_alloc(); },
      [] { throw std::runtime_error("broken"); },
      [] { throw Exception("platform text"); },
      [] { throw CodedError(static_cast<HRESULT>(0x800A1234), "coded"); },
      [] { throw 42; },
  };
  struct Expect {
    HRESULT hr;
    std::u16string text;
  };
  const Expect byDefault[] = {{DISP_E_TYPEMISMATCH, u"bad type"},
                              {E_OUTOFMEMORY, hresultMessage(E_OUTOFMEMORY)},
                              {E_FAIL, u"broken"},
                              {E_FAIL, u"platform text"},
                              {E_FAIL, u"coded"},
                              {E_FAIL, u"Unspecified error."}};
  const Expect unexpected[] = {
      {E_UNEXPECTED, u"bad type"}, {E_UNEXPECTED, u"std::bad_alloc"},
      {E_UNEXPECTED, u"broken"},   {E_UNEXPECTED, u"platform text"},
      {E_UNEXPECTED, u"coded"},    {E_UNEXPECTED, u"Catastrophic failure."}};
  for (std::size_t k = 0; k < std::size(throwers); ++k) {
    EXPECT_EQ(guarded(throwers[k], u"Src"), byDefault[k].hr) << k;
    EXPECT_EQ(takeDescription(), byDefault[k].text) << k;
    EXPECT_EQ(guarded<EveryFailureIs<E_UNEXPECTED>>(throwers[k], u"Src"), unexpected[k].hr) << k;
    EXPECT_EQ(takeDescription(), unexpected[k].text) << k;
  }
  EXPECT_EQ(guarded<ExceptionCodePolicy<CodedError>>(throwers[4]),
            static_cast<HRESULT>(0x800A1234));
  EXPECT_EQ(takeDescription(), u"coded");
  EXPECT_EQ(guarded<ExceptionCodePolicy<CodedError>>(throwers[2]),
            E_FAIL);  // left to the next policy
}

TEST(Guarded, BodyGivesItsOwnResult) {
  EXPECT_EQ(guarded([] {}), S_OK);
  EXPECT_EQ(guarded([] { return S_FALSE; }), S_FALSE);
  EXPECT_EQ(guarded([] { return DISP_E_BADINDEX; }), DISP_E_BADINDEX);
}

}  // namespace
}  // namespace qdx
