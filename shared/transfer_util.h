// The routines of the transfer wire protocol: the URL table and the suffix of each
// server method, the zipped component body, the variant byte arrays the request
// object takes and gives, the answer's content encodings and the text of an error
// page; and the file, folder and variant routines of the transfers that move
// documents. Plain functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/binary_data.h"
#include "platform/base/date_time.h"
#include "platform/base/types.h"
#include "platform/com/memory_stream.h"
#include "platform/com/variant.h"
#include "platform/zip/archive.h"

namespace qdx {

struct TWebConnectionStringInfo {
  const char* ClassName;
  int Index;
};

// Class names and their server methods, in table order.
extern const std::array<TWebConnectionStringInfo, 11> TWebConnectionStringInfos;

inline constexpr char kTransferHandlerName[] = "QDXMailMergeServer.ashx";
inline constexpr char kZipContentType[] = "application/x-zip-compressed";
inline constexpr char kComponentEntrySuffix[] = ".Component";
// The header naming a request: the client makes a new key for each request and sends
// it again only with that request's retries, so that a server takes a retry for the
// request it repeats and a new request for a new one, whatever its body.
inline constexpr char kRequestKeyHeader[] = "Idempotency-Key";

// The suffix of a table index ("?method=InsertActivities", ...); empty outside 0..10.
std::string_view TransferUrlSuffix(int index);
// The url (UTF-8, so that no character of it is lost) cut right after the handler
// name (found ignoring ASCII case) plus the index's suffix; unchanged when the
// handler name is absent.
std::string BuildTransferURL(std::string_view url, int index);
// The first table row for a class name (case ignored), or null.
const TWebConnectionStringInfo* FindWebConnectionStringInfo(std::string_view className);

// What one answer of the server may be, whatever it says of itself: its body as it
// comes (received), what that inflates to (inflated), each by what its kind of request
// may get back, and the longest value of its component held in memory (held: a text,
// a record set; a document inside it stays in the answer's temporary file).
struct AnswerBounds {
  std::uint64_t received;
  std::uint64_t inflated;
  std::uint64_t held = inflated;
};
// A transfer's component comes back as it went: the server's bounds on a request.
inline constexpr AnswerBounds kTransferAnswerBounds{32ull << 20, 64ull << 20};
// A data request's record sets: the server's bound on the record sets of one answer.
inline constexpr AnswerBounds kRecordsAnswerBounds{64ull << 20, 256ull << 20};
// Library files come back whole, as large as an archive entry may be; their texts are
// names and descriptions.
inline constexpr AnswerBounds kLibraryAnswerBounds{1024ull << 20, 512ull << 20, 16ull << 20};
// What the rows of one record set of a data answer may cost once read: how many, and the
// memory they take. A look-up of one thing (a user, a template, a rate) needs a handful
// of rows, a list (recipients, fields, templates) many; either may hold large values (a
// template's document), within one memory bound that keeps any answer affordable.
struct RowBounds {
  std::uint64_t rows;
  std::uint64_t memory;
};
inline constexpr RowBounds kLookUpRows{100, 96ull << 20};
inline constexpr RowBounds kListRows{1'000'000, 96ull << 20};
// The caps of an answer's zip archive: all its entries together within inflated.
zip::Limits AnswerZipLimits(std::uint64_t inflated);
// The entry of an answer's archive (opened with AnswerZipLimits(inflated)), inflated
// into a temporary file; past the bound, an Exception that says so (kAnswerTooLarge),
// ZipError when it is corrupt.
BinaryData ReadAnswerFile(zip::ArchiveReader& archive, std::size_t index, std::uint64_t inflated);

// The body of an answer gzip- or deflate-decoded as the encoding says, into a
// temporary file as it is inflated (the body itself for another encoding); past
// inflated (the answer's bound), an Exception that says so.
BinaryData DecodeAnswer(const BinaryData& body, std::u16string_view contentEncoding,
                        std::uint64_t inflated);
// The content of the only entry of an answer's archive, inflated into a temporary
// file within the bound, and the entry's name (ANSI): the transfer's component.
BinaryData ReadAnswerComponent(const BinaryData& archive, std::string& name,
                               std::uint64_t inflated);

// A new memory stream (position 0) holding a zip archive of one entry of that name
// with the whole of stream.
ComPtr<IStream> CompressStream(IStream* stream, const std::string& name);
// The content of the archive's only entry in a new memory stream (position 0); the
// archive is a transfer's answer, read within its bounds.
ComPtr<IStream> DecompressStream(IStream* zipStream, std::string& name);

Variant MemoryStreamToOleVariant(IStream* stream);
// The bytes of a variant byte array, gzip- or deflate-decoded as the encoding says;
// decoded past inflated (an answer's bound), an Exception that says so.
ComPtr<IStream> OleVariantToMemoryStream(const VARIANT& data, std::u16string_view contentEncoding,
                                         std::uint64_t inflated = kTransferAnswerBounds.inflated);
// 1 "x-zip-compressed", 2 "gzip", 3 "deflate" (case ignored), else 0.
int GetContentEncodingKind(std::u16string_view text);

// The body text of an HTML page (ANSI in and out), trimmed.
std::string HTMLToPlainText(std::string_view html);

// ---- files, folders and variants of the transfers that move documents. Paths are
// native; the network form of a folder is "//server/share/rest", as the platform
// names a folder on a network mount.

// The value, or the default when the value is Null or empty.
Variant VarIfNull(const VARIANT& value, const VARIANT& defaultValue);
// The folder in network form when it lies on a network mount, with a trailing '/'.
WideString ExpandUNCFolder(WideStringView folder);
// For a path in network form ("//server/..."), the server's name; else empty.
WideString GetUNCServerName(WideStringView path);
// The size in bytes of the file or folder of that name; -1 when there is none.
std::int64_t GetFileSizeByName(WideStringView fileName);
// This computer's host name up to its first dot; empty when the call fails.
std::string GetLocalComputerName();
// Whether name is this computer's name, ignoring case.
bool IsLocalComputerName(std::string_view name);
// A local absolute path: '/' followed by anything but a second '/'.
bool IsDrivePath(WideStringView path);
// The file's last-write time as a local DATE, to file-date (two-second) precision;
// EConvertError for a missing file.
DATE GetFileDateTime(WideStringView fileName);
// Sets the file's last-write time to the local DATE (file-date precision); 0, or the
// system's error code.
int SetFileDateTime(WideStringView fileName, DATE dateTime);
// Whether path lies inside folder (below it, not the folder itself), symbolic links
// and "." and ".." parts resolved in both: the test before a file named by a request
// or a database row is read or written.
bool PathLiesInside(WideStringView folder, WideStringView path);
// The folder of the CRM's attachment store that folder names (a path inside store, or
// one relative to it), opened below the store part by part without following a link
// and made where missing (FolderHandle::below): the store is shared by every host and
// server, and a link planted in it must never lead a document out of it. A folder
// outside the store is refused. Throws std::system_error naming the folder.
FolderHandle OpenAttachmentStoreFolder(WideStringView store, WideStringView folder,
                                       LastFolder last);
// A job's own folder of the attachment store, folder naming it as for
// OpenAttachmentStoreFolder ("Mail Merge/USER (TIME) KEY/"). Its name is predictable,
// so something may already be there: a folder, file or link under it is never used,
// the job's folder is made under the first free "NAME (n)" instead; with reuseOwn an
// existing folder is used as it is where it is this process's own (its user's, not
// writable by group or others, not a link), as the uploads of one job come in several
// requests, and a folder made here is made not writable by others. used is the folder
// taken, named as folder named it, with a trailing '/'. Throws std::system_error.
FolderHandle OpenJobStoreFolder(WideStringView store, WideStringView folder, bool reuseOwn,
                                WideString& used);
// Where the name of a document a job stores may be shortened to fit its folder (the
// cutEnd of placeUnderFreeName): a merged letter's stem ends in the recipient's part,
// ") " and the time stamp, a job log's in the user's part, ") " and the time stamp, so
// the part before the stem's last ") " is cut, from its end, and the time stamp stays
// whole. The stem's end for a name without one.
std::size_t ShortenableNameEnd(const std::filesystem::path& name);
// Deletes the file without asking or showing anything; 0, or the system's error code.
int ShellDeleteFile(WideStringView fileName);
// The whole content of a file a transfer sends; std::system_error with the system's
// code when it cannot be read.
std::vector<std::uint8_t> ReadFileData(WideStringView fileName);

namespace transfer_msg {
inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kHttpStatusError[] =
    "The following HTTP status error was reported in THTTPRequestThread.Execute: ";
inline constexpr char16_t kUnknownHTTPError[] = u"There was an unknown HTTP error.";
inline constexpr char16_t kHTTPUrlError[] =
    u"There was an error accessing the following URL: %s. The URL may be incorrect.";
inline constexpr char16_t kHTTPStatusError[] = u"There was an HTTP error: ";
inline constexpr char16_t kHTTPNameNotResolved[] =
    u"The server name or address could not be resolved: %s";
inline constexpr char16_t kHTTPCannotConnectTo[] = u"Unable to connect to the Internet server %s.";
inline constexpr char16_t kHTTPCannotConnect[] = u"Unable to connect to the Internet server.";
inline constexpr char kDataError[] = "There was an error getting data: ";
inline constexpr char kUnknownDataError[] = "There was an unknown error getting data.";
inline constexpr char kNoComponentStream[] =
    "The ComponentStream was not assigned in CompressStream().";
inline constexpr char kNoName[] = "The Name was not defined in CompressStream().";
inline constexpr char kCompressFailed[] = "Unable to compress stream in CompressStream().";
inline constexpr char kNoZipStream[] = "The ZipStream was no assigned in DecompressStream().";
inline constexpr char kZipEmpty[] = "The Zip stream was empty in DecompressStream().";
inline constexpr char kZipTooMany[] =
    "The Zip stream contained more files than expected in DecompressStream().";
inline constexpr char kNoMemoryStream[] =
    "The MemoryStream was not assigned in MemoryStreamToOleVariant().";
inline constexpr char kDataEmpty[] = "The data was empty in OleVariantToMemoryStream().";
inline constexpr char kDataNotArray[] = "The data was not an array in OleVariantToMemoryStream().";
inline constexpr char kAnswerTooLarge[] =
    "The server's answer is larger than allowed: more than %d MiB once inflated.";
}  // namespace transfer_msg

}  // namespace qdx
