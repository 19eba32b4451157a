// The fill of the job's data source: the host is asked, once per source table
// (main, address, user), for the SQL of the merge fields' layouts; the engine runs
// those queries and writes one QDXMAILMERGE row per main-table record with the
// formatted values, then the address and user values, and builds the recipient
// status list, excluding recipients by their do-not flags and missing or invalid
// addresses. Rows are written in one transaction with one prepared statement, so a
// large job fills quickly. The engine's thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/bound_query.h"
#include "engine/data/recipient_criteria.h"
#include "engine/data/recipient_selection.h"
#include "platform/base/types.h"

namespace qdx {
class TADOQuery;
class TDBCodePickLists;
class TGroupInfo;
class TMainTableFields;
class TMergeFieldItems;
class TUniqueKeys;
}  // namespace qdx

namespace qdx::engine {

class TJobContext;
class TEngineDataAccess;
class TMailMergeStatusList;
class TMergeFieldFormat;
struct TMailMergeStatus;

// The address the recipients get: 0 primary, 1 mailing, 2 other.
inline constexpr int kPrimaryAddress = 0;
// The recipient's address: the contact's EMAIL, SECONDARYEMAIL or EMAIL3, or the
// template's own address query (the job's ContactEmailType).
inline constexpr int ceSecondaryEmail = 1;
inline constexpr int ceEmail3 = 2;
inline constexpr int ceEmailCustom = 3;

// The job's values the fill reads.
struct TDataSourceJob {
  TRecipientSelection Selection;  // whom; also MergeWith, OutputTo and the main table
  // The recipients as already read from Selection, whose id lists then need not be
  // held through the fill; none: read from Selection.
  std::optional<TRecipientCriteria> Criteria;
  WideString UserID;
  WideString MainTable;
  WideString AddressField = u"@PRIMARY";
  int AddressType = kPrimaryAddress;
  bool DoAttachments = false;
  bool DoHistory = false;
  bool DoNotSolicit = false;
  WideString OpportunityID;
  WideString OpportunityName;
  WideString TemplatePluginName;
  int ContactEmailType = 0;
  WideString ContactEmailCustomSQL;  // the template's address query, for ceEmailCustom
  std::filesystem::path DataSourceFile;
  WideString Provider;
  std::filesystem::path DebugFolder;  // debug files go here in debug mode
  TGroupInfo* Group = nullptr;
  const TMainTableFields* Map = nullptr;
  TMergeFieldItems* Items = nullptr;
  TMergeFieldFormat* Format = nullptr;          // none: values unformatted
  const TDBCodePickLists* PickLists = nullptr;  // none: every pick list is missing
  // Whether a fax number can be dialled; none: any number with a digit.
  std::function<bool(WideStringView)> FaxNumberAccepted;
  // An address query with a status entry's values bound to its parameters (the
  // template's special fields bind them); needed by a ContactEmailType other than 0.
  std::function<TBoundQuery(WideStringView sql, int entry)> RecipientQuery;
};

class TDataSourceFill {
 public:
  TDataSourceFill(TJobContext& engine, TEngineDataAccess& data, TMailMergeStatusList& status,
                  const TDataSourceJob& job);
  ~TDataSourceFill();

  // The whole fill; the status list is emptied first, so no earlier job's
  // recipients remain in it.
  void PopulateDataSource();
  // Empty texts where the job has no such query.
  void RequestDataSQL(WideString& mainSQL, WideString& addressSQL, WideString& userSQL);
  WideString GetAddressSQLForPrimaryAddress(WideStringView criteria);

  const WideString& ConnectionText() const { return m_connection; }
  const TRecipientCriteria& Criteria() const { return m_criteria; }
  const WideString& LabelSortOrder() const { return m_labelSortOrder; }
  // Recipients left out because a value did not fit its column.
  int DroppedCount() const { return m_dropped; }

  static WideString FormatPosition(int n);
  static bool FindOpportunityDataPath(const std::vector<WideString>& layouts, WideString& path);
  bool IsOpportunityGroupMerge() const;
  bool IsOpportunityMerge() const;

 private:
  struct Table;
  WideString request(int baseTable, WideStringView mainTable, WideStringView addressField,
                     WideStringView criteria, bool readBack, WideStringView oppPath,
                     WideStringView oppValue, WideStringView sorts, bool primary);
  struct Addresses;
  std::unique_ptr<Addresses> readAddresses(TADOQuery& query);
  struct UserColumns;
  UserColumns readUserColumns(TADOQuery* userQuery) const;
  // The steps of the fill: the file made, its table opened in one transaction, the
  // rows written a chunk of recipients at a time.
  WideString createDataSource();  // the id column
  void openTable(const WideString& idColumn);
  struct DataSQL;
  struct ChunkState;
  bool fillChunks(const DataSQL& sql);  // whether the address query found nothing
  void fillChunk(const DataSQL& sql, bool first, bool last, const std::vector<TBoundValue>& values,
                 ChunkState& state);
  std::unique_ptr<TADOQuery> runUserQuery(const WideString& sql);
  void fillFallbackAddresses(bool addressEmpty, bool group);
  // The rows of one query; counter numbers them on from the earlier queries' rows.
  void fillMainRows(TADOQuery& query, const Addresses* addresses, const UserColumns& user,
                    int& counter);
  struct MainRow;
  // A record written: what the status list takes from it besides its row's values.
  void rememberRow(const MainRow& record);
  // A record whose value did not fit its column (tooLong: which, -1 unknown).
  void dropRecipient(int number, const MainRow& row, int tooLong);
  // The status list made from the written rows, read back in order.
  void evaluateRecipients();
  struct RecipientKeys {
    std::unique_ptr<TUniqueKeys> attachments;  // none without attachment rows
    std::unique_ptr<TUniqueKeys> history;      // none without history rows
  };
  struct StatusRow;
  // A status entry per written row; the positions of the rows to skip.
  std::vector<std::string> readStatusRows(int n, const RecipientKeys& keys);
  void readStatusEntry(TMailMergeStatus& e, const StatusRow& row, const std::string& position,
                       int k, const RecipientKeys& keys) const;
  // Excludes a recipient by its do-not flags and its missing or invalid address.
  void judgeRecipient(TMailMergeStatus& e, const StatusRow& row);
  void judgeEmailAddress(TMailMergeStatus& e);
  void judgeFaxNumber(TMailMergeStatus& e);
  // Marks the rows at these positions as skipped, so that Word leaves them out.
  void skipRows(const std::vector<std::string>& positions);
  void markAddresses(const Addresses& addresses);
  // The primary addresses of the criteria's records, written into their rows.
  void fillAddressRows(const TRecipientCriteria& criteria, bool groupParameters);
  void assignGroupOpportunities();
  // Whether an e-mail job reads each recipient's address with a query of its own (the
  // template's, or one of a contact's other address columns) rather than the EMAIL column.
  bool UsesAddressQuery() const;
  // With an address query: each merged recipient's address is the first value that
  // query returns for the recipient.
  void GetCustomContactEmailAddresses();
  // The address query of the job's ContactEmailType; 578 for a template's query that
  // is empty or more than one SELECT.
  WideString addressQuerySQL() const;
  void saveDebugText(const char16_t* name, WideStringView text) const;

  TJobContext& m_engine;
  TEngineDataAccess& m_data;
  TMailMergeStatusList& m_status;
  const TDataSourceJob& m_job;
  WideString m_connection;
  TRecipientCriteria m_criteria;
  WideString m_labelSortOrder;
  int m_dropped = 0;
  std::unique_ptr<Table> m_table;
};

}  // namespace qdx::engine
