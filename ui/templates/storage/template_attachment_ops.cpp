#include "ui/templates/storage/template_attachment_ops.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "platform/ado/recordset.h"
#include "platform/base/atomic_file.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/win/files.h"
#include "platform/win/message.h"
#include "platform/win/shell_folders.h"
#include "shared/mail_merge_const.h"
#include "shared/path_mgr.h"
#include "shared/sales_library_files_transfer.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/crc32.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/storage/template_items.h"

namespace qdx {
namespace {

namespace msg = template_attachment_msg;

constexpr char16_t kLibrarySQL[] =
    u"SELECT  A1.PLUGINATTACHID, A1.PLUGINID, A1.FILEID, A2.FILENAME, A2.FILESIZE, A3.FULLPATH "
    u"FROM PLUGINATTACHMENT A1 INNER JOIN "
    u"LIBRARYDOCS A2 ON A1.FILEID = A2.FILEID INNER JOIN "
    u"LIBRARYDIRS A3 ON A2.DIRID = A3.DIRID "
    u"WHERE (A1.PLUGINID = ?) AND (A1.TYPE = 1)";
// The checksum comes along, so that an unchanged local copy can be told and removed.
constexpr char16_t kStoredSQL[] =
    u"SELECT PLUGINATTACHID, PLUGINID, FILENAME, FILESIZE, CRC32 "
    u"FROM PLUGINATTACHMENT "
    u"WHERE(PLUGINID = ?) AND (TYPE = 0)";
constexpr char16_t kEmptySQL[] = u"SELECT * FROM PLUGINATTACHMENT WHERE 1 = 2";
constexpr char16_t kRowSQL[] = u"SELECT * FROM PLUGINATTACHMENT WHERE PLUGINATTACHID = ?";

bool connected(TTemplateAttachmentEnv& env) {
  return env.CheckConnection ? env.CheckConnection(*env.Manager) : !env.Manager->bConnectionLost();
}

// Runs the statement on the manager with values bound to its "?" markers; false when
// the connection is lost.
bool runQuery(TTemplateAttachmentEnv& env, const WideString& sql,
              const std::vector<WideString>& values = {}) {
  env.Manager->DoQuery(sql, values);
  return connected(env);
}

// The open result of the last query, or null.
ado::Recordset* result(TTemplateAttachmentEnv& env) {
  const auto& rs = env.Manager->ADOQuery().Recordset();
  return rs && rs->State() == ado::adStateOpen ? rs.get() : nullptr;
}

WideString text(ado::Recordset& rs, const char16_t* column) {
  const Variant value = rs.field(column).Value();
  return value.isNull() || value.isEmpty() ? WideString() : value.toString();
}

std::int32_t number(ado::Recordset& rs, const char16_t* column) {
  const Variant value = rs.field(column).Value();
  return value.isNull() || value.isEmpty() ? 0 : value.toInt32();
}

Variant bytesValue(const std::vector<std::uint8_t>& bytes) {
  Variant value;
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = SafeArray::fromBytes(std::span<const BYTE>(bytes.data(), bytes.size())).detach();
  return value;
}

WideString withPeriod(WideString text) {
  if (!text.ends_with(u'.')) text += u'.';
  return text;
}

// The name part of a file name that comes from the database or a server, so that the
// copy stays in its folder; ETemplateError when nothing usable is left.
WideString safeFileName(WideStringView fileName) {
  const WideString name = WideExtractFileName(fileName);
  if (name.empty() || name == u"." || name == u"..")
    throw ETemplateError(TranslateFmtToWide(msg::kBadFileName, {WideString(fileName)}));
  return name;
}

// Runs read; on failure asks the user to close the file, lets messages run and runs it
// once more, a second failure passing on.
template <class Read>
auto retryAfterClosing(WideStringView fileName, Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::exception&) {
    WideMessageDlg(TranslateFmtToWide(msg::kCloseFile, {WideString(fileName)}), mtWarning, {mbOK});
    processMessages();
    return read();
  }
}

[[noreturn]] void raiseOutside(const WideString& file) {
  throw ETemplateError(TranslateFmtToWide(library_msg::kOutsideFolder, {file}));
}

void waitForHTTP(TTemplateAttachmentEnv& env, const TCustomHTTPTransfer& transfer) {
  while (!transfer.ProcessingComplete()) {
    processMessages();
    if (transfer.ProcessingComplete()) break;
    if (env.WaitSleep)
      env.WaitSleep();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Saves the downloaded bytes of the answer under root; the file name.
WideString saveDownloaded(TSalesLibraryFile& file, const WideString& root) {
  struct ReleaseData {
    TSalesLibraryFile& file;
    ~ReleaseData() { file.Data = {}; }
  } release{file};
  const WideString path = LibraryFilePath(root, file.Path, safeFileName(file.FileName));
  if (!PathLiesInside(root, path)) raiseOutside(path);
  const WideString folder = WideExtractFilePath(path);
  if (!WideForceDirectories(folder))
    throw ETemplateError(TranslateFmtToWide(msg::kCrateDirectory, {folder}));
  file.FullyQualifiedLocalPath = path;
  // Replaced whole: a failed download leaves the copy that was there.
  try {
    writeFileAtomically(pathFromWide(path), file.Data, FileAccess::OwnerOnly);
  } catch (const std::system_error& e) {
    throw ETemplateError(
        TranslateFmtToWide(msg::kSave, {path, withPeriod(utf8ToUtf16(e.code().message()))}));
  } catch (const std::exception& e) {
    throw ETemplateError(TranslateFmtToWide(msg::kSave, {path, withPeriod(utf8ToUtf16(e.what()))}));
  }
  SetFileDateTime(path, file.ServerModifiedDate);
  return path;
}

}  // namespace

void LoadAttachments(TTemplateAttachmentEnv& env, WideStringView pluginID,
                     TTemplateAttachments& attachments) {
  attachments.Clear();
  const WideString id(pluginID);
  if (!runQuery(env, kLibrarySQL, {id})) return;
  if (ado::Recordset* rs = result(env)) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      TTemplateAttachmentItem& item = attachments.Add();
      item.FileName = text(*rs, u"FILENAME");
      item.PLUGINATTACHID = text(*rs, u"PLUGINATTACHID");
      item.PluginID = text(*rs, u"PLUGINID");
      item.FileID = text(*rs, u"FILEID");
      item.FileSize = number(*rs, u"FILESIZE");
      item.FullPath = text(*rs, u"FULLPATH");
      item.AttachmentType_ = atLibraryAttachment;
    }
  }
  if (!runQuery(env, kStoredSQL, {id})) return;
  if (ado::Recordset* rs = result(env)) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      TTemplateAttachmentItem& item = attachments.Add();
      item.FileName = text(*rs, u"FILENAME");
      item.PLUGINATTACHID = text(*rs, u"PLUGINATTACHID");
      item.PluginID = text(*rs, u"PLUGINID");
      item.FileSize = number(*rs, u"FILESIZE");
      item.CRC32 = static_cast<std::uint32_t>(number(*rs, u"CRC32"));
      item.AttachmentType_ = atRegularAttachment;
    }
  }
}

void SaveAttachments(TTemplateAttachmentEnv& env, TTemplateAttachments& attachments) {
  if (env.EditingMergedDocument) return;
  for (int i = attachments.Count() - 1; i >= 0; --i) {
    if (!attachments.GetItem(i).Deleted) continue;
    // The key goes as UTF-8 in the delete statement's quoted literal (the form the
    // delete transfer carries): a key in any script names its own row.
    env.Manager->DoDelete(utf16ToUtf8(attachments.GetItem(i).PLUGINATTACHID), "PLUGINATTACHID",
                          "PLUGINATTACHMENT");
    attachments.Delete(i);
  }
  for (int i = 0; i < attachments.Count(); ++i) {
    TTemplateAttachmentItem& item = attachments.GetItem(i);
    if (!item.PLUGINATTACHID.empty()) continue;
    const WideString key = env.NewRecordKey(idOther);
    if (!runQuery(env, kEmptySQL)) return;
    ado::Recordset* rs = result(env);
    if (!rs) return;
    std::vector<std::u16string> names = {u"PLUGINATTACHID", u"PLUGINID", u"USERID", u"TYPE",
                                         u"ATTACHDATE"};
    std::vector<Variant> values = {
        Variant(key), Variant(item.PluginID.empty() ? env.SelectedPluginID : item.PluginID),
        Variant(env.UserID), Variant(static_cast<int>(item.AttachmentType_)),
        Variant::fromDate(dateFromTime(localTimeNow()))};
    auto put = [&](const char16_t* name, Variant value) {
      names.emplace_back(name);
      values.push_back(std::move(value));
    };
    if (item.AttachmentType_ == atLibraryAttachment) {
      put(u"FILENAME", Variant(item.FileName));
      put(u"FILEID", Variant(item.FileID));
      put(u"FILESIZE", Variant(static_cast<int>(item.FileSize)));
    } else {
      put(u"FILENAME", Variant(WideExtractFileName(item.FileName)));
      if (!WideFileExists(item.FileName))
        throw ETemplateError(TranslateFmtToWide(msg::kFileNotFound, {item.FileName}));
      put(u"FILEDATE", Variant::fromDate(GetFileDateTime(item.FileName)));
      const std::vector<std::uint8_t> data =
          retryAfterClosing(item.FileName, [&] { return ReadFileData(item.FileName); });
      put(u"DATA", bytesValue(data));
      // The checksum of the bytes stored, which FileCRC32 gives for the same file.
      put(u"CRC32",
          Variant(static_cast<int>(static_cast<LONG>(BufferCRC32(data.data(), data.size())))));
      put(u"FILESIZE", Variant(static_cast<int>(item.FileSize)));
    }
    rs->AddNew(names, values);
    env.Manager->InsertExecute();
    if (!connected(env)) return;
    item.PLUGINATTACHID = key;
  }
}

WideString GetAttachmentFile(TTemplateAttachmentEnv& env, TTemplateAttachmentItem& attachment) {
  if (attachment.AttachmentType_ == atTempAttachment) return attachment.FileName;
  if (attachment.AttachmentType_ == atLibraryAttachment) {
    attachment.TempFileWritten = false;
    try {
      attachment.TempFileName =
          GetLibraryAttachmentFile(env, attachment, &attachment.TempFileWritten);
    } catch (...) {
      attachment.TempFileName.clear();
      throw;
    }
    return attachment.TempFileName;
  }
  if (!attachment.TempFileName.empty() && WideFileExists(attachment.TempFileName))
    return attachment.TempFileName;
  if (!runQuery(env, kRowSQL, {attachment.PLUGINATTACHID})) return {};
  ado::Recordset* rs = result(env);
  if (!rs || (rs->MoveFirst(), rs->atEOF())) {
    WideMessageDlg(TranslateToWide(msg::kNotInDatabase), mtCustom, {mbOK});
    return {};
  }
  // A folder of its own for each stored attachment: two templates may each hold a file
  // of one name, and each copy must keep its own bytes while the other is open.
  const WideString& key = attachment.PLUGINATTACHID;
  if (key.empty() || key == u"." || key == u".." || WideExtractFileName(key) != key)
    throw ETemplateError(TranslateFmtToWide(msg::kBadKey, {key}));
  attachment.TempFileName = WideIncludeTrailingPathDelimiter(GetMailMergeTempPath(env.UserID)) +
                            u"Attachments/" + key + u"/" + safeFileName(attachment.FileName);
  if (WideFileExists(attachment.TempFileName)) WideDeleteFile(attachment.TempFileName);
  if (!WideForceDirectories(WideExtractFilePath(attachment.TempFileName))) {
    ShowErrorMessage(TranslateFmtToWide(msg::kCreateFolder, {attachment.TempFileName}));
    return {};
  }
  attachment.TempFileWritten = false;
  SaveBlobFieldToFile(rs->field(u"DATA"), attachment.TempFileName, Durability::Unsynced);
  attachment.TempFileWritten = true;
  return attachment.TempFileName;
}

WideString GetLibraryAttachmentFile(TTemplateAttachmentEnv& env,
                                    TTemplateAttachmentItem& attachment, bool* written) {
  if (written) *written = false;
  const bool http = env.TransportType == ttHTTP;
  std::unique_ptr<THTTPSalesLibraryFilesTransfer> httpTransfer;
  std::unique_ptr<TNativeSalesLibraryFilesTransfer> nativeTransfer;
  TSalesLibraryFilesPayload* payload;
  if (http) {
    httpTransfer = std::make_unique<THTTPSalesLibraryFilesTransfer>();
    payload = &httpTransfer->Payload;
    payload->WebClientLibraryPath = GetWebClientLibraryFolder(env.UserID);
  } else {
    nativeTransfer = std::make_unique<TNativeSalesLibraryFilesTransfer>();
    payload = &nativeTransfer->Payload;
  }
  payload->LibraryPath = env.LibraryPath;
  payload->TransferType = ttMailMergeEngine;
  payload->UserID = env.UserID;
  payload->SalesLibraryFiles.clear();
  TSalesLibraryFile& request = payload->SalesLibraryFiles.Add();
  request.FileID = WideToAnsi(attachment.FileID);
  request.FileName = attachment.FileName;

  // Where a current copy may already lie on this computer: the user's library copies
  // (HTTP), or the library folder itself when this computer serves its share (native).
  WideString localRoot;
  if (http)
    localRoot = WideIncludeTrailingPathDelimiter(payload->WebClientLibraryPath);
  else if (IsLocalComputerName(WideToAnsi(GetUNCServerName(ExpandUNCFolder(env.LibraryPath)))))
    localRoot = WideIncludeTrailingPathDelimiter(WideExpandFileName(env.LibraryPath));
  if (!localRoot.empty()) {
    const WideString candidate =
        LibraryFilePath(localRoot, attachment.FullPath, WideExtractFileName(attachment.FileName));
    if (PathLiesInside(localRoot, candidate) && WideFileExists(candidate)) {
      request.FullyQualifiedLocalPath = candidate;
      request.LocalModifiedDate = GetFileDateTime(candidate);
    }
  }

  if (http) {
    std::u16string error;
    httpTransfer->OnException = [&](void*, const std::exception& e) {
      if (error.empty()) error = utf8ToUtf16(e.what());
    };
    httpTransfer->SetConnectionString(env.ConnectionString);
    if (env.Cookies) httpTransfer->Cookies().assignCookies(*env.Cookies);
    httpTransfer->Execute();
    waitForHTTP(env, *httpTransfer);
    if (!error.empty()) throw ETemplateError(error);
  } else {
    nativeTransfer->SetConnectionString(env.ConnectionString);
    nativeTransfer->Execute();
  }

  if (payload->SalesLibraryFiles.count() == 0)
    throw ETemplateError(TranslateToWide(msg::kUnexpected));
  TSalesLibraryFile& answer = payload->SalesLibraryFiles.GetItem(0);
  const WideString local = LibraryAnswerFile(env, answer, localRoot, payload->WebClientLibraryPath);
  // Only downloaded bytes make a copy of this window's; the other answers name the
  // library's file or a copy that was there before.
  if (written) *written = !answer.LocalPath && answer.Downloaded && !local.empty();
  return local;
}

WideString LibraryAnswerFile(const TTemplateAttachmentEnv& env, TSalesLibraryFile& file,
                             const WideString& localRoot, const WideString& webClientLibraryPath) {
  const bool http = env.TransportType == ttHTTP;
  if (file.LocalPath) {
    if (file.UseLocalFile) {
      // The server names a file of its library folder; nothing else is handed out.
      const WideString libraryRoot =
          WideIncludeTrailingPathDelimiter(WideExpandFileName(env.LibraryPath));
      if (env.LibraryPath.empty() || !PathLiesInside(libraryRoot, file.FullyQualifiedServerPath))
        raiseOutside(file.FullyQualifiedServerPath);
      return file.FullyQualifiedServerPath;
    }
    if (!file.Found)
      throw ETemplateError(TranslateFmtToWide(msg::kLibraryFileNotFound, {file.FileName}));
    if (!file.DownloadError.empty())
      throw ETemplateError(
          TranslateFmtToWide(msg::kLibraryFileError, {withPeriod(file.DownloadError)}));
    return {};
  }
  if (file.Downloaded) {
    const WideString root =
        http ? WideIncludeTrailingPathDelimiter(webClientLibraryPath)
             : WideIncludeTrailingPathDelimiter(GetMailMergeTempPath(env.UserID)) + u"Library/";
    return saveDownloaded(file, root);
  }
  if (file.UseLocalFile) {
    if (file.FullyQualifiedLocalPath.empty())
      throw ETemplateError(TranslateToWide(msg::kNoLocalPath));
    if (localRoot.empty() || !PathLiesInside(localRoot, file.FullyQualifiedLocalPath))
      raiseOutside(file.FullyQualifiedLocalPath);
    return file.FullyQualifiedLocalPath;
  }
  if (file.DownloadError.empty()) throw ETemplateError(TranslateToWide(msg::kUnexpected));
  throw ETemplateError(
      TranslateFmtToWide(msg::kLibraryFilesError, {withPeriod(file.DownloadError)}));
}

void DeleteAttachmentCopyIfUnchanged(TTemplateAttachmentItem& attachment) {
  const LONG crc = retryAfterClosing(attachment.TempFileName,
                                     [&] { return FileCRC32(attachment.TempFileName); });
  if (static_cast<std::uint32_t>(crc) != attachment.CRC32) return;
  WideDeleteFile(attachment.TempFileName);
  // The attachment's own folder goes with its copy; a folder the copy did not have to
  // itself is left, as removing a folder that is not empty fails.
  if (attachment.AttachmentType_ == atRegularAttachment)
    WideRemoveDir(WideExtractFilePath(attachment.TempFileName));
}

bool IsDisposableMergedFile(WideStringView fileName, WideStringView userID) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Links resolved and ".." folded: the name must lie in a scratch folder in fact.
  const fs::path file = fs::weakly_canonical(pathFromWide(WideString(fileName)), error);
  if (error || file.empty()) return false;
  const auto inside = [&file](const fs::path& folder) {
    if (folder.empty()) return false;
    std::error_code folderError;
    const fs::path root = fs::weakly_canonical(folder, folderError);
    if (folderError) return false;
    const fs::path relative = file.lexically_relative(root);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
  };
  if (inside(tempFolder())) return true;
  // The user's own scratch folder only: its parents hold the mail store, the fax
  // spool and other users' folders. An id that is no plain name names no folder.
  const bool plainID = !userID.empty() && userID != u"." && userID != u".." &&
                       userID.find_first_of(u"/\\") == WideStringView::npos;
  return plainID && inside(pathFromWide(GetMailMergeTempPath(userID)));
}

void ClearCachedFiles(TTemplateItems& items, WideStringView userID) {
  for (int i = 0; i < items.Count(); ++i) {
    TTemplateItem& item = items.GetItem(i);
    for (int a = 0; a < item.Attachments.Count(); ++a) {
      TTemplateAttachmentItem& attachment = item.Attachments.GetItem(a);
      if (!attachment.TempFileWritten || attachment.TempFileName.empty() ||
          !WideFileExists(attachment.TempFileName))
        continue;
      try {
        DeleteAttachmentCopyIfUnchanged(attachment);
      } catch (const std::exception&) {
        // A copy that cannot be checked stays; the others are still cleared.
      }
    }
    if (!item.CacheFileName.empty()) WideDeleteFile(item.CacheFileName);
    // The host names the merged file: only a file of its scratch folders may go.
    if (!item.MergedCacheFileName.empty() &&
        IsDisposableMergedFile(item.MergedCacheFileName, userID))
      WideDeleteFile(item.MergedCacheFileName);
  }
}

}  // namespace qdx
