#include "host/webserver/transfer_methods.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "host/webserver/request_log.h"
#include "host/webserver/write_claims.h"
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

// The FILENAME of each row of an ATTACHMENT record set: the stored letters its rows
// name, relative to the store.
std::vector<WideString> StoredLetterNames(const ado::RecordsetPtr& rs) {
  std::vector<WideString> names;
  if (!rs || rs->RecordCount() == 0) return names;
  for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
    std::u16string name;
    if (rs->field(u"FILENAME").TextValue(name) && !name.empty()) names.push_back(std::move(name));
  }
  rs->MoveFirst();
  return names;
}

// Takes out of the store the letters of ATTACHMENT rows the database refused: a letter
// no row names is reached by nobody. Only a file in a job folder this server made (its
// user's, not writable by others), that no ATTACHMENT row names, is removed: a request
// cannot have another's document removed. What cannot be checked stays.
void RemoveRefusedLetters(const WideString& store, const std::vector<WideString>& names,
                          ado::Connection& connection) {
  ado::Command named;
  named.ActiveConnection = connection.shared_from_this();
  named.CommandText = u"SELECT COUNT(*) FROM ATTACHMENT WHERE FILENAME = ?";
  named.CommandType = ado::adCmdText;
  for (const WideString& name : names) {
    const WideString target = WideIncludeTrailingPathDelimiter(store) + name;
    if (!PathLiesInside(store, target)) continue;
    try {
      const std::vector<Variant> values{Variant(name)};
      named.Refresh();
      const ado::RecordsetPtr rows = named.Execute(nullptr, &values);
      if (!rows || rows->atEOF() || rows->field(0L).Value().toInt32() != 0) continue;
      const FolderHandle folder =
          OpenAttachmentStoreFolder(store, WideExtractFilePath(target), LastFolder::Existing);
      struct stat st {};
      const std::string file = utf16ToUtf8(WideExtractFileName(target));
      if (::fstat(folder.fd(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
        continue;
      if (::fstatat(folder.fd(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(st.st_mode))
        ::unlinkat(folder.fd(), file.c_str(), 0);
    } catch (const std::exception&) {
      // Not checked, not removed: the letter stays as it would without the check.
    }
  }
}

// The engine sends recipients' history and attachment rows in one request, and
// neither may stay without the other: such a request stands or falls as a whole here.
// Any other request's items go each on their own. A server that runs each item alone
// still takes the request.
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
    std::vector<std::vector<WideString>> letters;
    for (const int i : attachments)
      letters.push_back(StoredLetterNames(Payload.Inserts.GetItem(i).Recordset()));
    ExecuteInsertsTogether(Payload.Inserts, connection, Claim);
    for (std::size_t k = 0; k < attachments.size(); ++k) {
      const TInsert& item = Payload.Inserts.GetItem(attachments[k]);
      if (!Store.empty() && !item.Committed &&
          item.ErrorMessage != record_transfer_msg::kRolledBackTogether)
        RemoveRefusedLetters(Store, letters[k], connection);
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
          } catch (const std::system_error& e) {
            notStored(e.code(), e.what());
          }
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
