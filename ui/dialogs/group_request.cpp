#include "ui/dialogs/group_request.h"

#include <vector>

#include "platform/ado/ado_query.h"
#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "shared/group_info.h"
#include "shared/group_parameters.h"
#include "shared/translator.h"
#include "shared/wide_exception.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/forms_util.h"

namespace qdx {

namespace {

// The group's values of a request, in the order the host is given them.
constexpr const char16_t* kGroupValueNames[] = {u"AdHoc",      u"Empty",     u"Family",
                                                u"FromSQL",    u"InClause",  u"OrderBySQL",
                                                u"Parameters", u"SelectSQL", u"WhereSQL"};

bool answerBool(const Variant& value) {
  return value.vt != VT_EMPTY && value.vt != VT_NULL && value.toBool();
}

constexpr char16_t kNotPlainName[] = u"The main table names \"%s\", which is not a plain SQL name.";

}  // namespace

EventAnswers ExchangeGroupRequest(const TEventSinkProvider& sinks, WideStringView groupID,
                                  bool useTableAliases, const EventAnswers* previous) {
  std::vector<NamedValue> values;
  for (const char16_t* name : kGroupValueNames)
    values.push_back({name, previous ? (*previous)[name] : Variant()});
  return ExchangeParams(
      [&sinks](DISPID id, std::vector<Variant> args) {
        ComPtr<IDispatch> sink = sinks(u"OnRequestGroupInfoEx");
        if (!sink) return;
        std::vector<DispArg> dispArgs;
        for (Variant& arg : args) dispArgs.push_back(DispArg::of(std::move(arg)));
        DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
      },
      guiw::kOnRequestGroupInfoEx, {Variant(groupID), Variant(useTableAliases)},
      WithOutcome(std::move(values)));
}

std::optional<EventAnswers> RequestGroupAnswers(const TEventSinkProvider& sinks,
                                                WideStringView groupID, bool useTableAliases,
                                                const char* disconnected) {
  if (!sinks) {
    ShowErrorMessage(TranslateToWide(disconnected));
    return std::nullopt;
  }
  EventAnswers answers = ExchangeGroupRequest(sinks, groupID, useTableAliases);
  if (!answers.Succeeded()) {
    const WideString error = answers.Text(u"Error");
    ShowErrorMessage(error.empty() ? TranslateToWide(group_request_msg::kUnassigned) : error);
    return std::nullopt;
  }
  return answers;
}

void FillGroupInfo(const EventAnswers& answers, WideStringView groupID, const WideString& userID,
                   int databaseKind, TGroupInfo& group) {
  group.SetUserID(userID);
  group.AdHoc = answerBool(answers[u"AdHoc"]);
  group.Empty = answerBool(answers[u"Empty"]);
  const Variant& family = answers[u"Family"];
  group.Family = family.vt == VT_EMPTY || family.vt == VT_NULL ? 0 : family.toInt32();
  group.FromSQL = FromSQLForDatabase(answers.Text(u"FromSQL"), databaseKind);
  group.GroupID = WideString(groupID);
  group.InClause = answers.Text(u"InClause");
  group.OrderBySQL = answers.Text(u"OrderBySQL");
  group.SelectSQL = answers.Text(u"SelectSQL");
  group.WhereSQL = answers.Text(u"WhereSQL");
  const WideString parameters = answers.Text(u"Parameters");
  if (!parameters.empty()) group.Parameters().SetParametersText(parameters);
}

void SizeGroupParameters(TGroupParameters& parameters, const TLoaderRunner& run) {
  for (int i = 0; i < parameters.Count(); ++i) {
    TGroupParameter& parameter = parameters.GetItem(i);
    if (!parameter.HasFieldSource()) continue;
    const ado::RecordsetPtr rs = run({AnsiToWide(parameter.GetFieldSizeSQL())});
    if (rs && rs->fields().Count() > 0) parameter.TakeColumnType(rs->field(0L));
  }
}

bool RequestGroupInfo(const TEventSinkProvider& sinks, const WideString& userID, int databaseKind,
                      WideStringView groupID, bool useTableAliases, TGroupInfo& group) {
  const std::optional<EventAnswers> answers = RequestGroupAnswers(sinks, groupID, useTableAliases);
  if (!answers) return false;
  // A description the host's answers cannot fill is left as far as it got: the
  // group's query says what it lacks when it runs.
  try {
    FillGroupInfo(*answers, groupID, userID, databaseKind, group);
  } catch (const std::exception&) {
  }
  return true;
}

WideString PlainSQLName(WideStringView name) {
  // A plain name is ASCII: its UTF-8 bytes are the name, and any other byte fails it.
  if (!IsPlainIdentifier(utf16ToUtf8(name))) throw EWideException(kNotPlainName, {name});
  return WideString(name);
}

WideString GroupRecordsSQL(const TMainTableInfo& table, const TGroupInfo& group) {
  const WideString T = PlainSQLName(table.MainTableName);
  const WideString B = PlainSQLName(table.MainTableBindField);
  return WideFormat(u"SELECT %s.%s FROM %s WHERE (%s IN (%s))",
                    {T, B, T, B, group.GetContactsSQL()});
}

WideString GroupCountSQL(const TMainTableInfo& table, const TGroupInfo& group) {
  const WideString T = PlainSQLName(table.MainTableName);
  const WideString B = PlainSQLName(table.MainTableBindField);
  return WideFormat(u"SELECT COUNT(1) AS THE_COUNT FROM %s WHERE (%s IN (%s))",
                    {T, B, group.GetContactsSQL()});
}

WideString FirstGroupRecordID(TMMDataMgr& manager, const TMainTableInfo& table, TGroupInfo& group) {
  const WideString sql = GroupRecordsSQL(table, group);
  SizeGroupParameters(group.Parameters(), DataMgrRunner(manager));
  manager.DoGroupQuery(sql, &group);
  const ado::RecordsetPtr& rs = manager.ADOQuery().Recordset();
  if (!rs || rs->State() != ado::adStateOpen || rs->RecordCount() == 0) return {};
  rs->MoveFirst();
  return GetFieldAsWide(rs->field(0L));
}

}  // namespace qdx
