// TEngineDataAccess: the engine's one road to the CRM database. It owns the data
// components of a job, native or HTTP by the transport type, and runs queries (one
// or several per request), new keys and the job's initial data through them; over
// HTTP it waits for the worker while letting messages through and honouring the
// engine's cancel flag. One apartment thread, the engine's.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/bound_query.h"
#include "platform/ado/recordset.h"
#include "platform/base/types.h"
#include "shared/cookies.h"
#include "shared/database_kind.h"

namespace qdx {
class TADOQuery;
class TADODataBinder;
class TDataIslands;
class TDataTransport;
class TCustomHTTPTransfer;
class TGroupInfo;
class TUniqueKeys;
struct RowBounds;
struct TMailMergeAttachmentsPayload;
struct TSalesLibraryFilesPayload;
struct TActivitiesPayload;
}  // namespace qdx

namespace qdx::engine {

class TJobContext;

// The transport types of a job.
inline constexpr int transHTTP = 0;
inline constexpr int transNative = 1;
inline constexpr int transSockets = 2;
inline constexpr int transUndefined = 3;

// The message of a failure, as the engine quotes it in its own errors.
WideString ExceptionText(const std::exception& e);

// In debug mode, a text (an SQL text, a criteria) saved as a file of the job's
// debug folder for whoever debugs the job; a failure to save is ignored.
void SaveDebugText(const TJobContext& engine, const std::filesystem::path& debugFolder,
                   WideStringView name, WideStringView text);

// The kinds of GetKeys.
enum TKeyKind { kkAttachment = 0, kkHistory = 1, kkJobID = 2 };

class TEngineDataAccess {
 public:
  explicit TEngineDataAccess(TJobContext& engine);
  ~TEngineDataAccess();
  TEngineDataAccess(const TEngineDataAccess&) = delete;
  TEngineDataAccess& operator=(const TEngineDataAccess&) = delete;

  // Copied into a component right before it runs.
  WideString ConnectionString;
  WideString UserID;
  WideString SiteCode;
  WideString BaseKeyCode;
  bool Remote = false;
  TCookies Cookies;
  // Its typed parameters go with queries that ask for them; may be null.
  const TGroupInfo* GroupInfo = nullptr;

  // 515 for the sockets and undefined types; other unknown types create nothing.
  void CreateDataComponents(int transportType);
  void CleanUpDataComponents();
  bool HasComponents() const;
  bool QuietRead() const { return m_quiet; }

  std::unique_ptr<TADOQuery> GetData(WideStringView sql, bool quiet, bool useGroupParameters,
                                     std::int32_t tag);
  // GetData with the query's own values bound instead of the group's.
  std::unique_ptr<TADOQuery> GetData(WideStringView sql, bool quiet,
                                     const std::vector<TBoundValue>& values);
  // GetData of one thing (a template, a user, a rate): over HTTP its answer may hold
  // a handful of rows, not a list's many.
  std::unique_ptr<TADOQuery> LookUp(WideStringView sql, const std::vector<TBoundValue>& values);
  // Rows read once, in order. Over the native transport the query steps on its own
  // connection as it is read (forward-only, RecordCount -1), so a large result is
  // never held whole; over HTTP the rows come as GetData's client-side set.
  // showProgress: the native read too is a progress step, as GetData's reads are.
  // values: bound to the text's markers after the group's parameters.
  std::unique_ptr<TADOQuery> ReadData(WideStringView sql, bool useGroupParameters,
                                      bool showProgress = false,
                                      const std::vector<TBoundValue>& values = {});
  // One island per query, in order, each holding it opened; an empty list runs
  // nothing. The queries stay alive until FreeQueries.
  TDataIslands& GetDataEx(const std::vector<TBoundQuery>& queries, bool useGroupParameters,
                          std::int32_t tag);
  void FreeQueries();
  std::unique_ptr<TUniqueKeys> GetKeys(int kind, std::int32_t count);
  // Sends the record set's new rows for the table; an insert that is not committed
  // fails, with the server's message or its update-batch errors when it has them.
  void InsertData(const ado::RecordsetPtr& recordset, WideStringView displayName,
                  WideStringView tableName);
  // One item of an insert request: the record set's pending rows for the table.
  struct TInsertBatch {
    ado::RecordsetPtr Recordset;
    WideString DisplayName;
    WideString TableName;
  };
  // Several items in one request, for rows that stand only together: the server runs
  // them in one transaction (each judged as InsertData judges its one, the item that
  // failed first).
  void InsertData(const std::vector<TInsertBatch>& batches);
  // After InsertData of several batches failed: the batch the database refused (not
  // committed for its own reason, not rolled back with another), or -1 when the
  // request failed otherwise (no answer, or not the answer asked for).
  int RefusedBatch() const { return m_refusedBatch; }
  void UpdateData(const ado::RecordsetPtr& recordset, WideStringView displayName);

  // The job id, the merging user's details (by column name; Null gives an empty
  // text, EMAIL trimmed) and, with multiCurrency, the base exchange rate.
  void GetInitialData(bool multiCurrency, WideStringView baseCurrencySymbol);
  const WideString& JobID() const { return m_jobID; }
  WideString UserDetail(WideStringView column) const;
  long double BaseExchangeRate() const { return m_baseExchangeRate; }

  // 1 not Oracle, 2 Oracle; 574 when the server names no provider.
  int GetDatabaseType();
  // Stores GetDatabaseType; once known, the type stays for the engine's life.
  void SetDatabaseType() { m_databaseType = GetDatabaseType(); }
  int DatabaseType() const { return m_databaseType; }
  // The type, asked of the server first when still unknown.
  int KnownDatabaseType();

  // The payloads of the attachment, library-file and activity transfers of the
  // job's transport, filled by the caller before the matching run; each run waits
  // for an HTTP transfer as queries do and leaves the results in the payload.
  TMailMergeAttachmentsPayload& MailMergeAttachments();
  TSalesLibraryFilesPayload& SalesLibraryFiles();
  TActivitiesPayload& Activities();
  void TransferMailMergeAttachments();
  void TransferSalesLibraryFiles();
  void TransferActivities();

 private:
  struct Components;
  Components& components();
  template <class Http, class Native>
  void runTransfer(const std::unique_ptr<Http>& http, const std::unique_ptr<Native>& native);
  // Frees the earlier queries first; runs nothing.
  TDataIslands& addIslands(const std::vector<TBoundQuery>& queries, bool useGroupParameters,
                           std::int32_t tag);
  void runRecordSets();
  template <class Item>
  void judgeBatchItem(const Item& item, WideStringView displayName, bool insert);
  // Waits for an HTTP component; on cancel, abort stops its request and waits for its
  // worker before 535 is raised, so that no worker is left running past the job.
  void waitFor(const std::function<bool()>& complete, const std::function<void()>& abort);
  std::unique_ptr<TADOQuery> newQuery(WideStringView sql, bool useGroupParameters,
                                      std::int32_t tag) const;
  // bounds: what the rows of an HTTP answer may cost.
  std::unique_ptr<TADOQuery> runQuery(std::unique_ptr<TADOQuery> query, bool quiet,
                                      const RowBounds& bounds);

  TJobContext& m_engine;
  int m_transportType = -1;
  int m_databaseType = 0;
  bool m_quiet = false;
  WideString m_displayName;
  int m_refusedBatch = -1;
  WideString m_jobID;
  std::map<WideString, WideString> m_userDetails;
  long double m_baseExchangeRate = 0;
  std::unique_ptr<Components> m_components;
  std::vector<std::unique_ptr<TADOQuery>> m_queries;
};

}  // namespace qdx::engine
