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

constexpr CommandOption kInitOptions[] = {
    {"--contacts", "N", "how many contacts the sample holds beside its named ones"},
    {"--force", nullptr, "replace FILE when it exists"},
};

// The one FILE a sub-command may name, or none.
std::filesystem::path fileOperand(const ParsedArgs& parsed) {
  if (parsed.operands().size() > 1) throw UsageError{"more than one FILE"};
  return parsed.operands().empty() ? std::filesystem::path()
                                   : std::filesystem::path(parsed.operands().front());
}

int dbInit(std::span<const std::string> args) {
  crmdb::SampleOptions options;
  const ParsedArgs parsed = parseArgs(args, kInitOptions);
  std::filesystem::path file = fileOperand(parsed);
  if (parsed.has("--contacts")) {
    const std::string count = parsed.value("--contacts");
    char* end = nullptr;
    const long n = std::strtol(count.c_str(), &end, 10);
    if (count.empty() || *end || n < 0)
      throw UsageError{"--contacts needs a number, not '" + count + "'"};
    options.contacts = n;
  }
  options.replace = parsed.has("--force");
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
  std::filesystem::path file = fileOperand(parseArgs(args, {}));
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

constexpr SubCommand kSubCommands[] = {
    {"init", "[FILE] [--contacts N] [--force]",
     "create the sample CRM database: FILE, else the data folder's crm/crm.db, or the empty "
     "PostgreSQL database QDX_CRM_CONNECTION names; fills the mail address book and the sales "
     "library",
     kInitOptions, dbInit},
    {"schema",
     "[FILE]",
     "store the schema file anew in its PLUGIN row, as a host does when a client asks for a "
     "rebuild",
     {},
     dbSchema},
};

}  // namespace
}  // namespace qdx::host

QDX_HOST_COMMANDS(db, "db", "init|schema [ARGS]", "the sample CRM database",
                  qdx::host::kSubCommands)
