// Helpers for tests: the private QDX_ROOT tree every test process runs in, paths of
// the build's programs and libraries, running them, registering servers, environment
// changes that end with the test, and waiting for a condition. Test thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/date_time.h"
#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

namespace qdx::test {

// The temporary tree that QDX_ROOT points at for this test process.
std::filesystem::path rootDir();
// A fresh, empty folder under rootDir().
std::filesystem::path makeTempDir(const std::string& hint = "t");
// build/bin and build/lib of the build under test.
std::filesystem::path binDir();
std::filesystem::path libDir();
// Whole-file helpers.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// How many times part occurs in text (overlapping ones counted).
std::size_t occurrences(std::string_view text, std::string_view part);
// A path in single quotes, as one word of a command line.
std::string quoted(const std::filesystem::path& path);
// The start of a saved record set of three text columns A, B and C up to its first
// row, for answers that tests build of many rows.
inline constexpr std::string_view kThreeTextColumnsRecordSetHead =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
    "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><s:Schema "
    "id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
    "<s:AttributeType name='A'><s:datatype dt:type='string'/></s:AttributeType>"
    "<s:AttributeType name='B'><s:datatype dt:type='string'/></s:AttributeType>"
    "<s:AttributeType name='C'><s:datatype dt:type='string'/></s:AttributeType>"
    "</s:ElementType></s:Schema><rs:data>";
// A text as an SQL string literal (quotes doubled), for a test's own statements that
// look into or prepare the database; the system under test binds its values instead.
std::u16string sqlText(std::u16string_view text);
// A data manager's wait step for tests: short while an answer comes quickly, the
// library's own 100 ms once one wait has gone on for a while. The manager gives up
// after a fixed number of steps, so a fixed 2 ms step would time a request out after
// well under a second on a busy machine.
std::function<void()> quickWaitSleep();
// Runs a shell command, returns its exit status and (optionally) its standard output.
int runCommand(const std::string& command, std::string* output = nullptr);
// Runs one of the build's programs (build/bin/NAME) with arguments as the shell
// reads them; standard error goes into *output with standard output.
int runProgram(const std::string& name, const std::string& arguments,
               std::string* output = nullptr);
// Registers an in-process server library with qdxregsvr, into this process's
// registry. Returns qdxregsvr's exit status.
int registerServer(const std::filesystem::path& library, std::string* output = nullptr);
// Registers (or unregisters) a server library from inside this process, as qdxregsvr
// does, without starting a program: for fixtures that register before every case.
// Returns the entry point's answer; throws when the library does not load or lacks
// the entry point.
HRESULT registerServerInProcess(const std::filesystem::path& library, bool unregister = false);
// A DATE from its parts; parts that make no date fail the test.
DATE dateAt(int year, int month, int day, int hour, int minute, int second = 0);

// The files in the system's working folders (those named "Temp" under the user's
// application data), by path: a job that ended, however it ended, leaves none.
std::set<std::string> jobWorkingFiles();

// Removes every class registration, the machine's and the user's, from this process's
// registry, so that a case which registers servers leaves the next a clean view.
void removeClassRegistrations();

// Runs undo when the scope ends, however it ends (a failed ASSERT returns early), so
// that a case puts back what it changed in the process (a hook, a registry value, a
// limit, rows it added) and the next case finds it as it was.
class RestoreOnExit {
 public:
  explicit RestoreOnExit(std::function<void()> undo) : m_undo(std::move(undo)) {}
  ~RestoreOnExit() {
    if (m_undo) m_undo();
  }
  RestoreOnExit(const RestoreOnExit&) = delete;
  RestoreOnExit& operator=(const RestoreOnExit&) = delete;

 private:
  std::function<void()> m_undo;
};

// Installs value with set, which answers what it replaced (as the hook setters do),
// and puts that back when the scope ends.
template <typename Set, typename Value>
[[nodiscard]] RestoreOnExit replaceUntilExit(Set set, Value value) {
  return RestoreOnExit(
      [set, previous = set(std::move(value))]() mutable { set(std::move(previous)); });
}

// Makes zone (an IANA name) the process's time zone until the scope ends.
[[nodiscard]] RestoreOnExit timeZoneUntilExit(const char* zone);

// Sets (value) or removes (nullptr) an environment variable until the end of the
// scope, then puts back what was there.
class ScopedEnv : public RestoreOnExit {
 public:
  ScopedEnv(const char* name, const char* value);
};

// For a case that needs a process in which no earlier case ran (a library not yet
// loaded, a first call of its kind): runs this case alone in a new process of this
// program and returns true once it has checked that the case passed there; inside
// that process it returns false and the case goes on. Asked again by the same case
// (its fixture's SetUp, then its body) it answers as before without a new process.
bool ranInFreshProcess();
// True inside a process that ranInFreshProcess made for one case.
bool inFreshProcess();
// Forgets the answer above; the test program calls it as each case starts.
void forgetFreshProcessAnswer();

// A file system of a few bytes (a tmpfs) on a new folder for the life of the object,
// for tests of a full disk. Mounting needs root (as CI runs); elsewhere mounted() is
// false and reason() says why, for the test to skip.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return m_mounted; }
  const std::string& reason() const { return m_reason; }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  bool m_mounted = false;
  std::string m_reason;
};

// How long a test waits for something that should happen at once. Generous on
// purpose: it only bounds a hung test (sanitizer builds on a loaded machine are slow).
inline constexpr std::chrono::milliseconds kWaitLimit{30000};

// Polls predicate until it holds or timeout passes; true when it held. between,
// when given, runs before each new poll (to serve messages, for one).
bool waitUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = kWaitLimit,
               const std::function<void()>& between = {});
// waitUntil serving this thread's window messages between polls, as the system's
// own callers wait.
bool serveMessagesUntil(const std::function<bool()>& predicate,
                        std::chrono::milliseconds timeout = kWaitLimit);

// A blocking client connection to 127.0.0.1 on port whose reads wait two seconds at
// most; an empty descriptor when nothing accepts there.
UniqueFd connectToLoopback(int port);

}  // namespace qdx::test
