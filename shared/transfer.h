// Transfers: components whose published properties are at once a request to the CRM
// database and, after Execute, its result. A native transfer does the work itself over
// its own ADO connection on the caller's thread; an HTTP transfer streams itself,
// zips the stream and posts it to the CRM web server's mail-merge page on a worker,
// and reads the answer back into itself on its owner thread, inside the worker's end
// notice. An HTTP transfer belongs to its owner thread (the thread window's, which
// must serve messages while a request runs); only its private copy goes to the worker.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/base/exception.h"
#include "platform/com/variant.h"
#include "platform/vcl/classes.h"
#include "shared/cookies.h"
#include "shared/thread_d5.h"
#include "shared/transfer_util.h"

struct IStream;

namespace qdx {

namespace http {
class XMLHTTPRequest;
}
namespace ado {
class Connection;
}

class ETransferError : public Exception {
 public:
  using Exception::Exception;
};

class EHTTPStatusError : public Exception {
 public:
  EHTTPStatusError(std::string message, int statusCode, std::u16string statusText)
      : Exception(std::move(message)), StatusCode(statusCode), StatusText(std::move(statusText)) {}
  int StatusCode;
  std::u16string StatusText;
};

class EHTTPDataTransferError : public Exception {
 public:
  EHTTPDataTransferError(std::string message, int errorCode, std::u16string errorLogMsg,
                         std::u16string errorUserMsg)
      : Exception(std::move(message)),
        ErrorCode(errorCode),
        ErrorLogMsg(std::move(errorLogMsg)),
        ErrorUserMsg(std::move(errorUserMsg)) {}
  int ErrorCode;
  std::u16string ErrorLogMsg;
  std::u16string ErrorUserMsg;
};

// The streamed form of the cookies a transfer carries: a collection of Name/Value
// items, registered for streaming as "TCookie" and "TCookies".
class TCookieItem : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TCookieItem)
 public:
  WideString Name;
  WideString Value;
  void assign(const vcl::TPersistent& source) override;
};

class TCookieCollection : public vcl::TCollectionOf<TCookieItem> {
  QDX_VCL_CLASS(TCookieCollection)
 public:
  TCookies toCookies() const;
  void assignCookies(const TCookies& cookies);
};

class TTransfer : public vcl::TComponent {
  QDX_VCL_CLASS(TTransfer)
 public:
  using TNotifyEvent = std::function<void(TTransfer* sender)>;

  const WideString& ConnectionString() const { return m_connectionString; }
  // An HTTP transfer whose class is in the URL table gets its server method's URL.
  void SetConnectionString(WideString value);

  virtual void Execute() = 0;
  void WriteToStream(IStream* stream) const;
  // Properties the stream lacks keep their values; unknown ones are skipped.
  void ReadFromStream(IStream* stream);
  // The same from a component held in memory or a temporary file; a value longer than
  // maxHeld (a text, a record set) is skipped as an unknown one would be, and a
  // document's bytes stay where they are.
  void ReadFromData(const BinaryData& component, std::uint64_t maxHeld);
  // Marks every reading error handled.
  virtual void ReaderError(vcl::TReader& reader, const std::string& message, bool& handled);

  TNotifyEvent OnTransferBegin;
  TNotifyEvent OnTransferComplete;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
  virtual bool isHTTPTransfer() const { return false; }

 private:
  WideString m_connectionString;
};

class TCustomHTTPRequestThread;

class TCustomHTTPTransfer : public TTransfer {
  QDX_VCL_CLASS(TCustomHTTPTransfer)
 public:
  // sender: the worker (a TThreadD5) for request failures, the transfer for failures
  // while reading the answer.
  using TExceptionEvent = std::function<void(void* sender, const std::exception& E)>;

  TCustomHTTPTransfer();
  // A transfer must outlive its request; if it does not, the request is cancelled
  // and its end notice finds nobody.
  ~TCustomHTTPTransfer() override;

  TCookieCollection& Cookies() { return m_cookies; }
  const TCookieCollection& Cookies() const { return m_cookies; }
  // True once the answer has been read here (or the run has failed) and the request's
  // worker thread has ended: whoever waits for it leaves nothing of the request
  // running. Inside the end notice, which the worker waits for, only the former.
  bool ProcessingComplete() const;

  // Starts the request on a worker and returns at once.
  void Execute() override;
  // Asks a running worker to stop; a request already sent is not interrupted, but its
  // answer is ignored.
  virtual void Cancel();
  // Stops a running request on the wire and returns once its worker has ended and its
  // end notice has run here, so that no worker of this object outlives the call.
  void AbortAndWait();

  TExceptionEvent OnException;

  // What this kind of transfer's answer may be.
  virtual AnswerBounds AnswerLimits() const { return kTransferAnswerBounds; }

 protected:
  virtual void HandleThreadException(void* sender, const std::exception& E);
  virtual void ThreadTerminated(TThreadD5* sender);
  // Reads the server's answer into a new object of this class and assigns it here.
  virtual void HandleResponse(const BinaryData& body, const std::u16string& contentEncoding);
  // The worker for one request; it works on a private copy of this transfer.
  virtual std::unique_ptr<TCustomHTTPRequestThread> CreateRequestThread();
  // For checks a subclass makes before Execute starts a request: a run they end
  // is not complete either.
  void ClearProcessingComplete() { m_processingComplete = false; }
  void assignTo(vcl::TPersistent& dest) const override;
  bool isHTTPTransfer() const override { return true; }

 private:
  TCookieCollection m_cookies;
  bool m_processingComplete = false;
  TCustomHTTPRequestThread* m_worker = nullptr;
  // The worker's thread until it is joined.
  mutable TThreadD5::DetachedId m_request = 0;
  // Shared with the worker's callbacks, which run on this thread; cleared when the
  // transfer goes first.
  std::shared_ptr<TCustomHTTPTransfer*> m_self;
};

class TCustomNativeTransfer : public TTransfer {
  QDX_VCL_CLASS(TCustomNativeTransfer)
 public:
  // Opens an ADO connection, runs DoWork on it, closes it; failures propagate.
  void Execute() override;

 protected:
  virtual void DoWork(ado::Connection& connection) = 0;
};

// The check of an answer with a success status: an "Error" cookie of "True" among the
// header block's Set-Cookie lines becomes EHTTPDataTransferError, with the error page's
// text (pageText is called only then) and the ErrorCode, ErrorLogMsg and ErrorUserMsg
// cookies.
void RaiseIfErrorAnswer(WideStringView headerBlock,
                        const std::function<std::u16string()>& pageText);

// A worker that posts one request under the wire rules that transfers and data
// transports share (open, headers, send, and one resend with a fresh open after an
// unparseable answer) and keeps the answer. Each request carries a key of its own in
// the kRequestKeyHeader header, the same in its resend. A status outside 200..299 goes to
// RaiseStatusError, an "Error" cookie of "True" becomes EHTTPDataTransferError; any
// failure is captured and handed to HandleFailure on the owner thread.
class THTTPPostThread : public TThreadD5 {
 public:
  // Starts the network library before the worker is handed over: the library's
  // exit-time join of its detached workers, set up with the first of them, then runs
  // before the network library's own exit cleanup, which must not go while a request
  // still runs.
  THTTPPostThread();

  bool Succeeded() const { return m_succeeded; }
  // The answer's body as it came, in a temporary file.
  const BinaryData& ResponseBody() const { return m_responseBody; }
  const std::u16string& ContentEncoding() const { return m_contentEncoding; }
  const std::u16string& ContentType() const { return m_contentType; }
  int StatusCode() const { return m_statusCode; }
  const std::u16string& StatusText() const { return m_statusText; }

 protected:
  void Execute() override;
  virtual std::u16string RequestURL() = 0;
  virtual Variant RequestBody() = 0;
  virtual void AddCookieHeaders(http::XMLHTTPRequest& request) = 0;
  virtual void SetContentTypeHeader(http::XMLHTTPRequest& request);
  [[noreturn]] virtual void RaiseStatusError(int status, const std::u16string& text) = 0;
  // What the answer may be as it comes: what this kind of request may get back.
  virtual std::uint64_t AnswerBound() const { return kTransferAnswerBounds.received; }
  // On the owner thread, with the failure in m_exception.
  virtual void HandleFailure() = 0;
  // Aborts the request on the wire, so that a cancelled worker ends without waiting
  // for the server.
  void Interrupt() override;

  std::exception_ptr m_exception;

 private:
  void runRequest();

  std::mutex m_requestLock;
  http::XMLHTTPRequest* m_request = nullptr;  // while one is open, under m_requestLock

  bool m_succeeded = false;
  BinaryData m_responseBody;
  std::u16string m_contentEncoding;
  std::u16string m_contentType;
  int m_statusCode = 0;
  std::u16string m_statusText;
};

class TCustomHTTPRequestThread : public THTTPPostThread {
 public:
  using TExceptionHandler = std::function<void(void* sender, const std::exception& E)>;

  // copy: the private copy of the transfer, owned by the worker from now on.
  explicit TCustomHTTPRequestThread(std::unique_ptr<TCustomHTTPTransfer> copy);
  ~TCustomHTTPRequestThread() override;

  TExceptionHandler ExceptionHandler;
  bool TerminateRequested() const { return Terminated(); }

 protected:
  std::u16string RequestURL() override;
  Variant RequestBody() override;
  void AddCookieHeaders(http::XMLHTTPRequest& request) override;
  [[noreturn]] void RaiseStatusError(int status, const std::u16string& text) override;
  std::uint64_t AnswerBound() const override { return m_transfer->AnswerLimits().received; }
  void HandleFailure() override { HandleException(); }
  // On the owner thread: the handler, or the "Error" box.
  virtual void HandleException();
  TCustomHTTPTransfer& Transfer() { return *m_transfer; }

 private:
  std::unique_ptr<TCustomHTTPTransfer> m_transfer;
};

// The class information and assignTo of a transfer family member holding a Payload:
// the class streams as #Class under Parent with the given payload properties, and an
// assignment copies the payload after the parent's properties.
#define QDX_PAYLOAD_TRANSFER(Class, Parent, Properties)                                      \
  const TClassInfo& Class::staticClass() {                                                   \
    static const TClassInfo info(#Class, &Parent::staticClass(), vcl::createInstance<Class>, \
                                 Properties);                                                \
    return info;                                                                             \
  }                                                                                          \
  void Class::assignTo(vcl::TPersistent& dest) const {                                       \
    Parent::assignTo(dest);                                                                  \
    if (auto* t = dynamic_cast<Class*>(&dest)) t->Payload.assign(Payload);                   \
  }

// The accessor of a published property held in a transfer's Payload (T::Payload.*member).
template <class T, class P, class V>
vcl::prop::Accessor<T, V> payloadField(V P::*member) {
  return {[member](const T& o) { return o.Payload.*member; },
          [member](T& o, V v) { o.Payload.*member = std::move(v); }};
}

// Registers the cookie classes, every transfer family and the data binder's command
// classes for streaming by name (library start). The module's classes leave the table
// when the module unloads.
void RegisterTransferClasses();

// The "Error" box for a failure nobody handles; beeps first when asked.
void ShowTransferErrorBox(const std::exception& E, bool beep);

// What a failed request to url reads as where a job reports it: a status as "There
// was an HTTP error: Not Found (404)" (a refused method as a URL that may be wrong),
// a server that cannot be found or reached by its name, any other failure by its text.
std::u16string HTTPFailureText(const std::exception& E, std::u16string_view url);
std::u16string HTTPStatusFailureText(int statusCode, std::u16string_view statusText,
                                     std::u16string_view url);

}  // namespace qdx
