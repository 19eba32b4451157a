#include "engine/delivery/fax_delivery.h"

#include <filesystem>
#include <vector>

#include "engine/data/data_access.h"
#include "engine/data/merge_field_format.h"
#include "engine/data/recipient_selection.h"
#include "engine/delivery/fax_recipient.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_data.h"
#include "engine/mail_merge_engine.h"
#include "platform/base/case_map.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxdocw.h"

namespace qdx::engine {

namespace {

namespace fs = std::filesystem;

constexpr int kErrFaxProvider = 579;
constexpr char16_t kWhere[] = u"SendDocumentsViaFax";

constexpr char16_t kProviderOptionSQL[] =
    u"SELECT OPTIONVALUE FROM USEROPTIONS WHERE (USERID = %s) AND (NAME = 'FaxProvider') AND "
    u"(CATEGORY = 'General')";
constexpr char16_t kContactRowSQL[] =
    u"SELECT A1.EMAIL, A1.DEPARTMENT, A1.HOMEPHONE, A1.WORKPHONE, A1.TITLE, A2.ADDRESS1, "
    u"A2.ADDRESS2, A2.ADDRESS3, A2.ADDRESS4, A2.CITY, A2.COUNTRY, A2.STATE, A2.POSTALCODE FROM "
    u"CONTACT A1 INNER JOIN ADDRESS A2 ON A1.CONTACTID = A2.ENTITYID WHERE (A1.CONTACTID = %s) "
    u"AND (A2.ADDRESSID = %s)";
constexpr char16_t kLeadRowSQL[] =
    u"SELECT A1.EMAIL, NULL AS DEPARTMENT, A1.HOMEPHONE, A1.WORKPHONE, A1.TITLE, A2.ADDRESS1, "
    u"A2.ADDRESS2, A2.ADDRESS3, A2.ADDRESS4, A2.CITY, A2.COUNTRY, A2.STATE, A2.POSTALCODE FROM "
    u"LEAD A1 INNER JOIN LEAD_ADDRESS A2 ON A1.LEADID = A2.LEADID WHERE (A1.LEADID = %s) AND "
    u"(A2.LEAD_ADDRESSID = %s)";
// The columns of the recipient's row, in the order of both statements.
enum RowColumn {
  rcEmail,
  rcDepartment,
  rcHomePhone,
  rcWorkPhone,
  rcTitle,
  rcAddress1,
  rcAddress2,
  rcAddress3,
  rcAddress4,
  rcCity,
  rcCountry,
  rcState,
  rcPostalCode,
  rcCount
};

constexpr char16_t kCopyingStep[] = u"Copying file(s) for Fax Provider...";
constexpr char16_t kSendingStep[] = u"Sending document %d of %d to Fax Provider...";
constexpr char16_t kPreparing[] = u"Preparing to send fax to: ";
constexpr char16_t kFileMissing[] =
    u"The fax message could not be sent to \"%s\" at \"%s\" because the file %s\" could not be "
    u"found.";
constexpr char16_t kQueryEmpty[] =
    u"The fax message could not be sent to \"%s\" at \"%s\" because the following query was "
    u"empty: %s";
constexpr char16_t kCopyFailed[] =
    u"The fax message could not be sent to \"%s\" at \"%s\" because the file \"%s\" could not be "
    u"copied to \"%s\": %s";
constexpr char16_t kSendFailed[] =
    u"The fax message could not be sent to \"%s\" at \"%s\" because of a Fax Provider Send() "
    u"error.";
constexpr char16_t kRegistryKey[] = u"Software\\Quendrel\\FaxProviders";

struct Remap {
  CLSID stored;
  CLSID used;
};
constexpr Remap kRemaps[] = {
    {makeGuid("{DAF9FB11-C42F-419A-B910-A9CC1AEFEC9C}"), kDefaultFaxProviderClassID},
    {makeGuid("{E8CDDCD2-0D8D-4C25-A743-16CAF3431C5B}"),
     makeGuid("{078DD899-3083-435B-9FAE-802431BE52C1}")},
};

bool isGuidShaped(WideStringView text) {
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    const char16_t c = text[i];
    const bool hyphenPlace = i == 9 || i == 14 || i == 19 || i == 24;
    const bool alnum =
        (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    if (hyphenPlace ? c != u'-' : !alnum) return false;
  }
  return true;
}

WideString withFullStop(WideString text) {
  if (text.empty() || text.back() != u'.') text += u'.';
  return text;
}

// The object of the class id answering IFaxProvider (579 otherwise).
ComPtr<faxw::IFaxProvider> createProviderObject(const CLSID& classID) {
  ComPtr<IUnknown> object;
  try {
    object = createInstance<IUnknown>(classID);
  } catch (const ComError& e) {
    RaiseEngineError(msg::k579CreateFaxProviderObject, {e.description(), static_cast<int>(e.hr())},
                     kErrFaxProvider);
  } catch (const std::exception& e) {
    RaiseEngineError(msg::k579CreateFaxProviderObject2, {withFullStop(ExceptionText(e))},
                     kErrFaxProvider);
  }
  ComPtr<faxw::IFaxProvider> provider = object.query<faxw::IFaxProvider>();
  if (!provider) RaiseEngineError(msg::k579DefinedFaxProviderDoesSupport, kErrFaxProvider);
  return provider;
}

void putText(faxw::IFaxDoc& doc, HRESULT (STDMETHODCALLTYPE faxw::IFaxDoc::*put)(BSTR),
             WideStringView text) {
  Bstr value(text);
  throwIfFailed((doc.*put)(value.get()));
}

WideString formatPhone(TMergeFieldFormat& format, WideStringView value) {
  return format.FormatValue(value, u"", enginew::fmtPhone);
}

// "Name (entity id)", as the failure messages name a recipient.
WideString recipientLabel(const TMailMergeStatus& status) {
  return WideTrim(status.FirstName + u" " + status.LastName) + u" (" + AnsiToWide(status.EntityID) +
         u")";
}

void failEntry(TMailMergeEngine& engine, int index, WideStringView message) {
  TMailMergeStatusList& list = engine.StatusList();
  list.SetAddToIssuesGroup(index, true);
  list.SetStatusAndReason(index, stFailed, rsFaxNotSent);
  engine.LogError(message, kWhere, enginew::errFaxProvider);
}

// Disconnects the provider when an error leaves the sending; the error in flight
// is the one the job reports, so a failing Disconnect is not raised over it.
class ConnectionGuard {
 public:
  explicit ConnectionGuard(faxw::IFaxProvider& provider) : m_provider(&provider) {}
  ~ConnectionGuard() {
    if (m_provider) m_provider->Disconnect();
  }
  void Disconnect() {
    faxw::IFaxProvider* provider = std::exchange(m_provider, nullptr);
    throwIfFailed(provider->Disconnect());
  }

 private:
  faxw::IFaxProvider* m_provider;
};

}  // namespace

CLSID FaxProviderClassIDFromOption(const std::optional<WideString>& optionValue) {
  if (!optionValue) return kDefaultFaxProviderClassID;
  if (!isGuidShaped(*optionValue))
    RaiseEngineError(msg::k579FaxProviderGUIDUndefinedDefined, kErrFaxProvider);
  const std::optional<GUID> parsed = parseGuid(std::u16string_view(*optionValue));
  if (!parsed) RaiseEngineError(msg::k579FaxProviderGUIDInvalid, {*optionValue}, kErrFaxProvider);
  for (const Remap& remap : kRemaps)
    if (*parsed == remap.stored) return remap.used;
  return *parsed;
}

bool GetIgnorePropertyError() {
  static const bool ignore = [] {
    RegKey key;
    if (key.open(HKEY_CURRENT_USER, kRegistryKey) != ERROR_SUCCESS) return false;
    const std::optional<DWORD> value = key.readDword(u"IgnorePropertyError");
    return value && *value != 0;
  }();
  return ignore;
}

ComPtr<faxw::IFaxCoverPage> GetCoverPageByName(WideStringView name,
                                               faxw::IFaxCoverPages* coverPages) {
  if (!coverPages) return {};
  LONG count = 0;
  throwIfFailed(coverPages->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<faxw::IFaxCoverPage> page;
    throwIfFailed(coverPages->get_Item(i, page.put()));
    if (!page) continue;
    Bstr identifier;
    throwIfFailed(page->get_Identifier(identifier.put()));
    if (SameText(identifier.str(), name)) return page;
  }
  return {};
}

void TFaxDelivery::CreateFaxProvider(TMailMergeEngine& engine, IJobData& data) {
  engine.TraceEnter(u"CreateFaxProvider");
  const WideString sql =
      WideFormat(kProviderOptionSQL, {AnsiToWide(QuoteId(engine.UserIDValue()))});
  std::optional<WideString> option;
  if (auto row = data.ReadFirstRow(engine, sql))
    option = row->empty() ? WideString() : row->front();
  m_classID = FaxProviderClassIDFromOption(option);
  m_provider = createProviderObject(m_classID);
  VARIANT_BOOL installed = VARIANT_FALSE;
  throwIfFailed(m_provider->get_ApplicationInstalled(&installed));
  if (!installed)
    RaiseEngineError(msg::k579FaxProviderInstalledInstalledIncorrectly, kErrFaxProvider);
  VARIANT_BOOL configured = VARIANT_FALSE;
  throwIfFailed(m_provider->get_ApplicationConfigured(&configured));
  if (!configured)
    RaiseEngineError(msg::k579FaxProviderConfiguredConfiguredIncorrectly, kErrFaxProvider);
  engine.TraceExit(u"CreateFaxProvider");
}

void TFaxDelivery::ensureProvider() {
  if (m_provider) {
    Bstr description;
    if (SUCCEEDED(m_provider->get_Description(description.put()))) return;
  }
  m_provider = createProviderObject(m_classID);
}

std::vector<bool> TFaxDelivery::copyFaxFiles(TMailMergeEngine& engine, bool attachments) {
  TMailMergeStatusList& list = engine.StatusList();
  std::vector<bool> failed(static_cast<std::size_t>(list.Count()), false);
  if (!attachments) {
    for (int i = 0; i < list.Count(); ++i) list.SetFaxFileName(i, list.Item(i).MergedFileName);
    return failed;
  }
  // The provider may consume the file it faxes; the attachment steps keep theirs.
  engine.BeginProgressStep(kCopyingStep, 25, 500);
  const fs::path folder = pathFromWide(engine.JobFolder());
  for (int i = 0; i < list.Count(); ++i) {
    engine.CheckCanceled();
    TMailMergeStatus& status = list.Item(i);
    if (status.MergedFileName.empty() || !WideFileExists(status.MergedFileName)) continue;
    status.FaxFileName = status.MergedFileName;
    const fs::path source = pathFromWide(status.MergedFileName);
    const fs::path copy = folder / source.filename();
    std::error_code error;
    if (copy != source) fs::copy_file(source, copy, fs::copy_options::overwrite_existing, error);
    if (error) {
      // The recipient fails here with the reason: sent on, it would stand as
      // delivered while its copy for the attachment steps was never written.
      failEntry(engine, i,
                WideFormat(kCopyFailed, {recipientLabel(status), WideTrim(status.FaxNumber),
                                         status.MergedFileName, wideFromPath(copy),
                                         withFullStop(utf8ToUtf16(error.message()))}));
      failed[i] = true;
      continue;
    }
    status.MergedFileName = wideFromPath(copy);
  }
  engine.EndProgressStep(kCopyingStep);
  return failed;
}

void TFaxDelivery::SendDocumentsViaFax(TMailMergeEngine& engine, IJobData& data, int outputTo) {
  if (outputTo != docw::otFax) return;
  engine.TraceEnter(kWhere);
  const LateBound& info = engine.Info();
  const std::vector<bool> copyFailed = copyFaxFiles(engine, info.get(u"DoAttachments").toBool());
  ensureProvider();

  Bstr connection(engine.ConnectionStringValue());
  throwIfFailed(m_provider->put_ConnectionString(connection.get()));
  Bstr jobOptions(info.get(u"FaxJobOptions").toString());
  throwIfFailed(m_provider->put_JobOptions(jobOptions.get()));
  Bstr userID(engine.UserIDValue());
  throwIfFailed(m_provider->put_UserID(userID.get()));
  throwIfFailed(m_provider->Connect());
  ConnectionGuard connected(*m_provider);

  TMergeFieldFormat format;
  auto user = [&](const char16_t* column) { return data.UserDetail(column); };
  const WideString senderFax = formatPhone(format, user(u"FAX"));
  const WideString senderHome = formatPhone(format, user(u"HOME"));
  const WideString senderOffice = formatPhone(format, user(u"PHONE"));
  const WideString senderAddress = WideTrim(user(u"ADDRESS1") + u" " + user(u"ADDRESS2") + u" " +
                                            user(u"ADDRESS3") + u" " + user(u"ADDRESS4")) +
                                   u" " + user(u"CITY") + u", " + user(u"STATE") + u" " +
                                   WideTrim(user(u"COUNTRY")) + u" " + user(u"POSTALCODE");
  ComPtr<faxw::IFaxCoverPages> coverPages;
  throwIfFailed(m_provider->get_CoverPages(coverPages.put()));
  const ComPtr<faxw::IFaxCoverPage> coverPage =
      GetCoverPageByName(info.get(u"FaxCoverPage").toString(), coverPages.get());
  const WideString coverText = info.get(u"FaxMessage").toString();
  const WideString subject = info.get(u"FaxSubject").toString();
  const bool lead = SameText(info.get(u"BaseTable").toString(), u"LEAD");
  const WideString mainTable = lead ? data.MainTableName() : WideString();

  TMailMergeStatusList& list = engine.StatusList();
  int total = 0;
  auto sending = [&](int i) { return !list.GetSkip(i) && !copyFailed[i]; };
  for (int i = 0; i < list.Count(); ++i)
    if (sending(i)) ++total;
  int n = 0;
  for (int i = 0; i < list.Count(); ++i) {
    if (!sending(i)) continue;
    ++n;
    engine.CheckCanceled();
    const TMailMergeStatus& status = list.Item(i);
    const WideString name = WideTrim(status.FirstName + u" " + status.LastName);
    const WideString faxNumber = WideTrim(status.FaxNumber);
    if (!WideFileExists(status.FaxFileName)) {
      failEntry(engine, i,
                WideFormat(kFileMissing, {recipientLabel(status), faxNumber, status.FaxFileName}));
      continue;
    }
    TFaxRecipient parts;
    if (!parts.ParseFaxNumber(faxNumber)) {
      parts = TFaxRecipient();
      parts.LocalNumber = faxNumber;
    }
    const WideString step = WideFormat(kSendingStep, {n, total});
    engine.BeginProgressStep(step, 0, 500);
    engine.DebugMessage(kPreparing + name + u" (" + faxNumber + u")");

    const WideString sql = WideFormat(lead ? kLeadRowSQL : kContactRowSQL,
                                      {AnsiToWide(QuoteId(AnsiToWide(status.EntityID))),
                                       AnsiToWide(QuoteId(AnsiToWide(status.AddressID)))});
    const std::optional<std::vector<WideString>> row = data.ReadFirstRow(engine, sql);
    if (!row) {
      failEntry(engine, i, WideFormat(kQueryEmpty, {recipientLabel(status), faxNumber, sql}));
      engine.EndProgressStep(step);
      continue;
    }
    auto column = [&](RowColumn c) {
      return static_cast<std::size_t>(c) < row->size() ? (*row)[c] : WideString();
    };

    ComPtr<faxw::IFaxDoc> doc;
    Bstr fileName(status.FaxFileName);
    throwIfFailed(m_provider->CreateDocument(fileName.get(), doc.put()));
    throwIfFailed(doc->put_CoverPage(coverPage.get()));
    using D = faxw::IFaxDoc;
    putText(*doc, &D::put_CoverPageText, coverText);
    putText(*doc, &D::put_Subject, subject);
    putText(*doc, &D::put_RecipientAccountID, AnsiToWide(status.AccountID));
    putText(*doc, &D::put_RecipientAddress,
            WideTrim(column(rcAddress1) + u" " + column(rcAddress2) + u" " + column(rcAddress3) +
                     u" " + column(rcAddress4)));
    putText(*doc, &D::put_RecipientAddressID, AnsiToWide(status.AddressID));
    putText(*doc, &D::put_RecipientCity, column(rcCity));
    putText(*doc, &D::put_RecipientCompany, status.Account);
    if (lead) {
      try {
        putText(*doc, &D::put_RecipientEntityID, AnsiToWide(status.EntityID));
        putText(*doc, &D::put_MainTable, mainTable);
      } catch (const std::exception& e) {
        // Older providers do not know these two; the user may choose to fax anyway.
        if (!GetIgnorePropertyError())
          RaiseEngineError(WideString(msg::k579UnexpectedErrorSettingIFaxDocRecipientEntityID) +
                               u" " + withFullStop(ExceptionText(e)),
                           kErrFaxProvider);
      }
    } else {
      putText(*doc, &D::put_RecipientContactID, AnsiToWide(status.EntityID));
    }
    putText(*doc, &D::put_RecipientCountry, column(rcCountry));
    putText(*doc, &D::put_RecipientDepartment, column(rcDepartment));
    putText(*doc, &D::put_RecipientEmailAddress, WideTrim(column(rcEmail)));
    putText(*doc, &D::put_RecipientFaxNumberAreaCode, parts.AreaCode);
    putText(*doc, &D::put_RecipientFaxNumberCountryCode, parts.CountryCode);
    putText(*doc, &D::put_RecipientFaxNumberFormatted, formatPhone(format, faxNumber));
    putText(*doc, &D::put_RecipientFaxNumberLocalNumber, parts.LocalNumber);
    putText(*doc, &D::put_RecipientFaxNumberUnformatted, faxNumber);
    putText(*doc, &D::put_RecipientFirstName, status.FirstName);
    putText(*doc, &D::put_RecipientLastName, status.LastName);
    putText(*doc, &D::put_RecipientHomePhone, formatPhone(format, column(rcHomePhone)));
    putText(*doc, &D::put_RecipientOffice, column(rcDepartment));
    putText(*doc, &D::put_RecipientOfficePhone, column(rcWorkPhone));
    putText(*doc, &D::put_RecipientOpportunityID, AnsiToWide(status.OpportunityID));
    putText(*doc, &D::put_RecipientState, column(rcState));
    putText(*doc, &D::put_RecipientTitle, column(rcTitle));
    putText(*doc, &D::put_RecipientZip, column(rcPostalCode));
    putText(*doc, &D::put_SenderAddress, senderAddress);
    putText(*doc, &D::put_SenderCompany, user(u"USERCOMPANY"));
    putText(*doc, &D::put_SenderDepartment, user(u"DEPARTMENT"));
    putText(*doc, &D::put_SenderOffice, user(u"DEPARTMENT"));
    putText(*doc, &D::put_SenderEmailAddress, WideTrim(user(u"EMAIL")));
    putText(*doc, &D::put_SenderFaxNumber, senderFax);
    putText(*doc, &D::put_SenderHomePhone, senderHome);
    putText(*doc, &D::put_SenderOfficePhone, senderOffice);
    putText(*doc, &D::put_SenderName, user(u"USERNAME"));
    putText(*doc, &D::put_SenderTitle, user(u"TITLE"));

    VARIANT_BOOL sent = VARIANT_FALSE;
    throwIfFailed(m_provider->Send(doc.get(), &sent));
    if (sent)
      list.SetDelivered(i);
    else
      failEntry(engine, i, WideFormat(kSendFailed, {recipientLabel(status), faxNumber}));
    engine.EndProgressStep(step);
  }
  connected.Disconnect();
  engine.TraceExit(kWhere);
}

}  // namespace qdx::engine
