// A fax provider for the fax windows' tests and screenshots, answering what a test
// sets: the options it supports, its cover pages, and a user-interface object that
// records the cover pages it is asked to edit and appends to the job options it is
// given. Through its C++ interfaces only (no IDispatch). One thread.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "fax/common/fax_objects.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "typelibs/qdxfaxw.h"

namespace qdx::test {

// The parts of IDispatch a provider's caller never uses here.
template <class Iface>
class NoDispatch : public ComObject<Iface> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
};

// The provider's user interface: records what it is asked and answers job options.
class ScriptedUI final : public NoDispatch<faxw::IFaxUI> {
 public:
  std::vector<std::u16string> edited;
  int jobOptionCalls = 0;

  HRESULT STDMETHODCALLTYPE EditCoverPage(BSTR fileName) override {
    edited.push_back(BstrText(fileName));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RunFaxApp() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RunFaxConfig() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ShowJobOptions(LONG, BSTR* jobOptions, LONG* result) override {
    ++jobOptionCalls;
    const std::u16string given = BstrText(*jobOptions);
    SysFreeString(*jobOptions);
    *jobOptions = NewBstr(given + u"<Options/>");
    *result = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ShowAdminSettings(LONG, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ShowUserSettings(LONG, BSTR, BSTR*, LONG*) override {
    return E_NOTIMPL;
  }
};

// A fax provider whose options and cover pages a test sets.
class ScriptedProvider final : public NoDispatch<faxw::IFaxProvider> {
 public:
  std::set<faxw::FaxOption> supported{faxw::foCoverPages, faxw::foEditCoverPage,
                                      faxw::foShowJobOptions};
  ComPtr<faxw::IFaxCoverPages> pages;
  ComPtr<ScriptedUI> ui = makeObject<ScriptedUI>();
  bool installed = true;
  bool configured = true;

  HRESULT STDMETHODCALLTYPE get_AdminSettings(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AdminSettings(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ApplicationConfigured(VARIANT_BOOL* value) override {
    *value = configured ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ApplicationInstalled(VARIANT_BOOL* value) override {
    *value = installed ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Connect() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CoverPages(faxw::IFaxCoverPages** value) override {
    *value = ComPtr<faxw::IFaxCoverPages>(pages).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateDocument(BSTR, faxw::IFaxDoc**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Description(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Disconnect() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_JobOptions(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_JobOptions(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Send(faxw::IFaxDoc*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Supports(faxw::FaxOption option, VARIANT_BOOL* result) override {
    *result = supported.count(option) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_UI(faxw::IFaxUI** value) override {
    *value = ComPtr<faxw::IFaxUI>(ui).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_UserID(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UserID(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UserSettings(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UserSettings(BSTR) override { return E_NOTIMPL; }
};

// A cover page "/covers/ID.cvp".
inline ComPtr<faxw::IFaxCoverPage> page(const char16_t* title, const char16_t* id, bool editable) {
  return makeObject<fax::TFaxCoverPage>(std::u16string(u"/covers/") + id + u".cvp", id, title,
                                        editable);
}

}  // namespace qdx::test
