#include "tests/common/cups_fixture.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/common/test_support.h"

extern char** environ;

namespace qdx::test {

namespace {

int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// The backend: writes the job's document under a temporary name and renames
// it, so that a waiting test sees only whole files.
constexpr const char* kBackend =
    "#!/bin/sh\n"
    "if [ $# -eq 0 ]; then echo 'direct qdxfile \"Unknown\" \"Test file backend\"'; exit 0; fi\n"
    "dir=${DEVICE_URI#qdxfile:}\n"
    "printf 'copies=%s\\noptions=%s\\ntitle=%s\\n' \"$4\" \"$5\" \"$3\" > \"$dir/job-$1.opts\"\n"
    "if [ -n \"$6\" ]; then cat \"$6\" > \"$dir/.job-$1\"; else cat > \"$dir/.job-$1\"; fi\n"
    "mv \"$dir/.job-$1\" \"$dir/job-$1.pdf\"\n";

}  // namespace

PrivateCups::PrivateCups(const std::filesystem::path& dir, const std::string& queue, bool asDefault)
    : m_dir(dir) {
  namespace fs = std::filesystem;
  for (const char* sub :
       {"etc/ppd", "bin/backend", "spool", "cache", "state", "tmp", "log", "jobs"})
    fs::create_directories(dir / sub);
  for (const char* sub : {"filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"})
    if (fs::exists(fs::path("/usr/lib/cups") / sub))
      fs::create_symlink(fs::path("/usr/lib/cups") / sub, dir / "bin" / sub);
  writeFile(dir / "bin/backend/qdxfile", kBackend);
  // The scheduler runs a backend that only its owner may use as that owner.
  chmod((dir / "bin/backend/qdxfile").c_str(), 0700);
  chmod((dir / "jobs").c_str(), 0777);
  const int port = freePort();
  const group* g = getgrgid(getgid());
  writeFile(dir / "etc/cups-files.conf",
            "ServerRoot " + (dir / "etc").string() + "\nServerBin " + (dir / "bin").string() +
                "\nDataDir /usr/share/cups\nRequestRoot " + (dir / "spool").string() +
                "\nCacheDir " + (dir / "cache").string() + "\nStateDir " +
                (dir / "state").string() + "\nTempDir " + (dir / "tmp").string() + "\nAccessLog " +
                (dir / "log/access_log").string() + "\nErrorLog " +
                (dir / "log/error_log").string() + "\nPageLog " + (dir / "log/page_log").string() +
                "\nSystemGroup " + (g ? g->gr_name : "root") + "\nPrintcap " +
                (dir / "state/printcap").string() + "\nFileDevice No\n");
  writeFile(dir / "etc/cupsd.conf",
            "Listen 127.0.0.1:" + std::to_string(port) +
                "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  writeFile(dir / "etc/printers.conf",
            std::string(asDefault ? "<DefaultPrinter " : "<Printer ") + queue +
                ">\nInfo Test queue\nDeviceURI qdxfile:" + (dir / "jobs").string() +
                "\nState Idle\nAccepting Yes\nShared No\nJobSheets none none\nOpPolicy default\n"
                "ErrorPolicy abort-job\n" +
                (asDefault ? "</DefaultPrinter>\n" : "</Printer>\n"));

  const std::string conf = (dir / "etc/cupsd.conf").string();
  const std::string files = (dir / "etc/cups-files.conf").string();
  const char* argv[] = {"/usr/sbin/cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
  if (access(argv[0], X_OK) != 0) {
    m_error = "cupsd is not installed (Debian package cups)";
    return;
  }
  if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    m_pid = -1;
    m_error = "cupsd could not be started";
    return;
  }
  const std::string server = "127.0.0.1:" + std::to_string(port);
  setenv("CUPS_SERVER", server.c_str(), 1);
  cupsSetServer(server.c_str());
  // Ready when the scheduler lists the queue.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      m_error = "cupsd ended: " + readFile(dir / "log/error_log");
      return;
    }
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const bool listed = cupsGetDest(queue.c_str(), nullptr, n, dests) != nullptr;
    cupsFreeDests(n, dests);
    if (listed) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  m_error = "cupsd did not list the queue in time";
}

PrivateCups::~PrivateCups() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(m_pid, &status, WNOHANG) == 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
    }
  }
  unsetenv("CUPS_SERVER");
}

std::vector<std::filesystem::path> PrivateCups::waitForJobs(std::size_t count, int seconds) const {
  std::vector<std::filesystem::path> jobs;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  do {
    jobs.clear();
    for (const auto& e : std::filesystem::directory_iterator(m_dir / "jobs"))
      if (e.path().extension() == ".pdf") jobs.push_back(e.path());
    if (jobs.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  // job-N.pdf in job order.
  std::sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) {
    return std::stoi(a.stem().string().substr(4)) < std::stoi(b.stem().string().substr(4));
  });
  return jobs;
}

std::string PrivateCups::jobOptions(const std::filesystem::path& document) const {
  auto opts = document;
  opts.replace_extension(".opts");
  return std::filesystem::exists(opts) ? readFile(opts) : std::string();
}

}  // namespace qdx::test
