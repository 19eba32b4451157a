// The label reports of the CRM: PLUGIN rows of the family 'Labels' that the user
// (or the system) owns for the job's main table, a report's name, and the sort
// fields of the job's label sort order; and whether a recipient has several
// addresses to choose from. One apartment thread.
#include "engine/data/data_access.h"
#include "engine/data/recipient_selection.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job/crm_job_data.h"
#include "engine/job_context.h"
#include "platform/ado/ado_query.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
constexpr int kErrQueryEmpty = 534;
constexpr int kErrQueryNil = 538;
constexpr char16_t kLabelCountSQL[] =
    u"SELECT COUNT(PLUGINID) AS LabelCount FROM PLUGIN WHERE (FAMILY = 'Labels') AND (DATACODE = "
    u":DATACODE) AND (USERID IN ('SYST00000001', :USERID))";
constexpr char16_t kLabelNameSQL[] = u"SELECT NAME FROM PLUGIN WHERE PLUGINID = :PLUGINID";
constexpr char16_t kAddressCountSQL[] =
    u"SELECT COUNT(ADDRESS.ENTITYID) AS THE_COUNT FROM ADDRESS WHERE ENTITYID = :ENTITYID";
}  // namespace

TBoundQuery LabelCountQuery(const std::u16string& baseTable, const std::u16string& userID) {
  return {kLabelCountSQL,
          {{u"DATACODE", Variant(WideUpperCase(baseTable))}, {u"USERID", Variant(userID)}}};
}

TBoundQuery LabelNameQuery(const std::u16string& labelID) {
  return {kLabelNameSQL, {{u"PLUGINID", Variant(labelID)}}};
}

TBoundQuery AddressCountQuery(const std::u16string& entityID) {
  return {kAddressCountSQL, {{u"ENTITYID", Variant(entityID)}}};
}

bool AddressPromptNeeded(TJobContext& engine, TEngineDataAccess& data,
                         const TMergeFieldItems& items, std::u16string_view mainTable) {
  int addressFields = 0;
  for (int i = 0; i < items.Count(); ++i)
    if (items.GetItem(i).FieldBaseTable == btAddressTable) ++addressFields;
  if (addressFields <= 2 || WideCompareText(mainTable, u"CONTACT") != 0) return false;
  const LateBound& info = engine.Info();
  const MergeSource source = engine.MergeSourceValue();
  const bool salesProcess = engine.IsSalesProcessRun();
  if ((source == MergeSource::Merge || source == MergeSource::MergeFromFile) &&
      info.get(u"MergeWith").toInt32() != withCurrentEntity && !salesProcess)
    return true;
  auto either = [&](const char16_t* first, const char16_t* second) {
    const std::u16string id = info.get(first).toString();
    return id.empty() ? info.get(second).toString() : id;
  };
  const std::u16string id = source == MergeSource::MergeFromPlugin
                                ? info.get(u"ContactIDs").toString()
                            : salesProcess ? either(u"ContactIDs", u"EntityIDs")
                                           : either(u"CurrentContactID", u"CurrentEntityID");
  const TBoundQuery addresses = AddressCountQuery(id);
  auto query = data.GetData(addresses.SQL, false, addresses.Values);
  const ado::RecordsetPtr rs = query ? query->Recordset() : ado::RecordsetPtr();
  if (!rs || rs->atEOF()) return false;
  const Variant count = rs->field(0L).Value();
  return count.vt != VT_NULL && count.vt != VT_EMPTY && count.toInt32() > 1;
}

bool TCRMJobData::ContinueAddressPrompt(TJobContext& engine) {
  return AddressPromptNeeded(engine, Data(), m_items, m_mainTable);
}

int TCRMJobData::GetAddressLabelPluginCount(TJobContext& engine) {
  const LateBound& info = engine.Info();
  const TBoundQuery labels =
      LabelCountQuery(info.get(u"BaseTable").toString(), info.get(u"UserID").toString());
  auto query = Data().GetData(labels.SQL, false, labels.Values);
  const ado::RecordsetPtr rs = query ? query->Recordset() : ado::RecordsetPtr();
  if (!rs || rs->atEOF()) return -1;
  const Variant count = rs->field(0L).Value();
  return count.vt == VT_NULL || count.vt == VT_EMPTY ? 0 : count.toInt32();
}

std::u16string TCRMJobData::GetLabelName(TJobContext&, const std::u16string& labelID) {
  const TBoundQuery label = LabelNameQuery(labelID);
  auto query = Data().GetData(label.SQL, false, label.Values);
  if (!query) RaiseEngineError(msg::k538LabelNameQueryObjectNil, kErrQueryNil);
  const ado::RecordsetPtr& rs = query->Recordset();
  if (!rs || rs->atEOF()) RaiseEngineError(msg::k534LabelNameQueryEmpty, kErrQueryEmpty);
  const Variant name = rs->field(0L).Value();
  return name.vt == VT_NULL || name.vt == VT_EMPTY ? std::u16string() : name.toString();
}

Variant TCRMJobData::GetLabelSortFields(TJobContext&) {
  return TGroupInfo::GetSortsArray(m_labelSortOrder);
}

}  // namespace qdx::engine
