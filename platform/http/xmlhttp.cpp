#include "platform/http/xmlhttp.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/idle_pool.h"
#include "platform/base/unicode.h"
#include "platform/com/ole_error.h"
#include "platform/com/safearray.h"
#include "platform/http/curl_library.h"
#include "platform/registry/registry.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace qdx::http {
namespace {

std::mutex g_settingsLock;
Settings g_settings;
bool g_settingsRead = false;  // the registry's values, once, unless set first
WaitNotice g_waitNotice;

// A request has waited this long for its answer: say whom it waits for.
constexpr long kWaitNoticeMs = 5'000;

// A time-out's registry value in milliseconds; fallback when neither hive holds one.
long timeoutSetting(const char16_t* name, long fallback) {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    try {
      RegKey key;
      if (key.open(root, kSettingsKey) != ERROR_SUCCESS) continue;
      if (const std::optional<DWORD> seconds = key.readDword(name); seconds && *seconds > 0)
        return static_cast<long>(std::min<DWORD>(*seconds, 24 * 3600)) * 1000;
    } catch (const RegistryError&) {
      // A value of another type counts as none.
    }
  }
  return fallback;
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { libcurl::global_init(CURL_GLOBAL_DEFAULT); });
}

[[noreturn]] void fail(HRESULT code, const std::string& what) {
  throw EOleSysError(what, code);
}

HRESULT codeFor(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return kErrorTimeout;
    case CURLE_URL_MALFORMAT:
      return kErrorInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kErrorNameNotResolved;
    case CURLE_ABORTED_BY_CALLBACK:
      return kErrorOperationCancelled;
    case CURLE_COULDNT_CONNECT:
      return kErrorCannotConnect;
    case CURLE_SEND_ERROR:
      return kErrorConnectionAborted;
    case CURLE_RECV_ERROR:
      return kErrorConnectionReset;
    // Garbage instead of a status line, or a connection closed before any.
    // The scheme was checked by open; from a server this is an HTTP/0.9-style answer.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
      return kErrorInvalidServerResponse;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return kErrorSecureFailure;
    case CURLE_WRITE_ERROR:
      return E_OUTOFMEMORY;
    default:
      return kErrorInternalError;
  }
}

std::string sizeText(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool hasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n", 0) != std::string_view::npos ||
         text.find('\0') != std::string_view::npos;
}

using Clock = std::chrono::steady_clock;

struct Transfer {
  std::atomic<long>* readyState;
  const std::atomic<bool>* aborted;
  std::uint64_t cap;
  std::vector<std::string>* headers;
  std::vector<std::uint8_t>* body;
  // Where the body goes instead of body, when the request spools it.
  TempSpool* spool = nullptr;
  std::uint64_t received = 0;
  std::string spoolFailure{};
  bool tooLarge = false;
  // The notice is told once, noticeMs after the request began, however the server
  // trickles; the server's silence, since the last byte that came (or went), is
  // bounded by idleMs.
  const Clock::time_point began = Clock::now();
  Clock::time_point lastByte = began;
  curl_off_t sent = 0;
  long idleMs = 0;
  long noticeMs = 0;
  WaitNotice notice{};
  std::string server{};
  bool silentTooLong = false;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A new status line starts a new response (after 100 Continue or a redirect).
  t->lastByte = Clock::now();
  if (line.rfind("HTTP/", 0) == 0) t->headers->clear();
  t->readyState->store(2, std::memory_order_release);
  if (!line.empty()) t->headers->push_back(std::move(line));
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->lastByte = Clock::now();
  if (n > t->cap - t->received) {
    t->tooLarge = true;
    return 0;
  }
  if (t->spool) {
    try {
      t->spool->write(std::span(reinterpret_cast<const std::uint8_t*>(data), n));
    } catch (const std::exception& e) {
      t->spoolFailure = e.what();
      return 0;
    }
  } else {
    t->body->insert(t->body->end(), data, data + n);
  }
  t->received += n;
  t->readyState->store(3, std::memory_order_release);
  return n;
}

// Called about once a second at least, bytes or none.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto* t = static_cast<Transfer*>(user);
  if (t->aborted->load()) return 1;
  const Clock::time_point now = Clock::now();
  if (sent != t->sent) {
    t->sent = sent;
    t->lastByte = now;
  }
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto silentMs = duration_cast<milliseconds>(now - t->lastByte).count();
  const auto waitedMs = duration_cast<milliseconds>(now - t->began).count();
  // Once a request, and before the idle time-out ends it, however late this call
  // comes; the notice's own failure is no failure of the request.
  if (t->notice && waitedMs >= t->noticeMs) {
    WaitNotice notice = std::move(t->notice);
    t->notice = nullptr;
    try {
      notice(t->server, static_cast<long>(waitedMs));
    } catch (...) {
    }
  }
  if (t->idleMs > 0 && silentMs >= t->idleMs) {
    t->silentTooLong = true;
    return 1;
  }
  return 0;
}

// A connection kept for a later request must not live on in a program this one
// starts: the server would not see it close.
int onSocket(void*, curl_socket_t fd, curlsocktype) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return CURL_SOCKOPT_OK;
}

struct CurlCleanup {
  void operator()(CURL* c) const { libcurl::easy_cleanup(c); }
};

// Easy handles between requests. Each keeps the connections its requests opened, so
// that the next request to the same server, from whichever thread, goes over one
// already open rather than connecting again. Made after libcurl's global start (by the
// first request), so it goes before it.
IdlePool<CURL, CurlCleanup>& handlePool() {
  static IdlePool<CURL, CurlCleanup> pool(4);  // as many as requests commonly run at once
  return pool;
}

CURL* takeHandle() {
  CURL* handle = handlePool().take().release();
  return handle ? handle : libcurl::easy_init();
}

struct HandleReturn {
  void operator()(CURL* c) const {
    // Its options go (they point into the request just made); its connections stay.
    libcurl::easy_reset(c);
    handlePool().give(IdlePool<CURL, CurlCleanup>::Owned(c));
  }
};
struct SlistFree {
  void operator()(curl_slist* l) const { libcurl::slist_free_all(l); }
};

}  // namespace

std::string ServerOfUrl(const std::string& url) {
  std::string shown = url.substr(0, url.find_first_of("?#"));
  const std::size_t host = shown.find("://");
  if (host == std::string::npos) return shown;
  const std::size_t path = shown.find('/', host + 3);
  const std::size_t at = shown.rfind('@', path);
  if (at != std::string::npos && at > host) shown.erase(host + 3, at - host - 2);
  return shown;
}

Settings settings() {
  std::lock_guard lock(g_settingsLock);
  if (!g_settingsRead) {
    g_settings.totalTimeoutMs = timeoutSetting(kTimeoutSetting, g_settings.totalTimeoutMs);
    g_settings.idleTimeoutMs = timeoutSetting(kIdleTimeoutSetting, g_settings.idleTimeoutMs);
    g_settingsRead = true;
  }
  return g_settings;
}

void setSettings(const Settings& value) {
  std::lock_guard lock(g_settingsLock);
  g_settings = value;
  g_settingsRead = true;
}

void setWaitNotice(WaitNotice notice) {
  std::lock_guard lock(g_settingsLock);
  g_waitNotice = std::move(notice);
}

void startNetworkLibrary() {
  globalInit();
}

// The timer of an asynchronous request, on a hidden window of the thread that sent,
// so that it fires while that thread serves its messages.
struct XMLHTTPRequest::Poller {
  explicit Poller(XMLHTTPRequest* request)
      : window(u"QDXXMLHTTPPoller", u"", [request](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
          if (msg == WM_TIMER) request->poll();
          return 0;
        }) {
    SetTimer(window.handle(), 1, kPollMs, nullptr);
  }
  ~Poller() { KillTimer(window.handle(), 1); }
  MessageWindow window;
};

XMLHTTPRequest::XMLHTTPRequest() {
  globalInit();
}

XMLHTTPRequest::~XMLHTTPRequest() {
  m_aborted = true;
  if (m_worker.joinable()) m_worker.join();
}

void XMLHTTPRequest::stopWorker() {
  if (!m_worker.joinable()) return;
  m_aborted = true;
  m_worker.join();
  m_poller.reset();
}

void XMLHTTPRequest::open(std::u16string_view method, std::u16string_view url, bool async,
                          std::u16string_view user, std::u16string_view password) {
  stopWorker();
  std::string m = utf16ToUtf8(method);
  if (m.empty() || m.find_first_of(" \r\n\t") != std::string::npos)
    fail(E_INVALIDARG, "Invalid method.");
  std::string target = utf16ToUtf8(url);
  std::string scheme = target.substr(0, target.find(':'));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (target.find("://") == std::string::npos) fail(kErrorInvalidUrl, "The URL is invalid.");
  if (scheme != "http" && scheme != "https")
    fail(kErrorUnrecognizedScheme, "The URL does not use a recognized protocol.");
  m_method = std::move(m);
  m_url = std::move(target);
  m_user = utf16ToUtf8(user);
  m_password = utf16ToUtf8(password);
  m_requestHeaders.clear();
  m_responseBody.clear();
  m_spooledBody = {};
  m_status = 0;
  m_statusText.clear();
  m_aborted = false;
  m_async = async;
  m_asyncError = nullptr;
  m_asyncBody.clear();
  m_reportedState = 1;
  m_state = State::Opened;
  m_readyState.store(1, std::memory_order_release);
}

void XMLHTTPRequest::setRequestHeader(std::u16string_view name, std::u16string_view value) {
  if (m_state != State::Opened) fail(E_UNEXPECTED, "The request is not open.");
  std::string n = utf16ToUtf8(name);
  std::string v = utf16ToUtf8(value);
  // A line break would let a value start a header of its own.
  if (n.empty() || n.find_first_of(": ") != std::string::npos || hasLineBreak(n) || hasLineBreak(v))
    fail(E_INVALIDARG, "Invalid request header.");
  m_requestHeaders.push_back(n + ": " + v);
}

void XMLHTTPRequest::send(const VARIANT& body) {
  if (body.vt == VT_EMPTY || body.vt == VT_NULL) return send(std::span<const std::uint8_t>{});
  if (body.vt != (VT_ARRAY | VT_UI1)) fail(E_INVALIDARG, "The body is not a byte array.");
  // Borrow the caller's array for the copy, then hand it back untouched.
  SafeArray borrowed = SafeArray::attach(body.parray);
  std::vector<BYTE> bytes;
  try {
    bytes = borrowed.bytes();
  } catch (...) {
    borrowed.detach();
    throw;
  }
  borrowed.detach();
  send(std::span<const std::uint8_t>(bytes));
}

void XMLHTTPRequest::send(std::span<const std::uint8_t> body) {
  if (m_state != State::Opened || m_worker.joinable())
    fail(E_UNEXPECTED, "The request is not open.");
  if (!m_async) {
    perform(body);
    m_readyState.store(4, std::memory_order_release);
    return;
  }
  m_asyncBody.assign(body.begin(), body.end());
  m_sender = std::this_thread::get_id();
  m_poller = std::make_unique<Poller>(this);
  m_worker = std::thread([this] {
    try {
      perform(m_asyncBody);
    } catch (...) {
      m_asyncError = std::current_exception();
    }
    m_readyState.store(4, std::memory_order_release);
  });
}

void XMLHTTPRequest::putOnreadystatechange(IDispatch* handler) {
  m_onReadyStateChange = handler;
}

void XMLHTTPRequest::poll() {
  const long state = readyState();
  if (state == m_reportedState) return;
  m_reportedState = state;
  if (state == 4) KillTimer(m_poller->window.handle(), 1);
  // Held across the call: the handler may clear the property.
  ComPtr<IDispatch> handler = m_onReadyStateChange;
  if (!handler) return;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  handler->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
}

void XMLHTTPRequest::perform(std::span<const std::uint8_t> body) {
  const Settings config = settings();
  std::unique_ptr<CURL, HandleReturn> curl(takeHandle());
  if (!curl) fail(E_OUTOFMEMORY, "Cannot create a request.");
  std::unique_ptr<curl_slist, SlistFree> headers;
  auto addHeader = [&](const std::string& line) {
    curl_slist* next = libcurl::slist_append(headers.get(), line.c_str());
    if (!next) fail(E_OUTOFMEMORY, "Cannot add a request header.");
    headers.release();
    headers.reset(next);
  };
  for (const auto& line : m_requestHeaders) addHeader(line);
  // No "Expect: 100-continue" round trip before the body.
  addHeader("Expect:");

  m_responseHeaders.clear();
  m_responseBody.clear();
  m_spooledBody = {};
  Transfer t{&m_readyState, &m_aborted, std::min(config.maxResponseSize, m_maxResponseSize),
             &m_responseHeaders, &m_responseBody};
  std::optional<TempSpool> spool;
  if (m_spool) {
    try {
      spool.emplace();
    } catch (const std::exception& e) {
      fail(E_FAIL, std::string("The response cannot be received: ") + e.what());
    }
    t.spool = &*spool;
  }
  t.idleMs = config.idleTimeoutMs;
  // The notice comes before the idle time-out ends the request.
  t.noticeMs =
      config.idleTimeoutMs > 0 ? std::min(kWaitNoticeMs, config.idleTimeoutMs / 2) : kWaitNoticeMs;
  {
    std::lock_guard lock(g_settingsLock);
    t.notice = g_waitNotice;
  }
  if (t.notice) t.server = ServerOfUrl(m_url);
  CURL* c = curl.get();
  libcurl::easy_setopt(c, CURLOPT_URL, m_url.c_str());
  libcurl::easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  libcurl::easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  libcurl::easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  libcurl::easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  libcurl::easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  libcurl::easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, config.connectTimeoutMs);
  libcurl::easy_setopt(c, CURLOPT_TIMEOUT_MS, config.totalTimeoutMs);
  libcurl::easy_setopt(c, CURLOPT_CUSTOMREQUEST, m_method.c_str());
  if (m_method == "POST" || !body.empty()) {
    libcurl::easy_setopt(c, CURLOPT_POST, 1L);
    libcurl::easy_setopt(c, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(body.data()));
    libcurl::easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  if (!m_user.empty()) {
    libcurl::easy_setopt(c, CURLOPT_USERNAME, m_user.c_str());
    libcurl::easy_setopt(c, CURLOPT_PASSWORD, m_password.c_str());
  }
  libcurl::easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  libcurl::easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  libcurl::easy_setopt(c, CURLOPT_HEADERDATA, &t);
  libcurl::easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  libcurl::easy_setopt(c, CURLOPT_WRITEDATA, &t);
  libcurl::easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  libcurl::easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  libcurl::easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  libcurl::easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, onSocket);

  CURLcode rc = libcurl::easy_perform(c);
  if (rc != CURLE_OK) {
    m_state = State::Opened;
    if (t.tooLarge)
      fail(E_OUTOFMEMORY, "The response is larger than allowed (" + sizeText(t.cap) + " at most).");
    if (!t.spoolFailure.empty()) fail(E_FAIL, "The response cannot be received: " + t.spoolFailure);
    if (t.silentTooLong)
      fail(kErrorTimeout,
           "The request failed: Timeout was reached (nothing came from the "
           "server for " +
               std::to_string((t.idleMs + 999) / 1000) + " s)");
    // The overall bound rather than the connection's (the library may end it a little
    // early): say whose answer did not come.
    if (rc == CURLE_OPERATION_TIMEDOUT && config.totalTimeoutMs > 0 &&
        Clock::now() - t.began >= std::chrono::milliseconds(config.totalTimeoutMs - 250))
      fail(kErrorTimeout, "The request failed: Timeout was reached (no whole answer from " +
                              ServerOfUrl(m_url) + " within " +
                              std::to_string((config.totalTimeoutMs + 999) / 1000) + " s)");
    HRESULT code = codeFor(rc);
    fail(code, std::string("The request failed: ") + libcurl::easy_strerror(rc));
  }
  long status = 0;
  libcurl::easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  m_status = status;
  m_statusText.clear();
  if (!m_responseHeaders.empty()) {
    // "HTTP/1.1 200 OK": the text after the second blank.
    const std::string& line = m_responseHeaders.front();
    auto first = line.find(' ');
    auto second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second != std::string::npos) m_statusText = line.substr(second + 1);
    m_responseHeaders.erase(m_responseHeaders.begin());
  }
  if (spool) m_spooledBody = spool->finish();
  m_state = State::Done;
}

void XMLHTTPRequest::abort() {
  m_aborted = true;
  if (!m_async || !m_worker.joinable() || std::this_thread::get_id() != m_sender) return;
  stopWorker();
  m_state = State::Unsent;
  m_asyncError = nullptr;
  m_readyState.store(0, std::memory_order_release);
}

void XMLHTTPRequest::requireDone() const {
  if (m_async) {
    if (readyState() != 4)
      fail(E_PENDING, "The data necessary to complete this operation is not yet available.");
    if (m_asyncError) std::rethrow_exception(m_asyncError);
  }
  if (m_state != State::Done)
    fail(E_PENDING, "The data necessary to complete this operation is not yet available.");
}

long XMLHTTPRequest::status() const {
  requireDone();
  return m_status;
}

std::u16string XMLHTTPRequest::statusText() const {
  requireDone();
  return utf8ToUtf16(m_statusText);
}

std::u16string XMLHTTPRequest::getAllResponseHeaders() const {
  requireDone();
  std::string all;
  for (const auto& line : m_responseHeaders) all += line + "\r\n";
  return utf8ToUtf16(all);
}

std::u16string XMLHTTPRequest::getResponseHeader(std::u16string_view name) const {
  requireDone();
  std::string wanted = utf16ToUtf8(name);
  std::string value;
  bool found = false;
  for (const auto& line : m_responseHeaders) {
    auto colon = line.find(':');
    if (colon == std::string::npos || !equalsIgnoringCase(line.substr(0, colon), wanted)) continue;
    auto start = line.find_first_not_of(" \t", colon + 1);
    if (found) value += ", ";
    value += start == std::string::npos ? std::string() : line.substr(start);
    found = true;
  }
  return utf8ToUtf16(value);
}

std::u16string XMLHTTPRequest::responseText() const {
  requireDone();
  if (m_spool) {
    const std::vector<std::uint8_t> bytes = m_spooledBody.bytes();
    return utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  return utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(m_responseBody.data()),
                                      m_responseBody.size()));
}

Variant XMLHTTPRequest::responseBody() const {
  requireDone();
  Variant v;
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArray::fromBytes(m_spool ? m_spooledBody.bytes() : m_responseBody).detach();
  return v;
}

BinaryData XMLHTTPRequest::responseData() const {
  requireDone();
  return m_spool ? m_spooledBody : BinaryData(m_responseBody);
}

const std::vector<std::uint8_t>& XMLHTTPRequest::responseBytes() const {
  requireDone();
  return m_responseBody;
}

}  // namespace qdx::http
