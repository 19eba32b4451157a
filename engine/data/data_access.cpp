#include "engine/data/data_access.h"

#include "engine/data/data_messages.h"
#include "engine/data/recipient_selection.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "platform/ado/connection.h"
#include "platform/base/atomic_file.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/win/message.h"
#include "shared/activities_transfer.h"
#include "shared/data_binder.h"
#include "shared/database_kind.h"
#include "shared/group_info.h"
#include "shared/mail_merge_attachments_transfer.h"
#include "shared/merge_text_util.h"
#include "shared/record_transfers.h"
#include "shared/sales_library_files_transfer.h"
#include "shared/transfer.h"
#include "shared/unique_keys_transfer.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr int kErrTransportType = 515;
constexpr int kErrResult = 539;
constexpr int kErrUpdateBatch = 540;
constexpr int kErrJobID = 555;
constexpr int kErrDatabaseType = 574;
constexpr DWORD kWaitStep = 100;  // milliseconds

constexpr char16_t kUserDetailsSQL[] =
    u"SELECT A1.ADDRESSID, A1.FIRSTNAME, A1.LASTNAME, A1.USERCOMPANY, A1.EMAIL, A1.DEPARTMENT, "
    u"A1.FAX, A1.HOME, A1.USERNAME, A1.DIVISION, A1.PHONE, A1.TITLE, A2.ADDRESS1, A2.ADDRESS2, "
    u"A2.ADDRESS3, A2.ADDRESS4, A2.CITY, A2.STATE, A2.POSTALCODE, A2.COUNTY, A2.COUNTRY FROM "
    u"USERINFO A1 INNER JOIN ADDRESS A2 ON A1.ADDRESSID = A2.ADDRESSID WHERE A1.USERID = :USERID";
constexpr char16_t kExchangeRateSQL[] =
    u"SELECT RATE FROM EXCHANGERATE WHERE CURRENCYCODE = :CURRENCYCODE";
constexpr const char16_t* kUserDetailColumns[] = {
    u"ADDRESS1",  u"ADDRESS2",    u"ADDRESS3",   u"ADDRESS4", u"ADDRESSID",  u"CITY",
    u"COUNTRY",   u"COUNTY",      u"DEPARTMENT", u"DIVISION", u"EMAIL",      u"FAX",
    u"FIRSTNAME", u"HOME",        u"LASTNAME",   u"PHONE",    u"POSTALCODE", u"STATE",
    u"TITLE",     u"USERCOMPANY", u"USERNAME"};

// The failure a component reported, as an exception the engine's handler can sort:
// the classes it tells apart keep their class and their details.
std::exception_ptr capture(const std::exception& e) {
  if (auto* ole = dynamic_cast<const EOleSysError*>(&e)) return std::make_exception_ptr(*ole);
  if (auto* status = dynamic_cast<const EHTTPStatusError*>(&e))
    return std::make_exception_ptr(*status);
  if (auto* status = dynamic_cast<const data_binder::EHTTPStatusError*>(&e))
    return std::make_exception_ptr(*status);
  if (auto* own = dynamic_cast<const Exception*>(&e))
    return std::make_exception_ptr(Exception(own->message()));
  return std::make_exception_ptr(std::runtime_error(e.what()));
}

// Texts go as wide texts of their own length; other values carry their own type.
void bindValues(TADOQuery& query, const std::vector<TBoundValue>& values) {
  for (const TBoundValue& value : values) {
    TParameter& parameter = query.Parameters.AddParameter();
    parameter.Name = value.Name;
    if (value.Value.vt == VT_BSTR) {
      parameter.DataType = ado::adVarWChar;
      parameter.Size = static_cast<std::int32_t>(SysStringLen(value.Value.bstrVal));
    }
    parameter.Value = value.Value;
  }
}

// The component in its slot, made (and named, when it has a name) on first use.
template <typename T>
T& Made(std::unique_ptr<T>& slot, const char* name = nullptr) {
  if (!slot) {
    slot = std::make_unique<T>();
    if (name) slot->setName(name);
  }
  return *slot;
}

WideString withFinalPeriod(WideString text) {
  if (!text.empty() && text.back() != u'.') text += u'.';
  return text;
}

}  // namespace

WideString ExceptionText(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return AnsiToWide(own->message());
  return utf8ToUtf16(e.what());
}

void SaveDebugText(const TJobContext& engine, const std::filesystem::path& debugFolder,
                   WideStringView name, WideStringView text) {
  if (!engine.DebugMode() || debugFolder.empty()) return;
  try {
    writeFileAtomically(debugFolder / utf16ToUtf8(name), WideToAnsi(text), FileAccess::OwnerOnly);
  } catch (const std::exception&) {
    // Debug listings never fail a job.
  }
}

struct TEngineDataAccess::Components {
  TADODataBinder binder;
  std::unique_ptr<TNativeDataTransport> nativeRecordSets;
  std::unique_ptr<THTTPDataTransport> httpRecordSets;
  std::unique_ptr<TNativeUniqueKeysTransfer> nativeKeys;
  std::unique_ptr<THTTPUniqueKeysTransfer> httpKeys;
  std::unique_ptr<TNativeInsertsTransfer> nativeInserts;
  std::unique_ptr<THTTPInsertsTransfer> httpInserts;
  std::unique_ptr<TNativeUpdatesTransfer> nativeUpdates;
  std::unique_ptr<THTTPUpdatesTransfer> httpUpdates;
  std::unique_ptr<TNativeMailMergeAttachmentsTransfer> nativeAttachments;
  std::unique_ptr<THTTPMailMergeAttachmentsTransfer> httpAttachments;
  std::unique_ptr<TNativeSalesLibraryFilesTransfer> nativeLibraryFiles;
  std::unique_ptr<THTTPSalesLibraryFilesTransfer> httpLibraryFiles;
  std::unique_ptr<TNativeActivitiesTransfer> nativeActivities;
  std::unique_ptr<THTTPActivitiesTransfer> httpActivities;
};

TEngineDataAccess::TEngineDataAccess(TJobContext& engine) : m_engine(engine) {}

TEngineDataAccess::~TEngineDataAccess() {
  CleanUpDataComponents();
}

bool TEngineDataAccess::HasComponents() const {
  return m_components != nullptr;
}

namespace {

// The interval of each transport's steps.
std::function<int(bool)> intervals(int http, int native) {
  return [http, native](bool isHTTP) { return isHTTP ? http : native; };
}

// How a pair of components (the HTTP one, the native one) reports a request on the
// progress bar: one step from the request's begin to its end.
struct Reporting {
  const char* httpName;              // the HTTP component's name
  std::function<WideString()> text;  // the step's text, read at its begin and at its end
  bool quietReads = false;           // a quiet read reports nothing
  int position = 25;                 // where the step starts on the bar
  std::function<int(bool http)> interval = intervals(1000, 500);
  const char16_t* nativeEndText = nullptr;  // the native transfer's own end text, if any
};

// A cancelled job reports nothing.
template <class Component>
void report(TJobContext& engine, const TEngineDataAccess& data, Component& component,
            const Reporting& r, bool http) {
  component.OnTransferBegin = [&engine, &data, r, http](auto*) {
    if (engine.Progress().IsCanceled() || (r.quietReads && data.QuietRead())) return;
    engine.Progress().BeginProgressStep(r.text(), r.position, r.interval(http));
  };
  component.OnTransferComplete = [&engine, &data, r, http](auto*) {
    if (engine.Progress().IsCanceled() || (r.quietReads && data.QuietRead())) return;
    engine.Progress().EndProgressStep(!http && r.nativeEndText ? WideString(r.nativeEndText)
                                                               : r.text());
  };
}

// Every HTTP component keeps the text of a failed request for the job.
template <class Component>
void keepFailures(TJobContext& engine, Component& component) {
  component.OnException = [&engine, &component](void*, const std::exception& e) {
    engine.HandleHTTPError(capture(e), component.ConnectionString());
  };
}

std::function<WideString()> fixedText(const char16_t* text) {
  return [text] { return WideString(text); };
}

}  // namespace

void TEngineDataAccess::CreateDataComponents(int transportType) {
  if (transportType == transSockets || transportType == transUndefined)
    RaiseEngineError(msg::k515CreateDataAccessComponentsTransportType, kErrTransportType);
  if (transportType != transHTTP && transportType != transNative) return;
  if (!m_components) m_components = std::make_unique<Components>();
  m_transportType = transportType;
  Components& c = *m_components;
  const bool http = transportType == transHTTP;
  if (http) c.binder.setName("FDataBinder");
  // The HTTP library-files component keeps the user it was made for; the native one
  // takes the engine's user for every job.
  if (http && !c.httpLibraryFiles)
    Made(c.httpLibraryFiles, "FHTTPLibraryFilesHandler").Payload.UserID = UserID;
  if (!http) Made(c.nativeLibraryFiles).Payload.UserID = UserID;
  // The transport's one of each pair, made on first use and wired to the progress bar.
  const auto wirePair = [&](auto& httpSlot, auto& nativeSlot, const Reporting& r) {
    if (http) {
      report(m_engine, *this, Made(httpSlot, r.httpName), r, true);
      keepFailures(m_engine, *httpSlot);
    } else {
      report(m_engine, *this, Made(nativeSlot), r, false);
    }
  };
  wirePair(c.httpInserts, c.nativeInserts,
           {.httpName = "FHTTPDataInsert",
            .text = [this] { return WideFormat(msg::kInsertingRecords, {m_displayName}); }});
  wirePair(
      c.httpRecordSets, c.nativeRecordSets,
      {.httpName = "FHTTPDataDownload", .text = fixedText(msg::kGettingData), .quietReads = true});
  wirePair(c.httpUpdates, c.nativeUpdates,
           {.httpName = "FHTTPDataUpdate", .text = fixedText(msg::kUpdatingRecords)});
  // Keys report with a 500 ms interval on both transports.
  wirePair(c.httpKeys, c.nativeKeys,
           {.httpName = "FHTTPKeyGenerator",
            .text = fixedText(msg::kRequestingKeys),
            .interval = intervals(500, 500)});
  // File transfers start low on the bar and tick at their own intervals.
  wirePair(c.httpAttachments, c.nativeAttachments,
           {.httpName = "FHTTPMMAttachmentHandler",
            .text = fixedText(msg::kTransferringAttachments),
            .position = 5,
            .interval = [this](bool isHTTP) {
              return isHTTP ? m_engine.Progress().LongProgressInterval() : 1000;
            }});
  // The native transfer has always ended its step under its own spelling.
  wirePair(c.httpLibraryFiles, c.nativeLibraryFiles,
           {.httpName = "FHTTPLibraryFilesHandler",
            .text = fixedText(msg::kGettingLibraryFiles),
            .position = 5,
            .interval = intervals(2000, 1000),
            .nativeEndText = msg::kGettingLibraryFilesEnd});
  wirePair(c.httpActivities, c.nativeActivities,
           {.httpName = "FHTTPActivities", .text = fixedText(msg::kInsertingActivityRecords)});
}

void TEngineDataAccess::CleanUpDataComponents() {
  FreeQueries();
  if (!m_components) return;
  Components& c = *m_components;
  c.httpInserts.reset();
  c.nativeInserts.reset();
  c.httpRecordSets.reset();
  c.nativeRecordSets.reset();
  c.httpUpdates.reset();
  c.nativeUpdates.reset();
  c.httpKeys.reset();
  c.nativeKeys.reset();
  c.httpAttachments.reset();
  c.nativeAttachments.reset();
  c.httpLibraryFiles.reset();
  c.nativeLibraryFiles.reset();
  c.httpActivities.reset();
  c.nativeActivities.reset();
  m_components.reset();
  m_transportType = -1;
}

void TEngineDataAccess::waitFor(const std::function<bool()>& complete,
                                const std::function<void()>& abort) {
  while (!complete()) {
    if (m_engine.Progress().IsCanceled()) {
      abort();
      m_engine.Progress().CheckCanceled();
    }
    processMessages();
    if (complete()) break;
    // The worker's end notice is a message sent to this thread: wake as it arrives,
    // and look at the cancel flag at least every step meanwhile.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kWaitStep, QS_SENDMESSAGE);
  }
  m_engine.CheckHTTPError();
}

std::unique_ptr<TADOQuery> TEngineDataAccess::newQuery(WideStringView sql, bool useGroupParameters,
                                                       std::int32_t tag) const {
  auto query = std::make_unique<TADOQuery>();
  query->DisableControls();
  query->SQL.push_back(WideString(sql));
  query->setTag(tag);
  if (useGroupParameters && GroupInfo) {
    const TGroupParameters& parameters = GroupInfo->Parameters();
    for (int i = 0; i < parameters.Count(); ++i) {
      const TGroupParameter& source = parameters.GetItem(i);
      TParameter& parameter = query->Parameters.AddParameter();
      parameter.Name = source.Name;
      // The value carries its own type; the provider binds it as such.
      parameter.Size = source.FieldSize;
      parameter.Value = source.GetValue();
    }
  }
  return query;
}

void TEngineDataAccess::runRecordSets() {
  if (!m_components)
    RaiseEngineError(msg::k515CreateDataAccessComponentsTransportType, kErrTransportType);
  Components& c = *m_components;
  if (m_transportType == transHTTP) {
    c.binder.SetDataTransport(c.httpRecordSets.get());
    c.httpRecordSets->SetConnectionString(ConnectionString);
    m_engine.ClearHTTPError();
    c.httpRecordSets->Cookies = Cookies;
    c.httpRecordSets->Execute();
    waitFor([&] { return c.httpRecordSets->ProcessingComplete(); },
            [&] { c.httpRecordSets->AbortAndWait(); });
  } else {
    c.binder.SetDataTransport(c.nativeRecordSets.get());
    c.nativeRecordSets->SetConnectionString(ConnectionString);
    c.nativeRecordSets->Execute();
  }
}

template <class Http, class Native>
void TEngineDataAccess::runTransfer(const std::unique_ptr<Http>& httpTransfer,
                                    const std::unique_ptr<Native>& nativeTransfer) {
  // Only the transport's own component exists.
  if (m_transportType == transHTTP) {
    Http& http = *httpTransfer;
    http.SetConnectionString(ConnectionString);
    m_engine.ClearHTTPError();
    http.Cookies().assignCookies(Cookies);
    http.Execute();
    waitFor([&] { return http.ProcessingComplete(); }, [&] { http.AbortAndWait(); });
  } else {
    Native& native = *nativeTransfer;
    native.SetConnectionString(ConnectionString);
    native.Execute();
  }
}

std::unique_ptr<TADOQuery> TEngineDataAccess::GetData(WideStringView sql, bool quiet,
                                                      bool useGroupParameters, std::int32_t tag) {
  return runQuery(newQuery(sql, useGroupParameters, tag), quiet, kListRows);
}

std::unique_ptr<TADOQuery> TEngineDataAccess::GetData(WideStringView sql, bool quiet,
                                                      const std::vector<TBoundValue>& values) {
  auto query = newQuery(sql, false, 0);
  bindValues(*query, values);
  return runQuery(std::move(query), quiet, kListRows);
}

std::unique_ptr<TADOQuery> TEngineDataAccess::LookUp(WideStringView sql,
                                                     const std::vector<TBoundValue>& values) {
  auto query = newQuery(sql, false, 0);
  bindValues(*query, values);
  return runQuery(std::move(query), false, kLookUpRows);
}

std::unique_ptr<TADOQuery> TEngineDataAccess::runQuery(std::unique_ptr<TADOQuery> query, bool quiet,
                                                       const RowBounds& bounds) {
  struct QuietScope {
    bool& flag;
    ~QuietScope() { flag = false; }
  } scope{m_quiet};
  m_quiet = quiet;
  m_engine.TraceEnter(u"GetData");
  if (!m_components)
    RaiseEngineError(msg::k515CreateDataAccessComponentsTransportType, kErrTransportType);
  TDataIslands& islands = m_components->binder.DataIslands();
  islands.clear();
  TDataIsland& island = islands.Add();
  island.AutoBind = false;
  island.Query = query.get();
  island.Bounds = bounds;
  try {
    runRecordSets();
  } catch (...) {
    islands.clear();
    throw;
  }
  islands.clear();
  m_engine.TraceExit(u"GetData");
  return query;
}

std::unique_ptr<TADOQuery> TEngineDataAccess::ReadData(WideStringView sql, bool useGroupParameters,
                                                       bool showProgress,
                                                       const std::vector<TBoundValue>& values) {
  if (m_transportType != transNative) {
    auto query = newQuery(sql, useGroupParameters, 0);
    bindValues(*query, values);
    return runQuery(std::move(query), false, kListRows);
  }
  if (!m_components)
    RaiseEngineError(msg::k515CreateDataAccessComponentsTransportType, kErrTransportType);
  m_engine.TraceEnter(u"GetData");
  // Like a transfer's begin and complete: a cancelled job reports nothing.
  const auto step = [&](bool begin) {
    if (!showProgress || m_engine.Progress().IsCanceled()) return;
    if (begin)
      m_engine.Progress().BeginProgressStep(msg::kGettingData, 25, 500);
    else
      m_engine.Progress().EndProgressStep(msg::kGettingData);
  };
  step(true);
  auto query = newQuery(sql, useGroupParameters, 0);
  bindValues(*query, values);
  auto connection = ado::Connection::create();
  connection->putConnectionString(ConnectionString);
  connection->Open();
  query->CursorLocation = ado::adUseServer;
  query->CursorType = ado::adOpenForwardOnly;
  query->LockType = ado::adLockReadOnly;
  // The query keeps its connection until it is freed.
  query->Connection = std::move(connection);
  query->Open();
  // Read forward once, never reopened: its text, which can hold an id per recipient,
  // is let go rather than kept for the whole read.
  std::vector<WideString>().swap(query->SQL);
  step(false);
  m_engine.TraceExit(u"GetData");
  return query;
}

TDataIslands& TEngineDataAccess::GetDataEx(const std::vector<TBoundQuery>& queries,
                                           bool useGroupParameters, std::int32_t tag) {
  m_engine.TraceEnter(u"GetDataEx");
  TDataIslands& islands = addIslands(queries, useGroupParameters, tag);
  if (!queries.empty()) runRecordSets();
  m_engine.TraceExit(u"GetDataEx");
  return islands;
}

TDataIslands& TEngineDataAccess::addIslands(const std::vector<TBoundQuery>& queries,
                                            bool useGroupParameters, std::int32_t tag) {
  if (!m_components)
    RaiseEngineError(msg::k515CreateDataAccessComponentsTransportType, kErrTransportType);
  FreeQueries();
  TDataIslands& islands = m_components->binder.DataIslands();
  for (const TBoundQuery& query : queries) {
    m_queries.push_back(newQuery(query.SQL, useGroupParameters, tag));
    bindValues(*m_queries.back(), query.Values);
    TDataIsland& island = islands.Add();
    island.AutoBind = false;
    island.Query = m_queries.back().get();
  }
  return islands;
}

void TEngineDataAccess::FreeQueries() {
  if (m_components) m_components->binder.DataIslands().clear();
  m_queries.clear();
}

std::unique_ptr<TUniqueKeys> TEngineDataAccess::GetKeys(int kind, std::int32_t count) {
  m_engine.TraceEnter(u"GetKeys");
  if (!m_components)
    RaiseEngineError(msg::k515CreateDataAccessComponentsTransportType, kErrTransportType);
  Components& c = *m_components;
  const bool http = m_transportType == transHTTP;
  TUniqueKeysPayload& payload = http ? c.httpKeys->Payload : c.nativeKeys->Payload;
  payload.GenerateKeysRequests.clear();
  payload.BaseKeyCode = BaseKeyCode;
  payload.KeyGenSiteCode = SiteCode;
  payload.Remote = Remote;
  payload.UserID = UserID;
  TGenerateKeysRequest& request = payload.GenerateKeysRequests.Add();
  request.HowMany = count;
  if (kind == kkAttachment || kind == kkJobID) request.KeyType = idOther;
  if (kind == kkHistory) request.KeyType = idHistory;
  runTransfer(c.httpKeys, c.nativeKeys);
  if (payload.GenerateKeysRequests.count() != 1)
    RaiseEngineError(msg::k539RequestUniqiueKeysReturnedUnepxected, kErrResult);
  auto keys = std::make_unique<TUniqueKeys>();
  keys->assign(payload.GenerateKeysRequests.GetItem(0).UniqueKeys);
  m_engine.TraceExit(u"GetKeys");
  return keys;
}

template <class Item>
void TEngineDataAccess::judgeBatchItem(const Item& item, WideStringView displayName, bool insert) {
  if (item.Committed) return;
  const WideString procedure =
      WideString(insert ? msg::kInsertDataProcedure : msg::kUpdateDataProcedure) +
      WideString(displayName);
  for (int i = 0; i < item.UpdateBatchErrors.count(); ++i) {
    const TUpdateBatchError& e = item.UpdateBatchErrors.GetItem(i);
    m_engine.MergeLog().LogUpdateBatchError(procedure, AnsiToWide(e.Description), e.HelpContext,
                                            AnsiToWide(e.HelpFile), e.NativeError, e.Number,
                                            AnsiToWide(e.Source), AnsiToWide(e.SQLState));
  }
  const char16_t* errorText =
      insert ? msg::k539ErrorInsertingRecords : msg::k539ErrorUpdatingRecords;
  if (!item.ErrorMessage.empty())
    RaiseEngineError(WideFormat(errorText, {displayName}) + withFinalPeriod(item.ErrorMessage),
                     kErrResult);
  if (item.UpdateBatchErrors.count() > 0)
    RaiseEngineError(
        insert ? msg::k540OneMoreErrorsOccurredDuring2 : msg::k540OneMoreErrorsOccurredDuring3,
        {displayName}, kErrUpdateBatch);
  // Neither committed nor explained: the rows did not arrive, so the job must not
  // go on as if they had.
  RaiseEngineError(WideFormat(errorText, {displayName}) + msg::kRecordsNotCommitted, kErrResult);
}

void TEngineDataAccess::InsertData(const ado::RecordsetPtr& recordset, WideStringView displayName,
                                   WideStringView tableName) {
  m_engine.TraceEnter(u"InsertData");
  if (!m_components)
    RaiseEngineError(msg::k515CreateDataAccessComponentsTransportType, kErrTransportType);
  m_displayName = WideString(displayName);
  Components& c = *m_components;
  const bool http = m_transportType == transHTTP;
  TInserts& inserts = http ? c.httpInserts->Payload.Inserts : c.nativeInserts->Payload.Inserts;
  inserts.clear();
  TInsert& insert = inserts.Add();
  insert.MainTable = WideToAnsi(tableName);
  insert.SetRecordset(recordset);
  runTransfer(c.httpInserts, c.nativeInserts);
  if (http && inserts.count() != 1)
    RaiseEngineError(msg::k539InsertResultReturned, {displayName}, kErrResult);
  judgeBatchItem(inserts.GetItem(0), displayName, true);
  m_engine.TraceExit(u"InsertData");
}

void TEngineDataAccess::InsertData(const std::vector<TInsertBatch>& batches) {
  m_engine.TraceEnter(u"InsertData");
  if (!m_components)
    RaiseEngineError(msg::k515CreateDataAccessComponentsTransportType, kErrTransportType);
  if (batches.empty()) {
    m_engine.TraceExit(u"InsertData");
    return;
  }
  m_displayName = batches.front().DisplayName;
  m_refusedBatch = -1;
  Components& c = *m_components;
  const bool http = m_transportType == transHTTP;
  TInserts& inserts = http ? c.httpInserts->Payload.Inserts : c.nativeInserts->Payload.Inserts;
  inserts.clear();
  for (const TInsertBatch& batch : batches) {
    TInsert& insert = inserts.Add();
    insert.MainTable = WideToAnsi(batch.TableName);
    insert.SetRecordset(batch.Recordset);
  }
  runTransfer(c.httpInserts, c.nativeInserts);
  if (http && inserts.count() != static_cast<int>(batches.size()))
    RaiseEngineError(msg::k539InsertResultReturned, {batches.front().DisplayName}, kErrResult);
  for (std::size_t i = 0; i < batches.size() && m_refusedBatch < 0; ++i) {
    const TInsert& item = inserts.GetItem(static_cast<int>(i));
    if (!item.Committed && item.ErrorMessage != record_transfer_msg::kRolledBackTogether)
      m_refusedBatch = static_cast<int>(i);
  }
  // The item that failed is reported, not those rolled back with it.
  for (const bool withOthers : {false, true})
    for (std::size_t i = 0; i < batches.size(); ++i) {
      const TInsert& item = inserts.GetItem(static_cast<int>(i));
      if ((item.ErrorMessage == record_transfer_msg::kRolledBackTogether) == withOthers)
        judgeBatchItem(item, batches[i].DisplayName, true);
    }
  m_engine.TraceExit(u"InsertData");
}

void TEngineDataAccess::UpdateData(const ado::RecordsetPtr& recordset, WideStringView displayName) {
  m_engine.TraceEnter(u"UpdateData");
  if (!m_components)
    RaiseEngineError(msg::k515CreateDataAccessComponentsTransportType, kErrTransportType);
  Components& c = *m_components;
  const bool http = m_transportType == transHTTP;
  TUpdates& updates = http ? c.httpUpdates->Payload.Updates : c.nativeUpdates->Payload.Updates;
  updates.clear();
  updates.Add().SetRecordset(recordset);
  runTransfer(c.httpUpdates, c.nativeUpdates);
  if (http && updates.count() != 1)
    RaiseEngineError(msg::k539UpdateResultReturned, {displayName}, kErrResult);
  judgeBatchItem(updates.GetItem(0), displayName, false);
  m_engine.TraceExit(u"UpdateData");
}

void TEngineDataAccess::GetInitialData(bool multiCurrency, WideStringView baseCurrencySymbol) {
  m_engine.TraceEnter(u"GetInitialData");
  auto keys = GetKeys(kkJobID, 1);
  if (keys->count() == 1) m_jobID = AnsiToWide(keys->GetItem(0).Key);
  if (m_jobID.empty()) RaiseEngineError(msg::k555JobIDCouldRetrieved, kErrJobID);
  std::vector<TBoundQuery> queries{{kUserDetailsSQL, {{u"USERID", Variant(UserID)}}}};
  // The symbol is the document's value.
  if (multiCurrency)
    queries.push_back({kExchangeRateSQL, {{u"CURRENCYCODE", Variant(baseCurrencySymbol)}}});
  struct Free {
    TEngineDataAccess& self;
    ~Free() { self.FreeQueries(); }
  } free{*this};
  TDataIslands& islands = addIslands(queries, false, 0);
  for (int i = 0; i < islands.count(); ++i) islands.GetItem(i).Bounds = kLookUpRows;
  runRecordSets();
  ado::Recordset& user = *m_queries.front()->Recordset();
  m_userDetails.clear();
  for (const char16_t* column : kUserDetailColumns) {
    const Variant& value = user.field(column).Value();
    WideString text = value.vt == VT_NULL || value.vt == VT_EMPTY ? WideString() : value.toString();
    if (WideStringView(column) == u"EMAIL") text = WideTrim(text);
    m_userDetails[column] = std::move(text);
  }
  if (multiCurrency) {
    const ado::RecordsetPtr& rates = m_queries.back()->Recordset();
    m_baseExchangeRate = 0;
    if (rates && !rates->atEOF()) {
      const Variant& rate = rates->field(0L).Value();
      if (rate.vt != VT_NULL && rate.vt != VT_EMPTY) m_baseExchangeRate = rate.toDouble();
    }
  }
  m_engine.TraceExit(u"GetInitialData");
}

WideString TEngineDataAccess::UserDetail(WideStringView column) const {
  const auto found = m_userDetails.find(WideString(column));
  return found == m_userDetails.end() ? WideString() : found->second;
}

int TEngineDataAccess::GetDatabaseType() {
  WideString provider;
  try {
    const bool http = m_transportType == transHTTP;
    auto query =
        runQuery(newQuery(ProviderQuestion(http), false, kProviderNameTag), false, kLookUpRows);
    const ado::RecordsetPtr& rs = query->Recordset();
    if (rs && !rs->atEOF()) provider = ProviderOfAnswer(rs->field(0L).Value().toString(), http);
  } catch (const std::exception& e) {
    RaiseEngineError(msg::k574ErrorDeterminingDatabaseType, {ExceptionText(e)}, kErrDatabaseType);
  }
  const int kind = DatabaseKindOfProvider(provider);
  if (kind == dbUnknown) RaiseEngineError(msg::k574ErrorDeterminingDatabaseType2, kErrDatabaseType);
  return kind;
}

int TEngineDataAccess::KnownDatabaseType() {
  if (m_databaseType == dbUnknown) SetDatabaseType();
  return m_databaseType;
}

TEngineDataAccess::Components& TEngineDataAccess::components() {
  if (!m_components)
    RaiseEngineError(msg::k515CreateDataAccessComponentsTransportType, kErrTransportType);
  return *m_components;
}

TMailMergeAttachmentsPayload& TEngineDataAccess::MailMergeAttachments() {
  Components& c = components();
  return m_transportType == transHTTP ? c.httpAttachments->Payload : c.nativeAttachments->Payload;
}

TSalesLibraryFilesPayload& TEngineDataAccess::SalesLibraryFiles() {
  Components& c = components();
  return m_transportType == transHTTP ? c.httpLibraryFiles->Payload : c.nativeLibraryFiles->Payload;
}

TActivitiesPayload& TEngineDataAccess::Activities() {
  Components& c = components();
  return m_transportType == transHTTP ? c.httpActivities->Payload : c.nativeActivities->Payload;
}

void TEngineDataAccess::TransferMailMergeAttachments() {
  Components& c = components();
  runTransfer(c.httpAttachments, c.nativeAttachments);
}

void TEngineDataAccess::TransferSalesLibraryFiles() {
  Components& c = components();
  runTransfer(c.httpLibraryFiles, c.nativeLibraryFiles);
}

void TEngineDataAccess::TransferActivities() {
  Components& c = components();
  TActivitiesPayload& payload = Activities();
  payload.BaseKeyCode = BaseKeyCode;
  payload.KeyGenSiteCode = SiteCode;
  payload.Remote = Remote;
  payload.UserID = UserID;
  runTransfer(c.httpActivities, c.nativeActivities);
}

}  // namespace qdx::engine
