// The address-labels window's group requests, first record and record selection: what
// the print request hands the host's report engine.
#include <optional>

#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "shared/group_info.h"
#include "shared/report_formula.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/dialogs/address_labels.h"
#include "ui/dialogs/lookup_info.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {

namespace {

using namespace address_labels_msg;

// The first column of every row, as text.
std::vector<WideString> firstColumn(const ado::RecordsetPtr& rs) {
  std::vector<WideString> values;
  if (!HasRows(rs)) return values;
  for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext())
    values.push_back(GetFieldAsWide(rs->field(0L)));
  return values;
}

}  // namespace

bool TFormAddressLabels::RequestGroupInfo(WideStringView groupID, bool useTableAliases,
                                          TGroupInfo& group) {
  const std::optional<EventAnswers> answers =
      RequestGroupAnswers(EventSinkProvider, groupID, useTableAliases);
  if (!answers) return false;
  FillGroupInfo(*answers, groupID, UserID, m_databaseKind, group);
  return true;
}

WideString TFormAddressLabels::GetFirstRecordID() {
  return m_box->FirstRecordID();
}

bool TFormAddressLabels::BuildSelection(TSelection& selection) {
  selection = {};
  const TMainTableInfo table = GetMainTableInfo();
  switch (m_box->MergeWith()) {
    case 0:
      if (m_currentEntityID.empty()) {
        ShowErrorMessage(utf8ToUtf16(kNoCurrentRecord));
        return false;
      }
      selection.Formula = CurrentRecordFormula(table, m_currentEntityID, m_excludeDoNotSolicit);
      return true;
    case 1:
    case 2: {
      const bool current = m_box->MergeWith() == 1;
      const WideString groupID = m_box->ChoiceGroupID();
      if (groupID.empty()) {
        ShowErrorMessage(TranslateToWide(kNoGroupToPrint));
        return false;
      }
      const std::optional<EventAnswers> answers =
          RequestGroupAnswers(EventSinkProvider, groupID, true, kPrintDisconnected);
      if (!answers) return false;
      TGroupInfo group;
      FillGroupInfo(*answers, groupID, UserID, m_databaseKind, group);
      if (group.Family == 0 && m_excludeDoNotSolicit)
        group.WhereSQL = DoNotSolicitGroupWhere(table, group.WhereSQL);
      else if (group.Family == TGroupInfo::kAccountFamily ||
               group.Family == TGroupInfo::kOpportunityFamily)
        group.DoNotSolicit = m_excludeDoNotSolicit;
      group.UseOJSyntax = true;
      if (group.Family == 0) {
        // The report sorts by the group's own columns, named without the query's aliases.
        // Whatever this second answer says, its sort order is taken as it stands.
        const EventAnswers unaliased =
            ExchangeGroupRequest(EventSinkProvider, groupID, false, &*answers);
        selection.SortFields = TGroupInfo::GetSortsArray(unaliased.Text(u"OrderBySQL"));
      }
      WideString sql = group.GetContactsSQL();
      // Through the byte-string step only when there is something to fill in: it
      // would lose characters of the group's own literals outside the code page.
      if (group.Parameters().Count() > 0) {
        WideString filled;
        group.Parameters().ApplyToSQL(sql, filled);
        sql = filled;
      }
      const ado::RecordsetPtr rs = RunQuery({sql});
      if (!rs) return false;
      const std::vector<WideString> ids = firstColumn(rs);
      // Nothing to select would hand the host an empty formula, and it prints every record.
      if (ids.empty()) {
        const WideString name = current ? m_currentGroupName : m_box->ChosenGroupText();
        ShowErrorMessage(WideFormat(utf8ToUtf16(kNoRecords), {name}));
        return false;
      }
      selection.Formula = RecordIdsFormula(table.MainTableName, table.MainTableBindField, ids);
      return true;
    }
    case 3:
    case 4:
    case 6: {
      const WideString tableText = m_box->ChosenLookupText();
      const TLookupInfo* info = m_box->ChosenLookupInfo();
      if (SelectedLookupID().empty() || !info) {
        ShowErrorMessage(WideFormat(utf8ToUtf16(kNoSpecificRecord), {tableText}));
        return false;
      }
      const WideString sql = WideFormat(u"SELECT %s.%s FROM %s WHERE %s = ?",
                                        {info->GetCountTableAlias(), table.MainTableBindField,
                                         info->GetCountFromSQL(), info->GetCountIDField()});
      auto manager = NewDataMgr();
      const std::vector<WideString> ids =
          firstColumn(DataMgrRunner(*manager)({sql, {SelectedLookupID()}}));
      if (ids.empty()) {
        ShowErrorMessage(WideFormat(utf8ToUtf16(kNoRecords), {tableText}));
        return false;
      }
      selection.Formula = RelatedRecordFormula(table, ids, m_excludeDoNotSolicit);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qdx
