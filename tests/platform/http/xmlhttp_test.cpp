#include "platform/http/xmlhttp.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "platform/com/object.h"
#include "platform/com/ole_error.h"
#include "platform/http/html_text.h"
#include "platform/win/message.h"
#include "tests/common/loopback_listener.h"
#include "tests/common/raw_http_server.h"
#include "tests/common/test_support.h"

namespace qdx::http {
namespace {

using test::RawHttpServer;

std::u16string wide(const std::string& text) {
  return utf8ToUtf16(text);
}

TEST(XMLHTTPRequest, PostsTheBodyAndReadsTheAnswerUndecoded) {
  RawHttpServer server({RawHttpServer::answer(
      "201 Created",
      "Set-Cookie: a=1; path=/\r\nContent-Encoding: gzip\r\nX-Two: x\r\nX-Two: y\r\n", "raw\x01")});
  XMLHTTPRequest request;
  EXPECT_THROW(request.status(), EOleSysError);
  request.open(u"POST", wide(server.url("/page")));
  request.setRequestHeader(u"Content-Type", u"application/x-zip-compressed");
  std::vector<std::uint8_t> body{'P', 'K', 0, 1};
  request.send(body);
  EXPECT_EQ(request.status(), 201);
  EXPECT_EQ(request.statusText(), u"Created");
  EXPECT_EQ(request.getResponseHeader(u"content-encoding"), u"gzip");
  EXPECT_EQ(request.getResponseHeader(u"X-Two"), u"x, y");
  EXPECT_NE(request.getAllResponseHeaders().find(u"Set-Cookie: a=1; path=/\r\n"),
            std::u16string::npos);
  EXPECT_EQ(request.responseBytes(), (std::vector<std::uint8_t>{'r', 'a', 'w', 1}));
  Variant variant = request.responseBody();
  EXPECT_EQ(variant.vt, VT_ARRAY | VT_UI1);

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rfind("POST /page HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(seen[0].find("Content-Type: application/x-zip-compressed\r\n"), std::string::npos);
  EXPECT_EQ(seen[0].find("Accept-Encoding"), std::string::npos);
  EXPECT_EQ(RawHttpServer::bodyOf(seen[0]), std::string("PK\0\1", 4));
}

// The network library is loaded with the first request, never by a program that makes
// none: the case runs where no request was made before.
TEST(XMLHTTPRequest, TheNetworkLibraryLoadsWithTheFirstRequest) {
  if (qdx::test::ranInFreshProcess()) return;
  const auto networkLoaded = [] {
    return ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
  };
  RawHttpServer server({RawHttpServer::answer("200 OK", "", "ok")});
  EXPECT_FALSE(networkLoaded());
  XMLHTTPRequest request;
  request.open(u"GET", wide(server.url("/")));
  request.send();
  EXPECT_EQ(request.status(), 200);
  EXPECT_TRUE(networkLoaded());
}

// A spooled answer is held in a temporary file, bounded as one held in memory.
TEST(XMLHTTPRequest, ASpooledAnswerIsHeldInAFileWithinTheBound) {
  std::string big(3 << 20, 'x');
  big[12345] = 'y';
  RawHttpServer server(
      {RawHttpServer::answer("200 OK", "", big), RawHttpServer::answer("200 OK", "", big + "z")});
  XMLHTTPRequest request;
  request.setSpoolResponse(true);
  request.setMaxResponseSize(big.size());
  request.open(u"POST", wide(server.url("/")));
  request.send();
  const BinaryData data = request.responseData();
  EXPECT_TRUE(data.inFile());
  const std::vector<std::uint8_t> bytes = data.bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
  EXPECT_TRUE(request.responseBytes().empty());
  EXPECT_EQ(request.responseText().size(), big.size());
  // One byte more than the bound fails the request and leaves no answer behind.
  request.open(u"POST", wide(server.url("/")));
  try {
    request.send();
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_NE(e.message().find("larger than allowed"), std::string::npos) << e.message();
  }
  EXPECT_THROW(request.responseData(), EOleSysError);
}

TEST(XMLHTTPRequest, GarbageIsAnInvalidServerResponse) {
  RawHttpServer server({"this is not HTTP at all\r\n\r\n"});
  XMLHTTPRequest request;
  request.open(u"POST", wide(server.url("/")));
  try {
    request.send();
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<HRESULT>(0x80072F78));
  }
}

TEST(XMLHTTPRequest, ConnectionFailuresHaveInternetCodes) {
  int port;
  {
    RawHttpServer closed({});
    port = closed.port();
  }
  XMLHTTPRequest request;
  request.open(u"POST", wide("http://127.0.0.1:" + std::to_string(port) + "/"));
  try {
    request.send();
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), kErrorCannotConnect);
  }
  try {
    request.open(u"POST", u"ftp://127.0.0.1/");
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), kErrorUnrecognizedScheme);
  }
}

TEST(XMLHTTPRequest, RefusesHeadersThatWouldSplitTheRequest) {
  XMLHTTPRequest request;
  EXPECT_THROW(request.setRequestHeader(u"A", u"b"), EOleSysError);  // not open
  request.open(u"POST", u"http://127.0.0.1:1/");
  EXPECT_THROW(request.setRequestHeader(u"A", u"b\r\nEvil: 1"), EOleSysError);
  EXPECT_THROW(request.setRequestHeader(u"A: B", u"c"), EOleSysError);
}

// A peer that keeps each connection for requests one after another and answers each
// "ok", as a server with keep-alive does, but drops a connection after closeAfter
// answers without a word, as a server does with one idle too long. It counts the
// connections and the requests.
class KeptAliveHttpPeer {
 public:
  explicit KeptAliveHttpPeer(int closeAfter) : m_closeAfter(closeAfter) {
    m_listener = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener.get() < 0 ||
        ::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener.get(), 8) != 0 ||
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    m_url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/page";
    m_thread = std::thread([this] { serve(); });
  }
  ~KeptAliveHttpPeer() {
    m_stop = true;
    m_thread.join();
  }
  const std::string& url() const { return m_url; }
  int connections() const { return m_connections; }
  int requests() const { return m_requests; }

 private:
  void serve() {
    while (!m_stop) {
      pollfd p{m_listener.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      UniqueFd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (client.get() < 0) continue;
      ++m_connections;
      for (int answered = 0; answered < m_closeAfter && readRequest(client.get()); ++answered) {
        ++m_requests;
        const std::string_view answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        if (::send(client.get(), answer.data(), answer.size(), MSG_NOSIGNAL) <= 0) break;
      }
    }
  }
  // One request, headers and body, within a bounded wait; false when none came.
  bool readRequest(int fd) {
    std::string data;
    std::size_t needed = std::string::npos;
    for (int waits = 0; needed == std::string::npos || data.size() < needed;) {
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, 50);
      if (m_stop || ready < 0 || (ready == 0 && ++waits == 40)) return false;
      if (ready == 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(n));
      const std::size_t end = data.find("\r\n\r\n");
      const std::size_t length = data.find("Content-Length: ");
      if (end != std::string::npos)
        needed = end + 4 + (length < end ? std::stoul(data.substr(length + 16)) : 0);
    }
    return true;
  }

  int m_closeAfter;
  UniqueFd m_listener;
  std::string m_url;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::atomic<int> m_requests{0};
  std::thread m_thread;
};

// Requests one after another, each from a thread of its own as the transfers' workers
// send them, go over the connection the first one opened; one the server has dropped
// meanwhile is replaced without the request failing.
TEST(XMLHTTPRequest, RequestsOneAfterAnotherShareAConnection) {
  KeptAliveHttpPeer peer(3);
  for (int i = 0; i < 5; ++i) {
    std::thread([&] {
      XMLHTTPRequest request;
      request.open(u"POST", wide(peer.url()));
      request.send(std::vector<std::uint8_t>{'x'});
      EXPECT_EQ(request.status(), 200);
      EXPECT_EQ(request.responseText(), u"ok");
    }).join();
  }
  EXPECT_EQ(peer.requests(), 5);
  EXPECT_EQ(peer.connections(), 2);
}

// Counts its calls and the ready state each one saw.
class StateRecorder : public ComObject<IDispatch> {
 public:
  explicit StateRecorder(const XMLHTTPRequest& request) : m_request(request) {}
  std::vector<long> seen;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    seen.push_back(m_request.readyState());
    return S_OK;
  }

 private:
  const XMLHTTPRequest& m_request;
};

// Serves this thread's messages, as the sending thread's owner does, until the
// request is done.
void pollUntilDone(XMLHTTPRequest& request) {
  EXPECT_TRUE(qdx::test::serveMessagesUntil([&] { return request.readyState() == 4; }))
      << "the request to end";
}

TEST(XMLHTTPRequest, AsynchronousSendReportsItsStatesOnTheSendingThread) {
  // A peer that answers only once the test has seen the request pending.
  const qdx::test::LoopbackListener listener;
  XMLHTTPRequest request;
  auto recorder = ComPtr<StateRecorder>::attach(new StateRecorder(request));
  request.open(u"POST", wide("http://" + listener.address() + "/"), true);
  EXPECT_EQ(request.readyState(), 1);
  request.putOnreadystatechange(recorder.get());
  request.send(std::vector<std::uint8_t>{'a'});
  EXPECT_THROW(request.status(), EOleSysError);  // pending until done

  pollfd waiting{listener.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, static_cast<int>(qdx::test::kWaitLimit.count())), 1);
  UniqueFd client(::accept(listener.fd(), nullptr, nullptr));
  ASSERT_TRUE(client.valid());
  const timeval limit{static_cast<time_t>(qdx::test::kWaitLimit.count() / 1000), 0};
  ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string received;
  char buffer[1024];
  while (received.find("\r\n\r\na") == std::string::npos) {
    const ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0) << received;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  const std::string answer = RawHttpServer::answer("200 OK", "", "done");
  ASSERT_EQ(::send(client.get(), answer.data(), answer.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(answer.size()));
  client.reset();

  pollUntilDone(request);
  ASSERT_EQ(request.readyState(), 4);
  EXPECT_EQ(request.status(), 200);
  EXPECT_EQ(request.responseText(), u"done");
  // The handler hears of the last change on its next round.
  EXPECT_TRUE(qdx::test::serveMessagesUntil(
      [&] { return !recorder->seen.empty() && recorder->seen.back() == 4; }));
  EXPECT_EQ(RawHttpServer::bodyOf(received), "a");
}

TEST(XMLHTTPRequest, AsynchronousFailureIsRaisedByStatusOnceDone) {
  int port;
  {
    RawHttpServer closed({});
    port = closed.port();
  }
  XMLHTTPRequest request;
  request.open(u"POST", wide("http://127.0.0.1:" + std::to_string(port) + "/"), true);
  request.send();
  pollUntilDone(request);
  ASSERT_EQ(request.readyState(), 4);
  try {
    request.status();
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), kErrorCannotConnect);
  }
}

TEST(XMLHTTPRequest, AbortEndsAnAsynchronousSendThatGetsNoAnswer) {
  // A server that takes the connection and never answers.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  XMLHTTPRequest request;
  request.open(u"POST", wide("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"),
               true);
  request.send(std::vector<std::uint8_t>{'x'});
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_NE(request.readyState(), 4);
  request.abort();
  EXPECT_EQ(request.readyState(), 0);
  EXPECT_THROW(request.status(), EOleSysError);
  ::close(listener);
}

// A server that takes the connection and never answers holds a request no longer than
// the idle time-out, and whoever waits is told first which server it waits for: its
// address without the user, the password or the query.
TEST(XMLHTTPRequest, ASilentServerEndsTheRequestAfterTheIdleTimeOut) {
  const qdx::test::LoopbackListener listener;
  const std::string server = listener.address();

  const Settings saved = settings();
  Settings quick = saved;
  quick.idleTimeoutMs = 1500;
  setSettings(quick);
  std::mutex lock;
  std::vector<std::string> notices;
  setWaitNotice([&](const std::string& url, long) {
    std::lock_guard guard(lock);
    notices.push_back(url);
  });
  const test::RestoreOnExit restore([saved] {
    setSettings(saved);
    setWaitNotice(nullptr);
  });

  XMLHTTPRequest request;
  request.open(u"POST", wide("http://user:secret@" + server +
                             "/crm/QDXMailMergeServer.ashx?method=GetRecords#x"));
  const auto start = std::chrono::steady_clock::now();
  try {
    request.send(std::vector<std::uint8_t>{'x'});
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), kErrorTimeout);
    EXPECT_NE(std::string(e.what()).find("nothing came from the server for 2 s"), std::string::npos)
        << e.what();
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1400));
  EXPECT_LT(waited, std::chrono::seconds(10));
  std::lock_guard guard(lock);
  EXPECT_EQ(notices, std::vector<std::string>{"http://" + server + "/crm/QDXMailMergeServer.ashx"});
}

// A server that sends its answer's body a byte at a time keeps the request inside the idle
// bound, but whoever waits is told which server it waits for all the same, a few
// seconds in, and the overall bound's failure names the server and the bound.
TEST(XMLHTTPRequest, ATricklingServerIsNamedByTheNoticeAndTheOverallTimeOut) {
  const qdx::test::LoopbackListener listener;
  const std::string server = listener.address();
  std::atomic<bool> stop{false};
  std::thread trickler([&] {
    pollfd pending{listener.fd(), POLLIN, 0};
    if (::poll(&pending, 1, 20'000) != 1) return;
    const UniqueFd client(::accept(listener.fd(), nullptr, nullptr));
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    if (::send(client.get(), head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
    for (char c : std::string(1000, 'x')) {
      if (stop || ::send(client.get(), &c, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  const Settings saved = settings();
  Settings quick = saved;
  quick.idleTimeoutMs = 2000;  // the notice comes after 1 s of waiting
  quick.totalTimeoutMs = 3000;
  setSettings(quick);
  std::mutex lock;
  std::vector<std::string> notices;
  setWaitNotice([&](const std::string& url, long) {
    std::lock_guard guard(lock);
    notices.push_back(url);
  });
  const test::RestoreOnExit restore([&, saved] {
    setSettings(saved);
    setWaitNotice(nullptr);
    stop = true;
    trickler.join();
  });

  XMLHTTPRequest request;
  request.open(u"POST", wide("http://" + server + "/page?x=1"));
  try {
    request.send(std::vector<std::uint8_t>{'x'});
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), kErrorTimeout);
    EXPECT_NE(
        std::string(e.what()).find("no whole answer from http://" + server + "/page within 3 s"),
        std::string::npos)
        << e.what();
  }
  std::lock_guard guard(lock);
  EXPECT_EQ(notices, std::vector<std::string>{"http://" + server + "/page"});
}

TEST(HtmlToPlainText, GivesTheBodyTextTrimmed) {
  struct Case {
    const char16_t* html;
    const char16_t* text;
  } cases[] = {
      {u"<html><head><title>T</title><style>p{}</style></head><body>  <p>Key  not\nfound</p> "
       u"</body></html>",
       u"Key not found"},
      {u"<p>one</p><p>two<br>three</p><script>x()</script>", u"one\r\ntwo\r\nthree"},
      {u"plain &amp; simple", u"plain & simple"},
      {u"", u""},
      {u"<html><body>   </body></html>", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlToPlainText(c.html), c.text) << utf16ToUtf8(c.html);
}

}  // namespace
}  // namespace qdx::http
