// The routines of the transfer wire protocol: the URL table and the suffix of each
// server method, the zipped component body, the variant byte arrays the request
// object takes and gives, the answer's content encodings and the text of an error
// page. Plain functions, any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/com/memory_stream.h"
#include "platform/com/variant.h"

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

// The suffix of a table index ("?method=InsertActivities", ...); empty outside 0..10.
std::string_view TransferUrlSuffix(int index);
// The url cut right after the handler name (found ignoring case) plus the index's
// suffix; unchanged when the handler name is absent.
std::string BuildTransferURL(std::string_view url, int index);
// The first table row for a class name (case ignored), or null.
const TWebConnectionStringInfo* FindWebConnectionStringInfo(std::string_view className);

// A new memory stream (position 0) holding a zip archive of one entry of that name
// with the whole of stream.
ComPtr<IStream> CompressStream(IStream* stream, const std::string& name);
// The content of the archive's only entry in a new memory stream (position 0).
ComPtr<IStream> DecompressStream(IStream* zipStream, std::string& name);

Variant MemoryStreamToOleVariant(IStream* stream);
// The bytes of a variant byte array, gzip- or deflate-decoded as the encoding says.
ComPtr<IStream> OleVariantToMemoryStream(const VARIANT& data, std::u16string_view contentEncoding);
// 1 "x-zip-compressed", 2 "gzip", 3 "deflate" (case ignored), else 0.
int GetContentEncodingKind(std::u16string_view text);

// The body text of an HTML page (ANSI in and out), trimmed.
std::string HTMLToPlainText(std::string_view html);

namespace transfer_msg {
inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kHttpStatusError[] =
    "The following HTTP status error was reported in THTTPRequestThread.Execute: ";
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
}  // namespace transfer_msg

}  // namespace qdx
