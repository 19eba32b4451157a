#include "ui/dialogs/label_selection.h"

#include "platform/ado/ado_query.h"
#include "platform/base/case_map.h"
#include "platform/base/format.h"
#include "shared/report_formula.h"
#include "shared/translator.h"
#include "ui/framework/data_dialog.h"
#include "ui/templates/storage/known_plugin_records.h"

namespace qdx {

std::vector<TLabelLayout> LoadLabelLayouts(const TLoaderRunner& run,
                                           TMailMergeKnownPluginHelper& helper,
                                           WideStringView entityType) {
  const std::vector<WideString> families = {u"LABELS"};
  const std::vector<WideString> dataCodes = {SameText(entityType, u"LEAD") ? u"LEAD" : u"CONTACT"};
  TKnownPluginRecords records;
  records.SetHelper(&helper);
  struct Unlink {
    TMailMergeKnownPluginHelper& helper;
    ~Unlink() { helper.Records = nullptr; }
  } unlink{helper};
  TKnownPluginLoadContract contract;
  const WideString sql =
      records.PrepareLoad(ptCRWReports, contract, ltAll, &families, &dataCodes, true, {});
  std::vector<TLabelLayout> layouts;
  const ado::RecordsetPtr rs = run({sql, contract.Values});
  if (!HasRows(rs)) return layouts;
  TADOQuery query;
  query.SetRecordset(rs);
  records.Load(query, contract);
  for (int i = 0; i < records.Count(); ++i)
    layouts.push_back(
        {TranslateWide(records.GetItem(i).ExtendedDisplayName), records.GetItem(i).PluginId});
  return layouts;
}

WideString CurrentRecordFormula(const TMainTableInfo& table, WideStringView id,
                                bool excludeDoNotSolicit) {
  const WideString& T = table.MainTableName;
  // A report string like every other id, so that a quote in it cannot end the string.
  const WideString formula =
      WideFormat(u"{%s.%s} = %s", {T, table.MainTableBindField, ReportFormulaString(id)});
  if (!excludeDoNotSolicit) return formula;
  const WideString& S = table.DoNotSolicitField;
  const WideString& M = table.DoNotMailField;
  return WideFormat(
      u"(%s) and (({%s.%s} = \"F\" or IsNull({%s.%s})) and ({%s.%s} = \"F\" or "
      u"IsNull({%s.%s}) or {%s.%s} = \"\"))",
      {formula, T, S, T, S, T, M, T, M, T, M});
}

WideString RelatedRecordFormula(const TMainTableInfo& table, const std::vector<WideString>& ids,
                                bool excludeDoNotSolicit) {
  const WideString& T = table.MainTableName;
  const WideString formula = RecordIdsFormula(T, table.MainTableBindField, ids);
  if (!excludeDoNotSolicit || formula.empty()) return formula;
  const WideString& S = table.DoNotSolicitField;
  const WideString& M = table.DoNotMailField;
  return WideFormat(
      u"(({%s.%s} = \"F\" or IsNull({%s.%s})) and ({%s.%s} = \"F\" or IsNull({%s.%s}))) and %s",
      {T, S, T, S, T, M, T, M, formula});
}

WideString DoNotSolicitGroupWhere(const TMainTableInfo& table, WideStringView whereSQL) {
  const WideString& S = table.DoNotSolicitField;
  const WideString& M = table.DoNotMailField;
  const WideString condition = WideFormat(
      u"(((A1.%s = 'F') OR (A1.%s IS NULL)) AND ((A1.%s = 'F') OR (A1.%s IS NULL) OR "
      u"(A1.%s = '')))",
      {S, S, M, M, M});
  if (whereSQL.empty()) return condition;
  return WideString(whereSQL) + u" AND " + condition;
}

}  // namespace qdx
