#include "shared/transfer_util.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "platform/com/safearray.h"
#include "platform/http/html_text.h"
#include "platform/win/files.h"
#include "platform/zip/archive.h"
#include "shared/wide_string_util.h"

// After the platform headers: the system ones define macros (LOCK_WRITE) that would
// clash with the platform's names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qdx {
namespace {

constexpr std::array<const char*, 11> kSuffixes = {
    "?method=InsertActivities", "/attachments",           "?method=DeleteRecords",
    "?method=GetNewIds",        "?method=InsertRecords",  "?method=InsertAttachments",
    "?method=GetLibraryFiles",  "?method=GetRecords",     "?method=UpdateRecords",
    "/emailattachments",        "?method=ReleaseTemplate"};

ComPtr<IStream> memoryStreamOf(std::vector<BYTE> bytes) {
  ComPtr<IStream> stream = createMemoryStream(std::move(bytes));
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  return stream;
}

}  // namespace

const std::array<TWebConnectionStringInfo, 11> TWebConnectionStringInfos = {{
    {"THTTPActivitiesTransfer", 0},
    {"THTTPPluginAttachmentsTransfer", 1},
    {"THTTPDeletesTransfer", 2},
    {"THTTPUniqueKeysTransfer", 3},
    {"THTTPInsertsTransfer", 4},
    {"THTTPMailMergeAttachmentsTransfer", 5},
    {"THTTPSalesLibraryFilesTransfer", 6},
    {"THTTPDataTransport", 7},
    {"THTTPUpdatesTransfer", 8},
    {"THTTPOutlookEmailAttachmentsTransfer", 9},
    {"ReleaseTemplate", 10},
}};

std::string_view TransferUrlSuffix(int index) {
  if (index < 0 || index >= static_cast<int>(kSuffixes.size())) return {};
  return kSuffixes[static_cast<std::size_t>(index)];
}

std::string BuildTransferURL(std::string_view url, int index) {
  // The handler name is ASCII, so upper-casing ASCII letters finds it in UTF-8 text.
  auto at = UpperCase(url).find(UpperCase(kTransferHandlerName));
  if (at == std::string::npos) return std::string(url);
  std::string result(url.substr(0, at + std::char_traits<char>::length(kTransferHandlerName)));
  result += TransferUrlSuffix(index);
  return result;
}

const TWebConnectionStringInfo* FindWebConnectionStringInfo(std::string_view className) {
  for (const auto& info : TWebConnectionStringInfos)
    if (SameText(info.ClassName, className)) return &info;
  return nullptr;
}

ComPtr<IStream> CompressStream(IStream* stream, const std::string& name) {
  if (!stream) throw Exception(transfer_msg::kNoComponentStream);
  if (name.empty()) throw Exception(transfer_msg::kNoName);
  zip::MemoryArchive archive;
  archive.add(ansiToUtf8(name), readAllBytes(stream));
  std::vector<BYTE> bytes;
  try {
    bytes = archive.save();
  } catch (const zip::ZipError&) {
    throw Exception(transfer_msg::kCompressFailed);
  }
  return memoryStreamOf(std::move(bytes));
}

zip::Limits AnswerZipLimits(std::uint64_t inflated) {
  zip::Limits caps = zip::limits();
  caps.maxEntrySize = std::min(caps.maxEntrySize, inflated);
  caps.maxTotalSize = std::min(caps.maxTotalSize, inflated);
  return caps;
}

namespace {
[[noreturn]] void raiseAnswerTooLarge(std::uint64_t inflated) {
  throw Exception(Format(transfer_msg::kAnswerTooLarge, {static_cast<int>(inflated >> 20)}));
}

// The compression a Content-Encoding names, none for another.
std::optional<zip::Encoding> compressionOf(std::u16string_view contentEncoding) {
  switch (GetContentEncodingKind(contentEncoding)) {
    case 2:
      return zip::Encoding::Gzip;
    case 3:
      return zip::Encoding::RawDeflate;
    default:
      return std::nullopt;
  }
}
}  // namespace

BinaryData ReadAnswerFile(zip::ArchiveReader& archive, std::size_t index, std::uint64_t inflated) {
  TempSpool spool;
  try {
    archive.readTo(index, [&spool](std::span<const std::uint8_t> piece) { spool.write(piece); });
  } catch (const zip::ZipLimitError&) {
    raiseAnswerTooLarge(inflated);
  }
  return spool.finish();
}

BinaryData DecodeAnswer(const BinaryData& body, std::u16string_view contentEncoding,
                        std::uint64_t inflated) {
  const std::optional<zip::Encoding> kind = compressionOf(contentEncoding);
  if (!kind) return body;
  TempSpool spool;
  try {
    zip::inflateTo(*kind, body, inflated,
                   [&spool](std::span<const std::uint8_t> piece) { spool.write(piece); });
  } catch (const zip::ZipLimitError&) {
    raiseAnswerTooLarge(inflated);
  }
  return spool.finish();
}

BinaryData ReadAnswerComponent(const BinaryData& archiveBytes, std::string& name,
                               std::uint64_t inflated) {
  // An answer of more entries is refused before any of them is inflated.
  zip::ArchiveReader archive(archiveBytes, AnswerZipLimits(inflated));
  if (archive.count() == 0) throw Exception(transfer_msg::kZipEmpty);
  if (archive.count() > 1) throw Exception(transfer_msg::kZipTooMany);
  name = utf8ToAnsi(archive.name(0));
  return ReadAnswerFile(archive, 0, inflated);
}

ComPtr<IStream> DecompressStream(IStream* zipStream, std::string& name) {
  if (!zipStream) throw Exception(transfer_msg::kNoZipStream);
  const BinaryData component = ReadAnswerComponent(BinaryData(readAllBytes(zipStream)), name,
                                                   kTransferAnswerBounds.inflated);
  return memoryStreamOf(component.bytes());
}

Variant MemoryStreamToOleVariant(IStream* stream) {
  if (!stream) throw Exception(transfer_msg::kNoMemoryStream);
  Variant result;
  result.vt = VT_ARRAY | VT_UI1;
  result.parray = SafeArray::fromBytes(readAllBytes(stream)).detach();
  return result;
}

ComPtr<IStream> OleVariantToMemoryStream(const VARIANT& data, std::u16string_view contentEncoding,
                                         std::uint64_t inflated) {
  if (!(data.vt & VT_ARRAY)) {
    if (data.vt == VT_EMPTY || data.vt == VT_NULL) throw Exception(transfer_msg::kDataEmpty);
    throw Exception(transfer_msg::kDataNotArray);
  }
  // Borrow the array for the copy; the variant keeps it.
  SafeArray borrowed = SafeArray::attach(data.vt & VT_BYREF ? *data.pparray : data.parray);
  std::vector<BYTE> bytes;
  try {
    bytes = borrowed.bytes();
  } catch (...) {
    borrowed.detach();
    throw;
  }
  borrowed.detach();
  try {
    if (const std::optional<zip::Encoding> kind = compressionOf(contentEncoding))
      bytes = *kind == zip::Encoding::Gzip ? zip::gzipDecode(bytes, inflated)
                                           : zip::rawInflate(bytes, inflated);
  } catch (const zip::ZipLimitError&) {
    raiseAnswerTooLarge(inflated);
  }
  return memoryStreamOf(std::move(bytes));
}

int GetContentEncodingKind(std::u16string_view text) {
  std::string ansi = wideToAnsi(text);
  if (SameText(ansi, "x-zip-compressed")) return 1;
  if (SameText(ansi, "gzip")) return 2;
  if (SameText(ansi, "deflate")) return 3;
  return 0;
}

std::string HTMLToPlainText(std::string_view html) {
  return wideToAnsi(http::htmlToPlainText(ansiToWide(html)));
}

Variant VarIfNull(const VARIANT& value, const VARIANT& defaultValue) {
  return Variant(value.vt == VT_NULL || value.vt == VT_EMPTY ? defaultValue : value);
}

WideString ExpandUNCFolder(WideStringView folder) {
  return WideIncludeTrailingPathDelimiter(WideExpandUNCFileName(folder));
}

WideString GetUNCServerName(WideStringView path) {
  if (path.size() < 2 || path[0] != u'/' || path[1] != u'/') return {};
  const WideStringView rest = path.substr(2);
  return WideString(rest.substr(0, rest.find(u'/')));
}

std::int64_t GetFileSizeByName(WideStringView fileName) {
  if (fileName.empty()) return -1;
  const auto info = fileInfo(pathFromWide(fileName));
  return info ? static_cast<std::int64_t>(info->size) : -1;
}

std::string GetLocalComputerName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  std::string text = name;
  return text.substr(0, text.find('.'));
}

bool IsLocalComputerName(std::string_view name) {
  const std::string local = GetLocalComputerName();
  return !local.empty() && SameText(local, name);
}

bool IsDrivePath(WideStringView path) {
  return path.size() > 1 && path[0] == u'/' && path[1] != u'/';
}

DATE GetFileDateTime(WideStringView fileName) {
  const auto info = fileName.empty() ? std::nullopt : fileInfo(pathFromWide(fileName));
  if (!info) throw EConvertError("The file has no date: " + wideToAnsi(fileName));
  using namespace std::chrono;
  const auto local = toLocalTime(floor<seconds>(fromFileTime(info->lastWriteTime)));
  const local_seconds packed = fromDosDateTime(toDosDateTime(local));
  return dateFromTime(sys_seconds{packed.time_since_epoch()});
}

int SetFileDateTime(WideStringView fileName, DATE dateTime) {
  const std::string name = pathFromWide(fileName).string();
  UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return errno;
  using namespace std::chrono;
  const sys_seconds wall = timeFromDate<seconds>(dateTime);
  const local_seconds local{wall.time_since_epoch()};
  // The file date holds two-second steps.
  const sys_seconds moment = fromLocalTime(fromDosDateTime(toDosDateTime(local)));
  const timespec times[2] = {{0, UTIME_OMIT},
                             {static_cast<time_t>(moment.time_since_epoch().count()), 0}};
  return ::futimens(fd.get(), times) == 0 ? 0 : errno;
}

bool PathLiesInside(WideStringView folder, WideStringView path) {
  if (folder.empty() || path.empty()) return false;
  std::error_code error;
  std::string root = std::filesystem::weakly_canonical(pathFromWide(folder), error).string();
  if (error) return false;
  const std::string file = std::filesystem::weakly_canonical(pathFromWide(path), error).string();
  if (error) return false;
  if (root.empty() || root.back() != '/') root += '/';
  return file.size() > root.size() && file.compare(0, root.size(), root) == 0;
}

FolderHandle OpenAttachmentStoreFolder(WideStringView store, WideStringView folder,
                                       LastFolder last) {
  const std::filesystem::path root = pathFromWide(store);
  const std::filesystem::path named = pathFromWide(folder);
  // Without the store's trailing separator, which would count as a part of its own.
  std::filesystem::path relative = named.lexically_relative((root / "").parent_path());
  if (relative.empty() || *relative.begin() == "..") {
    if (named.is_absolute())
      throw std::system_error(EXDEV, std::generic_category(),
                              "Cannot open \"" + named.string() + "\"");
    relative = named;  // named relative to the store
  }
  if (relative == ".") relative.clear();
  return FolderHandle::below(root, relative, last);
}

FolderHandle OpenJobStoreFolder(WideStringView store, WideStringView folder, bool reuseOwn,
                                WideString& used) {
  WideString named(folder);
  while (named.size() > 1 && named.back() == u'/') named.pop_back();
  const WideString parentName = WideExtractFilePath(named);
  const FolderHandle parent = OpenAttachmentStoreFolder(store, parentName, LastFolder::OpenOrMake);
  std::optional<FolderHandle> taken;
  std::error_code error;
  const std::filesystem::path name = placeUnderFreeName(
      parent, pathFromWide(WideExtractFileName(named)),
      [&](const std::filesystem::path& candidate, std::error_code& e) {
        // mkdir never follows a link at the name: a link there is taken like a folder.
        const bool made = ::mkdirat(parent.fd(), candidate.c_str(), 0777) == 0;
        if (!made && (errno != EEXIST || !reuseOwn)) {
          e.assign(errno, std::generic_category());
          return;
        }
        try {
          taken.emplace(OpenAttachmentStoreFolder(store, parentName + wideFromPath(candidate),
                                                  LastFolder::OpenOrMake));
        } catch (const std::system_error& failure) {
          // A link or a file where the folder would be is a name taken.
          const int code = failure.code().value();
          e = made || (code != ELOOP && code != ENOTDIR)
                  ? failure.code()
                  : std::make_error_code(std::errc::file_exists);
          return;
        }
        struct stat st {};
        if (::fstat(taken->fd(), &st) != 0) {
          e.assign(errno, std::generic_category());
        } else if (st.st_uid != ::geteuid() || (!made && (st.st_mode & 022) != 0)) {
          e = std::make_error_code(std::errc::file_exists);  // another's, or open to others
        } else if (made && reuseOwn && (st.st_mode & 022) != 0 &&
                   ::fchmod(taken->fd(), st.st_mode & 07755) != 0) {
          e.assign(errno, std::generic_category());
        }
        if (e) taken.reset();
      },
      error, std::string::npos, NameOf::Folder);
  if (error || !taken)
    throw std::system_error(error ? error : std::make_error_code(std::errc::file_exists),
                            "Cannot create \"" + utf16ToUtf8(named) + "\"");
  used = parentName + wideFromPath(name) + u"/";
  return std::move(*taken);
}

std::size_t ShortenableNameEnd(const std::filesystem::path& name) {
  const std::string stem = name.stem().string();
  const std::size_t end = stem.rfind(") ");
  return end == std::string::npos ? stem.size() : end;
}

int ShellDeleteFile(WideStringView fileName) {
  const std::string name = pathFromWide(fileName).string();
  if (name.empty()) return ENOENT;
  return ::unlink(name.c_str()) == 0 ? 0 : errno;
}

std::vector<std::uint8_t> ReadFileData(WideStringView fileName) {
  // A FIFO or device planted where a file belongs must not hold the thread in open().
  UniqueFd fd = openRegularFile(pathFromWide(fileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (!fd) throw std::system_error(errno, std::generic_category());
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category());
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

}  // namespace qdx
