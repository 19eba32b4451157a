#include "shared/sales_library_files_transfer.h"

#include <cerrno>
#include <system_error>

#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "shared/transfer_util.h"
#include "shared/wide_string_util.h"

// After the platform headers: the system ones define macros (LOCK_WRITE) that would
// clash with the platform's names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qdx {

using vcl::TClassInfo;
namespace prop = vcl::prop;

namespace {

constexpr char kLibraryQuery[] =
    "SELECT A1.*, A2.FULLPATH AS PATH\r\nFROM LIBRARYDOCS A1\r\nINNER JOIN LIBRARYDIRS A2 ON "
    "A1.DIRID = A2.DIRID\r\n";
constexpr std::int32_t kNoFileIDCode = -2;
constexpr std::int32_t kNoServerPathCode = -3;
constexpr std::int32_t kLoadFailedCode = -4;

// Folder and file name as the database holds them may use the other separator.
std::u16string nativeSeparators(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'\\') c = u'/';
  return text;
}

void refuse(TSalesLibraryFile& item, std::int32_t code, std::u16string message) {
  item.Downloaded = false;
  item.DownloadError = std::move(message);
  item.ErrorCode = code;
  item.Found = false;
}

// The library folder as it is read, and whether the caller reads it in place.
struct LibraryRoot {
  std::u16string folder;  // native, with a trailing '/'
  bool local = false;
};

LibraryRoot libraryRoot(const std::u16string& libraryPath) {
  LibraryRoot root;
  root.folder = WideIncludeTrailingPathDelimiter(WideExpandFileName(libraryPath));
  if (!WideDirectoryExists(root.folder))
    throw ETransferError(library_msg::kLibraryNotFound, {wideToAnsi(root.folder)});
  // A folder on this computer, or on a network share this computer serves.
  const std::u16string network = ExpandUNCFolder(libraryPath);
  root.local = IsDrivePath(network) || IsLocalComputerName(wideToAnsi(GetUNCServerName(network)));
  return root;
}

void handleFile(TSalesLibraryFile& item, const LibraryRoot& root, const std::u16string& path) {
  if (!PathLiesInside(root.folder, path)) {
    refuse(item, kLoadFailedCode,
           ansiToWide(Format(library_msg::kOutsideFolder, {wideToAnsi(path)})));
    return;
  }
  if (root.local) {
    item.LocalPath = true;
    item.Downloaded = false;
    item.DownloadError.clear();
    item.Found = WideFileExists(path);
    item.UseLocalFile = item.Found;
    return;
  }
  item.LocalPath = false;
  LoadLibraryFileData(item, path);
}

std::u16string textOf(ado::Recordset& rs, const char16_t* column) {
  return VarIfNull(rs.field(column).Value(), Variant(u"")).toString();
}
DATE dateOf(ado::Recordset& rs, const char16_t* column) {
  return VarIfNull(rs.field(column).Value(), Variant::fromDate(0)).toDate();
}

void loadByID(ado::Connection& connection, TSalesLibraryFiles& files, const LibraryRoot& root) {
  if (files.count() == 0) return;
  files.ResetResults();
  ado::Command command;
  command.ActiveConnection = connection.shared_from_this();
  std::string where;
  if (files.count() == 1) {
    TSalesLibraryFile& item = files.GetItem(0);
    if (item.FileID.empty()) {
      refuse(item, kNoFileIDCode, ansiToWide(library_msg::kNoFileID));
      return;
    }
    where = "WHERE (A1.FILEID = ?)";
  } else {
    where = "WHERE (A1.FILEID IN (";
    for (int i = 0; i < files.count(); ++i) where += i ? ", ?" : "?";
    where += "))";
  }
  command.CommandText = ansiToWide(std::string(kLibraryQuery) + where);
  // The ids are bound, never spliced into the statement.
  for (int i = 0; i < files.count(); ++i) {
    const std::string& id = files.GetItem(i).FileID;
    command.parameters().Append(command.CreateParameter(u"", ado::adVarChar, ado::adParamInput,
                                                        static_cast<long>(id.size()),
                                                        Variant(ansiToWide(id))));
  }
  auto rows = command.Execute();
  for (; rows && !rows->atEOF(); rows->MoveNext()) {
    const std::string id = wideToAnsi(textOf(*rows, u"FILEID"));
    TSalesLibraryFile* item = files.FindByFileID(id);
    if (!item) continue;
    item->Abstract_ = textOf(*rows, u"ABSTRACT");
    item->CreateDate = dateOf(*rows, u"CREATEDATE");
    item->Description = textOf(*rows, u"DESCRIPTION");
    item->DirID = wideToAnsi(textOf(*rows, u"DIRID"));
    item->ExpireDate = dateOf(*rows, u"EXPIREDATE");
    item->FileID = id;
    item->FileName = textOf(*rows, u"FILENAME");
    item->FileSize = VarIfNull(rows->field(u"FILESIZE").Value(), Variant(0)).toInt32();
    item->Path = textOf(*rows, u"PATH");
    item->RevisionDate = dateOf(*rows, u"REVISIONDATE");
    item->Status = textOf(*rows, u"STATUS");
    const std::u16string expires = textOf(*rows, u"EXPIRES");
    item->Expires = expires == u"T" || expires == u"t";
    item->ErrorCode = 0;
    item->Processed = true;
    item->FullyQualifiedServerPath = LibraryFilePath(root.folder, item->Path, item->FileName);
    handleFile(*item, root, item->FullyQualifiedServerPath);
  }
}

void loadByPath(TSalesLibraryFiles& files, const LibraryRoot& root) {
  if (files.count() == 0) return;
  files.ResetResults();
  for (int i = 0; i < files.count(); ++i) {
    TSalesLibraryFile& item = files.GetItem(i);
    if (item.FullyQualifiedServerPath.empty()) {
      refuse(item, kNoServerPathCode, ansiToWide(library_msg::kNoServerPath));
      continue;
    }
    item.Processed = true;
    handleFile(item, root, item.FullyQualifiedServerPath);
  }
}

template <class T>
std::vector<vcl::TPropInfo> payloadProperties(bool withWebClientPath) {
  using P = TSalesLibraryFilesPayload;
  auto wide = [](const char* name, WideString P::*member) {
    return prop::wideString(name, payloadField<T>(member));
  };
  static const vcl::TEnumInfo transferTypes{"TSLFTranferType",
                                            {"ttMailMergeEngine", "ttSalesLibrary"}};
  std::vector<vcl::TPropInfo> list = {
      wide("LibraryPath", &P::LibraryPath),
      objectProperty<T>("SalesLibraryFiles",
                        [](T& o) -> vcl::TPersistent& { return o.Payload.SalesLibraryFiles; }),
      prop::enumeration("TransferType", transferTypes, payloadField<T>(&P::TransferType),
                        ttMailMergeEngine)};
  if (withWebClientPath) list.push_back(wide("WebClientLibraryPath", &P::WebClientLibraryPath));
  list.push_back(wide("UserID", &P::UserID));
  return list;
}

}  // namespace

// ---- items

const TClassInfo& TSalesLibraryFile::staticClass() {
  using F = TSalesLibraryFile;
  static const TClassInfo info(
      "TSalesLibraryFile", &vcl::TCollectionItem::staticClass(), vcl::createInstance<F>,
      {prop::wideString("Abstract_", prop::field(&F::Abstract_)),
       prop::dateTime("CreateDate", prop::field(&F::CreateDate)),
       prop::wideString("Description", prop::field(&F::Description)),
       prop::string("DirID", prop::field(&F::DirID)),
       prop::boolean("Downloaded", prop::field(&F::Downloaded)),
       prop::wideString("DownloadError", prop::field(&F::DownloadError)),
       prop::integer("ErrorCode", prop::field(&F::ErrorCode)),
       prop::dateTime("ExpireDate", prop::field(&F::ExpireDate)),
       prop::boolean("Expires", prop::field(&F::Expires)),
       prop::string("FileID", prop::field(&F::FileID)),
       prop::wideString("FileName", prop::field(&F::FileName)),
       prop::integer("FileSize", prop::field(&F::FileSize)),
       prop::boolean("Found", prop::field(&F::Found)),
       prop::wideString("FullyQualifiedLocalPath", prop::field(&F::FullyQualifiedLocalPath)),
       prop::wideString("FullyQualifiedServerPath", prop::field(&F::FullyQualifiedServerPath)),
       prop::integer("LocalCRC32", prop::field(&F::LocalCRC32), 0),
       prop::dateTime("LocalModifiedDate", prop::field(&F::LocalModifiedDate)),
       prop::boolean("LocalPath", prop::field(&F::LocalPath), false),
       prop::wideString("Path", prop::field(&F::Path)),
       prop::boolean("Processed", prop::field(&F::Processed), false),
       prop::dateTime("RevisionDate", prop::field(&F::RevisionDate)),
       prop::dateTime("ServerModifiedDate", prop::field(&F::ServerModifiedDate)),
       prop::wideString("Status", prop::field(&F::Status)),
       prop::boolean("UseLocalFile", prop::field(&F::UseLocalFile), false)});
  return info;
}

void TSalesLibraryFile::assign(const vcl::TPersistent& source) {
  auto* f = dynamic_cast<const TSalesLibraryFile*>(&source);
  if (!f) {
    vcl::TCollectionItem::assign(source);
    return;
  }
  Abstract_ = f->Abstract_;
  CreateDate = f->CreateDate;
  Description = f->Description;
  DirID = f->DirID;
  Downloaded = f->Downloaded;
  DownloadError = f->DownloadError;
  ErrorCode = f->ErrorCode;
  ExpireDate = f->ExpireDate;
  Expires = f->Expires;
  FileID = f->FileID;
  FileName = f->FileName;
  FileSize = f->FileSize;
  Found = f->Found;
  FullyQualifiedLocalPath = f->FullyQualifiedLocalPath;
  FullyQualifiedServerPath = f->FullyQualifiedServerPath;
  LocalCRC32 = f->LocalCRC32;
  LocalModifiedDate = f->LocalModifiedDate;
  LocalPath = f->LocalPath;
  Path = f->Path;
  Processed = f->Processed;
  RevisionDate = f->RevisionDate;
  ServerModifiedDate = f->ServerModifiedDate;
  Status = f->Status;
  UseLocalFile = f->UseLocalFile;
  Data = f->Data;
}

void TSalesLibraryFile::defineProperties(vcl::TFiler& filer) {
  vcl::TCollectionItem::defineProperties(filer);
  DefineDataProperty(filer, Data);
}

const TClassInfo& TSalesLibraryFiles::staticClass() {
  static const TClassInfo info("TSalesLibraryFiles", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TSalesLibraryFiles>);
  return info;
}

std::string TSalesLibraryFiles::GetFileIDList() const {
  std::string list;
  for (int i = 0; i < count(); ++i) {
    if (i) list += ',';
    list += '\'';
    for (char c : GetItem(i).FileID) list += c == '\'' ? std::string("''") : std::string(1, c);
    list += '\'';
  }
  return list;
}

TSalesLibraryFile* TSalesLibraryFiles::FindByFileID(std::string_view id) const {
  if (id.empty()) return nullptr;
  auto upper = [](std::string_view text) {
    std::string result(text);
    for (char& c : result)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
  };
  for (int i = 0; i < count(); ++i)
    if (upper(GetItem(i).FileID) == upper(id)) return &GetItem(i);
  return nullptr;
}

void TSalesLibraryFiles::ResetResults() {
  for (int i = 0; i < count(); ++i) {
    TSalesLibraryFile& item = GetItem(i);
    item.Data = {};
    item.Downloaded = false;
    item.DownloadError.clear();
    item.ErrorCode = 0;
    item.Found = false;
    item.LocalPath = false;
    item.Processed = false;
    item.UseLocalFile = false;
  }
}

void TSalesLibraryFilesPayload::assign(const TSalesLibraryFilesPayload& source) {
  LibraryPath = source.LibraryPath;
  SalesLibraryFiles.assign(source.SalesLibraryFiles);
  TransferType = source.TransferType;
  WebClientLibraryPath = source.WebClientLibraryPath;
  UserID = source.UserID;
}

std::u16string LibraryFilePath(std::u16string_view root, std::u16string_view folder,
                               std::u16string_view fileName) {
  std::u16string dir = nativeSeparators(std::u16string(folder));
  if (dir.empty() || dir.back() != u'/') dir += u'/';
  if (!dir.empty() && dir.front() == u'/') dir.erase(0, 1);
  return std::u16string(root) + dir + nativeSeparators(std::u16string(fileName));
}

void LoadLibraryFileData(TSalesLibraryFile& item, const std::u16string& path) {
  const bool exists = WideFileExists(path);
  item.ServerModifiedDate = exists ? GetFileDateTime(path) : 0;
  if (!item.FullyQualifiedLocalPath.empty() && item.LocalModifiedDate != 0) {
    item.UseLocalFile = item.ServerModifiedDate == item.LocalModifiedDate;
    // The caller's copy is current only when the library still has the file.
    if (item.UseLocalFile) item.Found = exists;
  }
  if (item.UseLocalFile) return;
  try {
    item.Data = BinaryData(ReadFileData(path));
    item.Downloaded = true;
    item.Found = true;
    return;
  } catch (const std::system_error& e) {
    item.Downloaded = false;
    item.DownloadError = utf8ToUtf16(std::generic_category().message(e.code().value()));
    item.ErrorCode = e.code().value();
  } catch (const std::exception& e) {
    item.Downloaded = false;
    item.DownloadError = utf8ToUtf16(e.what());
    item.ErrorCode = kLoadFailedCode;
  }
  item.Found = WideFileExists(path);
}

// ---- transfers

QDX_PAYLOAD_TRANSFER(THTTPSalesLibraryFilesTransfer, TCustomHTTPTransfer,
                     payloadProperties<THTTPSalesLibraryFilesTransfer>(true))
QDX_PAYLOAD_TRANSFER(TNativeSalesLibraryFilesTransfer, TCustomNativeTransfer,
                     payloadProperties<TNativeSalesLibraryFilesTransfer>(false))

void THTTPSalesLibraryFilesTransfer::Execute() {
  ClearProcessingComplete();
  if (Payload.LibraryPath.empty()) throw ETransferError(library_msg::kNoLibraryPath);
  if (Payload.WebClientLibraryPath.empty())
    throw ETransferError(library_msg::kNoWebClientLibraryPath);
  TCustomHTTPTransfer::Execute();
}

void TNativeSalesLibraryFilesTransfer::Execute() {
  if (Payload.LibraryPath.empty()) throw ETransferError(library_msg::kNoLibraryPath);
  TCustomNativeTransfer::Execute();
}

void TNativeSalesLibraryFilesTransfer::DoWork(ado::Connection& connection) {
  const LibraryRoot root = libraryRoot(Payload.LibraryPath);
  if (Payload.TransferType == ttMailMergeEngine) {
    loadByID(connection, Payload.SalesLibraryFiles, root);
  } else {
    loadByPath(Payload.SalesLibraryFiles, root);
  }
}

void RegisterSalesLibraryFilesClasses() {
  for (const TClassInfo* cls :
       {&TSalesLibraryFile::staticClass(), &TSalesLibraryFiles::staticClass(),
        &THTTPSalesLibraryFilesTransfer::staticClass(),
        &TNativeSalesLibraryFilesTransfer::staticClass()})
    vcl::RegisterClass(*cls);
}

}  // namespace qdx
