// A qdxwebserver process on loopback for the tests, with the session cookie the
// transfers forward, the wait an HTTP transfer's caller does, and the transports a
// test chooses between. The process is stopped with its object.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/win/message.h"
#include "shared/scrambler.h"
#include "shared/transfer.h"
#include "tests/common/test_support.h"

namespace qdx::test {

// The two ways a test reaches the sample database: directly, or through the web server.
enum class Transport { Native, Http };

inline const char* nameOf(Transport t) {
  return t == Transport::Native ? "native" : "http";
}

inline constexpr char kWebSession[] = "session-4711";

// The server's session cookie as the host hands it in (scrambled).
inline TCookie SessionCookie(const std::string& value = kWebSession) {
  return {u"ASP.NET_SessionId", utf8ToUtf16(CryptString(value, cookieScramblerKey(), true))};
}

class WebServerProcess {
 public:
  WebServerProcess() = default;
  WebServerProcess(const WebServerProcess&) = delete;
  WebServerProcess& operator=(const WebServerProcess&) = delete;
  ~WebServerProcess() {
    stop();
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }

  // Starts the server on a database named by its connection string (through the
  // environment, as a password must travel) and reads its port from the line it prints.
  // Unless extra names them, its attachment store and its log are in a folder of its own.
  void start(const std::u16string& connectionString, const std::string& encoding,
             const std::vector<std::string>& extra = {}) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const std::string connection = utf16ToUtf8(connectionString);
    std::vector<std::string> args = {(binDir() / "qdxwebserver").string(), "--port", "0",
                                     "--encoding", encoding};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto given = [&](const char* option) {
      return std::find(extra.begin(), extra.end(), option) != extra.end();
    };
    if (m_folder.empty()) m_folder = makeTempDir("webserver");
    if (!given("--attachments")) {
      std::filesystem::create_directories(m_folder / "attachments");
      args.insert(args.end(), {"--attachments", (m_folder / "attachments").string()});
    }
    if (!given("--log")) args.insert(args.end(), {"--log", logFile().string()});
    const pid_t parent = ::getpid();
    // The signal follows the thread that forks, so a server started from a passing thread
    // goes without it.
    const bool fromMainThread = ::gettid() == parent;
    m_pid = ::fork();
    ASSERT_GE(m_pid, 0);
    if (m_pid == 0) {
      // A test that crashes takes its server with it: left running, the server would
      // hold the test's output open and the run would wait out its time-out.
      if (fromMainThread) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
      }
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::setenv("QDX_WEBSERVER_SESSION", kWebSession, 1);
      ::setenv("QDX_WEBSERVER_CONNECTION", connection.c_str(), 1);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::FILE* lines = ::fdopen(out[0], "r");
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, lines) != nullptr;
    std::fclose(lines);
    ASSERT_TRUE(read);
    std::string text = line;
    ASSERT_EQ(text.rfind("listening on 127.0.0.1:", 0), 0u) << text;
    m_port = std::stoi(text.substr(text.rfind(':') + 1));
  }

  void stop() { (void)terminate(); }

  // Sends SIGTERM and gives the process's wait status once it has ended; -1 when it
  // was not running.
  int terminate() {
    int status = -1;
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    return status;
  }

  // Whether the process has ended by itself; its wait status then in status.
  bool ended(int& status) {
    if (m_pid <= 0) return true;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_pid = -1;
    return true;
  }

  int port() const { return m_port; }

  // The sockets the server holds: its listener and the connections it serves, so
  // that a test can see a request arrive and the server let it go.
  std::size_t openSockets() const {
    std::size_t sockets = 0;
    std::error_code ec;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/fd", ec)) {
      if (std::filesystem::read_symlink(fd.path(), ec).string().starts_with("socket:")) ++sockets;
    }
    return sockets;
  }

  // The log the server writes unless the test named another.
  std::filesystem::path logFile() const { return m_folder / "server.log"; }

  std::u16string url(const std::string& suffix = "") const {
    return utf8ToUtf16("http://127.0.0.1:" + std::to_string(m_port) +
                       "/crm/QDXMailMergeServer.ashx" + suffix);
  }

  // The connection string, the session cookie (scrambled as the host hands it in) and
  // a handler that collects the transfer's failures.
  void prepare(TCustomHTTPTransfer& transfer, std::vector<std::string>& errors,
               const std::string& sessionValue = kWebSession) const {
    transfer.SetConnectionString(url());
    TCookies cookies;
    cookies.Add() = SessionCookie(sessionValue);
    transfer.Cookies().assignCookies(cookies);
    transfer.OnException = [&errors](void*, const std::exception& e) {
      auto* q = dynamic_cast<const Exception*>(&e);
      errors.push_back(q ? q->message() : e.what());
    };
  }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  std::filesystem::path m_folder;
};

// Executes and lets messages through until the end notice was handled (bounded), as
// the callers of the system do.
inline void executeAndWait(TCustomHTTPTransfer& transfer) {
  transfer.Execute();
  ASSERT_TRUE(test::serveMessagesUntil([&] { return transfer.ProcessingComplete(); }));
  // Let the worker free itself.
  test::serveMessagesUntil([] { return ThreadWorkerCountForTesting() == 0; },
                           std::chrono::seconds(1));
}

}  // namespace qdx::test
