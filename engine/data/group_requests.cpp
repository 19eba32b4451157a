#include "engine/data/group_requests.h"

#include "engine/data/data_access.h"
#include "engine/data/recipient_selection.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host_events.h"
#include "engine/job_context.h"
#include "platform/ado/ado_query.h"
#include "platform/base/case_map.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "shared/group_info.h"
#include "shared/main_table_fields.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr int kErrGroupSQL = 536;
constexpr int kErrResult = 539;
constexpr int kErrUnknownGroupInfo = 549;
constexpr int kErrQueryEmpty = 534;

constexpr char16_t kPreviewOracleSQL[] = u"SELECT %s FROM %s WHERE ROWNUM = 1";
constexpr char16_t kPreviewSQL[] = u"SELECT TOP 1 %s FROM %s";

WideString textOf(const Variant& value) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL ? WideString() : value.toString();
}

bool boolOf(const Variant& value) {
  return value.vt != VT_EMPTY && value.vt != VT_NULL && value.toBool();
}

// Asks the host; returns the answers of a successful exchange.
EventAnswers askGroupInfo(TJobContext& engine, WideStringView groupID, bool forGroupSQL) {
  EventAnswers answers =
      engine.Exchange(enginew::kOnRequestGroupInfoEx, {Variant(groupID), Variant(forGroupSQL)},
                      event_values::GroupInfoEx(forGroupSQL));
  if (answers.Succeeded()) return answers;
  const Variant& error = answers[u"Error"];
  if (error.vt == VT_EMPTY)
    RaiseEngineError(msg::k549UnknownErrorGettingGroupInfo, kErrUnknownGroupInfo);
  const WideString text = textOf(error);
  if (text.empty()) RaiseEngineError(msg::k539UnknownErrorGettingGroupInfo, kErrResult);
  RaiseEngineError(WideString(msg::k539ErrorGettingGroupInfo) + text, kErrResult);
}

}  // namespace

void GetGroupSQL(TJobContext& engine, TEngineDataAccess& data, TGroupInfo& group,
                 WideStringView groupID) {
  if (groupID.empty()) RaiseEngineError(msg::k539GroupIDParameterMissingGetGroupSQL, kErrResult);
  const EventAnswers answers = askGroupInfo(engine, groupID, true);
  try {
    group.AdHoc = boolOf(answers[u"AdHoc"]);
    group.Empty = boolOf(answers[u"Empty"]);
    const Variant& family = answers[u"Family"];
    group.Family = family.vt == VT_EMPTY || family.vt == VT_NULL ? 0 : family.toInt32();
    group.Conditions = textOf(answers[u"Conditions"]);
    group.InClause = textOf(answers[u"InClause"]);
    group.Layouts = textOf(answers[u"Layouts"]);
    group.OrderBySQL = textOf(answers[u"OrderBySQL"]);
    group.SelectSQL = textOf(answers[u"SelectSQL"]);
    group.Sorts = textOf(answers[u"Sorts"]);
    group.WhereSQL = textOf(answers[u"WhereSQL"]);
    group.GroupID = WideString(groupID);
    // The type known now: before the first job's SetDatabaseType it is still unknown.
    group.FromSQL = FromSQLForDatabase(textOf(answers[u"FromSQL"]), data.DatabaseType());
    TGroupParameters& parameters = group.Parameters();
    parameters.Clear();
    const WideString parameterText = textOf(answers[u"Parameters"]);
    if (!parameterText.empty()) parameters.SetParametersText(parameterText);
    for (int i = 0; i < parameters.Count(); ++i) {
      TGroupParameter& parameter = parameters.GetItem(i);
      if (!parameter.HasFieldSource()) continue;
      auto query = data.GetData(AnsiToWide(parameter.GetFieldSizeSQL()), false, false, 0);
      parameter.TakeColumnType(query->Recordset()->field(0L));
    }
  } catch (const std::exception& e) {
    WideString text = ExceptionText(e);
    if (!text.empty() && text.back() != u'.') text += u'.';
    RaiseEngineError(msg::k536ErrorOccurredGetGroupSQL, {text}, kErrGroupSQL);
  }
}

WideString GetCrystalOrderBySQL(TJobContext& engine, WideStringView groupID) {
  if (groupID.empty())
    RaiseEngineError(msg::k539GroupIDParameterMissingGetCrystalOrderBySQL, kErrResult);
  return textOf(askGroupInfo(engine, groupID, false)[u"OrderBySQL"]);
}

WideString GetPreviewEntity(TJobContext& engine, TEngineDataAccess& data,
                            const TMainTableFields& map, WideStringView mainTable,
                            WideStringView currentEntityID) {
  engine.TraceEnter(u"GetPreviewEntity");
  const bool contact = SameText(mainTable, u"CONTACT");
  const WideString upper = WideUpperCase(currentEntityID);
  // An id of the other kind of record (contact ids start with C, leads' with Q)
  // cannot be previewed against this main table.
  const bool wrongKind =
      upper.empty() || (!contact && upper.front() == u'C') || (contact && upper.front() == u'Q');
  if (!wrongKind) {
    engine.TraceExit(u"GetPreviewEntity");
    return WideString(currentEntityID);
  }
  const bool oracle = data.KnownDatabaseType() == dbOracle;
  const WideString field = map.ContactID().FieldName;
  auto query = data.GetData(
      WideFormat(oracle ? kPreviewOracleSQL : kPreviewSQL, {field, mainTable}), true, false, 0);
  const ado::RecordsetPtr& rs = query->Recordset();
  if (!rs || rs->atEOF()) RaiseEngineError(msg::k534QueryEmptyGetPreviewEntity, kErrQueryEmpty);
  WideString id = textOf(rs->field(0L).Value());
  engine.TraceExit(u"GetPreviewEntity");
  return id;
}

}  // namespace qdx::engine
