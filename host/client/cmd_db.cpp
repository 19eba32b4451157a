// qdxhost db init [FILE] [--contacts N] [--force]: creates the sample CRM database.
// Without FILE it goes to the platform's data folder ("crm/crm.db"), or, when
// QDX_CRM_CONNECTION names a PostgreSQL database, into that (empty) database. The
// mail stand-in's address book then holds the sample users and contacts that have
// an e-mail address.
// qdxhost db schema [FILE]: stores the schema file anew, as a host's rebuild does.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/client/host_command.h"
#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_library.h"
#include "host/crmdb/sample_schema.h"
#include "platform/ado/provider.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/mail/message_store.h"

namespace qdx::host {
namespace {

// Users first, then contacts, each by name.
void fillAddressBook(std::u16string_view connectionString) {
  const char* const queries[] = {
      "SELECT USERNAME, EMAIL FROM USERINFO WHERE EMAIL <> '' ORDER BY LASTNAME, FIRSTNAME",
      "SELECT FIRSTNAME, LASTNAME, EMAIL FROM CONTACT WHERE EMAIL <> '' "
      "ORDER BY LASTNAME, FIRSTNAME, CONTACTID"};
  auto session = ado::openSession(ado::ConnectionProperties::parse(connectionString));
  std::vector<mail::AddressEntry> entries;
  for (const char* sql : queries) {
    const ado::ExecResult result = session->execute(sql, {});
    for (const auto& row : result.rows.rows) {
      // The name's parts, then the address.
      std::string name;
      for (std::size_t i = 0; i + 1 < row.size(); ++i)
        if (!row[i].isNull() && !row[i].toText().empty())
          name += (name.empty() ? "" : " ") + row[i].toText();
      if (row.back().isNull() || name.empty()) continue;
      entries.push_back({utf8ToUtf16(name), u"SMTP", utf8ToUtf16(row.back().toText()), {}});
    }
  }
  mail::MessageStore::open()->setAddressEntries(entries);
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
  const std::u16string server = crmdb::takeConnectionString(crmdb::kHostConnectionVariable);
  if (!server.empty() && !file.empty())
    throw UsageError{std::string("give either FILE or ") + crmdb::kHostConnectionVariable};
  if (!server.empty() && options.replace)
    throw UsageError{"--force replaces a file; a server database must be empty"};
  if (server.empty() && file.empty()) file = crmdb::defaultDatabaseFile();
  const auto start = std::chrono::steady_clock::now();
  if (server.empty())
    crmdb::createSampleDatabase(file, options);
  else
    crmdb::loadSampleDatabase(server, options);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  // The server database is named without its connection string, which holds the password.
  fillAddressBook(server.empty() ? crmdb::connectionStringFor(file) : server);
  // The library rows name files; a merge that attaches one reads it from here.
  const std::filesystem::path library = crmdb::sampleLibraryFolderFor(file);
  crmdb::createSampleLibrary(library);
  const std::string where = server.empty() ? file.string() : "the server database";
  std::printf("Created %s with %ld contacts in %lld ms, its sales library in %s.\n", where.c_str(),
              options.contacts, static_cast<long long>(ms), library.string().c_str());
  return 0;
}

// qdxhost db schema [FILE]: what a host does when a client asks it to rebuild the
// schema: stores the schema file anew in its PLUGIN row and clears the request.
int dbSchema(std::span<const std::string> args) {
  std::filesystem::path file;
  for (const std::string& a : args) {
    if (!a.empty() && a[0] == '-') throw UsageError{"unknown option " + a};
    if (!file.empty()) throw UsageError{"more than one FILE"};
    file = a;
  }
  const std::u16string server = crmdb::takeConnectionString(crmdb::kHostConnectionVariable);
  if (!server.empty() && !file.empty())
    throw UsageError{std::string("give either FILE or ") + crmdb::kHostConnectionVariable};
  if (server.empty() && file.empty()) file = crmdb::defaultDatabaseFile();
  if (server.empty() && !std::filesystem::is_regular_file(file)) {
    std::fprintf(stderr, "qdxhost: %s is not a database file.\n", file.string().c_str());
    return 1;
  }
  crmdb::storeSchema(server.empty() ? crmdb::connectionStringFor(file) : server);
  std::printf("Stored the schema in %s.\n",
              server.empty() ? file.string().c_str() : "the server database");
  return 0;
}

int db(std::span<const std::string> args) {
  if (args.empty()) throw UsageError{"missing subcommand"};
  if (args[0] == "init") return dbInit(args.subspan(1));
  if (args[0] == "schema") return dbSchema(args.subspan(1));
  throw UsageError{"unknown subcommand '" + args[0] + "'"};
}

}  // namespace
}  // namespace qdx::host

QDX_HOST_COMMAND(db, "db", "init [FILE] [--contacts N] [--force] | schema [FILE]", qdx::host::db)
