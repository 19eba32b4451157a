#include "tests/common/pg_cluster.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/ado/connection.h"
#include "platform/base/unicode.h"
#include "tests/common/test_support.h"

namespace qdx::test {
namespace {

namespace fs = std::filesystem;

constexpr char kSuperuser[] = "qdx";

// The newest server under Debian's version folders.
fs::path serverBinaries() {
  if (const char* dir = std::getenv("QDX_PG_BIN"); dir && *dir) return dir;
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(e.path() / "bin" / "postgres")) found.push_back(e.path() / "bin");
  if (found.empty())
    throw std::runtime_error(
        "The PostgreSQL server programs were not found under /usr/lib/postgresql/*/bin; "
        "install the Debian package postgresql (./build.sh deps) or set QDX_PG_BIN.");
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::stoi(a.parent_path().filename()) < std::stoi(b.parent_path().filename());
  });
  return found.back();
}

std::string randomPassword() {
  std::random_device rd;
  static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string p;
  for (int i = 0; i < 24; ++i) p += digits[rd() % 36];
  return p;
}

class Cluster {
 public:
  Cluster() {
    m_bin = serverBinaries();
    char tmpl[] = "/tmp/qdx-pg-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    m_dir = tmpl;
    m_password = randomPassword();
    const fs::path pwfile = m_dir / "pw";
    { std::ofstream(pwfile) << m_password << "\n"; }
    fs::permissions(pwfile, fs::perms::owner_read | fs::perms::owner_write);
    // The server refuses to run as root: hand the folder to an unprivileged user.
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("postgres");
      if (!pw) pw = ::getpwnam("nobody");
      if (!pw) throw std::runtime_error("no unprivileged user to run the PostgreSQL server as");
      m_runAs = "runuser -u " + std::string(pw->pw_name) + " -- ";
      if (::chown(m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0 ||
          ::chown(pwfile.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        throw std::runtime_error("could not hand the cluster folder to " +
                                 std::string(pw->pw_name));
    }
    const std::string data = (m_dir / "data").string();
    std::string out;
    if (runCommand(m_runAs + (m_bin / "initdb").string() + " -D " + data + " -U " + kSuperuser +
                       " --pwfile=" + pwfile.string() +
                       " -A scram-sha-256 -N -E UTF8 --no-locale 2>&1",
                   &out) != 0)
      throw std::runtime_error("initdb failed: " + out);
    fs::remove(pwfile);
    if (runCommand(m_runAs + (m_bin / "pg_ctl").string() + " -D " + data + " -l " +
                       (m_dir / "server.log").string() + " -w -o \"-k " + m_dir.string() +
                       " -c listen_addresses='' -F\" start 2>&1",
                   &out) != 0)
      throw std::runtime_error("the PostgreSQL server did not start: " + out);
    m_started = true;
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
  std::string nextDatabaseName() { return "crm_" + std::to_string(++m_databases); }

 private:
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

std::u16string postgresConnectionString(const std::string& database, const std::string& password) {
  return cluster().connectionString(database, password);
}

std::string postgresPassword() {
  return cluster().password();
}

}  // namespace qdx::test
