// TMMDataMgr: the one road of the windows to the CRM database. It reads through a data
// binder with one island and writes through the insert, update, delete and unique-keys
// transfers, over ADO directly (synchronous) or over the server page (a worker per
// request, waited for while the thread's messages flow). HTTP failures are shown once
// in a message box; after one the manager, or after a server-reported one every
// manager of the library, runs nothing until reset. Creating thread only; while an
// HTTP call waits, the thread's messages may call the manager again, and every
// operation so called is refused with EDataMgrError.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ado_query.h"
#include "platform/base/exception.h"
#include "platform/vcl/classes.h"
#include "shared/cookies.h"
#include "shared/data_binder.h"
#include "shared/record_transfers.h"
#include "shared/unique_keys_transfer.h"
#include "shared/wide_exception.h"

namespace qdx {

class TGroupInfo;

enum TTransportType : std::uint8_t { ttHTTP = 0, ttNative = 1, ttSockets = 2, ttUndefined = 3 };

// Wide, as the database's own refusals name the rows' values in any script.
class EDataMgrError : public EWideException {
 public:
  using EWideException::EWideException;
};

// An update refused because its row changed since it was read: another writer saved
// it first. Nothing of the update was written.
class EDataMgrRowChanged : public EDataMgrError {
 public:
  using EDataMgrError::EDataMgrError;
};

namespace data_mgr_msg {
inline constexpr char kNotConfigured[] = "The data transport type was not correctly configured.";
inline constexpr char kTimeout[] = "Timeout waiting for response";
inline constexpr char kUnrecoverable[] =
    "There was an unrecoverable HTTP data transfer error most likely resulting from a lost "
    "connection. ";
inline constexpr char kBadURL[] =
    "There was an error accessing the following URL: %s. The URL may be incorrect.";
inline constexpr char kHTTPError[] = "There was an HTTP error: ";
inline constexpr char kNotResolved[] = "The server name or address could not be resolved: %s";
inline constexpr char kCannotConnectTo[] = "Unable to connect to the Internet server %s.";
inline constexpr char kCannotConnect[] = "Unable to connect to the Internet server.";
inline constexpr char kNotAllowedName[] =
    "The table \"%s\" or the key field \"%s\" is not a name of the CRM database.";
inline constexpr char kBusy[] =
    "The previous request to the CRM database has not finished yet. Please wait until it "
    "has finished and try again.";
}  // namespace data_mgr_msg

class TMMDataMgr;

// What a window hands each of its data managers and dialogs: the connection and the user,
// in one piece so that no window sets them one by one and forgets one.
struct TDataMgrSettings {
  TTransportType TransportType = ttUndefined;
  WideString ConnectionString;
  TCookies Cookies;
  WideString UserID;
  WideString UserName;
  WideString Password;
  WideString AttachmentPath;
  WideString LibraryPath;
  WideString BaseKeyCode;
  WideString SiteCode;
  bool Remote = false;
  // Cookies compare by name and value.
  bool operator==(const TDataMgrSettings& other) const;
  // A data manager of its own set up with these values.
  std::shared_ptr<TMMDataMgr> NewDataMgr() const;
};

// A window holds its managers in shared_ptr (make_shared): an HTTP call keeps its
// manager alive until it returns, so a window that lets go of it while the call waits
// frees it only then.
class TMMDataMgr : public vcl::TComponent, public std::enable_shared_from_this<TMMDataMgr> {
  QDX_VCL_CLASS(TMMDataMgr)
 public:
  // One step of an HTTP wait: 100 ms, or less when the request ends (its end notice is a
  // message sent to the thread). Tests replace it so as not to wait.
  using TWaitSleep = std::function<void()>;
  static constexpr unsigned kWaitStepMs = 100;
  // The number of steps after which a wait gives up.
  static constexpr int kMaxWaitSleeps = 300;

  TMMDataMgr();
  ~TMMDataMgr() override;

  // The connection string, user and password are wide, as the transports carry them:
  // a user or password of any script reaches the database whole.
  const WideString& ConnectionStr() const { return m_connectionStr; }
  void SetConnectionStr(WideString value);
  TADOQuery& ADOQuery() { return m_query; }
  TCookies& Cookies() { return m_cookies; }
  void SetCookies(const TCookies* cookies);
  WideString AttachmentPath;
  WideString LibraryPath;
  const WideString& Password() const { return m_password; }
  void SetPassword(WideString value);
  TTransportType TransportType() const { return m_transportType; }
  void SetTransportType(TTransportType value);
  const WideString& UserID() const { return m_userID; }
  void SetUserID(WideString value);
  WideString UserName;
  const WideString& BaseKeyCode() const { return m_baseKeyCode; }
  void SetBaseKeyCode(WideString value);
  const WideString& SiteCode() const { return m_siteCode; }
  void SetSiteCode(WideString value);
  bool Remote() const { return m_remote; }
  void SetRemote(bool value);
  // Every setting at once.
  void ApplySettings(const TDataMgrSettings& settings);
  // The requests of the current transport's unique-keys transfer; null for others.
  TGenerateKeysRequests* KeysRequested();
  // True after an HTTP failure of this manager or while the library-wide flag is up.
  bool bConnectionLost() const;
  // Raises or clears the library-wide flag only.
  void SetbConnectionLost(bool value);

  // The SQL is wide: names of any script reach the database whole. Values are never
  // spliced into it: they bind, in order, to its "?" markers for this run only, as
  // the group's parameters do to a group query.
  void DoQuery(WideStringView SQL, const std::vector<WideString>& values = {});
  void DoGroupQuery(WideStringView SQL, const TGroupInfo* GroupInfo);
  void QueryExecute();
  // InsertExecute and UpdateExecute send the query's pending rows. Rows the database
  // refused raise (EDataMgrRowChanged when an updated row changed since it was read);
  // a transport failure is shown by the handler instead and raises nothing.
  void InsertExecute();
  void UpdateExecute();
  // SQL is UTF-8. The rows removed; -1 when skipped or not told.
  long DeleteExecute(std::string_view SQL);
  // Deletes the row of TableName whose KeyField holds KeyValue (UTF-8). The names must
  // be those of the CRM schema (EDataMgrError otherwise); the value travels as a
  // literal. The rows removed, as DeleteExecute.
  long DoDelete(std::string_view KeyValue, std::string_view KeyField, std::string_view TableName);
  // The transfer's requests (overwritten by the next call), or null.
  TGenerateKeysRequests* GetNewKeys(int HowMany, TIDType KeyType);

  // The transports' and transfers' failure handler: shows the first failure only.
  void HandleException(void* sender, const std::exception& E);

  TWaitSleep WaitSleep;

 private:
  bool skipped() const;
  // Raises EDataMgrError while a call of this manager waits for its answer.
  void refuseWhileWaiting() const;
  void copyCookiesTo(TCustomHTTPTransfer& transfer) const;
  // Waits for isComplete or the error flag; cancel stops the request on a timeout.
  // When the error flag ends the wait first, join waits for the request's worker, so a
  // failed request leaves no worker behind.
  void waitFor(const std::function<bool()>& isComplete, const std::function<void()>& cancel,
               const std::function<void()>& join);
  template <class Transfer>
  void runHTTP(std::unique_ptr<Transfer>& transfer);
  std::u16string messageFor(const std::exception& E) const;
  void newHTTPTransport();

  WideString m_connectionStr;
  WideString m_password;
  WideString m_userID;
  WideString m_baseKeyCode;
  WideString m_siteCode;
  bool m_remote = false;
  TTransportType m_transportType = ttUndefined;
  // Set by the worker of a failed request while this thread waits on it.
  std::atomic<bool> m_error{false};
  bool m_waiting = false;

  TCookies m_cookies;
  TADOQuery m_query;
  TNativeDataTransport m_nativeTransport;
  // The HTTP transport and transfers are replaced after a timeout: freeing one
  // abandons the late answer of its request, which would otherwise fill the query or
  // end the wait of the next request.
  std::unique_ptr<THTTPDataTransport> m_httpTransport;
  TNativeInsertsTransfer m_nativeInserts;
  std::unique_ptr<THTTPInsertsTransfer> m_httpInserts;
  TNativeDeletesTransfer m_nativeDeletes;
  std::unique_ptr<THTTPDeletesTransfer> m_httpDeletes;
  TNativeUpdatesTransfer m_nativeUpdates;
  std::unique_ptr<THTTPUpdatesTransfer> m_httpUpdates;
  TNativeUniqueKeysTransfer m_nativeKeys;
  std::unique_ptr<THTTPUniqueKeysTransfer> m_httpKeys;
  // Last, so freed first, while the query and transports it refers to still exist.
  TADODataBinder m_binder;
};

}  // namespace qdx
