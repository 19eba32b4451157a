// fuzz-libs: qdxwebservice
// Feeds arbitrary bytes to the client's reading of a web server's answer, split as a
// server sends one: a first byte that picks the reader and the Content-Encoding, a
// header block (two bytes of length, little-endian, then its bytes) and the body.
// With the first byte's top bit set, the body is what the answer's zip entries hold,
// zipped and encoded here as a server would, so that mutations reach the component
// and record-set readers past the archive's checksums.
// The header block goes through the error-cookie check (with the body as the error
// page), the body through the reader the client runs for that kind of request: the
// answer of each HTTP transfer family (the probe's too), or the record sets of the
// data binder's GetRecords. Any outcome but a clean read or the layers' own errors
// (the platform's and the transfers' exceptions, the zip layer's, the record sets')
// is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/webserver/probe_transfer.h"
#include "platform/ado/ado_error.h"
#include "platform/ado/ado_query.h"
#include "platform/base/unicode.h"
#include "platform/com/memory_stream.h"
#include "platform/zip/archive.h"
#include "shared/activities_transfer.h"
#include "shared/data_binder.h"
#include "shared/mail_merge_attachments_transfer.h"
#include "shared/record_transfers.h"
#include "shared/sales_library_files_transfer.h"
#include "shared/transfer.h"
#include "shared/transfer_util.h"
#include "shared/unique_keys_transfer.h"

namespace {

using namespace qdx;

// What a server may put in Content-Encoding, trimmed as the worker trims it.
constexpr std::u16string_view kEncodings[] = {
    u"", u"gzip", u"deflate", u"GZip", u"DEFLATE", u"br", u"x-zip-compressed", u"identity"};

// Reads an answer as the transfer's end notice does.
template <class T>
class TAnswerReader : public T {
 public:
  using T::HandleResponse;
};

template <class T>
void readTransferAnswer(const BinaryData& body, std::u16string_view encoding) {
  TAnswerReader<T> transfer;
  transfer.HandleResponse(body, std::u16string(encoding));
}

// A binder of islands with no controls, as a form that only reads its queries.
void readRecordsAnswer(const BinaryData& body, std::u16string_view encoding, int islands) {
  TADODataBinder binder;
  THTTPDataTransport transport;
  binder.SetDataTransport(&transport);
  std::vector<std::unique_ptr<TADOQuery>> queries;
  for (int i = 0; i < islands; ++i) {
    queries.push_back(std::make_unique<TADOQuery>());
    TDataIsland& island = binder.DataIslands().Add();
    island.AutoBind = false;
    island.Query = queries.back().get();
  }
  transport.ProcessResponseBody(body, std::u16string(encoding));
}

using Reader = void (*)(const BinaryData&, std::u16string_view);
constexpr std::size_t kTransferReaders = 8;

constexpr Reader kReaders[] = {
    readTransferAnswer<THTTPActivitiesTransfer>,
    readTransferAnswer<THTTPUniqueKeysTransfer>,
    readTransferAnswer<THTTPInsertsTransfer>,
    readTransferAnswer<THTTPUpdatesTransfer>,
    readTransferAnswer<THTTPDeletesTransfer>,
    readTransferAnswer<THTTPSalesLibraryFilesTransfer>,
    readTransferAnswer<THTTPMailMergeAttachmentsTransfer>,
    readTransferAnswer<webserver::THTTPProbeTransfer>,
    [](const BinaryData& body, std::u16string_view encoding) {
      readRecordsAnswer(body, encoding, 1);
    },
    [](const BinaryData& body, std::u16string_view encoding) {
      readRecordsAnswer(body, encoding, 2);
    },
};

// The answer a server makes of entry content: one component entry for a transfer, one
// query entry per island for the data binder, zipped and then encoded.
std::vector<BYTE> serverAnswer(std::vector<BYTE> content, std::size_t readerIndex,
                               std::u16string_view encoding) {
  zip::MemoryArchive archive;
  if (readerIndex < kTransferReaders) {
    archive.add(std::string("Answer") + kComponentEntrySuffix, std::move(content));
  } else {
    for (std::size_t i = kTransferReaders; i <= readerIndex; ++i)
      archive.add("Query" + std::to_string(i) + kQueryEntrySuffix, content);
  }
  std::vector<BYTE> bytes = archive.save();
  switch (GetContentEncodingKind(encoding)) {
    case 2:
      return zip::gzipEncode(bytes);
    case 3:
      return zip::rawDeflate(bytes);
    default:
      return bytes;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered =
      (RegisterTransferClasses(), webserver::RegisterProbeClasses(), true);
  (void)registered;
  if (size < 3) return 0;
  const std::uint8_t pick = data[0];
  std::size_t headerSize = data[1] | (std::size_t{data[2]} << 8);
  std::span<const std::uint8_t> rest(data + 3, size - 3);
  if (headerSize > rest.size()) headerSize = rest.size();
  const std::string_view headers(reinterpret_cast<const char*>(rest.data()), headerSize);
  const std::span<const std::uint8_t> body = rest.subspan(headerSize);
  const bool wrap = (pick & 0x80) != 0;
  const unsigned choice = pick & 0x7f;
  const std::u16string_view encoding = kEncodings[choice % std::size(kEncodings)];
  const std::size_t readerIndex = (choice / std::size(kEncodings)) % std::size(kReaders);
  try {
    RaiseIfErrorAnswer(utf8ToUtf16(headers), [&] {
      return utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    });
    std::vector<BYTE> bytes(body.begin(), body.end());
    if (wrap) bytes = serverAnswer(std::move(bytes), readerIndex, encoding);
    const BinaryData answer(std::move(bytes));
    kReaders[readerIndex](answer, encoding);
  } catch (const Exception&) {
  } catch (const zip::ZipError&) {
  } catch (const ado::AdoError&) {
  }
  return 0;
}
