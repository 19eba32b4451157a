// TFormCount: how many records a record source (the current record, a group, or
// the main-table records of one related record) covers, how many are left out as
// do-not-solicit or do-not-deliver, how many lack the e-mail address or fax number,
// and how many documents that leaves, each with its share of the records. The SQL
// texts and the evaluation of their answers are pure functions. GUI thread only.
#pragma once

#include <QLabel>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ado/ado_query.h"
#include "platform/base/types.h"
#include "shared/cookies.h"
#include "shared/group_info.h"
#include "ui/dialogs/main_table_info.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/owner_window.h"

class QStatusBar;

namespace qdx {

class TLookupInfo;

// The deliveries: 0 e-mail, 1 fax; 2 and 3 printed output.
enum TDeliveryKind { dkEmail = 0, dkFax = 1, dkPrinter = 2, dkFile = 3 };

// Names of the count queries.
inline constexpr char kQueryCurrentContact[] = "QueryCurrentContact";
inline constexpr char kQueryContactsCount[] = "QueryContactsCount";
inline constexpr char kQueryContactsExcluded[] = "QueryContactsExcluded";
inline constexpr char kQueryMissingEmail[] = "QueryMissingEmail";
inline constexpr char kQueryMissingFax[] = "QueryMissingFax";

struct TCountSetup {
  TMainTableInfo MainTable;
  int MergeWith = 0;  // the merge document's MergeWith values
  int DeliveryKind = dkEmail;
  bool ExcludeDoNotSolicit = true;
  WideString GroupSQL;  // 1 and 2
  // 3, 4 and 6: the counting part of the related table's lookup definition.
  WideString CountFromSQL;
  WideString CountIDField;
  WideString CountTableAlias;
};

// One count query. The record id, where the query compares with it, is its one
// bound value; a group's queries carry the group's parameters instead.
struct TCountQuery {
  std::string Name;
  WideString SQL;
  bool BindsRecordID = false;
  bool BindsGroupParameters = false;
};

// "field = 'T'" for the delivery's do-not field, "1 = 2" when the table has none.
WideString DoNotCondition(const TMainTableInfo& table, int deliveryKind);
std::vector<TCountQuery> BuildCountQueries(const TCountSetup& setup);

struct TCountLine {
  long Count = 0;
  double Percent = 0;
  bool operator==(const TCountLine&) const = default;
};
// The figures to show; a line without a value is left as it is.
struct TCountFigures {
  std::optional<TCountLine> Records, Excluded, Missing, Total;
};
// The current record's values by column name (upper case); none without a row.
using TRecordValues = std::map<WideString, WideString>;
TCountFigures EvaluateCurrentRecord(const TCountSetup& setup,
                                    const std::optional<TRecordValues>& record);
// records: the caller's count of a group, or the count query's answer for a related
// record (none without a row); excluded and missing: the queries' answers.
TCountFigures EvaluateSetCounts(const TCountSetup& setup, std::optional<long> records,
                                std::optional<long> excluded, std::optional<long> missing);
// "12.50%": two decimals and a percent sign.
WideString PercentText(double percent);

class TFormCount : public TQdxDialog {
 public:
  TFormCount();
  ~TFormCount() override;

  TTransportType TransportType() const { return m_binding.TransportType; }
  void SetTransportType(TTransportType type) { m_binding.TransportType = type; }
  TCookies Cookies;
  WideString RecordID;
  WideString Password;
  const WideString& UserID() const { return m_userID; }
  void SetUserID(const WideString& userID);
  void SetConnectionString(WideStringView text);
  void SetMainTable(const TMainTableInfo& table) { m_setup.MainTable = table; }
  void SetLookupInfo(const TLookupInfo& info);
  void SetGroupSQL(WideStringView sql) { m_setup.GroupSQL = WideString(sql); }
  void SetGroupInfo(const TGroupInfo& group);
  void SetExcludeDoNotSolicit(bool exclude) { m_setup.ExcludeDoNotSolicit = exclude; }
  void SetMergeWith(int mergeWith);
  void SetDeliveryKind(int kind) { m_setup.DeliveryKind = kind; }
  void SetShowMissing(bool show);
  void SetTotalCount(long count);

  // True from the start of an HTTP count until its answer (or failure) is in.
  bool CountsPending() const { return m_pending; }
  TDataDialogBinding& Binding() { return m_binding; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void RunCounts();
  void BuildQueries();
  void EvaluateCounts();
  void Show(const TCountFigures& figures);
  void ShowLine(QLabel* count, QLabel* percent, const TCountLine& line);
  std::optional<long> CountOf(const std::string& name);
  void HTTPException(const std::exception& E);

  TDataDialogBinding m_binding;
  TCountSetup m_setup;
  WideString m_tableDisplayName;
  TGroupInfo m_group;
  WideString m_userID;
  long m_totalCount = 0;
  bool m_showMissing = true;
  bool m_pending = false;
  std::map<std::string, std::unique_ptr<TADOQuery>> m_queries;
  std::map<QLabel*, QString> m_shown;  // the last figure on each label
  QLabel* m_recordLabel;
  QLabel* m_excludedLabel;
  QLabel* m_missingLabel;
  QLabel* m_recordCount;
  QLabel* m_recordPercent;
  QLabel* m_excludedCount;
  QLabel* m_excludedPercent;
  QLabel* m_missingCount;
  QLabel* m_missingPercent;
  QLabel* m_totalLabel;
  QLabel* m_totalCountLabel;
  QLabel* m_totalPercent;
  QStatusBar* m_status;
};

}  // namespace qdx
