#include "fax/winfaxservice/fax_service_provider.h"

#include "fax/common/fax_options.h"
#include "fax/winfaxservice/fax_service_ui.h"
#include "fax/winfaxservice/fax_service_util.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "shared/translator.h"

namespace qdx::fax {
namespace {

const CLSID CLSID_FaxServer = makeGuid("{D73733C8-CC80-11D0-B225-00C04FB6C2F5}");

// The wide form of the shared EnsureTrailingPeriod rule.
std::u16string withPeriod(std::u16string text) {
  if (text.empty() || text.back() != u'.') text += u'.';
  return text;
}

std::u16string exceptionMessage(const std::exception& e) {
  if (const auto* com = dynamic_cast<const ComError*>(&e)) return com->description();
  return utf8ToUtf16(e.what());
}

std::u16string textOf(faxw::IFaxDoc& doc, HRESULT (STDMETHODCALLTYPE faxw::IFaxDoc::*get)(BSTR*)) {
  Bstr value;
  throwIfFailed((doc.*get)(value.put()));
  return value.str();
}

std::u16string trimmed(std::u16string_view text) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return std::u16string(text.substr(first, text.find_last_not_of(u' ') - first + 1));
}

}  // namespace

const com::DispatchMap<TFaxProvider>& TFaxProvider::dispatchMap() {
  static const com::DispatchMap<TFaxProvider> map{QDX_DISP_GET(TFaxProvider, AdminSettings),
                                                  QDX_DISP_PUT(TFaxProvider, AdminSettings),
                                                  QDX_DISP_GET(TFaxProvider, ApplicationConfigured),
                                                  QDX_DISP_GET(TFaxProvider, ApplicationInstalled),
                                                  QDX_DISP_METHOD(TFaxProvider, Connect),
                                                  QDX_DISP_GET(TFaxProvider, ConnectionString),
                                                  QDX_DISP_PUT(TFaxProvider, ConnectionString),
                                                  QDX_DISP_GET(TFaxProvider, CoverPages),
                                                  QDX_DISP_METHOD(TFaxProvider, CreateDocument),
                                                  QDX_DISP_GET(TFaxProvider, Description),
                                                  QDX_DISP_METHOD(TFaxProvider, Disconnect),
                                                  QDX_DISP_GET(TFaxProvider, JobOptions),
                                                  QDX_DISP_PUT(TFaxProvider, JobOptions),
                                                  QDX_DISP_METHOD(TFaxProvider, Send),
                                                  QDX_DISP_METHOD(TFaxProvider, Supports),
                                                  QDX_DISP_GET(TFaxProvider, UI),
                                                  QDX_DISP_GET(TFaxProvider, UserID),
                                                  QDX_DISP_PUT(TFaxProvider, UserID),
                                                  QDX_DISP_GET(TFaxProvider, UserSettings),
                                                  QDX_DISP_PUT(TFaxProvider, UserSettings)};
  return map;
}

HRESULT TFaxProvider::get_ApplicationInstalled(VARIANT_BOOL* value) {
  return guarded([&] {
    if (!value) return E_POINTER;
    *value = ToVariantBool(IsFaxClientRegistered() && IsFaxInstalled());
    return S_OK;
  });
}

HRESULT TFaxProvider::get_ApplicationConfigured(VARIANT_BOOL* value) {
  return guarded([&] {
    if (!value) return E_POINTER;
    *value = ToVariantBool(IsUserConfigured() && IsDeviceConfigured());
    return S_OK;
  });
}

HRESULT TFaxProvider::get_CoverPages(faxw::IFaxCoverPages** value) {
  return guarded([&] {
    if (!value) return E_POINTER;
    if (!m_coverPages) m_coverPages = MakeFaxServiceCoverPages();
    *value = ComPtr<faxw::IFaxCoverPages>(m_coverPages).detach();
    return S_OK;
  });
}

HRESULT TFaxProvider::get_UI(faxw::IFaxUI** value) {
  return guarded([&] {
    if (!value) return E_POINTER;
    if (!m_ui) m_ui = makeObject<TFaxUI>();
    *value = ComPtr<faxw::IFaxUI>(m_ui).detach();
    return S_OK;
  });
}

void TFaxProvider::createFaxServer() {
  m_faxServerCreated = false;
  try {
    m_faxServer = createInstance<IDispatch>(CLSID_FaxServer);
    m_faxServerCreated = true;
  } catch (const ComError& e) {
    if (e.hr() == REGDB_E_CLASSNOTREG)
      RaiseFaxError(
          "There was an error initializing the Fax Provider. You need to register QDXFax.dll. "
          "%s (%d).",
          feCreateServer, {e.description(), static_cast<int>(e.hr())});
    RaiseFaxError("There was an error initializing the Fax Provider. %s (%d).", feCreateServer,
                  {e.description(), static_cast<int>(e.hr())});
  } catch (const std::exception& e) {
    RaiseFaxError("There was an error initializing the Fax Provider. %s", feCreateServer,
                  {withPeriod(exceptionMessage(e))});
  }
}

void TFaxProvider::connect() {
  try {
    if (!m_faxServerCreated) createFaxServer();
    m_faxServerName = GetFaxServerName();
    LateBound(m_faxServer).call(u"Connect", {Variant(m_faxServerName)});
    m_connected = true;
  } catch (const ComError& e) {
    RaiseFaxError("There was an error in the Connect method of the Fax Provider. %s (%d).",
                  feConnect, {e.description(), static_cast<int>(e.hr())});
  } catch (const std::exception& e) {
    RaiseFaxError("There was an error in the Connect method of the Fax Provider. %s", feConnect,
                  {withPeriod(exceptionMessage(e))});
  }
}

HRESULT TFaxProvider::Connect() {
  return guarded([&] { connect(); });
}

HRESULT TFaxProvider::Disconnect() {
  if (m_connected && m_faxServer) {
    try {
      LateBound(m_faxServer).call(u"Disconnect");
    } catch (const std::exception&) {
      // Disconnecting never fails: the faxes are sent by now.
    }
  }
  // A Send after Disconnect must ask for Connect again.
  m_connected = false;
  return S_OK;
}

HRESULT TFaxProvider::Send(faxw::IFaxDoc* faxDoc, VARIANT_BOOL* result) {
  return guarded([&] {
    if (!result) return E_POINTER;
    *result = VARIANT_FALSE;
    if (!faxDoc) return E_POINTER;
    send(*faxDoc);
    *result = VARIANT_TRUE;
    return S_OK;
  });
}

void TFaxProvider::applyJobOptions(const LateBound& serviceDoc) {
  if (jobOptions().empty()) return;
  try {
    TFaxOptions options;
    options.SetXML(jobOptions());
    serviceDoc.put(u"BillingCode", Variant(options.FaxBillingCode));
    if (options.FaxDelivery == 2) serviceDoc.put(u"DiscountSend", Variant(1));
  } catch (const EFaxError&) {
    throw;
  } catch (const ComError& e) {
    RaiseFaxError("There was an error in the SetJobOptions method of the Fax Provider. %s (%d).",
                  feJobOptions, {e.description(), static_cast<int>(e.hr())});
  } catch (const std::exception& e) {
    RaiseFaxError("There was an error in the SetJobOptions method of the Fax Provider. %s",
                  feJobOptions, {withPeriod(exceptionMessage(e))});
  }
}

void TFaxProvider::send(faxw::IFaxDoc& doc) {
  if (!m_connected)
    RaiseFaxError("The Connect method of the Fax Provider has not been called.", feConnect);
  const std::u16string faxNumber = textOf(doc, &faxw::IFaxDoc::get_RecipientFaxNumberFormatted);
  if (faxNumber.empty())
    RaiseFaxError("The fax number is missing (RecipientFaxNumberFormatted).", feFaxNumber);
  const std::u16string fileName = textOf(doc, &faxw::IFaxDoc::get_FileName);
  ComPtr<faxw::IFaxCoverPage> coverPage;
  try {
    throwIfFailed(doc.get_CoverPage(coverPage.put()));
    const LateBound service(LateBound(m_faxServer).call(u"CreateDocument", {Variant(fileName)}));
    auto copy = [&](const char16_t* property,
                    HRESULT (STDMETHODCALLTYPE faxw::IFaxDoc::*get)(BSTR*)) {
      service.put(property, Variant(textOf(doc, get)));
    };
    copy(u"EmailAddress", &faxw::IFaxDoc::get_SenderEmailAddress);
    service.put(u"FaxNumber", Variant(faxNumber));
    copy(u"RecipientAddress", &faxw::IFaxDoc::get_RecipientAddress);
    copy(u"RecipientCity", &faxw::IFaxDoc::get_RecipientCity);
    copy(u"RecipientCompany", &faxw::IFaxDoc::get_RecipientCompany);
    copy(u"RecipientCountry", &faxw::IFaxDoc::get_RecipientCountry);
    copy(u"RecipientDepartment", &faxw::IFaxDoc::get_RecipientDepartment);
    copy(u"RecipientHomePhone", &faxw::IFaxDoc::get_RecipientHomePhone);
    service.put(u"RecipientName",
                Variant(trimmed(textOf(doc, &faxw::IFaxDoc::get_RecipientFirstName) + u" " +
                                textOf(doc, &faxw::IFaxDoc::get_RecipientLastName))));
    copy(u"RecipientOffice", &faxw::IFaxDoc::get_RecipientOffice);
    copy(u"RecipientOfficePhone", &faxw::IFaxDoc::get_RecipientOfficePhone);
    copy(u"RecipientState", &faxw::IFaxDoc::get_RecipientState);
    copy(u"RecipientTitle", &faxw::IFaxDoc::get_RecipientTitle);
    copy(u"RecipientZip", &faxw::IFaxDoc::get_RecipientZip);
    copy(u"SenderAddress", &faxw::IFaxDoc::get_SenderAddress);
    copy(u"SenderCompany", &faxw::IFaxDoc::get_SenderCompany);
    copy(u"SenderDepartment", &faxw::IFaxDoc::get_SenderDepartment);
    copy(u"SenderFax", &faxw::IFaxDoc::get_SenderFaxNumber);
    copy(u"SenderHomePhone", &faxw::IFaxDoc::get_SenderHomePhone);
    copy(u"SenderName", &faxw::IFaxDoc::get_SenderName);
    copy(u"SenderOffice", &faxw::IFaxDoc::get_SenderOffice);
    copy(u"SenderOfficePhone", &faxw::IFaxDoc::get_SenderOfficePhone);
    copy(u"SenderTitle", &faxw::IFaxDoc::get_SenderTitle);
    service.put(u"DisplayName",
                Variant(WideFormat(u"%s - %s", {service.get(u"RecipientName").toString(),
                                                TranslateToWide("Fax Note")})));
    if (coverPage) {
      Bstr coverFile;
      throwIfFailed(coverPage->get_FileName(coverFile.put()));
      service.put(u"SendCoverpage", Variant(1));
      service.put(u"CoverpageName", Variant(coverFile.str()));
      copy(u"CoverpageSubject", &faxw::IFaxDoc::get_Subject);
      copy(u"CoverpageNote", &faxw::IFaxDoc::get_CoverPageText);
    }
    applyJobOptions(service);
    service.call(u"Send");
  } catch (const EFaxError&) {
    throw;
  } catch (const ComError& e) {
    const int hr = static_cast<int>(e.hr());
    switch (static_cast<unsigned>(e.hr())) {
      case 0x80070005u:
        RaiseFaxError("The file \"%s\" cannot be faxed because access is denied.", feFileAccess,
                      {fileName});
      case 0x80070006u:
        if (!m_faxServerName.empty())
          RaiseFaxError("The FaxServer \"%s\" may be invalid.", feServer, {m_faxServerName});
        RaiseFaxError("There may be one or more invalid Fax Provider parameters.", feServer);
      case 0x8007000Du:
        RaiseFaxError("The file \"%s\" cannot be faxed because it is an invalid file type.",
                      feFileAccess, {fileName});
      case 0x80070020u:
        RaiseFaxError(
            "The Fax Provider cannot access the file \"%s\" because it is being used by another "
            "process.",
            feFileAccess, {fileName});
      case 0x80070057u:
        RaiseFaxError(
            "There is a Fax Provider parameter that is not defined or that is defined incorrectly.",
            feSendParameter);
      case 0x80070780u:
        if (coverPage) {
          Bstr coverFile;
          coverPage->get_FileName(coverFile.put());
          RaiseFaxError(
              "The fax cover page \"%s\" may be inaccessible. %s You may need to reconfigure the "
              "Fax Console and restart the Fax Service.",
              feSendParameter, {coverFile.str(), withPeriod(e.description())});
        }
        RaiseFaxError("There was an unexpected error accessing a file. %s", feUnexpected,
                      {withPeriod(e.description())});
      default:
        RaiseFaxError("There was an unexpected error in the Fax Provider. %s (%d).", feUnexpected,
                      {e.description(), hr});
    }
  } catch (const std::exception& e) {
    RaiseFaxError("There was an unexpected error in the Send method of the Fax Provider. %s",
                  feUnexpected, {withPeriod(exceptionMessage(e))});
  }
}

}  // namespace qdx::fax
