// The job's data source: a Jet database made new for every job with one table,
// QDXMAILMERGE, of one row per recipient (its POSITION and SKIP, then one text
// column per merge field, the record id fixed at 12 characters) and its three
// indexes; the connection texts through which the engine and Word reach it; and
// the old Word's ODBC user data source, which this platform cannot provide and so
// refuses with the documented errors. The engine's thread.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/types.h"

namespace qdx::engine {

class TJobContext;

inline constexpr char16_t kDataSourceTable[] = u"QDXMAILMERGE";
inline constexpr char16_t kPositionColumn[] = u"POSITION";
inline constexpr char16_t kSkipColumn[] = u"SKIP";
inline constexpr int kPositionSize = 10;
inline constexpr int kSkipSize = 1;
inline constexpr int kIdColumnSize = 12;
inline constexpr int kTextColumnSize = 255;
// Run on every connection that writes the data source: a commit does not wait until
// the file is on disk. The file belongs to one job, which a crash ends anyway.
inline constexpr char16_t kNoDiskWaits[] = u"PRAGMA synchronous = OFF";

struct TDataSourceDefinition {
  std::filesystem::path FileName;
  WideString Provider;
  // The merge-field columns in item order (upper-cased when created).
  std::vector<WideString> Columns;
  // The column of the main table's record id, and the id field whose name
  // names its index ("CONTACTID" gives CONTACTID_INDEX).
  WideString IdColumn;
  WideString IdFieldName;
};

// The file of a job: in the job folder "Preview.mdb" for a preview, else the job id
// and ".mdb"; without a job id a new GUID-named file in the user's temporary folder.
std::filesystem::path DataSourceFileName(const std::filesystem::path& jobFolder,
                                         WideStringView jobID, bool preview, WideStringView userID);
// HKCU "Software\Quendrel\MailMerge" value "Provider"; the Jet provider when empty.
WideString DataSourceProvider();
// "Provider=%s;Data Source=%s".
WideString DataSourceConnection(WideStringView provider, const std::filesystem::path& file);

// Creates the file anew (an earlier one is deleted first) and returns its
// connection text; any failure is engine error 545.
WideString CreateDataSource(TJobContext& engine, const TDataSourceDefinition& definition);

// The column's width in the table: the limit a value must keep to be stored.
int DataSourceColumnSize(WideStringView column, WideStringView idColumn);

class EMailMergeODBCError : public Exception {
 public:
  using Exception::Exception;
};

// The old Word's ODBC connections. The platform has no ODBC driver manager, so
// both end in their documented refusals unless the registry says otherwise.
class TMailMergeODBC {
 public:
  bool DriverInstalled() const;
  bool UserDSNExists() const;
  bool BuiltInDSNExists() const;
  // 25 unless the user data source names another.
  int GetDriverID() const;
  WideString GetFileType() const { return u"MS Access"; }
  WideString GetWord2000ConnectionFor(const std::filesystem::path& file) const;
};
WideString GetUserDSNConnectionFor(const std::filesystem::path& file);
WideString GetBuiltInConnectionFor(const std::filesystem::path& file);

}  // namespace qdx::engine
