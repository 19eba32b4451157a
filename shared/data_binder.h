// The data binder: runs one or more SQL queries against the CRM database and hands
// each query its record set, directly over ADO (TNativeDataTransport) or through the
// server page's GetRecords method (THTTPDataTransport). Each query forms a data
// island, which may bind its query to a data source and to data-aware controls.
// Binder, islands, queries and transports belong to the thread that created them;
// an HTTP request runs on a worker that sees only a snapshot of the islands' queries
// and whose results are applied on that thread while it serves its messages.
#pragma once

#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/ado_query.h"
#include "platform/base/exception.h"
#include "platform/com/variant.h"
#include "platform/vcl/classes.h"
#include "shared/cookies.h"
#include "shared/thread_d5.h"
#include "shared/transfer.h"
#include "shared/transfer_util.h"

namespace qdx {

namespace ado {
class Connection;
}
namespace http {
class XMLHTTPRequest;
}

class EADODataBinderError : public Exception {
 public:
  using Exception::Exception;
};
class EBoundControlError : public EADODataBinderError {
 public:
  using EADODataBinderError::EADODataBinderError;
};
class EDataIslandError : public EADODataBinderError {
 public:
  using EADODataBinderError::EADODataBinderError;
};
class EBoundControlAutoBindError : public EBoundControlError {
 public:
  using EBoundControlError::EBoundControlError;
};
class EBoundControlDataSourceError : public EBoundControlError {
 public:
  using EBoundControlError::EBoundControlError;
};
class EBoundControlDataFieldError : public EBoundControlError {
 public:
  using EBoundControlError::EBoundControlError;
};
class EDataIslandQueryError : public EDataIslandError {
 public:
  using EDataIslandError::EDataIslandError;
};
class EDataIslandDataSourceError : public EDataIslandError {
 public:
  using EDataIslandError::EDataIslandError;
};
class EDataIslandQueryBindError : public EDataIslandError {
 public:
  using EDataIslandError::EDataIslandError;
};
class EDataIslandDataSourceBindError : public EDataIslandError {
 public:
  using EDataIslandError::EDataIslandError;
};
class EDataIslandRecordsetBindError : public EDataIslandError {
 public:
  using EDataIslandError::EDataIslandError;
};
class EDataTransportError : public Exception {
 public:
  using Exception::Exception;
};
class EHTTPDataTransportError : public EDataTransportError {
 public:
  using EDataTransportError::EDataTransportError;
};
class EHTTPRequestThreadBusyError : public EHTTPDataTransportError {
 public:
  using EHTTPDataTransportError::EHTTPDataTransportError;
};
class EHTTPRequestThreadCountError : public EHTTPDataTransportError {
 public:
  using EHTTPDataTransportError::EHTTPDataTransportError;
};
class EUnMarshalRecordsetError : public EHTTPDataTransportError {
 public:
  using EHTTPDataTransportError::EHTTPDataTransportError;
};
// The data transport's own status error, a class apart from the transfers' one.
namespace data_binder {
class EHTTPStatusError : public EHTTPDataTransportError {
 public:
  EHTTPStatusError(std::string message, int statusCode, std::u16string statusText)
      : EHTTPDataTransportError(std::move(message)),
        StatusCode(statusCode),
        StatusText(std::move(statusText)) {}
  int StatusCode;
  std::u16string StatusText;
};
}  // namespace data_binder

namespace data_binder_msg {
inline constexpr char kNoBinder[] =
    "Unable to execute your request because this component is not a property of a "
    "corresponding TADODataBinder component.";
inline constexpr char kNoIslands[] = "There are no DataIslands to fulfill your request.";
inline constexpr char kAutoBindNoControls[] =
    "AutoBind is set to True but there are no bound controls defined for %s.DataIslands[%d].";
inline constexpr char kNoDataSource[] =
    "The DataSource has not been defined for %s.DataIslands[%d].";
inline constexpr char kNoQuery[] = "The Query has not been defined for %s.DataIslands[%d].";
inline constexpr char kNoSQL[] = "There's no SQL for %s";
inline constexpr char kContextCall[] = "{call sp_QDXSETCONTEXT('%s')}";
inline constexpr char kWriteCommandFailed[] = "Failed to write ADOCommand to Zip stream.";
inline constexpr char kNoDataReturned[] =
    "The result for %d queries was expected, but no data was returned. There may have been "
    "more than 1 HTTP data request active at the same time. The SQL syntax may also be "
    "incorrect.";
inline constexpr char kNoIslandsForData[] =
    "The result for %d queries was returned, but no data islands were available. There may "
    "have been more than 1 HTTP data request active at the same time. The SQL syntax may also "
    "be incorrect.";
inline constexpr char kCountMismatch[] =
    "The result for %d queries was returned, but %d queries were expecting data. There may "
    "have been more than 1 HTTP data request active at the same time. The SQL syntax may also "
    "be incorrect.";
inline constexpr char kUnexpectedFile[] = "Unexpected file in Zip stream.";
inline constexpr char kUnmarshalPrefix[] =
    "Error in THTTPDataTransport.ProcessResponseBody (UnMarshalInterface). ";
inline constexpr char kNotARecordset[] =
    "The answer of the server %s to a data request is not a record set.";
inline constexpr char kColumnCount[] =
    "The answer of the server %s to a data request holds %d columns where the request asked "
    "for %d.";
inline constexpr char kColumnName[] =
    "The answer of the server %s to a data request holds the column %s where the request "
    "asked for %s.";
inline constexpr char kTooManyRows[] =
    "The answer of the server %s to a data request holds more rows than such a request may "
    "get (%d at most).";
inline constexpr char kRowsTooLarge[] =
    "The answer of the server %s to a data request holds more than such a request may take "
    "in memory (%d MB at most).";
inline constexpr char kQueryNilBind[] = "The Query is nil for DataIslands[%d] in TDataIsland.Bind.";
inline constexpr char kRecordsetNilBind[] = "The Recordset is nil for %s in TDataIsland.Bind";
inline constexpr char kDataSourceNilBind[] =
    "The DataSource is nil for DataIslands[%d] in TDataIsland.Bind.";
inline constexpr char kNoBoundControlsBind[] =
    "There are no bound controls defined for DataIslands[%d] in TDataIsland.Bind.";
inline constexpr char kNoDataFieldProperty[] = "The control %s does not have a DataField property.";
inline constexpr char kNoDataSourceProperty[] =
    "The control %s does not have a DataSource property.";
inline constexpr char kThreadBusy[] =
    "Cannot switch DataTransport when the current THTTPDataTransport's thread is busy.";
inline constexpr char kAlreadyAssigned[] =
    "%s has already been assigned to %s. The DataTransport cannot be assigned to more than one "
    "ADODataBinder at a time (no circular references allowed).";
inline constexpr char kHttpStatusCaption[] = "HTTP Status Error";
inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kDefaultLanguage[] = "en-US";
}  // namespace data_binder_msg

// The Tag of a query that runs in the database context of the system's language.
inline constexpr std::int32_t kContextQueryTag = 1000;
// The extension of a GetRecords entry.
inline constexpr char kQueryEntrySuffix[] = ".Query";

// A new GUID as 32 upper-case hexadecimal characters.
std::string NewTransportID();
// The text after "...(UnMarshalInterface). " for an unmarshalling result.
std::string UnmarshalErrorText(HRESULT result);

// A data-aware control on a data island: any object that publishes a DataSource
// property (and, to show a field, DataField), set by name through Qt's properties.
class TBoundControl : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TBoundControl)
 public:
  ~TBoundControl() override;
  QObject* DataControl() const { return m_dataControl; }
  // EBoundControlDataSourceError for a control without a DataSource property;
  // null is always allowed.
  void SetDataControl(QObject* control);
  WideString DataField;
  void assign(const vcl::TPersistent& source) override;

 private:
  QPointer<QObject> m_dataControl;
  QMetaObject::Connection m_destroyed;
};

class TBoundControls : public vcl::TCollectionOf<TBoundControl> {
  QDX_VCL_CLASS(TBoundControls)
 public:
  TBoundControl& Add() { return add(); }
  TBoundControl& GetItem(int index) const { return items(index); }
};

class TDataIsland : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TDataIsland)
 public:
  bool AutoBind = true;
  TBoundControls BoundControls;
  // Referenced, not owned: the caller keeps them alive while the island refers to them.
  TADOQuery* Query = nullptr;
  TDataSource* DataSource = nullptr;
  // What the rows of the island's record set may cost when they come over HTTP.
  RowBounds Bounds = kListRows;
  // Created on first read and never changed afterwards.
  const std::string& TransportID() const;

  // Links the query to the data source and controls and opens it.
  virtual void Bind();
  void assign(const vcl::TPersistent& source) override;

 private:
  mutable std::string m_transportID;
};

class TDataIslands : public vcl::TCollectionOf<TDataIsland> {
  QDX_VCL_CLASS(TDataIslands)
 public:
  ~TDataIslands() override;
  TDataIsland& Add() { return add(); }
  TDataIsland& GetItem(int index) const { return items(index); }
};

class TDataTransport;

class TADODataBinder : public vcl::TComponent {
  QDX_VCL_CLASS(TADODataBinder)
 public:
  // Binders owned by one component may not share a transport.
  ~TADODataBinder() override;

  TDataIslands& DataIslands() { return m_dataIslands; }
  TDataTransport* DataTransport() const { return m_dataTransport; }
  void SetDataTransport(TDataTransport* transport);
  // A component that goes away is forgotten wherever the binder refers to it.
  void Notification(void* component);

 private:
  TDataIslands m_dataIslands;
  TDataTransport* m_dataTransport = nullptr;
};

class TDataTransport : public vcl::TComponent {
  QDX_VCL_CLASS(TDataTransport)
 public:
  using TNotifyEvent = std::function<void(TDataTransport* sender)>;

  ~TDataTransport() override;

  // Switched on only while a transport is being designed, which never happens here:
  // it reads False and setting it has no effect.
  bool ActiveDesigner() const { return false; }
  void SetActiveDesigner(bool) {}
  const WideString& ConnectionString() const { return m_connectionString; }
  virtual void SetConnectionString(WideString value) { m_connectionString = std::move(value); }
  WideString Password;
  WideString UserID;
  bool UpdateBatch = false;
  TADODataBinder* DataBinder() const { return m_binder; }

  TNotifyEvent OnDataAvailable;
  TNotifyEvent OnTransferBegin;
  TNotifyEvent OnTransferComplete;

  virtual void Execute() = 0;
  // The checks before every request.
  void ValidateDataIslands() const;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
  // Closes every island's query: a failed request must not leave data of an earlier
  // one looking fresh.
  void CloseIslandQueries();

 private:
  friend class TADODataBinder;
  friend class THTTPDataTransport;
  WideString m_connectionString;
  TADODataBinder* m_binder = nullptr;
};

class TNativeDataTransport : public TDataTransport {
  QDX_VCL_CLASS(TNativeDataTransport)
 public:
  // Synchronous: every island is open when it returns; failures propagate.
  void Execute() override;

 private:
  void runContextCall(ado::Connection& connection);
};

class THTTPRequestThread;

class THTTPDataTransport : public TDataTransport {
  QDX_VCL_CLASS(THTTPDataTransport)
 public:
  using TExceptionEvent = std::function<void(void* sender, const std::exception& E)>;

  THTTPDataTransport();
  // A transport must outlive its request; if it does not, the request is cancelled
  // and its end notice finds nobody.
  ~THTTPDataTransport() override;

  // Gets the GetRecords method's URL when it names the server page.
  void SetConnectionString(WideString value) override;
  TCookies Cookies;
  // True once the answer has been read here (or the run has failed) and the request's
  // worker thread has ended: whoever waits for it leaves nothing of the request
  // running. Inside the end notice, which the worker waits for, only the former.
  bool ProcessingComplete() const;
  bool RequestInProgress() const { return m_worker != nullptr; }

  // Starts the request on a worker and returns at once; validation failures
  // propagate from here.
  void Execute() override;
  // Stops a running request on the wire and returns once its worker has ended and its
  // end notice has run here, so that no worker of this object outlives the call.
  void AbortAndWait();

  TExceptionEvent OnException;

  // The worker's handlers, on the creating thread.
  virtual void HandleThreadException(void* sender, const std::exception& E);
  virtual void ThreadTerminated(TThreadD5* sender);
  virtual void ProcessResponseBody(const BinaryData& body, const std::u16string& contentEncoding);

 protected:
  void assignTo(vcl::TPersistent& dest) const override;

 private:
  bool m_processingComplete = false;
  THTTPRequestThread* m_worker = nullptr;
  // The worker's thread until it is joined.
  mutable TThreadD5::DetachedId m_request = 0;
  std::shared_ptr<THTTPDataTransport*> m_self;
};

// One GetRecords entry: the query's name and its command.
struct TQueryEntry {
  std::string Name;
  std::unique_ptr<TADOCommand> Command;
};

class THTTPRequestThread : public THTTPPostThread {
 public:
  using TExceptionHandler = std::function<void(void* sender, const std::exception& E)>;

  // copy: the private copy of the transport; entries: a snapshot of its islands'
  // queries, taken on the creating thread.
  THTTPRequestThread(std::unique_ptr<THTTPDataTransport> copy, std::vector<TQueryEntry> entries);
  ~THTTPRequestThread() override;

  TExceptionHandler OnException;

 protected:
  std::u16string RequestURL() override;
  Variant RequestBody() override;
  void AddCookieHeaders(http::XMLHTTPRequest& request) override;
  [[noreturn]] void RaiseStatusError(int status, const std::u16string& text) override;
  std::uint64_t AnswerBound() const override { return kRecordsAnswerBounds.received; }
  void HandleFailure() override { DoHandleException(); }
  virtual void DoHandleException();

 private:
  std::unique_ptr<THTTPDataTransport> m_transport;
  std::vector<TQueryEntry> m_entries;
};

// Registers the command and parameter classes for streaming by name (library start).
void RegisterDataBinderClasses();

}  // namespace qdx
