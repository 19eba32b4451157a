// The special merge fields: the template's preparation before the merge and the
// filling of the placeholders in each merged document; the query parameters of SQL
// fields and the user and account-manager values of their links.
#include "engine/template/special_fields.h"

#include "engine/data/merge_field_format.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host_events.h"
#include "engine/job_context.h"
#include "engine/registry_switches.h"
#include "engine/template/outlook_signature.h"
#include "engine/template/special_field_messages.h"
#include "platform/ado/ado_query.h"
#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/com/late_bound.h"
#include "shared/account_managers.h"
#include "shared/mapi_loader.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr int kWordMergeField = 59;  // wdFieldMergeField

bool IsPreview(const TJobContext& engine) {
  return engine.MergeSourceValue() == MergeSource::MergePreview;
}

WideString InfoText(const TJobContext& engine, std::u16string_view name) {
  const Variant value = engine.Info().get(name);
  return value.isEmpty() || value.isNull() ? WideString() : value.toString();
}

bool IsSignatureField(const LateBound& field) {
  if (field.get(u"Type").toInt32() != kWordMergeField) return false;
  const WideString code = field.object(u"Code").get(u"Text").toString();
  return WideContainsText(code, u"QDXMERGEFIELD") && WideContainsText(code, u"OUTLOOK_SIGNATURE");
}

WideString ReplaceAll(WideStringView text, WideStringView pattern, WideStringView value) {
  return WideStringReplace(text, pattern, value, rfReplaceAll | rfIgnoreCase);
}

WideString PhoneText(WideStringView value) {
  TMergeFieldFormat format;
  return format.FormatValue(value, {}, ftPhone);
}

}  // namespace

// The context's accessor lives with the class it makes, so that the context's own
// code needs nothing of the template phase.
TSpecialFields& JobSpecialFields(TJobContext& engine) {
  TJobState& job = engine.Job();
  if (!job.SpecialFields) job.SpecialFields = std::make_shared<TSpecialFields>(engine);
  return *job.SpecialFields;
}

TEngineDataAccess& TSpecialFields::Data() const {
  return m_engine.DataAccess();
}

// ---- the template ---------------------------------------------------------------------

void TSpecialFields::PrepareTemplate(const LateBound& document) {
  AddEnclosuresTo(document);
  m_engine.Progress().BeginProgressStep(msg::kProcessingSpecialFields, 20, 500);
  ProcessOutlookSignatureFields(document);
  ExtractSpecialFields(document);
  m_engine.Progress().EndProgressStep(msg::kProcessingSpecialFields);
  CheckOppProductTableFields();
}

void TSpecialFields::AddEnclosuresTo(const LateBound& document) {
  m_engine.TraceEnter(u"AddEnclosuresTo");
  docw::IQDXDocument* mergeDocument = m_engine.MergeDocument();
  ComPtr<docw::IEnclosures> enclosures;
  LONG count = 0;
  if (mergeDocument) {
    throwIfFailed(mergeDocument->get_Enclosures(enclosures.put()));
    throwIfFailed(enclosures->get_Count(&count));
  }
  if (count > 0 && ReadRegistryBool(u"AddEnclosures", true)) {
    const LateBound range = document.object(u"Characters").object(u"Last");
    range.call(u"InsertParagraphAfter");
    range.call(u"InsertAfter", {Variant(TranslateWide(msg::kEnclosures))});
    for (LONG i = 0; i < count; ++i) {
      ComPtr<docw::IEnclosure> enclosure;
      throwIfFailed(enclosures->get_Item(i, enclosure.put()));
      LONG number = 0;
      Bstr name;
      throwIfFailed(enclosure->get_Count(&number));
      throwIfFailed(enclosure->get_Name(name.put()));
      range.call(u"InsertParagraphAfter");
      range.call(
          u"InsertAfter",
          {Variant(WideFormat(msg::kEnclosureLine, {static_cast<int>(number), name.str()}))});
    }
    range.call(u"InsertParagraphAfter");
  }
  m_engine.TraceExit(u"AddEnclosuresTo");
}

void TSpecialFields::ProcessOutlookSignatureFields(const LateBound& document) {
  m_engine.TraceEnter(u"ProcessOutlookSignatureFields");
  const LateBound& info = m_engine.Info();
  if (info.get(u"OutputTo").toInt32() != docw::otEmail ||
      info.get(u"EmailClient").toInt32() != docw::emailOutlook) {
    DeleteOutlookSignatureFields(document);
    m_engine.TraceExit(u"ProcessOutlookSignatureFields");
    return;
  }
  const LateBound fields = document.object(u"Fields");
  for (int i = fields.get(u"Count").toInt32(); i >= 1; --i) {
    const LateBound field = fields.object(u"Item", {Variant(i)});
    if (!IsSignatureField(field)) continue;
    const WideString file = GetOutlookSignatureFile();
    if (file.empty()) {
      DeleteOutlookSignatureFields(document);
      break;
    }
    field.call(u"Select");
    m_engine.WordApplication()
        .object(u"Selection")
        .call(u"InsertFile", {},
              {{u"FileName", Variant(file)},
               {u"Range", Variant(u"")},
               {u"ConfirmConversions", Variant(false)},
               {u"Link", Variant(false)},
               {u"Attachment", Variant(false)}});
  }
  m_engine.TraceExit(u"ProcessOutlookSignatureFields");
}

void TSpecialFields::DeleteOutlookSignatureFields(const LateBound& document) {
  const LateBound fields = document.object(u"Fields");
  for (int i = fields.get(u"Count").toInt32(); i >= 1; --i) {
    const LateBound field = fields.object(u"Item", {Variant(i)});
    if (IsSignatureField(field)) field.call(u"Delete");
  }
}

WideString TSpecialFields::GetOutlookSignatureFile() {
  const int version = GetOutlookMajorVersion();
  WideString name;
  if (version == 9)
    name =
        ansiToWide(GetOutlook2000SignatureName(wideToAnsi(InfoText(m_engine, u"MAPIProfileName"))));
  else if (version == 10)
    name = GetOutlookNewSignatureName();
  else if (version != 9)
    name = GetOutlookProfileAccountValue(InfoText(m_engine, u"MAPIProfileName"));
  if (name.empty()) return {};
  const WideString folder = GetOutlookSignatureFolder();
  if (folder.empty() || !WideDirectoryExists(folder)) return {};
  const WideString file = folder + name + u".rtf";
  return WideFileExists(file) ? file : WideString();
}

void TSpecialFields::ExtractSpecialFields(const LateBound& document) {
  m_engine.TraceEnter(u"ExtractSpecialFields");
  // Each job fills the placeholders of its own template only: fields of an earlier
  // job would be looked for in vain.
  m_fields.Clear();
  const LateBound fields = document.object(u"Fields");
  for (int i = fields.get(u"Count").toInt32(); i >= 1; --i) {
    const Variant item = fields.get(u"Item", {Variant(i)});
    const LateBound field(item);
    if (field.get(u"Type").toInt32() != kWordMergeField) continue;
    const WideString code = field.object(u"Code").get(u"Text").toString();
    if (!WideContainsText(code, u"QDXMergeField") || !WideContainsText(code, u"QDXSPECIAL"))
      continue;
    field.call(u"Select");
    TQDXMergeField& added = m_fields.AddField(item.toDispatch(), code);
    m_engine.WordApplication().object(u"Selection").put(u"Text", Variant(added.GetIdentifier()));
  }
  if (m_fields.Count() > 0) m_fields.AddDefaultParameters();
  m_engine.TraceExit(u"ExtractSpecialFields");
}

WideString TSpecialFields::FirstRowOpportunityID(WideStringView sql,
                                                 const std::vector<TBoundValue>& values) {
  auto query = Data().GetData(sql, true, values);
  ado::Recordset& rs = *query->Recordset();
  if (rs.atEOF()) return {};
  return GetFieldAsWide(rs.field(0L));
}

void TSpecialFields::CheckOppProductTableFields() {
  if (m_fields.Count() == 0 || !m_fields.HasOppProductTable()) return;
  if (m_engine.JobData() && m_engine.JobData()->IsOpportunityMerge(m_engine)) return;
  const WideString templateName = InfoText(m_engine, u"TemplatePluginName");
  if (!IsPreview(m_engine))
    RaiseEngineError(msg::k575TemplateContainsQDXSPECIALOPPPRODUCTTABLEField, {templateName}, 575);
  const bool oracle = Data().KnownDatabaseType() == 2;
  const WideString contact = InfoText(m_engine, u"CurrentContactID");
  WideString opportunity =
      FirstRowOpportunityID(oracle ? u"SELECT OPPORTUNITYID FROM OPPORTUNITY_CONTACT WHERE "
                                     u"(ROWNUM = 1) AND (CONTACTID = :CONTACTID)"
                                   : u"SELECT TOP 1 OPPORTUNITYID FROM OPPORTUNITY_CONTACT WHERE "
                                     u"(CONTACTID = :CONTACTID)",
                            {{u"CONTACTID", Variant(contact)}});
  if (opportunity.empty()) {
    opportunity = FirstRowOpportunityID(oracle ? u"SELECT OPPORTUNITYID FROM OPPORTUNITY WHERE "
                                                 u"(ROWNUM = 1)"
                                               : u"SELECT TOP 1 OPPORTUNITYID FROM OPPORTUNITY",
                                        {});
    if (opportunity.empty())
      RaiseEngineError(msg::k575OpportunityIDHaveAccessCouldFound, {templateName}, 575);
  }
  m_engine.Info().put(u"OpportunityID", Variant(opportunity));
}

// ---- the merged documents -------------------------------------------------------------

void TSpecialFields::ProcessSpecialFields(int first, int last, int index) {
  if (m_fields.Count() == 0) return;
  m_engine.TraceEnter(u"ProcessSpecialFields");
  const LateBound document = m_engine.WordApplication().object(u"ActiveDocument");
  TMailMergeStatusList& status = m_engine.StatusList();
  const bool single = first == 0 && last == 0;
  for (int f = 0; f < m_fields.Count(); ++f) {
    TQDXMergeField& field = m_fields.GetItem(f);
    if (field.Type_ == ftSpecialEmailOptions) {
      // Such a field says how the message goes out and shows nothing in the
      // document: its placeholders are only removed.
      while (!field.FindIdentifierRange(document).isEmpty()) {
      }
      continue;
    }
    if (field.Type_ != ftSpecialOppProductTable && field.Type_ != ftSpecialSQL &&
        field.Type_ != ftSpecialCustom)
      continue;
    int entry = index;
    for (int k = first; k <= last; ++k) {
      if (!single) {
        entry = status.NextNotSkipped(entry + 1);
        if (entry < 0) break;
      }
      const Variant found = field.FindIdentifierRange(document);
      if (found.isEmpty()) {
        RaiseEngineError(field.Type_ == ftSpecialOppProductTable
                             ? msg::k575QDXSPECIALOPPPRODUCTTABLEFieldIdentifierExpected
                         : field.Type_ == ftSpecialSQL
                             ? msg::k575QDXSPECIALSQLFieldIdentifierExpected
                             : msg::k575QDXSPECIALCUSTOMFieldIdentifierExpected,
                         575);
      }
      const LateBound range(found);
      if (field.Type_ == ftSpecialOppProductTable) {
        const std::string opportunity = status.Item(entry).OpportunityID;
        std::string code;
        long double rate = 0;
        if (m_engine.MultiCurrencyValue()) {
          const TOpportunityExchangeRate* found =
              m_engine.OpportunityExchangeRates().FindByOpportunityID(opportunity);
          if (!found)
            RaiseEngineError(msg::k577ExchangeRateInformationCouldFound, {AnsiToWide(opportunity)},
                             577);
          code = found->Code;
          rate = found->Value;
        }
        InsertOppProductTable(opportunity, code, field, range, rate);
      } else if (field.Type_ == ftSpecialSQL) {
        InsertSQLField(entry, range, field);
      } else {
        ProcessCustomField(field, range, entry);
      }
    }
  }
  m_engine.TraceExit(u"ProcessSpecialFields");
}

void TSpecialFields::ProcessCustomField(TQDXMergeField& field, const LateBound& range, int index) {
  const TMergeFieldParameter* name = field.Parameters.FindByName(u"FieldName");
  if (!name) return;
  const TMailMergeStatus& entry = m_engine.StatusList().Item(index);
  const WideString mainTable = m_engine.JobData() ? m_engine.JobData()->MainTableName() : u"";
  const bool contact = WideCompareText(mainTable, u"CONTACT") == 0;
  const EventAnswers answers = m_engine.Exchange(
      enginew::kOnCustomFieldName,
      {Variant(name->Value), Variant(range.dispatch()), Variant(AnsiToWide(entry.AccountID)),
       Variant(AnsiToWide(entry.AddressID)),
       Variant(contact ? AnsiToWide(entry.EntityID) : WideString()),
       Variant(AnsiToWide(entry.OpportunityID)), Variant(InfoText(m_engine, u"TemplatePluginID")),
       Variant(InfoText(m_engine, u"UserID")), Variant(IsPreview(m_engine)), Variant(mainTable),
       Variant(AnsiToWide(entry.EntityID)), Variant(m_engine.JobID()),
       Variant(m_engine.TicketID())},
      event_values::CustomFieldName());
  if (answers.Succeeded()) return;
  const Variant& error = answers[u"Error"];
  if (error.isEmpty()) {
    RaiseEngineError(WideFormat(msg::k575UnknownErrorCustomField, {name->Value}) +
                         msg::kCustomFieldAdvice + u".",
                     575);
  }
  RaiseEngineError(WideFormat(msg::k575ErrorCustomField, {name->Value}) + msg::kCustomFieldAdvice +
                       u": " + error.toString(),
                   575);
}

// ---- parameters -----------------------------------------------------------------------

const TAccountManager& TSpecialFields::AccountManagerOf(int index) const {
  const std::string accountID = m_engine.StatusList().GetAccountID(index);
  const TAccountManager* manager = m_engine.AccountManagers().FindByAccountID(accountID);
  if (!manager)
    RaiseEngineError(msg::k539LocateAccountManagerInfoAccountID, {AnsiToWide(accountID)}, 539);
  return *manager;
}

TBoundQuery TSpecialFields::ReplaceSQLFieldParameters(WideStringView sql, int index) {
  TBoundQuery query{WideString(sql), {}};
  const TMailMergeStatus& entry = m_engine.StatusList().Item(index);
  // Only the markers the text holds get a value, and only their values are looked
  // up; the recipient's values travel as bound parameters, so a value can never
  // change what the statement does.
  auto bind = [&](const char16_t* name, const auto& value) {
    if (WideContainsText(sql, WideString(u":") + name))
      query.Values.push_back({name, Variant(WideString(value()))});
  };
  bind(u"AccountManagerID", [&] { return AnsiToWide(AccountManagerOf(index).AccountManagerID); });
  bind(u"AccountID", [&] { return AnsiToWide(entry.AccountID); });
  bind(u"AddressID", [&] { return AnsiToWide(entry.AddressID); });
  bind(u"OpportunityID", [&] { return AnsiToWide(entry.OpportunityID); });
  bind(u"UserID", [&] { return InfoText(m_engine, u"UserID"); });
  const WideString mainTable = m_engine.JobData() ? m_engine.JobData()->MainTableName() : u"";
  bind(u"ContactID", [&] {
    return WideCompareText(mainTable, u"CONTACT") == 0 ? AnsiToWide(entry.EntityID) : WideString();
  });
  bind(u"LeadID", [&] {
    return WideCompareText(mainTable, u"LEAD") == 0 ? AnsiToWide(entry.EntityID) : WideString();
  });
  bind(u"TicketID", [&] { return m_engine.TicketID(); });
  bind(u"GroupID", [&] { return InfoText(m_engine, u"GroupID"); });
  return query;
}

WideString TSpecialFields::ReplaceUserParameters(WideStringView text) {
  if (!WideContainsText(text, u":QDX")) return WideString(text);
  IJobData* data = m_engine.JobData();
  auto detail = [&](std::u16string_view column) {
    return data ? data->UserDetail(column) : std::u16string();
  };
  WideString out = ReplaceAll(text, u":QDXUserEmail", detail(u"EMAIL"));
  out = ReplaceAll(out, u":QDXUserName", detail(u"USERNAME"));
  out = ReplaceAll(out, u":QDXUserTitle", detail(u"TITLE"));
  out = ReplaceAll(out, u":QDXUserPhone", PhoneText(detail(u"PHONE")));
  return ReplaceAll(out, u":QDXUserFax", PhoneText(detail(u"FAX")));
}

WideString TSpecialFields::ReplaceAccountManagerParameters(WideStringView text, int index) {
  if (!WideContainsText(text, u":QDX")) return WideString(text);
  const TAccountManager& manager = AccountManagerOf(index);
  WideString out = ReplaceAll(text, u":QDXAccountManagerEmail", manager.EmailAddress);
  out = ReplaceAll(out, u":QDXAccountManagerName", manager.UserName);
  out = ReplaceAll(out, u":QDXAccountManagerTitle", manager.Title);
  out = ReplaceAll(out, u":QDXAccountManagerPhone", PhoneText(manager.Phone));
  return ReplaceAll(out, u":QDXAccountManagerFax", PhoneText(manager.Fax));
}

}  // namespace qdx::engine
