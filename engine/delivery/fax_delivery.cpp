#include "engine/delivery/fax_delivery.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "engine/data/data_access.h"
#include "engine/data/merge_field_format.h"
#include "engine/data/recipient_selection.h"
#include "engine/delivery/fax_recipient.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "engine/job_data.h"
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
    u"SELECT OPTIONVALUE FROM USEROPTIONS WHERE (USERID = :USERID) AND (NAME = 'FaxProvider') AND "
    u"(CATEGORY = 'General')";
constexpr char16_t kContactRowSQL[] =
    u"SELECT A1.EMAIL, A1.DEPARTMENT, A1.HOMEPHONE, A1.WORKPHONE, A1.TITLE, A2.ADDRESS1, "
    u"A2.ADDRESS2, A2.ADDRESS3, A2.ADDRESS4, A2.CITY, A2.COUNTRY, A2.STATE, A2.POSTALCODE FROM "
    u"CONTACT A1 INNER JOIN ADDRESS A2 ON A1.CONTACTID = A2.ENTITYID WHERE (A1.CONTACTID = "
    u":ENTITYID) AND (A2.ADDRESSID = :ADDRESSID)";
constexpr char16_t kLeadRowSQL[] =
    u"SELECT A1.EMAIL, NULL AS DEPARTMENT, A1.HOMEPHONE, A1.WORKPHONE, A1.TITLE, A2.ADDRESS1, "
    u"A2.ADDRESS2, A2.ADDRESS3, A2.ADDRESS4, A2.CITY, A2.COUNTRY, A2.STATE, A2.POSTALCODE FROM "
    u"LEAD A1 INNER JOIN LEAD_ADDRESS A2 ON A1.LEADID = A2.LEADID WHERE (A1.LEADID = :ENTITYID) "
    u"AND (A2.LEAD_ADDRESSID = :ADDRESSID)";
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

void failEntry(TJobContext& engine, int index, WideStringView message) {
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

// What every recipient's fax document shares: the sender, the cover and the
// document's fax values, read once per sending.
struct FaxJob {
  TMergeFieldFormat format;
  ComPtr<faxw::IFaxCoverPage> coverPage;
  WideString coverText;
  WideString subject;
  bool editAfter = false;  // each recipient's subject is the one the user edited
  bool lead = false;
  WideString mainTable;  // lead merges only
  WideString senderAddress;
  WideString senderCompany;
  WideString senderDepartment;
  WideString senderEmail;
  WideString senderFax;
  WideString senderHome;
  WideString senderOffice;
  WideString senderName;
  WideString senderTitle;
};

FaxJob prepareFaxJob(TJobContext& engine, IJobData& data, faxw::IFaxProvider& provider) {
  FaxJob job;
  auto user = [&](const char16_t* column) { return data.UserDetail(column); };
  job.senderFax = formatPhone(job.format, user(u"FAX"));
  job.senderHome = formatPhone(job.format, user(u"HOME"));
  job.senderOffice = formatPhone(job.format, user(u"PHONE"));
  job.senderAddress = WideTrim(user(u"ADDRESS1") + u" " + user(u"ADDRESS2") + u" " +
                               user(u"ADDRESS3") + u" " + user(u"ADDRESS4")) +
                      u" " + user(u"CITY") + u", " + user(u"STATE") + u" " +
                      WideTrim(user(u"COUNTRY")) + u" " + user(u"POSTALCODE");
  job.senderCompany = user(u"USERCOMPANY");
  job.senderDepartment = user(u"DEPARTMENT");
  job.senderEmail = WideTrim(user(u"EMAIL"));
  job.senderName = user(u"USERNAME");
  job.senderTitle = user(u"TITLE");
  const LateBound& info = engine.Info();
  ComPtr<faxw::IFaxCoverPages> coverPages;
  throwIfFailed(provider.get_CoverPages(coverPages.put()));
  job.coverPage = GetCoverPageByName(info.get(u"FaxCoverPage").toString(), coverPages.get());
  job.coverText = info.get(u"FaxMessage").toString();
  job.subject = info.get(u"FaxSubject").toString();
  job.editAfter = info.get(u"EditAfter").toBool();
  job.lead = SameText(info.get(u"BaseTable").toString(), u"LEAD");
  if (job.lead) job.mainTable = data.MainTableName();
  return job;
}

// A number the parser cannot split is dialled whole, as its local number.
TFaxRecipient faxNumberParts(const WideString& faxNumber) {
  TFaxRecipient parts;
  if (!parts.ParseFaxNumber(faxNumber)) {
    parts = TFaxRecipient();
    parts.LocalNumber = faxNumber;
  }
  return parts;
}

TBoundQuery recipientRowQuery(bool lead, const TMailMergeStatus& status) {
  return {lead ? kLeadRowSQL : kContactRowSQL,
          {{u"ENTITYID", Variant(AnsiToWide(status.EntityID))},
           {u"ADDRESSID", Variant(AnsiToWide(status.AddressID))}}};
}

WideString columnOf(const std::vector<WideString>& row, RowColumn c) {
  return static_cast<std::size_t>(c) < row.size() ? row[c] : WideString();
}

ComPtr<faxw::IFaxDoc> createFaxDocument(faxw::IFaxProvider& provider, WideStringView fileName) {
  ComPtr<faxw::IFaxDoc> doc;
  Bstr file(fileName);
  throwIfFailed(provider.CreateDocument(file.get(), doc.put()));
  return doc;
}

using FaxDoc = faxw::IFaxDoc;

void putCoverAndSubject(TJobContext& engine, faxw::IFaxDoc& doc, const FaxJob& job,
                        const TMailMergeStatus& status) {
  throwIfFailed(doc.put_CoverPage(job.coverPage.get()));
  putText(doc, &FaxDoc::put_CoverPageText, job.coverText);
  if (!job.editAfter) {
    putText(doc, &FaxDoc::put_Subject, job.subject);
    return;
  }
  const std::optional<LateBound> edit = engine.FindEditInfo(status.EntityID);
  putText(doc, &FaxDoc::put_Subject, edit ? edit->get(u"Subject").toString() : WideString());
}

// A lead names its entity and table, a contact its contact id.
void putRecipientEntity(faxw::IFaxDoc& doc, const FaxJob& job, const TMailMergeStatus& status) {
  if (!job.lead) {
    putText(doc, &FaxDoc::put_RecipientContactID, AnsiToWide(status.EntityID));
    return;
  }
  try {
    putText(doc, &FaxDoc::put_RecipientEntityID, AnsiToWide(status.EntityID));
    putText(doc, &FaxDoc::put_MainTable, job.mainTable);
  } catch (const std::exception& e) {
    // Older providers do not know these two; the user may choose to fax anyway.
    if (!GetIgnorePropertyError())
      RaiseEngineError(WideString(msg::k579UnexpectedErrorSettingIFaxDocRecipientEntityID) + u" " +
                           withFullStop(ExceptionText(e)),
                       kErrFaxProvider);
  }
}

void putRecipient(faxw::IFaxDoc& doc, FaxJob& job, const TMailMergeStatus& status,
                  const TFaxRecipient& parts, const WideString& faxNumber,
                  const std::vector<WideString>& row) {
  auto column = [&row](RowColumn c) { return columnOf(row, c); };
  putText(doc, &FaxDoc::put_RecipientAccountID, AnsiToWide(status.AccountID));
  putText(doc, &FaxDoc::put_RecipientAddress,
          WideTrim(column(rcAddress1) + u" " + column(rcAddress2) + u" " + column(rcAddress3) +
                   u" " + column(rcAddress4)));
  putText(doc, &FaxDoc::put_RecipientAddressID, AnsiToWide(status.AddressID));
  putText(doc, &FaxDoc::put_RecipientCity, column(rcCity));
  putText(doc, &FaxDoc::put_RecipientCompany, status.Account);
  putRecipientEntity(doc, job, status);
  putText(doc, &FaxDoc::put_RecipientCountry, column(rcCountry));
  putText(doc, &FaxDoc::put_RecipientDepartment, column(rcDepartment));
  putText(doc, &FaxDoc::put_RecipientEmailAddress, WideTrim(column(rcEmail)));
  putText(doc, &FaxDoc::put_RecipientFaxNumberAreaCode, parts.AreaCode);
  putText(doc, &FaxDoc::put_RecipientFaxNumberCountryCode, parts.CountryCode);
  putText(doc, &FaxDoc::put_RecipientFaxNumberFormatted, formatPhone(job.format, faxNumber));
  putText(doc, &FaxDoc::put_RecipientFaxNumberLocalNumber, parts.LocalNumber);
  putText(doc, &FaxDoc::put_RecipientFaxNumberUnformatted, faxNumber);
  putText(doc, &FaxDoc::put_RecipientFirstName, status.FirstName);
  putText(doc, &FaxDoc::put_RecipientLastName, status.LastName);
  putText(doc, &FaxDoc::put_RecipientHomePhone, formatPhone(job.format, column(rcHomePhone)));
  putText(doc, &FaxDoc::put_RecipientOffice, column(rcDepartment));
  putText(doc, &FaxDoc::put_RecipientOfficePhone, column(rcWorkPhone));
  putText(doc, &FaxDoc::put_RecipientOpportunityID, AnsiToWide(status.OpportunityID));
  putText(doc, &FaxDoc::put_RecipientState, column(rcState));
  putText(doc, &FaxDoc::put_RecipientTitle, column(rcTitle));
  putText(doc, &FaxDoc::put_RecipientZip, column(rcPostalCode));
}

void putSender(faxw::IFaxDoc& doc, const FaxJob& job) {
  putText(doc, &FaxDoc::put_SenderAddress, job.senderAddress);
  putText(doc, &FaxDoc::put_SenderCompany, job.senderCompany);
  putText(doc, &FaxDoc::put_SenderDepartment, job.senderDepartment);
  putText(doc, &FaxDoc::put_SenderOffice, job.senderDepartment);
  putText(doc, &FaxDoc::put_SenderEmailAddress, job.senderEmail);
  putText(doc, &FaxDoc::put_SenderFaxNumber, job.senderFax);
  putText(doc, &FaxDoc::put_SenderHomePhone, job.senderHome);
  putText(doc, &FaxDoc::put_SenderOfficePhone, job.senderOffice);
  putText(doc, &FaxDoc::put_SenderName, job.senderName);
  putText(doc, &FaxDoc::put_SenderTitle, job.senderTitle);
}

void connectProvider(faxw::IFaxProvider& provider, TJobContext& engine) {
  Bstr connection(engine.ConnectionStringValue());
  throwIfFailed(provider.put_ConnectionString(connection.get()));
  Bstr jobOptions(engine.Info().get(u"FaxJobOptions").toString());
  throwIfFailed(provider.put_JobOptions(jobOptions.get()));
  Bstr userID(engine.UserIDValue());
  throwIfFailed(provider.put_UserID(userID.get()));
  throwIfFailed(provider.Connect());
}

// One recipient's fax document, sent; a failure of the recipient's own is logged
// on its entry and sending goes on.
void sendToRecipient(faxw::IFaxProvider& provider, TJobContext& engine, IJobData& data, FaxJob& job,
                     int index, WideStringView step) {
  const TMailMergeStatus& status = engine.StatusList().Item(index);
  const WideString faxNumber = WideTrim(status.FaxNumber);
  const WideString faxFile = status.FaxFileName;
  if (!WideFileExists(faxFile)) {
    failEntry(engine, index,
              WideFormat(kFileMissing, {recipientLabel(status), faxNumber, faxFile}));
    return;
  }
  const TFaxRecipient parts = faxNumberParts(faxNumber);
  engine.Progress().BeginProgressStep(step, 0, 500);
  engine.DebugMessage(kPreparing + WideTrim(status.FirstName + u" " + status.LastName) + u" (" +
                      faxNumber + u")");
  const TBoundQuery query = recipientRowQuery(job.lead, status);
  const std::optional<std::vector<WideString>> row = data.ReadFirstRow(engine, query);
  if (!row) {
    failEntry(engine, index,
              WideFormat(kQueryEmpty, {recipientLabel(status), faxNumber, query.SQL}));
  } else {
    const ComPtr<faxw::IFaxDoc> doc = createFaxDocument(provider, faxFile);
    putCoverAndSubject(engine, *doc, job, status);
    putRecipient(*doc, job, status, parts, faxNumber, *row);
    putSender(*doc, job);
    VARIANT_BOOL sent = VARIANT_FALSE;
    throwIfFailed(provider.Send(doc.get(), &sent));
    if (sent)
      engine.StatusList().SetDelivered(index);
    else
      failEntry(engine, index, WideFormat(kSendFailed, {recipientLabel(status), faxNumber}));
  }
  engine.Progress().EndProgressStep(step);
}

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

void TFaxDelivery::CreateFaxProvider(TJobContext& engine, IJobData& data) {
  engine.TraceEnter(u"CreateFaxProvider");
  std::optional<WideString> option;
  if (auto row = data.ReadFirstRow(
          engine, {kProviderOptionSQL, {{u"USERID", Variant(engine.UserIDValue())}}}))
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

std::vector<bool> TFaxDelivery::copyFaxFiles(TJobContext& engine, bool attachments) {
  TMailMergeStatusList& list = engine.StatusList();
  std::vector<bool> failed(static_cast<std::size_t>(list.Count()), false);
  if (!attachments) {
    for (int i = 0; i < list.Count(); ++i) list.SetFaxFileName(i, list.Item(i).MergedFileName);
    return failed;
  }
  // The provider may consume the file it faxes; the attachment steps keep theirs.
  engine.Progress().BeginProgressStep(kCopyingStep, 25, 500);
  const TStatusPath::Text folder = WideIncludeTrailingPathDelimiter(engine.JobFolder());
  for (int i = 0; i < list.Count(); ++i) {
    engine.Progress().CheckCanceled();
    TStatusEdit status = list.Edit(i);
    if (status->MergedFileName.empty() || !WideFileExists(status->MergedFileName.str())) continue;
    status->FaxFileName = status->MergedFileName;
    const fs::path source = pathFromWide(status->MergedFileName.str());
    const TStatusPath copy(folder, status->MergedFileName.Name());
    std::error_code error;
    if (pathFromWide(copy.str()) != source)
      fs::copy_file(source, pathFromWide(copy.str()), fs::copy_options::overwrite_existing, error);
    if (error) {
      // The recipient fails here with the reason: sent on, it would stand as
      // delivered while its copy for the attachment steps was never written.
      failEntry(engine, i,
                WideFormat(kCopyFailed, {recipientLabel(*status), WideTrim(status->FaxNumber),
                                         status->MergedFileName.str(), copy.str(),
                                         withFullStop(utf8ToUtf16(error.message()))}));
      failed[i] = true;
      continue;
    }
    status->MergedFileName = copy;
  }
  engine.Progress().EndProgressStep(kCopyingStep);
  return failed;
}

void TFaxDelivery::SendDocumentsViaFax(TJobContext& engine, IJobData& data, int outputTo) {
  if (outputTo != docw::otFax) return;
  engine.TraceEnter(kWhere);
  const std::vector<bool> copyFailed =
      copyFaxFiles(engine, engine.Info().get(u"DoAttachments").toBool());
  ensureProvider();
  connectProvider(*m_provider, engine);
  ConnectionGuard connected(*m_provider);
  FaxJob job = prepareFaxJob(engine, data, *m_provider);

  TMailMergeStatusList& list = engine.StatusList();
  auto sending = [&](int i) { return !list.GetSkip(i) && !copyFailed[i]; };
  int total = 0;
  for (int i = 0; i < list.Count(); ++i)
    if (sending(i)) ++total;
  int n = 0;
  for (int i = 0; i < list.Count(); ++i) {
    if (!sending(i)) continue;
    ++n;
    engine.Progress().CheckCanceled();
    sendToRecipient(*m_provider, engine, data, job, i, WideFormat(kSendingStep, {n, total}));
  }
  connected.Disconnect();
  engine.TraceExit(kWhere);
}

}  // namespace qdx::engine
