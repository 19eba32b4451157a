#include "engine/job/crm_job_data.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/data/data_access.h"
#include "engine/data/data_source.h"
#include "engine/data/data_source_fill.h"
#include "engine/data/group_requests.h"
#include "engine/data/job_lookups.h"
#include "engine/data/main_table_steps.h"
#include "engine/data/merge_field_format.h"
#include "engine/data/recipient_checks.h"
#include "engine/delivery/fax_recipient.h"
#include "engine/host/edit_rounds.h"
#include "engine/job_context.h"
#include "engine/template/merge_fields_xml.h"
#include "engine/template/special_fields.h"
#include "platform/ado/ado_query.h"
#include "platform/ado/recordset.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "shared/mail_merge_const.h"
#include "shared/main_table_fields.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
constexpr char16_t kTemplateSQL[] =
    u"SELECT DATA, NAME, FAMILY, TYPE FROM PLUGIN WHERE PLUGINID = :PLUGINID";

std::u16string Text(TJobContext& engine, const char16_t* name) {
  return engine.Info().get(name).toString();
}

bool IsEmptyValue(const Variant& value) {
  return value.vt == VT_NULL || value.vt == VT_EMPTY;
}
}  // namespace

TCRMJobData::TCRMJobData() = default;
TCRMJobData::~TCRMJobData() = default;

TEngineDataAccess& TCRMJobData::Data() {
  if (!m_data) throw Exception("The data components of the job do not exist.");
  return *m_data;
}

TRecipientSelection TCRMJobData::Selection(TJobContext& engine, IdLists lists) const {
  TRecipientSelection selection;
  selection.MergeSource = static_cast<int>(engine.MergeSourceValue());
  selection.MergeWith = engine.Info().get(u"MergeWith").toInt32();
  selection.CurrentContactID = Text(engine, u"CurrentContactID");
  selection.CurrentEntityID = Text(engine, u"CurrentEntityID");
  if (lists == IdLists::Read) {
    selection.ContactIDs = Text(engine, u"ContactIDs");
    selection.EntityIDs = Text(engine, u"EntityIDs");
  }
  selection.GroupID = Text(engine, u"GroupID");
  selection.AccountID = Text(engine, u"AccountID");
  selection.OpportunityID = Text(engine, u"OpportunityID");
  selection.BaseTable = Text(engine, u"BaseTable");
  selection.OutputTo = engine.Info().get(u"OutputTo").toInt32();
  // The recipient counts test these columns for missing addresses and numbers.
  selection.EmailFieldName = MainTableFields().Email().FieldName;
  selection.FaxFieldName = MainTableFields().Fax().FieldName;
  selection.DatabaseType = m_databaseType;
  selection.Group = &m_group;
  return selection;
}

void TCRMJobData::CreateDataComponents(TJobContext& engine) {
  m_data = std::make_unique<TEngineDataAccess>(engine);
  m_data->ConnectionString = engine.ConnectionStringValue();
  m_data->UserID = engine.UserIDValue();
  m_data->SiteCode = engine.SiteCodeValue();
  m_data->BaseKeyCode = engine.BaseKeyCodeValue();
  m_data->Remote = engine.RemoteValue();
  m_data->Cookies = engine.Cookies();
  m_data->GroupInfo = &m_group;
  m_data->CreateDataComponents(engine.TransportTypeValue());
}

void TCRMJobData::LoadMainTable(TJobContext& engine) {
  // A preview's template is a file that need not be in the database yet: its own
  // properties name its main table.
  m_mainTable = engine.MergeSourceValue() == MergeSource::MergePreview
                    ? engine.TemplateMainTable()
                    : DetermineMainTableName(engine, Data(), engine.Info());
  LoadMainTableFields(engine, Data(), Text(engine, u"BaseTable"), m_mainTable,
                      pathFromWide(engine.DebugFolder()));
  const LONG with = engine.Info().get(u"MergeWith").toInt32();
  if (with == withCurrentGroup || with == withSpecificGroup)
    GetGroupSQL(engine, Data(), m_group, Text(engine, u"GroupID"));
}

InitialData TCRMJobData::GetInitialData(TJobContext& engine) {
  Data().GetInitialData(engine.MultiCurrencyValue(), engine.BaseCurrencySymbolValue());
  return {Data().JobID(), Data().UserDetail(u"USERNAME")};
}

void TCRMJobData::ValidateRecipients(TJobContext& engine) {
  Data().SetDatabaseType();
  m_databaseType = Data().DatabaseType();
  engine.Progress().CheckCanceled();
  ValidateCountData(engine, Data(), Selection(engine), engine.MergeSilentlyValue(),
                    pathFromWide(engine.DebugFolder()));
}

std::optional<TemplateRow> TCRMJobData::ReadTemplate(TJobContext&, const std::u16string& pluginID,
                                                     const std::u16string& fileName) {
  auto query = Data().LookUp(kTemplateSQL, {{u"PLUGINID", Variant(pluginID)}});
  const ado::RecordsetPtr& rs = query->Recordset();
  if (!rs || rs->atEOF()) return std::nullopt;
  TemplateRow row;
  row.dataNull = IsEmptyValue(rs->field(0L).Value());
  if (!row.dataNull) SaveBlobFieldToFile(rs->field(0L), fileName, Durability::Unsynced);
  const Variant name = rs->field(1L).Value();
  const Variant family = rs->field(2L).Value();
  const Variant type = rs->field(3L).Value();
  row.name = IsEmptyValue(name) ? std::u16string() : name.toString();
  row.family = IsEmptyValue(family) ? std::u16string() : family.toString();
  row.type = IsEmptyValue(type) ? 0 : type.toInt32();
  return row;
}

void TCRMJobData::ProcessMergeFields(TJobContext& engine, const LateBound& document) {
  const TMergeFieldsJob job{
      MainTableFields(),
      [this](WideStringView text) { return ResolveTableName(Data(), m_entities, text); },
      engine.Info().get(u"OutputTo").toInt32(), 16, pathFromWide(engine.DebugFolder())};
  ProcessMergeFieldsXML(engine, document, m_items, job);
}

std::u16string TCRMJobData::GetPreviewEntity(TJobContext& engine) {
  return engine::GetPreviewEntity(engine, Data(), MainTableFields(), m_mainTable,
                                  Text(engine, u"CurrentEntityID"));
}

std::u16string TCRMJobData::PopulateDataSource(TJobContext& engine) {
  const LateBound& info = engine.Info();
  TDataSourceJob job;
  job.Selection = Selection(engine);
  // A large job's id list is read into its criteria here and its text let go, so
  // that the fill does not hold both to its end.
  job.Criteria = GetIdListCriteria(job.Selection);
  if (job.Criteria) {
    WideString().swap(job.Selection.ContactIDs);
    WideString().swap(job.Selection.EntityIDs);
  }
  job.UserID = engine.UserIDValue();
  job.MainTable = m_mainTable;
  job.DoAttachments = info.get(u"DoAttachments").toBool();
  job.DoHistory = info.get(u"DoHistory").toBool();
  job.DoNotSolicit = info.get(u"DoNotSolicit").toBool();
  job.OpportunityID = Text(engine, u"OpportunityID");
  job.OpportunityName = Text(engine, u"OpportunityName");
  job.TemplatePluginName = Text(engine, u"TemplatePluginName");
  job.DataSourceFile = DataSourceFileName(pathFromWide(engine.JobFolder()), engine.JobID(),
                                          engine.MergeSourceValue() == MergeSource::MergePreview,
                                          engine.UserIDValue());
  job.Provider = DataSourceProvider();
  job.DebugFolder = pathFromWide(engine.DebugFolder());
  job.Group = &m_group;
  job.Map = &MainTableFields();
  job.Items = &m_items;
  job.FaxNumberAccepted = [](WideStringView number) { return IsValidFaxNumber(number); };
  job.AddressField = engine.AddressSelector();
  job.AddressType = engine.AddressTypeValue();
  job.ContactEmailType = engine.EmailInfo().ContactEmailType;
  job.ContactEmailCustomSQL = engine.EmailInfo().ContactEmailCustomSQL;
  job.RecipientQuery = [&engine](WideStringView sql, int entry) {
    return JobSpecialFields(engine).ReplaceSQLFieldParameters(sql, entry);
  };
  TMergeFieldFormat format;
  ConnectFormatRequests(format, engine);
  job.Format = &format;
  TDataSourceFill fill(engine, Data(), engine.StatusList(), job);
  try {
    fill.PopulateDataSource();
  } catch (...) {
    // The job learns the file's name only from a fill that ends: one stopped part way
    // (a cancel, a lost server) removes its recipients' data itself.
    std::error_code ignored;
    std::filesystem::remove(job.DataSourceFile, ignored);
    throw;
  }
  m_labelSortOrder = fill.LabelSortOrder();
  m_criteria = fill.Criteria();
  LoadOpportunityExchangeRates(Data(),
                               !engine.MultiCurrencyValue()     ? RatesFor::Nothing
                               : fill.IsOpportunityGroupMerge() ? RatesFor::OpportunityGroup
                               : fill.IsOpportunityMerge()      ? RatesFor::Opportunity
                                                                : RatesFor::Nothing,
                               m_group.GetExchangeRatesSQL(), job.OpportunityID,
                               engine.OpportunityExchangeRates());
  return wideFromPath(job.DataSourceFile);
}

void TCRMJobData::GetAccountManagerInfo(TJobContext& engine) {
  const int mergeWith = engine.Info().get(u"MergeWith").toInt32();
  // Read once per job, after its fill; the criteria can hold an id per recipient,
  // so they are not kept for the rest of the job.
  const TRecipientCriteria criteria = std::exchange(m_criteria, TRecipientCriteria());
  LoadAccountManagers(Data(), criteria,
                      mergeWith == withCurrentGroup || mergeWith == withSpecificGroup,
                      engine.AccountManagers());
}

bool TCRMJobData::IsOpportunityMerge(TJobContext& engine) {
  const int mergeWith = engine.Info().get(u"MergeWith").toInt32();
  const bool opportunityGroup = (mergeWith == withCurrentGroup || mergeWith == withSpecificGroup) &&
                                m_group.Family == TGroupInfo::kOpportunityFamily;
  return opportunityGroup || mergeWith == withOpportunity ||
         !Text(engine, u"OpportunityID").empty();
}

void TCRMJobData::CheckAllRecipientsExcluded(TJobContext& engine) {
  const TMailMergeStatusList& status = engine.StatusList();
  std::vector<TExclusionEntry> entries;
  entries.reserve(static_cast<size_t>(status.Count()));
  for (int i = 0; i < status.Count(); ++i) {
    // Flags only: no entry's texts are read.
    entries.push_back({status.GetSkip(i), status.GetReason(i), status.GetDoNotContactKind(i)});
  }
  // The check reads the main table and the kind of job, never the ids.
  engine::CheckAllRecipientsExcluded(Selection(engine, IdLists::Left), entries);
}

std::u16string TCRMJobData::GetIssuesGroupName(TJobContext&, DATE moment) {
  return engine::GetIssuesGroupName(moment, *currentFormatSettings());
}

void TCRMJobData::CreateFailedMergeGroup(TJobContext& engine, std::u16string& groupName) {
  if (!m_data) return;
  TFailedGroupRequest request;
  request.Canceled = engine.Progress().IsCanceled();
  request.IssuesCount = engine.StatusList().GetIssuesCount();
  request.EntityIDs = engine.StatusList().GetIssuesGroupEntityIDs();
  request.MainTable = m_mainTable;
  request.MergeSilently = engine.MergeSilentlyValue();
  if (request.IssuesCount > 0 && !request.Canceled) {
    try {
      request.LayoutID = GetIssuesGroupLayoutID(engine, *this);
    } catch (...) {
      // The server the job lost would cost the host the list of recipients not
      // reached: the group is asked for without a layout.
    }
  }
  engine::CreateFailedMergeGroup(engine, request, groupName);
}

void TCRMJobData::CleanUpDataComponents(TJobContext&) noexcept {
  try {
    if (m_data) m_data->CleanUpDataComponents();
  } catch (...) {
    // Nothing of the job depends on it any more.
  }
  m_data.reset();
}

std::optional<std::vector<std::u16string>> TCRMJobData::ReadFirstRow(TJobContext&,
                                                                     const TBoundQuery& query) {
  auto result = Data().GetData(query.SQL, false, query.Values);
  const ado::RecordsetPtr& rows = result->Recordset();
  if (!rows || rows->atEOF()) return std::nullopt;
  std::vector<std::u16string> values;
  for (long i = 0; i < rows->fields().Count(); ++i) {
    const Variant& value = rows->field(i).Value();
    values.push_back(value.vt == VT_NULL || value.vt == VT_EMPTY ? std::u16string()
                                                                 : value.toString());
  }
  return values;
}

std::u16string TCRMJobData::UserDetail(std::u16string_view column) {
  return Data().UserDetail(column);
}

}  // namespace qdx::engine
