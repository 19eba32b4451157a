#include "tests/common/pg_cluster.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/ado/connection.h"
#include "platform/base/atomic_file.h"
#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "tests/common/test_support.h"

namespace qdx::test {
namespace {

namespace fs = std::filesystem;

constexpr char kSuperuser[] = "qdx";

// The newest server under Debian's version folders.
fs::path serverBinaries() {
  std::vector<fs::path> found;
  std::error_code ec;
  if (const char* dir = std::getenv("QDX_PG_BIN"); dir && *dir) {
    if (fs::exists(fs::path(dir) / "postgres", ec)) return dir;
  } else {
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
      if (fs::exists(e.path() / "bin" / "postgres")) found.push_back(e.path() / "bin");
  }
  if (found.empty())
    throw std::runtime_error(
        "The PostgreSQL server programs were not found (QDX_PG_BIN, else "
        "/usr/lib/postgresql/*/bin); install the Debian package postgresql (./build.sh deps).");
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::stoi(a.parent_path().filename()) < std::stoi(b.parent_path().filename());
  });
  return found.back();
}

// Another test process may remove its folder at any moment: a file gone between a
// look and a read is as empty as one never there.
std::string readFileOrEmpty(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// A new folder in /tmp (short enough for a socket path), owned by the server's user.
fs::path privateFolder(const passwd* owner) {
  char tmpl[] = "/tmp/qdx-pg-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  if (owner && ::chown(tmpl, owner->pw_uid, owner->pw_gid) != 0)
    throw std::runtime_error("could not hand " + std::string(tmpl) + " to " + owner->pw_name);
  return tmpl;
}

std::string randomPassword() {
  std::random_device rd;
  static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string p;
  for (int i = 0; i < 24; ++i) p += digits[rd() % 36];
  return p;
}

// initdb is the slow part, so it runs once per build: the first process makes a
// cluster folder beside build/bin, under a lock, and every process starts its own
// server on a copy of it. The folder is the test runs' own and holds no data.
class Cluster {
 public:
  Cluster() {
    m_bin = serverBinaries();
    const passwd* runAs = nullptr;
    // The server refuses to run as root: its folders go to an unprivileged user.
    if (::geteuid() == 0) {
      runAs = ::getpwnam("postgres");
      if (!runAs) runAs = ::getpwnam("nobody");
      if (!runAs) throw std::runtime_error("no unprivileged user to run the PostgreSQL server as");
      m_runAs = "runuser -u " + std::string(runAs->pw_name) + " -- ";
    }
    stopAbandonedClusters();
    m_dir = privateFolder(runAs);
    // Whole or not at all: another process reads it to decide whether this one is gone.
    writeFileAtomically(m_dir / "owner", std::to_string(::getpid()), FileAccess::OwnerOnly);
    try {
      start(runAs);
    } catch (...) {
      std::error_code ec;
      fs::remove_all(m_dir, ec);
      throw;
    }
  }
  ~Cluster() {
    if (m_started)
      runCommand(m_runAs + (m_bin / "pg_ctl").string() + " -D " + (m_dir / "data").string() +
                 " -m immediate -w stop >/dev/null 2>&1");
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

  std::u16string connectionString(const std::string& database, const std::string& password) const {
    return utf8ToUtf16("Provider=PostgreSQL;Host=" + m_dir.string() + ";Port=5432;Database=" +
                       database + ";User ID=" + kSuperuser + ";Password=" + password);
  }
  const std::string& password() const { return m_password; }
  void restart() {
    std::string out;
    if (runCommand(m_runAs + (m_bin / "pg_ctl").string() + " -D " + (m_dir / "data").string() +
                       " -l " + (m_dir / "server.log").string() + " -m fast -w restart 2>&1",
                   &out) != 0)
      throw std::runtime_error("the PostgreSQL server did not restart: " + out);
  }
  std::string nextDatabaseName() { return "crm_" + std::to_string(++m_databases); }

 private:
  // A test process that was killed leaves its server running: the next one stops it.
  void stopAbandonedClusters() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/tmp", ec)) {
      if (e.path().filename().string().rfind("qdx-pg-", 0) != 0) continue;
      const std::string owner = readFileOrEmpty(e.path() / "owner");
      if (owner.empty() || ::kill(std::stoi(owner), 0) == 0 || errno != ESRCH) continue;
      runCommand(m_runAs + (m_bin / "pg_ctl").string() + " -D " + (e.path() / "data").string() +
                 " -m immediate -w stop >/dev/null 2>&1");
      fs::remove_all(e.path(), ec);
    }
  }

  void start(const passwd* runAs) {
    const fs::path templ = binDir().parent_path() / "pg-cluster";
    {
      UniqueFd lock(::open((templ.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
      if (!lock || ::flock(lock.get(), LOCK_EX) != 0)
        throw std::runtime_error("could not lock " + templ.string() + ".lock");
      // Made by these server programs: a cluster of another version would not start.
      if (readFileOrEmpty(templ.string() + ".bin") != m_bin.string() ||
          readFileOrEmpty(templ.string() + ".pw").empty())
        makeTemplate(templ, runAs);
      m_password = readFileOrEmpty(templ.string() + ".pw");
      std::string out;
      if (runCommand("cp -a " + templ.string() + " " + (m_dir / "data").string() + " 2>&1", &out) !=
          0)
        throw std::runtime_error("could not copy the test cluster: " + out);
    }
    std::string out;
    if (runCommand(m_runAs + (m_bin / "pg_ctl").string() + " -D " + (m_dir / "data").string() +
                       " -l " + (m_dir / "server.log").string() + " -w -o \"-k " + m_dir.string() +
                       " -c listen_addresses='' -F\" start 2>&1",
                   &out) != 0)
      throw std::runtime_error("the PostgreSQL server did not start: " + out);
    m_started = true;
  }

  // initdb into a folder of the server's user, then the copy every process starts from.
  void makeTemplate(const fs::path& templ, const passwd* runAs) {
    const fs::path work = privateFolder(runAs);
    const std::string password = randomPassword();
    const fs::path pwfile = work / "pw";
    writeFile(pwfile, password + "\n");
    if (runAs && ::chown(pwfile.c_str(), runAs->pw_uid, runAs->pw_gid) != 0)
      throw std::runtime_error("could not hand the password file to the server's user");
    std::string out;
    const int rc =
        runCommand(m_runAs + (m_bin / "initdb").string() + " -D " + (work / "data").string() +
                       " -U " + kSuperuser + " --pwfile=" + pwfile.string() +
                       " -A scram-sha-256 -N -E UTF8 --no-locale 2>&1",
                   &out);
    std::error_code ec;
    if (rc == 0) {
      fs::remove_all(templ, ec);
      if (runCommand("cp -a " + (work / "data").string() + " " + templ.string() + " 2>&1", &out) !=
          0)
        throw std::runtime_error("could not keep the test cluster: " + out);
      writeFileAtomically(templ.string() + ".pw", password, FileAccess::OwnerOnly);
      writeFileAtomically(templ.string() + ".bin", m_bin.string(), FileAccess::OwnerOnly);
    }
    fs::remove_all(work, ec);
    if (rc != 0) throw std::runtime_error("initdb failed: " + out);
  }

  fs::path m_bin, m_dir;
  std::string m_runAs, m_password;
  bool m_started = false;
  int m_databases = 0;
};

Cluster& cluster() {
  // Stopped at the end of the process by the static's destructor.
  static Cluster c;
  return c;
}

}  // namespace

std::u16string createPostgresDatabase() {
  Cluster& c = cluster();
  const std::string name = c.nextDatabaseName();
  auto connection = ado::Connection::create();
  connection->OpenNew(c.connectionString(name, c.password()));
  connection->Close();
  return c.connectionString(name, c.password());
}

std::u16string createPostgresDatabaseIn(const std::string& encoding) {
  Cluster& c = cluster();
  const std::string name = c.nextDatabaseName();
  auto connection = ado::Connection::create();
  connection->Open(c.connectionString("postgres", c.password()));
  // template0: template1's encoding binds every copy of it.
  connection->Execute(
      utf8ToUtf16("CREATE DATABASE " + name + " ENCODING '" + encoding + "' TEMPLATE template0"));
  connection->Close();
  return c.connectionString(name, c.password());
}

std::u16string postgresConnectionString(const std::string& database, const std::string& password) {
  return cluster().connectionString(database, password);
}

std::string postgresPassword() {
  return cluster().password();
}

void restartPostgres() {
  cluster().restart();
}

}  // namespace qdx::test
