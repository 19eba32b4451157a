#include "host/client/local_web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"

extern char** environ;

namespace qdx::host {

namespace {

// The descriptor the server finds its listening socket on.
constexpr int kListenFd = 3;

[[noreturn]] void cannotStart() {
  throw std::runtime_error("the web server could not be started");
}

}  // namespace

LocalWebServer::LocalWebServer(const std::u16string& databaseConnection,
                               const std::string& sessionValue,
                               const std::filesystem::path& attachmentFolder,
                               const std::filesystem::path& libraryFolder) {
  m_program = std::filesystem::canonical("/proc/self/exe").parent_path() / "qdxwebserver";
  // Bound here, so that the port is known before the server has started. Only the
  // server keeps it: once the server ends, requests are refused instead of waiting.
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!listener.valid() ||
      ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    cannotStart();
  m_port = ntohs(address.sin_port);

  // Everything the child needs is made before the fork: between fork and exec only
  // async-signal-safe calls are sound in a process with threads.
  // The job reports its own failures; the server's log of them would only repeat them
  // on the host's output.
  std::vector<std::string> args = {m_program.string(),
                                   "--listen-fd",
                                   std::to_string(kListenFd),
                                   "--attachments",
                                   attachmentFolder.string(),
                                   "--log",
                                   "/dev/null"};
  if (!libraryFolder.empty()) args.insert(args.end(), {"--library", libraryFolder.string()});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string session = "QDX_WEBSERVER_SESSION=" + sessionValue;
  std::string connection = "QDX_WEBSERVER_CONNECTION=" + utf16ToUtf8(databaseConnection);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("QDX_WEBSERVER_SESSION=") ||
        entry.starts_with("QDX_WEBSERVER_CONNECTION="))
      continue;
    envp.push_back(*e);
  }
  envp.push_back(session.data());
  envp.push_back(connection.data());
  envp.push_back(nullptr);

  const pid_t parent = ::getpid();
  m_pid = ::fork();
  if (m_pid < 0) cannotStart();
  if (m_pid == 0) {
    // The server ends with the host, however the host ends (a killed merge must not
    // leave it listening); the host may already have gone before the request took.
    // The signal follows the thread that forks: the object's thread outlives it.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
    if (listener.get() == kListenFd) {
      if (::fcntl(kListenFd, F_SETFD, 0) != 0) ::_exit(127);
    } else if (::dup2(listener.get(), kListenFd) != kListenFd) {
      ::_exit(127);
    }
    // Its "listening on" line is for those who start it by hand.
    const int none = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (none < 0 || ::dup2(none, STDOUT_FILENO) != STDOUT_FILENO) ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

LocalWebServer::~LocalWebServer() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  ::waitpid(m_pid, nullptr, 0);
}

std::u16string LocalWebServer::url() {
  // A server that could not start has ended by now or its requests are refused.
  if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = -1;
  if (m_pid <= 0) throw std::runtime_error("the web server did not start: " + m_program.string());
  return utf8ToUtf16("http://127.0.0.1:" + std::to_string(m_port) + "/crm/QDXMailMergeServer.ashx");
}

}  // namespace qdx::host
