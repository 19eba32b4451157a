#include "fax/winfax/winfax_provider.h"

#include "fax/common/fax_options.h"
#include "fax/winfax/winfax_info.h"
#include "fax/winfax/winfax_ui.h"
#include "platform/base/date_text.h"
#include "platform/base/date_time.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/translator.h"

namespace qdx::fax {
namespace {

constexpr char16_t kSendProgId[] = u"WINFAX.SDKSEND8.0";

// WinFax's answer to most calls: 1 means failure.
constexpr LONG kWinFaxFailed = 1;

constexpr char kMsgDeliveryDateRange[] =
    "The delivery date of the fax is out of range. The valid range is the years 100 to 9999.";

std::u16string textOf(faxw::IFaxDoc& doc, HRESULT (STDMETHODCALLTYPE faxw::IFaxDoc::*get)(BSTR*)) {
  Bstr value;
  throwIfFailed((doc.*get)(value.put()));
  return value.str();
}

std::u16string textOf(faxw::IFaxCoverPage& page,
                      HRESULT (STDMETHODCALLTYPE faxw::IFaxCoverPage::*get)(BSTR*)) {
  Bstr value;
  throwIfFailed((page.*get)(value.put()));
  return value.str();
}

std::u16string trimmed(std::u16string_view text) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return std::u16string(text.substr(first, text.find_last_not_of(u' ') - first + 1));
}

// "mm/dd/yy" and "hh:nn:ss" of a DATE, as WinFax reads them whatever the locale.
std::u16string twoDigits(long value) {
  return utf8ToUtf16((value < 10 ? "0" : "") + std::to_string(value));
}

// The calendar parts of a delivery time. Before 30 December 1899 the whole days count
// back and the fraction still counts forward from midnight.
DateParts deliveryParts(DATE date) {
  DateParts parts;
  if (!splitDate(date, &parts)) RaiseFaxError(kMsgDeliveryDateRange, feWinFax);
  return parts;
}

std::u16string winFaxDate(const DateParts& p) {
  return twoDigits(p.month) + u"/" + twoDigits(p.day) + u"/" + twoDigits(p.year % 100);
}

std::u16string winFaxTime(const DateParts& p) {
  return twoDigits(p.hour) + u":" + twoDigits(p.minute) + u":" + twoDigits(p.second);
}

// A call whose answer 1 means failure: raises 525 with message.
void checked(const LateBound& send, std::u16string_view call, std::vector<Variant> args,
             std::string_view message, std::initializer_list<FormatArg> formatArgs = {}) {
  if (send.call(call, std::move(args)).toInt32() == kWinFaxFailed)
    RaiseFaxError(message, feWinFax, formatArgs);
}

void applyJobOptions(const LateBound& send, const std::u16string& jobOptions) {
  if (jobOptions.empty()) return;
  TFaxOptions options;
  options.SetXML(jobOptions);
  if (!options.FaxBillingCode.empty() || !options.FaxKeywords.empty())
    send.call(u"EnableBillingCodeKeyWords", {Variant(1)});
  if (!options.FaxBillingCode.empty())
    send.call(u"SetBillingCode", {Variant(options.FaxBillingCode)});
  if (!options.FaxKeywords.empty()) send.call(u"SetKeywords", {Variant(options.FaxKeywords)});
  if (!options.FaxSendBy.empty()) send.call(u"SetDeviceName", {Variant(options.FaxSendBy)});
  switch (options.FaxDelivery) {
    case 1: {
      const DateParts when = deliveryParts(options.FaxDate == 0 ? nowAsDate() : options.FaxDate);
      send.call(u"SetDate", {Variant(winFaxDate(when))});
      send.call(u"SetTime", {Variant(winFaxTime(when))});
      break;
    }
    case 2:
      send.call(u"SetOffPeak", {Variant(1)});
      break;
    case 3:
      send.call(u"SetHold", {Variant(1)});
      break;
    default:
      break;
  }
  switch (options.FaxPriority) {
    case 0:
      send.call(u"SetPriority", {Variant(3)});
      break;
    case 1:
      send.call(u"SetPriority", {Variant(2)});
      break;
    case 2:
      send.call(u"SetPriority", {Variant(1)});
      break;
    default:
      break;
  }
}

bool isInteger(const std::u16string& text, LONG& value) {
  const std::string digits = utf16ToUtf8(text);
  if (digits.empty()) return false;
  std::size_t used = 0;
  try {
    const long parsed = std::stol(digits, &used);
    if (used != digits.size() || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<LONG>(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void RequireFaxTypeLibrary() {
  ComPtr<ITypeLib> library;
  throwIfFailed(LoadRegTypeLib(faxw::LIBID_QDXFaxW, 1, 0, 0, library.put()));
}

ComPtr<faxw::IFaxCoverPages> MakeWinFaxCoverPages() {
  std::vector<ComPtr<faxw::IFaxCoverPage>> pages;
  ComPtr<faxw::IFaxCoverPage> top;
  std::optional<LateBound> database;
  try {
    RequireFaxTypeLibrary();
    top = makeObject<TFaxCoverPage>(u"", u"0", TranslateToWide("Quick Cover Page"), false);
    pages.push_back(top);
    database.emplace(Variant(createInstanceByName(u"WinFax.CoverPages").get()));
    database->object(u"Application").call(u"LeaveRunning", {Variant(0)});
  } catch (const ComError& e) {
    RaiseFaxError("There was an error loading cover pages for the Fax Provider. %s (%d).",
                  feCoverPage, {e.description(), static_cast<int>(e.hr())});
  } catch (const std::exception& e) {
    RaiseFaxError("There was an error loading cover pages for the Fax Provider. %s.", feCoverPage,
                  {utf8ToUtf16(e.what())});
  }
  LONG count = 1000;
  try {
    count = database->get(u"Count").toInt32();
  } catch (const std::exception&) {
    // WinFax may not tell its count; items are read until the first one fails.
  }
  for (LONG n = 1; n <= count; ++n) {
    try {
      const LateBound item(database->call(u"Item", {Variant(static_cast<int>(n))}));
      const std::u16string file = item.call(u"GetFileName").toString();
      const std::u16string title = item.call(u"GetDescription").toString();
      pages.push_back(makeObject<TFaxCoverPage>(file, utf8ToUtf16(std::to_string(n)), title, true));
    } catch (const std::exception&) {
      break;  // the end of the database, or a page it cannot give: the list ends here
    }
  }
  return makeObject<TFaxCoverPageList>(std::move(pages), true, top);
}

const com::DispatchMap<TWinFaxProvider>& TWinFaxProvider::dispatchMap() {
  static const com::DispatchMap<TWinFaxProvider> none;  // the default interface is empty
  return none;
}

ComPtr<TFaxDoc> TWinFaxProvider::makeDocument(const std::u16string& fileName) {
  RequireFaxTypeLibrary();
  return makeObject<TFaxDoc>(fileName);
}

HRESULT TWinFaxProvider::get_ApplicationConfigured(VARIANT_BOOL* value) {
  return guarded([&] {
    if (!value) return E_POINTER;
    *value = ToVariantBool(TWinFaxInfo().IsConfigured());
    return S_OK;
  });
}

HRESULT TWinFaxProvider::get_ApplicationInstalled(VARIANT_BOOL* value) {
  return guarded([&] {
    if (!value) return E_POINTER;
    *value = ToVariantBool(TWinFaxInfo().IsInstalled());
    return S_OK;
  });
}

HRESULT TWinFaxProvider::get_CoverPages(faxw::IFaxCoverPages** value) {
  return guarded([&] {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (!m_coverPages) m_coverPages = MakeWinFaxCoverPages();
    *value = ComPtr<faxw::IFaxCoverPages>(m_coverPages).detach();
    return S_OK;
  });
}

HRESULT TWinFaxProvider::get_UI(faxw::IFaxUI** value) {
  return guarded([&] {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (!m_ui) {
      RequireFaxTypeLibrary();
      m_ui = makeObject<TWinFaxUI>();
    }
    *value = ComPtr<faxw::IFaxUI>(m_ui).detach();
    return S_OK;
  });
}

HRESULT TWinFaxProvider::Send(faxw::IFaxDoc* faxDoc, VARIANT_BOOL* result) {
  return guarded([&] {
    if (!result) return E_POINTER;
    *result = VARIANT_FALSE;
    if (!faxDoc) return E_POINTER;
    send(*faxDoc);
    *result = VARIANT_TRUE;
    return S_OK;
  });
}

void TWinFaxProvider::send(faxw::IFaxDoc& doc) {
  // Released at the end whatever happens; "Done" only after a successful send.
  const LateBound send(Variant(createInstanceByName(kSendProgId).get()));
  applyJobOptions(send, jobOptions());

  ComPtr<faxw::IFaxCoverPage> coverPage;
  throwIfFailed(doc.get_CoverPage(coverPage.put()));
  if (!coverPage) {
    checked(send, u"SetUseCover", {Variant(0)}, "There was a WinFax error calling SetUseCover.");
  } else {
    LONG number = -1;
    if (!isInteger(textOf(*coverPage, &faxw::IFaxCoverPage::get_Identifier), number)) number = -1;
    std::u16string text = textOf(doc, &faxw::IFaxDoc::get_CoverPageText);
    if (text.empty()) text = u" ";
    const std::u16string title = textOf(*coverPage, &faxw::IFaxCoverPage::get_Title);
    if (number == -1)
      RaiseFaxError("The WinFax cover page \"%s\" was not found in the WinFax cover page database.",
                    feCoverPage, {title});
    checked(send, u"SetCoverText", {Variant(text)}, "The WinFax cover page text could not be set.");
    if (number == 0)
      checked(send, u"SetQuickCover", {Variant(1)},
              "The WinFax Quick Cover Page could not be set.");
    else
      checked(send, u"SetCoverPage", {Variant(static_cast<int>(number))},
              "The WinFax cover page \"%s\" could not be set by WinFax.", {title});
  }
  checked(send, u"AddAttachmentFile", {Variant(textOf(doc, &faxw::IFaxDoc::get_FileName))},
          "There was a WinFax error calling AddAttachmentFile.");
  checked(send, u"SetCompany", {Variant(textOf(doc, &faxw::IFaxDoc::get_RecipientCompany))},
          "There was a WinFax error calling SetCompany.");
  if (const std::u16string subject = textOf(doc, &faxw::IFaxDoc::get_Subject); !subject.empty())
    checked(send, u"SetSubject", {Variant(subject)},
            "There was a WinFax error calling SetSubject.");
  const std::u16string to = trimmed(textOf(doc, &faxw::IFaxDoc::get_RecipientFirstName) + u" " +
                                    textOf(doc, &faxw::IFaxDoc::get_RecipientLastName));
  checked(send, u"SetTo", {Variant(to)}, "There was a WinFax error calling SetTo.");
  if (const auto area = textOf(doc, &faxw::IFaxDoc::get_RecipientFaxNumberAreaCode); !area.empty())
    checked(send, u"SetAreaCode", {Variant(area)}, "There was a WinFax error calling SetAreaCode.");
  if (const auto local = textOf(doc, &faxw::IFaxDoc::get_RecipientFaxNumberLocalNumber);
      !local.empty())
    checked(send, u"SetNumber", {Variant(local)}, "There was a WinFax error calling SetNumber.");
  if (const auto country = textOf(doc, &faxw::IFaxDoc::get_RecipientFaxNumberCountryCode);
      !country.empty())
    send.call(u"SetCountryCode", {Variant(country)});
  checked(send, u"ShowCallProgess", {Variant(0)},
          "There was a WinFax error calling ShowCallProgress.");
  checked(send, u"ShowSendScreen", {Variant(0)},
          "There was a WinFax error calling ShowSendScreen.");
  send.call(u"LeaveRunning");
  if (send.call(u"AddRecipient").toInt32() == kWinFaxFailed) {
    send.call(u"Cancel");
    RaiseFaxError("There was a WinFax error calling AddRecipient.", feWinFax);
  }
  if (send.call(u"Send", {Variant(0)}).toInt32() != 0) {
    send.call(u"Cancel");
    const LONG code = send.call(u"GetLastError").toInt32();
    if (code != 0)
      RaiseFaxError("There was a WinFax error calling Send. %s.", feWinFax,
                    {WinFaxErrorText(code)});
    RaiseFaxError("There was an unknown WinFax error calling Send.", feWinFax);
  }
  send.call(u"Done");
}

}  // namespace qdx::fax
