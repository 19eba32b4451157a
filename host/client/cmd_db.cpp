// qdxhost db init [FILE] [--contacts N] [--force]: creates the sample CRM database.
// Without FILE it goes to the platform's data folder ("crm/crm.db").
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/client/host_command.h"
#include "host/crmdb/crm_database.h"
#include "platform/base/root.h"

namespace qdx::host {
namespace {

std::filesystem::path defaultDatabase() {
  return platformPath(PlatformDir::Data, "crm", CreateFolder::IfMissing) / "crm.db";
}

int dbInit(std::span<const std::string> args) {
  crmdb::SampleOptions options;
  std::filesystem::path file;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--contacts") {
      if (i + 1 >= args.size()) throw UsageError{"--contacts needs a number"};
      char* end = nullptr;
      const long n = std::strtol(args[++i].c_str(), &end, 10);
      if (args[i].empty() || *end || n < 0)
        throw UsageError{"--contacts needs a number, not '" + args[i] + "'"};
      options.contacts = n;
    } else if (a == "--force") {
      options.replace = true;
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else if (file.empty()) {
      file = a;
    } else {
      throw UsageError{"more than one FILE"};
    }
  }
  if (file.empty()) file = defaultDatabase();
  const auto start = std::chrono::steady_clock::now();
  crmdb::createSampleDatabase(file, options);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  std::printf("Created %s with %ld contacts in %lld ms.\n", file.c_str(), options.contacts,
              static_cast<long long>(ms));
  return 0;
}

int db(std::span<const std::string> args) {
  if (args.empty()) throw UsageError{"missing subcommand"};
  if (args[0] == "init") return dbInit(args.subspan(1));
  throw UsageError{"unknown subcommand '" + args[0] + "'"};
}

}  // namespace
}  // namespace qdx::host

QDX_HOST_COMMAND(db, "db", "init [FILE] [--contacts N] [--force]", qdx::host::db)
