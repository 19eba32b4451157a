// The sample CRM database: the schema of every CRM table the system reads or
// writes (schema.sql) and a deterministic sample data set (users and security
// codes, accounts, contacts with addresses, leads, opportunities with products,
// pick lists, main-table metadata and group definitions). Built with SQLite in
// one transaction, so 100,000 contacts take seconds. One thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qdx::crmdb {

class CrmDbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SampleOptions {
  long contacts = 300;
  std::uint64_t seed = 20240115;  // the same seed gives the same database
  bool replace = false;           // an existing regular file is refused unless this is set;
                                  // anything else at the name always is
};

// The text of schema.sql.
const char* schemaSql();

// Creates the database file (owner-only) with the schema and the sample data.
void createSampleDatabase(const std::filesystem::path& file, const SampleOptions& options = {});

// Loads the schema, the procedures (PL/pgSQL) and the same sample data into an
// empty PostgreSQL database named by a connection string ("Provider=PostgreSQL;...").
void loadSampleDatabase(std::u16string_view connectionString, const SampleOptions& options = {});

// The connection string of the embedded provider for a database file.
std::u16string connectionStringFor(const std::filesystem::path& file);

// The sample database every qdxhost command uses when given no file: "crm/crm.db" in
// the platform's data folder (under QDX_ROOT when that is set).
std::filesystem::path defaultDatabaseFile();

// The sales-library folder that goes with a sample database: "library" beside the
// database file, or beside the default file for a server database (empty path).
std::filesystem::path sampleLibraryFolderFor(const std::filesystem::path& databaseFile);

// The CRM's attachment store that goes with a sample database: "attachments" beside
// the database file, or beside the default file for a server database (empty path).
std::filesystem::path sampleAttachmentFolderFor(const std::filesystem::path& databaseFile);

// A server database's connection string, named by an environment variable so that its
// password stays out of the process list. The variable is removed once read, from the
// environment block too: programs started afterwards do not inherit the password, and
// /proc/PID/environ no longer shows it. Empty when unset or empty.
std::u16string takeConnectionString(const char* variable);

// The variable through which qdxhost is given a server database.
inline constexpr const char* kHostConnectionVariable = "QDX_CRM_CONNECTION";

// Ids of the sample data that hosts and tests rely on.
inline constexpr const char* kAdminUserId = "ADMIN";
inline constexpr const char* kSampleUserId = "UQDX10000001";
inline constexpr const char* kEveryoneSecCode = "SYST00000001";
// The base template of two sample templates, no longer in PLUGIN.
inline constexpr const char* kGoneBaseTemplate = "PQDXBASE0001";

}  // namespace qdx::crmdb
