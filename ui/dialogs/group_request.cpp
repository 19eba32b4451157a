#include "ui/dialogs/group_request.h"

#include <vector>

#include "platform/ado/ado_query.h"
#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/base/format.h"
#include "shared/group_info.h"
#include "shared/host_request.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/address_labels.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/forms_util.h"

namespace qdx {
namespace {

using namespace address_labels_msg;

// The group's values of a group request, in the order the host is given them.
constexpr const char16_t* kGroupValueNames[] = {u"AdHoc",      u"Empty",     u"Family",
                                                u"FromSQL",    u"InClause",  u"OrderBySQL",
                                                u"Parameters", u"SelectSQL", u"WhereSQL"};

constexpr char kNotPlainName[] = "The main table names \"%s\", which is not a plain SQL name.";

WideString answerText(const Variant& value) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL ? WideString() : value.toString();
}

bool answerBool(const Variant& value) {
  return value.vt != VT_EMPTY && value.vt != VT_NULL && value.toBool();
}

}  // namespace

bool RequestGroupInfo(const TEventSinkProvider& sinks, const std::string& userID, int databaseKind,
                      WideStringView groupID, bool useTableAliases, TGroupInfo& group) {
  if (!sinks) {
    ShowErrorMessage(TranslateToWide(kGroupInfoDisconnected));
    return false;
  }
  std::vector<NamedValue> values;
  for (const char16_t* name : kGroupValueNames) values.push_back({name, Variant()});
  const EventAnswers answers = ExchangeParams(
      [&sinks](DISPID id, std::vector<Variant> args) {
        ComPtr<IDispatch> sink = sinks(u"OnRequestGroupInfoEx");
        if (!sink) return;
        std::vector<DispArg> dispArgs;
        for (Variant& arg : args) dispArgs.push_back(DispArg::of(std::move(arg)));
        DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
      },
      guiw::kOnRequestGroupInfoEx, {Variant(groupID), Variant(useTableAliases)},
      WithOutcome(std::move(values)));
  if (!answers.Succeeded()) {
    const WideString error = answerText(answers[u"Error"]);
    ShowErrorMessage(error.empty() ? TranslateToWide(kGroupInfoUnassigned) : error);
    return false;
  }
  group.SetUserID(userID);
  group.AdHoc = answerBool(answers[u"AdHoc"]);
  group.Empty = answerBool(answers[u"Empty"]);
  const Variant& family = answers[u"Family"];
  group.Family = family.vt == VT_EMPTY || family.vt == VT_NULL ? 0 : family.toInt32();
  group.FromSQL = FromSQLForDatabase(answerText(answers[u"FromSQL"]), databaseKind);
  group.GroupID = WideString(groupID);
  group.InClause = answerText(answers[u"InClause"]);
  group.OrderBySQL = answerText(answers[u"OrderBySQL"]);
  group.SelectSQL = answerText(answers[u"SelectSQL"]);
  group.WhereSQL = answerText(answers[u"WhereSQL"]);
  const WideString parameters = answerText(answers[u"Parameters"]);
  if (!parameters.empty()) group.Parameters().SetParametersText(parameters);
  return true;
}

WideString PlainSQLName(WideStringView name) {
  const std::string text = WideToAnsi(name);
  if (AnsiToWide(text) != name || !IsPlainIdentifier(text)) throw Exception(kNotPlainName, {text});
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

void ReadGroupParameterTypes(TMMDataMgr& manager, TGroupInfo& group) {
  TGroupParameters& parameters = group.Parameters();
  for (int i = 0; i < parameters.Count(); ++i) {
    TGroupParameter& parameter = parameters.GetItem(i);
    if (!parameter.HasFieldSource()) continue;
    manager.DoQuery(parameter.GetFieldSizeSQL());
    const ado::RecordsetPtr& rs = manager.ADOQuery().Recordset();
    if (!rs || rs->State() != ado::adStateOpen) continue;
    ado::Field& column = rs->field(0L);
    parameter.DataType = GroupParameterFieldType(column.Type());
    parameter.FieldSize = static_cast<int>(column.DefinedSize());
  }
}

WideString FirstGroupRecordID(TMMDataMgr& manager, const TMainTableInfo& table, TGroupInfo& group) {
  const WideString sql = GroupRecordsSQL(table, group);
  ReadGroupParameterTypes(manager, group);
  manager.DoGroupQuery(WideToAnsi(sql), &group);
  const ado::RecordsetPtr& rs = manager.ADOQuery().Recordset();
  if (!rs || rs->State() != ado::adStateOpen || rs->RecordCount() == 0) return {};
  rs->MoveFirst();
  return GetFieldAsWide(rs->field(0L));
}

}  // namespace qdx
