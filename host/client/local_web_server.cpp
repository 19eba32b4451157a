#include "host/client/local_web_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/base/unicode.h"

namespace qdx::host {

namespace {

constexpr char kListening[] = "listening on 127.0.0.1:";

}  // namespace

LocalWebServer::LocalWebServer(const std::u16string& databaseConnection,
                               const std::string& sessionValue,
                               const std::filesystem::path& attachmentFolder,
                               const std::filesystem::path& libraryFolder) {
  m_program = std::filesystem::canonical("/proc/self/exe").parent_path() / "qdxwebserver";
  const std::string connection = utf16ToUtf8(databaseConnection);
  // Close-on-exec: the read end stays open while the host goes on, and the programs it
  // starts meanwhile must not hold it.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("the web server could not be started");
  const pid_t parent = ::getpid();
  m_pid = ::fork();
  if (m_pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error("the web server could not be started");
  }
  if (m_pid == 0) {
    // The server ends with the host, however the host ends (a killed merge must not
    // leave it listening); the host may already have gone before the request took.
    // The signal follows the thread that forks: the object's thread outlives it.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("QDX_WEBSERVER_SESSION", sessionValue.c_str(), 1);
    ::setenv("QDX_WEBSERVER_CONNECTION", connection.c_str(), 1);
    std::vector<std::string> args = {
        m_program.string(),       "--address", "127.0.0.1", "--port", "0", "--attachments",
        attachmentFolder.string()};
    if (!libraryFolder.empty()) args.insert(args.end(), {"--library", libraryFolder.string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  m_lines = out[0];
}

void LocalWebServer::waitUntilListening() {
  if (m_port > 0) return;
  if (m_lines < 0) throw std::runtime_error("the web server did not start: " + m_program.string());
  std::FILE* lines = ::fdopen(m_lines, "r");
  char line[256] = {};
  const bool read = lines && std::fgets(line, sizeof line, lines) != nullptr;
  if (lines)
    std::fclose(lines);
  else
    ::close(m_lines);
  m_lines = -1;
  const std::string text = read ? line : "";
  if (text.rfind(kListening, 0) != 0)
    throw std::runtime_error("the web server did not start: " + m_program.string());
  m_port = std::atoi(text.c_str() + sizeof kListening - 1);
}

LocalWebServer::~LocalWebServer() {
  if (m_lines >= 0) ::close(m_lines);
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  ::waitpid(m_pid, nullptr, 0);
}

std::u16string LocalWebServer::url() {
  waitUntilListening();
  return utf8ToUtf16("http://127.0.0.1:" + std::to_string(m_port) + "/crm/QDXMailMergeServer.ashx");
}

}  // namespace qdx::host
