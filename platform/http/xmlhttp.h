// The XMLHTTP request object: open, headers, a synchronous send of a byte array, and
// the response's status, headers and body. Bodies are handed over as they arrive (no
// content decoding); certificates are checked. Failures are EOleSysError with the
// platform's codes: 0x80072F78 for a response that is not valid HTTP, the other
// WinInet codes (0x80072EE2 time-out, 0x80072EFD cannot connect, ...) for the
// connection. One thread drives a request; abort may be called from any thread.
// An asynchronous request (open with async true) runs its send on a worker; the
// thread that sent polls readyState, and its onreadystatechange handler is called on
// that thread, every 100 ms at most, while it serves its messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/binary_data.h"
#include "platform/com/dispatch.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace qdx::http {

// WinInet errors as HRESULTs.
inline constexpr HRESULT kErrorTimeout = HRESULT_FROM_WIN32(12002);
inline constexpr HRESULT kErrorInternalError = HRESULT_FROM_WIN32(12004);
inline constexpr HRESULT kErrorInvalidUrl = HRESULT_FROM_WIN32(12005);
inline constexpr HRESULT kErrorUnrecognizedScheme = HRESULT_FROM_WIN32(12006);
inline constexpr HRESULT kErrorNameNotResolved = HRESULT_FROM_WIN32(12007);
inline constexpr HRESULT kErrorOperationCancelled = HRESULT_FROM_WIN32(12017);
inline constexpr HRESULT kErrorCannotConnect = HRESULT_FROM_WIN32(12029);
inline constexpr HRESULT kErrorConnectionAborted = HRESULT_FROM_WIN32(12030);
inline constexpr HRESULT kErrorConnectionReset = HRESULT_FROM_WIN32(12031);
inline constexpr HRESULT kErrorInvalidServerResponse = HRESULT_FROM_WIN32(12152);  // 0x80072F78
inline constexpr HRESULT kErrorSecureFailure = HRESULT_FROM_WIN32(12175);

// Process-wide settings; a dead server cannot hold a request longer than the
// overall time-out, a silent one longer than the idle time-out (no byte either way),
// nor a huge answer take more memory than maxResponseSize. The two time-outs are read
// once from the registry (below) unless set here first.
struct Settings {
  long connectTimeoutMs = 30'000;
  long totalTimeoutMs = 600'000;
  long idleTimeoutMs = 60'000;
  std::uint64_t maxResponseSize = 1024ull << 20;
};
Settings settings();
void setSettings(const Settings& value);

// The registry values of the time-outs, in seconds (REG_DWORD, above 0), under this
// key of HKEY_CURRENT_USER, else of HKEY_LOCAL_MACHINE.
inline constexpr char16_t kSettingsKey[] = u"Software\\Quendrel\\MailMerge";
inline constexpr char16_t kTimeoutSetting[] = u"HTTPTimeout";
inline constexpr char16_t kIdleTimeoutSetting[] = u"HTTPIdleTimeout";

// The URL without its user, query and fragment: how a message names a server.
std::string ServerOfUrl(const std::string& url);

// Told once of a request that has waited a few seconds for its answer (5, or half
// the idle time-out when that is shorter), however slowly the server sends, with the
// server's address (the URL without its user, query and fragment) and the wait so far. Called on
// the thread that runs the request, so it must be quick; null clears it. A host uses it to say whom
// a job waits for.
using WaitNotice = std::function<void(const std::string& server, long waitedMs)>;
void setWaitNotice(WaitNotice notice);

// The network library's global start, which the first request makes; throws as a
// request would when the library cannot be loaded. Its exit-time cleanup runs after
// every exit handler registered later: code whose exit handler stops running requests
// calls this before it registers that handler.
void startNetworkLibrary();

class XMLHTTPRequest {
 public:
  XMLHTTPRequest();
  ~XMLHTTPRequest();
  XMLHTTPRequest(const XMLHTTPRequest&) = delete;
  XMLHTTPRequest& operator=(const XMLHTTPRequest&) = delete;

  // Requests over http and https. An open while an asynchronous send runs aborts it.
  void open(std::u16string_view method, std::u16string_view url, bool async = false,
            std::u16string_view user = {}, std::u16string_view password = {});
  void setRequestHeader(std::u16string_view name, std::u16string_view value);
  // Bounds the answers of this object's requests below the process-wide
  // maxResponseSize: what its caller reads back.
  void setMaxResponseSize(std::uint64_t bytes) { m_maxResponseSize = bytes; }
  // The answers of this object's requests go to an anonymous temporary file as they
  // arrive rather than into memory, so that a large answer costs disk, not memory;
  // responseData() hands it over without a copy. A disk that cannot take the answer
  // fails the request.
  void setSpoolResponse(bool spool) { m_spool = spool; }
  void send(std::span<const std::uint8_t> body = {});
  // A variant byte array (or empty) as the body.
  void send(const VARIANT& body);
  // Stops a running send and returns the object to its state before open. For an
  // asynchronous request on the thread that sent, it returns once the worker has
  // ended, so that nothing of the request goes on afterwards.
  void abort();

  // 0 unsent, 1 opened, 2 the answer's headers arriving, 3 its body arriving, 4 done
  // (also after a failure, which status and the other answer readers then raise).
  long readyState() const { return m_readyState.load(std::memory_order_acquire); }
  // Invoked with DISPID 0 and no arguments on each change of readyState the polling
  // sees; null clears it. Only asynchronous requests call it.
  void putOnreadystatechange(IDispatch* handler);
  // The polling interval of asynchronous requests.
  static constexpr unsigned kPollMs = 100;

  long status() const;
  std::u16string statusText() const;
  // The final response's header lines, each ended by CR LF.
  std::u16string getAllResponseHeaders() const;
  // The value of the named header (case ignored); several are joined by ", ".
  std::u16string getResponseHeader(std::u16string_view name) const;
  // The body decoded as UTF-8 (the charset the server page uses).
  std::u16string responseText() const;
  // The body as a variant byte array.
  Variant responseBody() const;
  // The body held in memory (empty for a spooled answer).
  const std::vector<std::uint8_t>& responseBytes() const;
  // The body as it is held: the spooled file, or a copy of the bytes in memory.
  BinaryData responseData() const;

 private:
  enum class State { Unsent, Opened, Done };
  void requireDone() const;
  void perform(std::span<const std::uint8_t> body);
  void startPolling();
  void poll();
  void stopWorker();

  struct Poller;
  bool m_async = false;
  std::atomic<long> m_readyState{0};
  std::thread m_worker;
  std::thread::id m_sender;
  std::vector<std::uint8_t> m_asyncBody;
  std::exception_ptr m_asyncError;
  ComPtr<IDispatch> m_onReadyStateChange;
  long m_reportedState = 0;
  std::unique_ptr<Poller> m_poller;

  State m_state = State::Unsent;
  std::string m_method;
  std::string m_url;
  std::string m_user;
  std::string m_password;
  std::vector<std::string> m_requestHeaders;
  std::uint64_t m_maxResponseSize = UINT64_MAX;
  bool m_spool = false;
  std::atomic<bool> m_aborted{false};
  long m_status = 0;
  std::string m_statusText;
  std::vector<std::string> m_responseHeaders;  // the final response's, without CR LF
  std::vector<std::uint8_t> m_responseBody;
  BinaryData m_spooledBody;
};

}  // namespace qdx::http
