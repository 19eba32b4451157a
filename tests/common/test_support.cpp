#include "tests/common/test_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/base/root.h"
#include "platform/com/server_registration.h"
#include "platform/registry/registry.h"
#include "platform/win/message.h"
#include "tests/common/unprivileged.h"

namespace qdx::test {

std::filesystem::path rootDir() {
  const char* root = std::getenv("QDX_ROOT");
  if (!root) throw std::runtime_error("QDX_ROOT is not set");
  return root;
}

std::filesystem::path makeTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  auto dir = rootDir() / "tmp" / (hint + "-" + std::to_string(++counter));
  std::filesystem::create_directories(dir);
  return dir;
}

SmallFileSystem::SmallFileSystem(std::size_t bytes) : m_path(makeTempDir("small-fs")) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  if (!m_mounted) m_reason = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
  if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path binDir() {
  return std::filesystem::path(QDX_BUILD_DIR) / "bin";
}

std::filesystem::path libDir() {
  return std::filesystem::path(QDX_BUILD_DIR) / "lib";
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out << bytes;
}

std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

std::u16string sqlText(std::u16string_view text) {
  std::u16string out = u"'";
  for (const char16_t c : text) {
    out += c;
    if (c == u'\'') out += c;
  }
  return out + u"'";
}

int runCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
    if (output) output->append(buf, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProgram(const std::string& name, const std::string& arguments, std::string* output) {
  return runCommand((binDir() / name).string() + " " + arguments + " 2>&1", output);
}

int registerServer(const std::filesystem::path& library, std::string* output) {
  return runProgram("qdxregsvr", "'" + library.string() + "'", output);
}

HRESULT registerServerInProcess(const std::filesystem::path& library, bool unregister) {
  const ServerRegistration result = registerServerLibrary(library, unregister);
  if (result.outcome == ServerRegistration::Outcome::NotLoaded)
    throw std::runtime_error("cannot load " + library.string() + ": " + result.loadError);
  if (result.outcome == ServerRegistration::Outcome::NoEntryPoint)
    throw std::runtime_error(library.string() + " has no " + result.entry);
  return result.hr;
}

std::set<std::string> jobWorkingFiles() {
  std::set<std::string> files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(platformDir(PlatformDir::Data), ec), end;
       !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && it->path().string().find("/Temp/") != std::string::npos)
      files.insert(it->path().string());
  return files;
}

void removeClassRegistrations() {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Classes");
  RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Classes");
  // The machine's classes key stays, as on any system: new keys of the merged view go
  // to the machine unless the user's side reaches deeper.
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Classes");
}

namespace {

// Sets or removes the variable and answers how to put back what was there.
std::function<void()> changeEnvironment(const char* name, const char* value) {
  std::optional<std::string> old;
  if (const char* was = std::getenv(name)) old = was;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
  return [name = std::string(name), old] {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  };
}

}  // namespace

RestoreOnExit timeZoneUntilExit(const char* zone) {
  std::shared_ptr<icu::TimeZone> previous(icu::TimeZone::createDefault());
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
  return RestoreOnExit([previous] { icu::TimeZone::setDefault(*previous); });
}

ScopedEnv::ScopedEnv(const char* name, const char* value)
    : RestoreOnExit(changeEnvironment(name, value)) {}

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
               const std::function<void()>& between) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (between) between();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool serveMessagesUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  return waitUntil(predicate, timeout, [] {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    processMessages();
  });
}

namespace {

// The case's own name marks the process made for it, so that no other case in it
// takes itself for the one.
constexpr char kFreshCaseVariable[] = "QDX_TEST_FRESH_CASE";
std::optional<bool> g_ranInFreshProcess;  // this case's answer, once given

}  // namespace

bool inFreshProcess() {
  return std::getenv(kFreshCaseVariable) != nullptr;
}

void forgetFreshProcessAnswer() {
  g_ranInFreshProcess.reset();
}

namespace {

std::string currentCaseName() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

// Runs the case alone in a new process of program, its command line led by prefix,
// and checks that it passed there. Sharding variables stay behind: the one case must
// run, whatever shard this is.
void runCaseAlone(const std::string& name, const std::string& prefix, const std::string& program) {
  const std::string command = prefix +
                              " env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX "
                              "-u GTEST_SHARD_STATUS_FILE " +
                              program + " '--gtest_filter=" + name + "' 2>&1";
  std::string output;
  EXPECT_EQ(runCommand(command, &output), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

}  // namespace

bool ranInFreshProcess() {
  if (g_ranInFreshProcess) return *g_ranInFreshProcess;
  const std::string name = currentCaseName();
  if (const char* inside = std::getenv(kFreshCaseVariable); inside && name == inside) {
    g_ranInFreshProcess = false;
    return false;
  }
  g_ranInFreshProcess = true;
  // The program is this process's own file, which stays reachable even when a new build
  // has replaced the program on disk since this run began.
  runCaseAlone(name, "env " + std::string(kFreshCaseVariable) + "='" + name + "'",
               "/proc/" + std::to_string(::getpid()) + "/exe");
  return true;
}

void alsoRunUnprivileged() {
  if (::geteuid() != 0) return;
  const passwd* user = ::getpwnam("nobody");
  ASSERT_NE(user, nullptr) << "no user \"nobody\" to run the case as";
  // The user cannot reach this process's files in /proc, nor perhaps its folder; the
  // new process makes its own QDX_ROOT in the shared temporary folder.
  char program[4096];
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  ASSERT_GT(length, 0) << std::strerror(errno);
  program[length] = '\0';
  runCaseAlone(currentCaseName(),
               "cd / && setpriv --reuid=" + std::to_string(user->pw_uid) +
                   " --regid=" + std::to_string(user->pw_gid) +
                   " --clear-groups --inh-caps=-all env -u QDX_ROOT HOME=/nonexistent",
               quoted(program));
}

DATE dateAt(int year, int month, int day, int hour, int minute, int second) {
  DATE value = 0;
  EXPECT_TRUE(makeDate(year, month, day, hour, minute, second, &value))
      << year << "-" << month << "-" << day << " " << hour << ":" << minute << ":" << second;
  return value;
}

std::function<void()> quickWaitSleep() {
  struct Streak {
    std::chrono::steady_clock::time_point lastReturn;
    int steps = 0;
  };
  auto streak = std::make_shared<Streak>();
  return [streak] {
    using namespace std::chrono;
    // Steps in quick succession belong to one wait; a pause means a new one began.
    const auto now = steady_clock::now();
    streak->steps = now - streak->lastReturn < 20ms ? streak->steps + 1 : 0;
    std::this_thread::sleep_for(streak->steps < 50 ? 2ms : 100ms);
    streak->lastReturn = steady_clock::now();
  };
}

UniqueFd connectToLoopback(int port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd.get() < 0 ||
      ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return {};
  const timeval wait{2, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return fd;
}

}  // namespace qdx::test
