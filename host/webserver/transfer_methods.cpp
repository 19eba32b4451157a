#include "host/webserver/transfer_methods.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "host/webserver/request_log.h"
#include "host/webserver/write_claims.h"
#include "platform/ado/ado_error.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/atomic_file.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/memory_stream.h"
#include "platform/win/files.h"
#include "shared/activities_transfer.h"
#include "shared/mail_merge_attachments_transfer.h"
#include "shared/record_transfers.h"
#include "shared/sales_library_files_transfer.h"
#include "shared/transfer_util.h"
#include "shared/unique_keys_transfer.h"
#include "shared/wide_string_util.h"

// After the platform headers: the system ones define macros (LOCK_WRITE) that would
// clash with the platform's names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qdx::webserver {
namespace {

constexpr char kOutsideAttachments[] = "The file \"%s\" lies outside the attachment folder.";
// The caller is told the reason and its own name of the file, never the server's
// folders: those go to the log.
constexpr char kNotStored[] = "The file \"%s\" could not be stored on the server: %s.";

// Reads the request into the family's HTTP class, lets before refuse it or fill in
// what only the server knows, runs the native class on the CRM database, copies the
// results into the request object, lets after finish them and answers with it.
template <class HTTP, class Native, class Before, class After>
std::vector<std::uint8_t> serve(const std::vector<std::uint8_t>& component,
                                const ServerOptions& options, Before before, After after) {
  HTTP request;
  request.ReadFromStream(createMemoryStream(component).get());
  Native work;
  work.SetConnectionString(options.databaseConnectionString);
  work.Payload.assign(request.Payload);
  before(work);
  work.Execute();
  request.Payload.assign(work.Payload);
  after(request);
  ComPtr<IStream> answer = createMemoryStream();
  request.WriteToStream(answer.get());
  return readAllBytes(answer.get());
}

template <class HTTP, class Native>
MethodHandler method() {
  return [](const std::vector<std::uint8_t>& component, const ServerOptions& options, MethodCall&) {
    return serve<HTTP, Native>(
        component, options, [](Native&) {}, [](HTTP&) {});
  };
}

// Deletes are run only in their one form; a request holding anything else is refused
// as a whole, before any of it runs.
std::vector<std::uint8_t> deleteRecords(const std::vector<std::uint8_t>& component,
                                        const ServerOptions& options, MethodCall&) {
  return serve<THTTPDeletesTransfer, TNativeDeletesTransfer>(
      component, options,
      [](TNativeDeletesTransfer& work) {
        for (int i = 0; i < work.Payload.Deletes.count(); ++i)
          if (!ParseDeleteStatement(work.Payload.Deletes.GetItem(i).SQL))
            throw ETransferError(record_transfer_msg::kDeleteRefused);
      },
      [](THTTPDeletesTransfer&) {});
}

// The claim of each transaction of a write, under the request's key: a retry finds
// the items its first run committed. A request without a key claims nothing.
TWriteClaim claimsOf(const MethodCall& call) {
  if (call.key.empty()) return {};
  return [key = call.key, digest = call.digest](ado::Connection& connection, int index) {
    return ClaimWrite(connection, key, digest, index);
  };
}

// The failed items of a write, for the log: the code and kind, never the database's
// message, which names the statement's columns.
template <class Items>
void noteFailures(const Items& items, MethodCall& call) {
  for (int i = 0; i < items.count(); ++i) {
    const auto& item = items.GetItem(i);
    if (item.Committed) continue;
    ++call.note.failedItems;
    if (item.ErrorCode == 0 && item.UpdateBatchErrors.count() == 0) continue;  // went with another
    const std::string state =
        item.UpdateBatchErrors.count() > 0 ? item.UpdateBatchErrors.GetItem(0).SQLState : "";
    call.failures.push_back("item " + std::to_string(i) +
                            " failed: " + DescribeDatabaseError(item.ErrorCode, state));
  }
}

// Inserts and updates change only the tables the system writes: every column a
// record set would write must come from one of them, or the request is refused as a
// whole, before any of it runs.
template <class HTTP, class Native>
MethodHandler writeRecords() {
  return [](const std::vector<std::uint8_t>& component, const ServerOptions& options,
            MethodCall& call) {
    return serve<HTTP, Native>(
        component, options,
        [&call, &options](Native& work) {
          work.Claim = claimsOf(call);
          if constexpr (requires { work.Store; }) work.Store = options.attachmentPath;
          auto check = [](const auto& items) {
            for (int i = 0; i < items.count(); ++i) {
              const ado::RecordsetPtr& rs = items.GetItem(i).Recordset();
              if (!rs) continue;
              for (const ado::ColumnInfo& column : rs->columns())
                if (!column.baseTable.empty() && !IsWrittenTable(column.baseTable))
                  throw ETransferError(record_transfer_msg::kWriteRefused);
            }
          };
          if constexpr (requires { work.Payload.Inserts; }) {
            check(work.Payload.Inserts);
          } else {
            check(work.Payload.Updates);
          }
        },
        [&call](HTTP& request) {
          if constexpr (requires { request.Payload.Inserts; }) {
            noteFailures(request.Payload.Inserts, call);
          } else {
            noteFailures(request.Payload.Updates, call);
          }
        });
  };
}

// ---- the letters the uploads stored
//
// A letter whose ATTACHMENT row the database refuses is reached by nobody, so the
// server takes it out of the store again. The refusal comes in another request than
// the upload, perhaps to another server, and its rows are the client's to choose: the
// server removes only a letter it recorded when it stored it, under the name it
// stored it, for the row key and user of the row now refused. The record is kept in
// the database, where every server of the CRM finds it; it goes when the row is
// written or the letter removed, and after a day in any case. A job's log is stored
// for no row and never recorded.

constexpr auto kLetterRecordsKept = std::chrono::hours(24);

constexpr char16_t kMakeLetterRecords[] =
    u"CREATE TABLE IF NOT EXISTS QDXSTOREDLETTER (FILENAME VARCHAR(1000) NOT NULL PRIMARY KEY, "
    u"ATTACHID VARCHAR(255) NOT NULL, USERID VARCHAR(255) NOT NULL, JOBID VARCHAR(255), "
    u"STORED BIGINT NOT NULL)";
constexpr char16_t kLetterRecordsThere[] =
    u"SELECT FILENAME, ATTACHID, USERID, JOBID, STORED FROM QDXSTOREDLETTER WHERE 1 = 2";
constexpr char16_t kPruneLetterRecords[] = u"DELETE FROM QDXSTOREDLETTER WHERE STORED < ?";
constexpr char16_t kDropLetterRecord[] = u"DELETE FROM QDXSTOREDLETTER WHERE FILENAME = ?";
constexpr char16_t kAddLetterRecord[] =
    u"INSERT INTO QDXSTOREDLETTER (FILENAME, ATTACHID, USERID, JOBID, STORED) VALUES (?, ?, ?, "
    u"?, ?)";
constexpr char16_t kLetterRecorded[] =
    u"SELECT COUNT(*) FROM QDXSTOREDLETTER WHERE FILENAME = ? AND ATTACHID = ? AND USERID = ?";
constexpr char16_t kForgetLetterRecord[] =
    u"DELETE FROM QDXSTOREDLETTER WHERE FILENAME = ? AND ATTACHID = ?";
constexpr char16_t kLetterNamedByRow[] = u"SELECT COUNT(*) FROM ATTACHMENT WHERE FILENAME = ?";

// The table is made once per process, and old records dropped at most once an hour.
std::atomic<bool> g_letterRecordsMade{false};
std::atomic<std::int64_t> g_nextLetterPrune{0};

std::int64_t secondsNow(std::chrono::system_clock::time_point when) {
  return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

// A statement run with values bound, made once for several runs.
class Bound {
 public:
  Bound(ado::Connection& connection, const char16_t* sql) {
    m_command.ActiveConnection = connection.shared_from_this();
    m_command.CommandText = sql;
    m_command.CommandType = ado::adCmdText;
    m_command.Refresh();
  }
  void run(const std::vector<Variant>& values) {
    m_command.Execute(nullptr, &values, ado::adExecuteNoRecords);
  }
  long count(const std::vector<Variant>& values) {
    const ado::RecordsetPtr rows = m_command.Execute(nullptr, &values);
    return !rows || rows->atEOF() ? 0 : rows->field(0L).Value().toInt32();
  }

 private:
  ado::Command m_command;
};

// Runs fn in a transaction of its own on connection: all of it is kept or none.
template <class Fn>
void inTransaction(ado::Connection& connection, Fn fn) {
  connection.BeginTrans();
  try {
    fn();
    connection.CommitTrans();
  } catch (...) {
    if (connection.InTransaction()) connection.RollbackTrans();
    throw;
  }
}

// Makes the records' table where it is missing (servers that meet a new database at
// once may each try: a table that is then there is what each wanted), and drops the
// records too old to serve a refusal.
void prepareLetterRecords(ado::Connection& connection) {
  if (!g_letterRecordsMade.load()) {
    try {
      connection.Execute(kMakeLetterRecords, nullptr, ado::adCmdText | ado::adExecuteNoRecords);
    } catch (const ado::AdoError&) {
      connection.errors().Clear();
      connection.Execute(kLetterRecordsThere);
    }
    g_letterRecordsMade = true;
  }
  const auto now = std::chrono::system_clock::now();
  std::int64_t next = g_nextLetterPrune.load();
  if (secondsNow(now) < next ||
      !g_nextLetterPrune.compare_exchange_strong(next, secondsNow(now + std::chrono::hours(1))))
    return;
  Bound(connection, kPruneLetterRecords)
      .run({Variant(static_cast<LONGLONG>(secondsNow(now - kLetterRecordsKept)))});
}

// A letter an upload stored for a row: its name relative to the store, as the row
// names it.
struct StoredLetter {
  WideString fileName;
  WideString attachID;
};

// Records the letters an upload stored for rows of userID's job.
void recordStoredLetters(const std::u16string& connectionString, const WideString& userID,
                         const WideString& jobID, const std::vector<StoredLetter>& letters) {
  auto connection = ado::Connection::create();
  connection->Open(connectionString);
  prepareLetterRecords(*connection);
  const Variant now(static_cast<LONGLONG>(secondsNow(std::chrono::system_clock::now())));
  Bound drop(*connection, kDropLetterRecord);
  Bound add(*connection, kAddLetterRecord);
  inTransaction(*connection, [&] {
    for (const StoredLetter& letter : letters) {
      // A record left by a letter once under this name is not this letter's.
      drop.run({Variant(letter.fileName)});
      add.run({Variant(letter.fileName), Variant(letter.attachID), Variant(userID), Variant(jobID),
               now});
    }
  });
  connection->Close();
}

// A name of the store in the one form a stored letter is named by: relative, its parts
// neither empty nor "." nor "..", no trailing separator. A row that names a letter any
// other way ("Mail Merge//JOB/Letter.doc") does not name the letter stored, whatever
// file a walk of its path would reach.
bool isStoredNameForm(WideStringView name) {
  if (name.empty() || name.front() == u'/' || name.back() == u'/') return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find(u'/', start);
    const WideStringView part = name.substr(start, end == WideStringView::npos ? end : end - start);
    if (part.empty() || part == u"." || part == u".." || part.find(u'\0') != WideStringView::npos)
      return false;
    if (end == WideStringView::npos) return true;
    start = end + 1;
  }
}

// What an ATTACHMENT row says of its letter, key and user trimmed of a fixed-width
// column's blanks.
struct LetterRow {
  WideString fileName;
  WideString attachID;
  WideString userID;
};

std::vector<LetterRow> letterRowsOf(const ado::RecordsetPtr& rs) {
  std::vector<LetterRow> rows;
  if (!rs || rs->RecordCount() == 0) return rows;
  try {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      LetterRow row;
      rs->field(u"FILENAME").TextValue(row.fileName);
      rs->field(u"ATTACHID").TextValue(row.attachID);
      rs->field(u"USERID").TextValue(row.userID);
      row.attachID = WideTrimRight(row.attachID);
      row.userID = WideTrimRight(row.userID);
      rows.push_back(std::move(row));
    }
    rs->MoveFirst();
  } catch (const std::exception&) {
    // A row set without the columns names no letter.
    return {};
  }
  return rows;
}

// Takes the letter of a refused ATTACHMENT row out of the store: only one this server
// recorded under that name for that row key and user, that no ATTACHMENT row names,
// a regular file of the server's user in a folder of its own closed to others. What
// cannot be checked stays.
void removeRefusedLetter(const WideString& store, const LetterRow& row,
                         ado::Connection& connection) {
  if (!isStoredNameForm(row.fileName) || row.attachID.empty()) return;
  const WideString target = WideIncludeTrailingPathDelimiter(store) + row.fileName;
  if (!PathLiesInside(store, target)) return;
  try {
    const std::vector<Variant> name{Variant(row.fileName)};
    if (Bound(connection, kLetterRecorded)
                .count({Variant(row.fileName), Variant(row.attachID), Variant(row.userID)}) == 0 ||
        Bound(connection, kLetterNamedByRow).count(name) != 0)
      return;
    const FolderHandle folder =
        OpenAttachmentStoreFolder(store, WideExtractFilePath(target), LastFolder::Existing);
    struct stat st {};
    const std::string file = utf16ToUtf8(WideExtractFileName(target));
    if (::fstat(folder.fd(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
      return;
    if (::fstatat(folder.fd(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      return;
    if (::unlinkat(folder.fd(), file.c_str(), 0) == 0)
      Bound(connection, kDropLetterRecord).run(name);
  } catch (const std::exception&) {
    // Not checked, not removed: the letter stays as it would without the check.
    connection.errors().Clear();
  }
}

// The engine sends recipients' history and attachment rows in one request, and
// neither may stay without the other: such a request stands or falls as a whole here.
// Any other request's items go each on their own. A server that runs each item alone
// still takes the request. Of a refused ATTACHMENT item only one of a single row
// names the row refused: a refusal of several rows together says nothing of which
// one the database refused, and the engine then sends them again in smaller requests.
class TNativeInsertsTogether : public TNativeInsertsTransfer {
 public:
  TWriteClaim Claim;
  WideString Store;  // the server's attachment store; empty: none

 protected:
  void DoWork(ado::Connection& connection) override {
    std::vector<int> attachments;
    for (int i = 0; i < Payload.Inserts.count(); ++i)
      if (UpperCase(Payload.Inserts.GetItem(i).MainTable) == "ATTACHMENT") attachments.push_back(i);
    if (attachments.empty()) return ExecuteInserts(Payload.Inserts, connection, Claim);
    std::vector<std::vector<LetterRow>> rows;
    for (const int i : attachments)
      rows.push_back(letterRowsOf(Payload.Inserts.GetItem(i).Recordset()));
    ExecuteInsertsTogether(Payload.Inserts, connection, Claim);
    if (Store.empty()) return;
    for (std::size_t k = 0; k < attachments.size(); ++k) {
      const TInsert& item = Payload.Inserts.GetItem(attachments[k]);
      if (item.Committed) {
        forgetLetterRecords(rows[k], connection);
      } else if (item.ErrorMessage != record_transfer_msg::kRolledBackTogether &&
                 rows[k].size() == 1) {
        removeRefusedLetter(Store, rows[k].front(), connection);
      }
    }
  }

 private:
  // A letter its row names needs no record: its row keeps it.
  static void forgetLetterRecords(const std::vector<LetterRow>& rows, ado::Connection& connection) {
    if (rows.empty()) return;
    try {
      prepareLetterRecords(connection);
      Bound forget(connection, kForgetLetterRecord);
      inTransaction(connection, [&] {
        for (const LetterRow& row : rows)
          forget.run({Variant(row.fileName), Variant(row.attachID)});
      });
    } catch (const std::exception&) {
      // The record then goes with the day's old ones; the row protects the letter.
      connection.errors().Clear();
    }
  }
};

class TNativeClaimedActivities : public TNativeActivitiesTransfer {
 public:
  TWriteClaim Claim;

 protected:
  void DoWork(ado::Connection& connection) override {
    InsertActivities(Payload.Activities, connection, Payload.EntityMainTable, Claim);
  }
};

class TNativeClaimedUpdates : public TNativeUpdatesTransfer {
 public:
  TWriteClaim Claim;

 protected:
  void DoWork(ado::Connection& connection) override {
    ExecuteUpdates(Payload.Updates, connection, Claim);
  }
};

// The library is read from the server's own folder; its callers are elsewhere, so
// what they would read in place is sent to them.
std::vector<std::uint8_t> getLibraryFiles(const std::vector<std::uint8_t>& component,
                                          const ServerOptions& options, MethodCall&) {
  if (options.libraryPath.empty()) throw ETransferError("The server has no library folder.");
  WideString libraryPath;
  return serve<THTTPSalesLibraryFilesTransfer, TNativeSalesLibraryFilesTransfer>(
      component, options,
      [&](TNativeSalesLibraryFilesTransfer& work) {
        libraryPath = work.Payload.LibraryPath;
        work.Payload.LibraryPath = options.libraryPath;
      },
      [&](THTTPSalesLibraryFilesTransfer& request) {
        // The server's folder is not the caller's business.
        request.Payload.LibraryPath = libraryPath;
        TSalesLibraryFiles& files = request.Payload.SalesLibraryFiles;
        for (int i = 0; i < files.count(); ++i) {
          TSalesLibraryFile& file = files.GetItem(i);
          if (!file.LocalPath) continue;
          file.LocalPath = false;
          file.UseLocalFile = false;
          LoadLibraryFileData(file, file.FullyQualifiedServerPath);
        }
      });
}

// Whether path, read as written (its "." and ".." parts taken away, no link
// followed), lies below folder.
bool LiesBelowAsWritten(const WideString& folder, const WideString& path) {
  std::filesystem::path root = pathFromWide(folder).lexically_normal();
  if (!root.has_filename()) root = root.parent_path();  // its trailing separator
  const std::filesystem::path relative =
      pathFromWide(path).lexically_normal().lexically_relative(root);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// The folder (with its trailing '/') with its last part named as used's last part.
WideString WithLastFolderOf(const WideString& folder, const WideString& used) {
  const auto last = [](const WideString& path) {
    return WideExtractFileName(WideStringView(path).substr(0, path.size() - 1));
  };
  return WideExtractFilePath(WideStringView(folder).substr(0, folder.size() - 1)) + last(used) +
         u"/";
}

// Stores each attachment's content under its destination name in the server's
// attachment folder; a name that leads elsewhere is refused on its item. The caller
// names a file inside the attachment path it was given, which is this folder as the
// CRM client sees it, or relative to it.
std::vector<std::uint8_t> insertAttachments(const std::vector<std::uint8_t>& component,
                                            const ServerOptions& options, MethodCall& call) {
  if (options.attachmentPath.empty()) throw ETransferError("The server has no attachment folder.");
  return serve<THTTPMailMergeAttachmentsTransfer, TNativeMailMergeAttachmentsTransfer>(
      component, options,
      [&call](TNativeMailMergeAttachmentsTransfer& work) {
        call.note.job = utf16ToUtf8(work.Payload.JobID);
      },
      [&](THTTPMailMergeAttachmentsTransfer& request) {
        TMailMergeAttachments& items = request.Payload.MailMergeAttachments;
        std::vector<StoredLetter> letters;
        struct OpenedFolder {
          WideString asked, used;
          FolderHandle handle;
        };
        std::optional<OpenedFolder> lastFolder;
        for (int i = 0; i < items.count(); ++i) {
          TMailMergeAttachment& item = items.GetItem(i);
          item.Copied = false;
          item.Saved = false;
          item.ErrorCode = 0;
          item.ErrorMessage.clear();
          WideString name = item.DestinationFileName;
          const WideString clientFolder =
              request.Payload.AttachmentPath.empty()
                  ? WideString()
                  : WideIncludeTrailingPathDelimiter(request.Payload.AttachmentPath);
          if (!clientFolder.empty() && name.starts_with(clientFolder))
            name.erase(0, clientFolder.size());
          const WideString target = WideIncludeTrailingPathDelimiter(options.attachmentPath) + name;
          const auto fail = [&](int code, const std::string& message, const std::string& logged) {
            item.ErrorCode = code;
            item.ErrorMessage = utf8ToUtf16(message);
            ++call.note.failedItems;
            call.failures.push_back("item " + std::to_string(i) + " not stored: " + logged);
          };
          const auto notStored = [&](const std::error_code& error, const std::string& reason) {
            const std::string message =
                Format(kNotStored, {utf16ToUtf8(item.DestinationFileName), error.message()});
            fail(error.value(), message, reason.empty() ? error.message() : reason);
          };
          // A job's folder is reached below the store without following a link, and a
          // link planted at its name is a name taken there: only its ".." parts are
          // checked here. A file straight in the store is checked where it leads.
          const bool inJobFolder = !WideExtractFilePath(name).empty();
          if (name.empty() || !(inJobFolder ? LiesBelowAsWritten(options.attachmentPath, target)
                                            : PathLiesInside(options.attachmentPath, target))) {
            const std::string message =
                Format(kOutsideAttachments, {utf16ToUtf8(item.DestinationFileName)});
            fail(EACCES, message, message);
            continue;
          }
          try {
            // A job's documents go into a folder of their own below the store, reached
            // without following a link planted in it, and only into one this server made:
            // where the name is another's, the job's folder takes a free one.
            const WideString folderName = WideExtractFilePath(target);
            // The items of one job share its folder, which may have taken a random name.
            if (!lastFolder || lastFolder->asked != folderName) {
              lastFolder.reset();
              WideString usedFolder = folderName;
              FolderHandle opened =
                  inJobFolder
                      ? OpenJobStoreFolder(options.attachmentPath, folderName, true, usedFolder)
                      : OpenAttachmentStoreFolder(options.attachmentPath, folderName,
                                                  LastFolder::OpenOrMake);
              lastFolder.emplace(OpenedFolder{folderName, usedFolder, std::move(opened)});
            }
            const FolderHandle& folder = lastFolder->handle;
            const WideString& usedFolder = lastFolder->used;
            // The store is shared by every server and job: a taken name is never
            // replaced, the document takes a free one and the answer names it.
            std::string reason;
            std::error_code error;
            const std::filesystem::path bareName = pathFromWide(WideExtractFileName(target));
            const std::filesystem::path stored = placeUnderFreeName(
                folder, bareName,
                [&](const std::filesystem::path& file, std::error_code& e) {
                  try {
                    AtomicFile copy(folder, file.native(), FileAccess::OwnerOnly,
                                    Durability::Synced);
                    copy.write(item.Data);
                    copy.commit(Existing::Keep);
                  } catch (const std::system_error& failure) {
                    e = failure.code();
                    reason = failure.what();
                  }
                },
                error, ShortenableNameEnd(bareName));
            if (error) {
              notStored(error, reason);
              continue;
            }
            const WideString storedName = wideFromPath(stored);
            if (storedName != WideExtractFileName(target) || usedFolder != folderName)
              item.DestinationFileName =
                  WithLastFolderOf(WideExtractFilePath(item.DestinationFileName), usedFolder) +
                  storedName;
            item.Copied = true;
            item.Saved = true;
            // A letter for a row, in the job's own folder, is recorded under the name the
            // row will give it; a log, or a file named another way, never is.
            const WideString folderPart = WideExtractFilePath(name);
            if (!item.AttachID.empty() && !folderPart.empty() && isStoredNameForm(name)) {
              const WideString storedAs = WithLastFolderOf(folderPart, usedFolder) + storedName;
              if (isStoredNameForm(storedAs))
                letters.push_back({storedAs, WideTrimRight(ansiToWide(item.AttachID))});
            }
          } catch (const std::system_error& e) {
            notStored(e.code(), e.what());
          }
        }
        if (letters.empty()) return;
        try {
          recordStoredLetters(options.databaseConnectionString,
                              WideTrimRight(request.Payload.UserID), request.Payload.JobID,
                              letters);
        } catch (const ado::AdoError& e) {
          // The letters are stored; unrecorded, a refusal of their rows leaves them.
          call.failures.push_back("the stored letters were not recorded: " +
                                  DescribeDatabaseError(e.hr(), utf16ToUtf8(e.sqlState())));
        } catch (const std::exception&) {
          call.failures.push_back("the stored letters were not recorded");
        }
      });
}

// Activities are written each in a transaction of its own, claimed for the request.
std::vector<std::uint8_t> activities(const std::vector<std::uint8_t>& component,
                                     const ServerOptions& options, MethodCall& call) {
  return serve<THTTPActivitiesTransfer, TNativeClaimedActivities>(
      component, options, [&call](TNativeClaimedActivities& work) { work.Claim = claimsOf(call); },
      [](THTTPActivitiesTransfer&) {});
}

void add(std::map<std::string, MethodHandler>& methods, const char* className,
         MethodHandler handler) {
  const TWebConnectionStringInfo* info = FindWebConnectionStringInfo(className);
  methods[UpperCase(std::string(TransferUrlSuffix(info->Index)))] = std::move(handler);
}

}  // namespace

void AddTransferMethods(std::map<std::string, MethodHandler>& methods) {
  add(methods, "THTTPActivitiesTransfer", activities);
  add(methods, "THTTPUniqueKeysTransfer",
      method<THTTPUniqueKeysTransfer, TNativeUniqueKeysTransfer>());
  add(methods, "THTTPInsertsTransfer",
      writeRecords<THTTPInsertsTransfer, TNativeInsertsTogether>());
  add(methods, "THTTPUpdatesTransfer", writeRecords<THTTPUpdatesTransfer, TNativeClaimedUpdates>());
  add(methods, "THTTPDeletesTransfer", deleteRecords);
  add(methods, "THTTPSalesLibraryFilesTransfer", getLibraryFiles);
  add(methods, "THTTPMailMergeAttachmentsTransfer", insertAttachments);
}

}  // namespace qdx::webserver
