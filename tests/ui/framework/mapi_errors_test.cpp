#include "ui/framework/mapi_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/mail/mapi.h"

namespace qdx {
namespace {

constexpr HRESULT hr(std::uint32_t value) {
  return static_cast<HRESULT>(value);
}

TEST(MAPIErrorsTest, ListsHoldTheirEntriesInOrder) {
  const auto errors = MAPIErrorCodes();
  ASSERT_EQ(errors.size(), 69u);
  EXPECT_EQ(errors.front(), hr(0x80004002));
  EXPECT_EQ(errors[4], hr(0x80040105));
  EXPECT_EQ(errors[64], hr(0x80040111));
  EXPECT_EQ(errors.back(), hr(0x80070005));
  EXPECT_EQ(std::count(errors.begin(), errors.end(), hr(0x80040111)), 2);
  EXPECT_EQ(std::set<HRESULT>(errors.begin(), errors.end()).size(), 68u);

  const auto warnings = MAPIWarningCodes();
  const std::vector<HRESULT> expected = {0x00040203, 0x00040380, 0x00040481,
                                         0x00040482, 0x00040580, 0x00040680};
  EXPECT_EQ(std::vector<HRESULT>(warnings.begin(), warnings.end()), expected);
}

TEST(MAPIErrorsTest, ErrorsWarningsAndCancelAreToldApart) {
  const struct {
    std::uint32_t code;
    bool error, warning, cancel;
  } cases[] = {
      {0x80040113, true, false, true},    // MAPI_E_USER_CANCEL
      {0x80040111, true, false, false},   // listed twice
      {0x8004060B, true, false, false},   // end of a range
      {0x80070057, true, false, false},   // a common COM code on the list
      {0x80040104, false, false, false},  // gaps in the list
      {0x8004010C, false, false, false}, {0x80040603, false, false, false},
      {0x00040380, false, true, false},   // a warning
      {0x80040380, false, false, false},  // the warning's number as a failure
      {0x00000000, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IsMAPIError(hr(c.code)), c.error);
    EXPECT_EQ(IsMAPIWarning(hr(c.code)), c.warning);
    EXPECT_EQ(IsMAPIUserCancel(hr(c.code)), c.cancel);
  }
}

// A MAPI object that answers a chosen set of the interfaces that report a last error,
// each as the platform declares it (a separate part of the object, as a provider's
// objects have them), and records what it is asked.
class FakeMapiObject : public mail::IMAPIControl,
                       public mail::IMAPIProp,
                       public mail::IMAPITable,
                       public mail::IProviderAdmin {
 public:
  std::vector<IID> answers;
  std::vector<IID> asked;
  HRESULT result = S_OK;
  bool giveRecord = true;
  char errorText[16] = "Store is busy";
  // Asked without MAPI_UNICODE, a provider gives 8-bit texts.
  mail::MAPIERROR record{0, reinterpret_cast<LPWSTR>(errorText), nullptr, 0, 0};
  HRESULT askedHr = S_OK;
  ULONG askedFlags = 99;
  int refs = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    asked.push_back(riid);
    *ppv = nullptr;
    if (std::find(answers.begin(), answers.end(), riid) == answers.end()) return E_NOINTERFACE;
    if (riid == mail::IMAPIControl::iid) *ppv = static_cast<mail::IMAPIControl*>(this);
    if (riid == mail::IMAPIProp::iid) *ppv = static_cast<mail::IMAPIProp*>(this);
    if (riid == mail::IMAPITable::iid) *ppv = static_cast<mail::IMAPITable*>(this);
    if (riid == mail::IProviderAdmin::iid) *ppv = static_cast<mail::IProviderAdmin*>(this);
    AddRef();
    return S_OK;
  }
  // What a caller holds of the object: its first part's IUnknown.
  IUnknown* unknown() { return static_cast<mail::IMAPIControl*>(this); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetLastError(HRESULT hResult, ULONG ulFlags,
                                         mail::MAPIERROR** lppMAPIError) override {
    askedHr = hResult;
    askedFlags = ulFlags;
    *lppMAPIError = giveRecord ? &record : nullptr;
    return result;
  }
  // The property methods are never called here.
  HRESULT STDMETHODCALLTYPE SaveChanges(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetProps(mail::SPropTagArray*, ULONG, ULONG*,
                                     mail::SPropValue**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetPropList(ULONG, mail::SPropTagArray**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenProperty(ULONG, const IID*, ULONG, ULONG, IUnknown**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetProps(ULONG, mail::SPropValue*, mail::SPropProblemArray**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeleteProps(mail::SPropTagArray*, mail::SPropProblemArray**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(ULONG, const IID*, mail::SPropTagArray*, ULONG, void*,
                                   const IID*, void*, ULONG, mail::SPropProblemArray**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CopyProps(mail::SPropTagArray*, ULONG, void*, const IID*, void*, ULONG,
                                      mail::SPropProblemArray**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetNamesFromIDs(mail::SPropTagArray**, GUID*, ULONG, ULONG*,
                                            mail::MAPINAMEID***) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsFromNames(ULONG, mail::MAPINAMEID**, ULONG,
                                            mail::SPropTagArray**) override {
    return E_NOTIMPL;
  }
};

TEST(MAPIErrorsTest, LastErrorTextComesFromTheFirstInterfaceAnswered) {
  FakeMapiObject object;
  object.answers = {mail::IMAPITable::iid, mail::IProviderAdmin::iid};
  std::string text = "stale";
  GetMAPILastErrorText(hr(0x80040115), object.unknown(), text);
  EXPECT_EQ(text, "Store is busy");
  EXPECT_EQ(object.asked, (std::vector<IID>{mail::IMAPIControl::iid, mail::IMAPIProp::iid,
                                            mail::IMAPITable::iid}));
  EXPECT_EQ(object.askedHr, hr(0x80040115));
  EXPECT_EQ(object.askedFlags, 0u);
  EXPECT_EQ(object.refs, 0);  // the interface taken is released
}

TEST(MAPIErrorsTest, LastErrorTextIsEmptyWhenNothingAnswers) {
  std::string text = "stale";
  GetMAPILastErrorText(E_FAIL, nullptr, text);
  EXPECT_TRUE(text.empty());

  FakeMapiObject none;
  text = "stale";
  GetMAPILastErrorText(E_FAIL, none.unknown(), text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(none.asked.size(), 4u);

  FakeMapiObject failing;
  failing.answers = {mail::IMAPIProp::iid};
  failing.result = E_FAIL;
  text = "stale";
  GetMAPILastErrorText(E_FAIL, failing.unknown(), text);
  EXPECT_TRUE(text.empty());

  FakeMapiObject noRecord;
  noRecord.answers = {mail::IMAPIControl::iid};
  noRecord.giveRecord = false;
  text = "stale";
  GetMAPILastErrorText(E_FAIL, noRecord.unknown(), text);
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace qdx
