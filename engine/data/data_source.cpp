#include "engine/data/data_source.h"

#include <system_error>

#include "engine/data/data_access.h"
#include "engine/data/data_messages.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "platform/ado/adox.h"
#include "platform/base/case_map.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/ole_error.h"
#include "platform/registry/registry.h"
#include "shared/path_mgr.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr int kErrCreateDataSource = 545;
constexpr char16_t kEngineKey[] = u"Software\\Quendrel\\MailMerge";
constexpr char16_t kDefaultProvider[] = u"Microsoft.Jet.OLEDB.4.0";
constexpr char16_t kUserDSN[] = u"Quendrel Mail Merge";
constexpr char16_t kBuiltInDSN[] = u"MS Access Database";
constexpr char16_t kUserDSNKey[] = u"Software\\ODBC\\ODBC.INI\\Quendrel Mail Merge";
constexpr char16_t kDriverKey[] = u"SOFTWARE\\ODBC\\ODBCINST.INI\\Microsoft Access Driver (*.mdb)";
constexpr char16_t kBuiltInDSNKey[] = u"Software\\ODBC\\ODBC.INI\\MS Access Database";
constexpr int kDefaultDriverID = 25;

// A required fixed-width text column that takes no empty text.
ado::adox::Column fixedColumn(ado::adox::Catalog& catalog, WideStringView name, long size) {
  ado::adox::Column column(WideString(name), ado::adWChar, size);
  column.ParentCatalog = &catalog;
  column.putProperty(u"Nullable", Variant(false));
  column.putProperty(u"Jet OLEDB:Allow Zero Length", Variant(false));
  return column;
}

ado::adox::Index index(WideStringView name, WideStringView column, bool unique) {
  ado::adox::Index ix;
  ix.Name = WideString(name);
  ix.Unique = unique;
  ix.appendColumn(WideString(column));
  return ix;
}

void build(const TDataSourceDefinition& d, WideStringView connection) {
  ado::adox::Catalog catalog;
  catalog.Create(connection);
  // The table is defined whole before it is appended, so that it is made by one
  // statement: a column added to a live table rebuilds it, and wide tables grow
  // quadratically that way.
  ado::adox::Table table(kDataSourceTable);
  table.appendColumn(fixedColumn(catalog, kPositionColumn, kPositionSize));
  table.appendIndex(index(u"POSITION_INDEX", kPositionColumn, true));
  table.appendColumn(fixedColumn(catalog, kSkipColumn, kSkipSize));
  table.appendIndex(index(u"SKIP_INDEX", kSkipColumn, false));
  for (const WideString& name : d.Columns) {
    const WideString upper = WideUpperCase(name);
    if (SameText(upper, d.IdColumn)) {
      table.appendColumn(fixedColumn(catalog, upper, kIdColumnSize));
    } else {
      ado::adox::Column column(upper, ado::adVarWChar, kTextColumnSize);
      column.ParentCatalog = &catalog;
      column.Attributes = ado::adColNullable;
      table.appendColumn(column);
    }
  }
  table.appendIndex(index(d.IdFieldName + u"_INDEX", WideUpperCase(d.IdColumn), true));
  // The file is the job's own and made again by a job run again: its commits need not
  // wait for the disk, which on a busy machine waits behind every other writer.
  catalog.ActiveConnection()->Execute(kNoDiskWaits);
  // One commit for the table and its indexes.
  catalog.ActiveConnection()->BeginTrans();
  catalog.appendTable(table);
  catalog.ActiveConnection()->CommitTrans();
  catalog.ActiveConnection()->Close();
}

bool keyExists(HKEY root, WideStringView path) {
  try {
    return RegKey::exists(root, path);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::filesystem::path DataSourceFileName(const std::filesystem::path& jobFolder,
                                         WideStringView jobID, bool preview,
                                         WideStringView userID) {
  if (jobID.empty()) return std::filesystem::path(utf16ToUtf8(NewTempMdbFileName(userID)));
  return jobFolder / (preview ? std::string("Preview.mdb") : utf16ToUtf8(jobID) + ".mdb");
}

WideString DataSourceProvider() {
  try {
    RegKey key;
    if (key.open(HKEY_CURRENT_USER, kEngineKey) == ERROR_SUCCESS)
      if (auto value = key.readString(u"Provider"); value && !value->empty()) return *value;
  } catch (const std::exception&) {
    // A value of another type counts as missing.
  }
  return kDefaultProvider;
}

WideString DataSourceConnection(WideStringView provider, const std::filesystem::path& file) {
  return u"Provider=" + WideString(provider) + u";Data Source=" + utf8ToUtf16(file.string());
}

int DataSourceColumnSize(WideStringView column, WideStringView idColumn) {
  if (SameText(column, kPositionColumn)) return kPositionSize;
  if (SameText(column, kSkipColumn)) return kSkipSize;
  return SameText(column, idColumn) ? kIdColumnSize : kTextColumnSize;
}

WideString CreateDataSource(TJobContext& engine, const TDataSourceDefinition& definition) {
  engine.Progress().BeginProgressStep(msg::kCreatingDataSource, 25, 500);
  const WideString connection = DataSourceConnection(definition.Provider, definition.FileName);
  try {
    std::error_code ignored;  // a file that stays makes the creation fail below
    std::filesystem::remove(definition.FileName, ignored);
    build(definition, connection);
  } catch (const EOleException& e) {
    RaiseEngineError(msg::k545ErrorCreateDataSourceErrorSourceErrorCode,
                     {e.Description(), e.Source(), static_cast<int>(e.ErrorCode())},
                     kErrCreateDataSource);
  } catch (const ComError& e) {
    RaiseEngineError(msg::k545ErrorCreateDataSourceErrorSourceErrorCode,
                     {e.description(), e.source(), static_cast<int>(e.hr())}, kErrCreateDataSource);
  } catch (const EOleSysError& e) {
    RaiseEngineError(msg::k545ErrorCreateDataSourceErrorErrorCode,
                     {AnsiToWide(e.message()), static_cast<int>(e.ErrorCode())},
                     kErrCreateDataSource);
  } catch (const std::exception& e) {
    RaiseEngineError(msg::k545ErrorCreateDataSourceError, {ExceptionText(e)}, kErrCreateDataSource);
  }
  engine.Progress().EndProgressStep(msg::kCreatingDataSource);
  return connection;
}

bool TMailMergeODBC::DriverInstalled() const {
  return keyExists(HKEY_LOCAL_MACHINE, kDriverKey);
}

bool TMailMergeODBC::UserDSNExists() const {
  return keyExists(HKEY_CURRENT_USER, kUserDSNKey);
}

bool TMailMergeODBC::BuiltInDSNExists() const {
  return keyExists(HKEY_CURRENT_USER, kBuiltInDSNKey);
}

int TMailMergeODBC::GetDriverID() const {
  try {
    RegKey key;
    if (key.open(HKEY_CURRENT_USER, kUserDSNKey) == ERROR_SUCCESS)
      if (auto value = key.readDword(u"DriverId")) return static_cast<int>(*value);
  } catch (const std::exception&) {
    // Stored as another type: the default.
  }
  return kDefaultDriverID;
}

WideString TMailMergeODBC::GetWord2000ConnectionFor(const std::filesystem::path& file) const {
  if (file.empty())
    throw EMailMergeODBCError(
        "The database parameter for GetWord2000ConnectionFor() was not defined.");
  if (!std::filesystem::is_regular_file(file))
    throw EMailMergeODBCError("The file \"" + file.string() + "\" could not be found.");
  // Paths have no short form here: the full path stands for it.
  return WideFormat(
      u"DSN=%s;DBQ=%s;DriverId=%d;FIL=%s;",
      {WideString(kUserDSN), utf8ToUtf16(file.string()), GetDriverID(), GetFileType()});
}

WideString GetUserDSNConnectionFor(const std::filesystem::path& file) {
  TMailMergeODBC odbc;
  if (!odbc.DriverInstalled()) throw EMailMergeODBCError(utf16ToUtf8(msg::kOdbcDriverMissing));
  // No ODBC installer exists to add the data source, so only one already there serves.
  if (!odbc.UserDSNExists())
    throw EMailMergeODBCError("Unable to create the \"Quendrel Mail Merge\" user DSN.");
  return odbc.GetWord2000ConnectionFor(file);
}

WideString GetBuiltInConnectionFor(const std::filesystem::path& file) {
  TMailMergeODBC odbc;
  if (!odbc.BuiltInDSNExists())
    throw EMailMergeODBCError(
        utf16ToUtf8(WideFormat(msg::kOdbcBuiltInMissing, {WideString(kBuiltInDSN)})));
  if (file.empty())
    throw EMailMergeODBCError(
        "The filename parameter for GetBuiltInConnectionFor() was not defined.");
  if (!std::filesystem::is_regular_file(file))
    throw EMailMergeODBCError("The file \"" + file.string() + "\" could not be found.");
  return u"DSN=" + WideString(kBuiltInDSN) + u";DBQ=" + utf8ToUtf16(file.string()) +
         u";DriverId=25;FIL=MS Access;";
}

}  // namespace qdx::engine
