#include "shared/transfer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "platform/ado/ado_query.h"
#include "platform/base/atomic_file.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/memory_stream.h"
#include "platform/com/safearray.h"
#include "platform/http/xmlhttp.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "platform/zip/archive.h"
#include "shared/data_binder.h"
#include "shared/sales_library_files_transfer.h"
#include "shared/transfer_util.h"
#include "tests/common/raw_http_server.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

using test::RawHttpServer;

// A transfer family of the tests' own: one text travels to the server and back.
class THTTPTestTransfer : public TCustomHTTPTransfer {
  QDX_VCL_CLASS(THTTPTestTransfer)
 public:
  WideString Text;

 protected:
  void assignTo(vcl::TPersistent& dest) const override {
    TCustomHTTPTransfer::assignTo(dest);
    if (auto* t = dynamic_cast<THTTPTestTransfer*>(&dest)) t->Text = Text;
  }
};

const vcl::TClassInfo& THTTPTestTransfer::staticClass() {
  static const vcl::TClassInfo info(
      "THTTPTestTransfer", &TCustomHTTPTransfer::staticClass(),
      vcl::createInstance<THTTPTestTransfer>,
      {vcl::prop::wideString("Text", vcl::prop::field(&THTTPTestTransfer::Text))});
  return info;
}

// Registered under a class name of the URL table, to see the suffix applied.
class THTTPUniqueKeysTransfer : public THTTPTestTransfer {
  QDX_VCL_CLASS(THTTPUniqueKeysTransfer)
};
const vcl::TClassInfo& THTTPUniqueKeysTransfer::staticClass() {
  static const vcl::TClassInfo info("THTTPUniqueKeysTransfer", &THTTPTestTransfer::staticClass(),
                                    vcl::createInstance<THTTPUniqueKeysTransfer>);
  return info;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}
std::string textOf(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The zipped component the server would answer with.
std::string answerZip(const std::u16string& text, int entries = 1) {
  THTTPTestTransfer answer;
  answer.Text = text;
  ComPtr<IStream> stream = createMemoryStream();
  answer.WriteToStream(stream.get());
  zip::MemoryArchive archive;
  for (int i = 0; i < entries; ++i)
    archive.add(".Component" + std::to_string(i), readAllBytes(stream.get()));
  return textOf(archive.save());
}

std::string ok(const std::string& body, const std::string& headers = "") {
  return RawHttpServer::answer("200 OK", headers + "Content-Type: application/x-zip-compressed\r\n",
                               body);
}

struct Outcome {
  std::vector<std::string> errors;
  std::vector<void*> senders;
  int completed = 0;
};

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTransferClasses();
    prompt_script::force(true);
    prompt_script::clear();
  }

  // Executes and serves messages until the end notice was handled (bounded).
  void runToEnd(THTTPTestTransfer& transfer, Outcome& run, bool withHandler = true) {
    if (withHandler) {
      transfer.OnException = [&run](void* sender, const std::exception& e) {
        run.senders.push_back(sender);
        auto* q = dynamic_cast<const Exception*>(&e);
        run.errors.push_back(q ? q->message() : e.what());
      };
    }
    transfer.OnTransferComplete = [&run](TTransfer*) { ++run.completed; };
    transfer.Execute();
    waitFor(transfer);
  }
  static void waitFor(THTTPTestTransfer& transfer) {
    ASSERT_TRUE(test::serveMessagesUntil([&] { return transfer.ProcessingComplete(); },
                                         std::chrono::seconds(20)));
    // Let the worker free itself.
    test::serveMessagesUntil([] { return ThreadWorkerCountForTesting() == 0; },
                             std::chrono::seconds(1));
  }
};

TEST(TransferUrl, SuffixReplacesWhatFollowsTheHandlerInAnyCase) {
  struct Case {
    std::string url;
    int index;
    std::string expected;
  } cases[] = {
      {"https://crm/web/QDXMailMergeServer.ashx", 0,
       "https://crm/web/QDXMailMergeServer.ashx?method=InsertActivities"},
      {"https://crm/web/qdxmailmergeserver.ASHX?method=GetRecords", 3,
       "https://crm/web/qdxmailmergeserver.ASHX?method=GetNewIds"},
      {"http://h/QDXMailMergeServer.ashx/old", 9,
       "http://h/QDXMailMergeServer.ashx/emailattachments"},
      {"http://h/QDXMailMergeServer.ashx?x", 11, "http://h/QDXMailMergeServer.ashx"},
      {"http://h/other.ashx?method=GetRecords", 3, "http://h/other.ashx?method=GetRecords"},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildTransferURL(c.url, c.index), c.expected) << c.url;
  EXPECT_EQ(TransferUrlSuffix(1), "/attachments");
  EXPECT_EQ(TransferUrlSuffix(10), "?method=ReleaseTemplate");
  ASSERT_NE(FindWebConnectionStringInfo("thttpdatatransport"), nullptr);
  EXPECT_EQ(FindWebConnectionStringInfo("thttpdatatransport")->Index, 7);
}

TEST(TransferUrl, HttpTransfersOfATableClassGetTheirSuffix) {
  THTTPUniqueKeysTransfer keys;
  keys.SetConnectionString(u"http://h/qdxMailMergeServer.ashx?method=GetRecords");
  EXPECT_EQ(keys.ConnectionString(), u"http://h/qdxMailMergeServer.ashx?method=GetNewIds");
  THTTPUniqueKeysTransfer second;
  second.SetConnectionString(keys.ConnectionString());
  EXPECT_EQ(second.ConnectionString(), keys.ConnectionString());
  THTTPTestTransfer other;  // not in the table
  other.SetConnectionString(u"http://h/QDXMailMergeServer.ashx?method=GetRecords");
  EXPECT_EQ(other.ConnectionString(), u"http://h/QDXMailMergeServer.ashx?method=GetRecords");
}

// A server's address outside the system's code page reaches the wire whole.
TEST(TransferUrl, AUrlOutsideTheCodePageIsKeptWhole) {
  THTTPUniqueKeysTransfer keys;
  keys.SetConnectionString(u"http://h/Żółw/QDXMailMergeServer.ashx");
  EXPECT_EQ(keys.ConnectionString(), u"http://h/Żółw/QDXMailMergeServer.ashx?method=GetNewIds");
  THTTPDataTransport transport;
  transport.SetConnectionString(u"http://h/Żółw/QDXMailMergeServer.ashx?method=x");
  EXPECT_EQ(transport.ConnectionString(),
            u"http://h/Żółw/QDXMailMergeServer.ashx?method=GetRecords");

  RegisterTransferClasses();
  RawHttpServer server({ok(answerZip(u"found"))});
  THTTPTestTransfer transfer;
  transfer.SetConnectionString(utf8ToUtf16(server.url("/Żółw/QDXMailMergeServer.ashx")));
  transfer.Execute();
  ASSERT_TRUE(test::serveMessagesUntil([&] { return transfer.ProcessingComplete(); },
                                       std::chrono::seconds(20)));
  EXPECT_EQ(transfer.Text, u"found");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string line = requests[0].substr(0, requests[0].find("\r\n"));
  EXPECT_EQ(line, "POST /%c5%bb%c3%b3%c5%82w/QDXMailMergeServer.ashx HTTP/1.1");
}

TEST(TransferStreams, ZipAndVariantRoutinesReportTheirMessages) {
  std::string name;
  auto expectMessage = [](auto&& call, const char* message) {
    try {
      call();
      ADD_FAILURE() << "no error, expected " << message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.message(), message);
    }
  };
  expectMessage([] { CompressStream(nullptr, "x"); }, transfer_msg::kNoComponentStream);
  expectMessage([] { CompressStream(createMemoryStream().get(), ""); }, transfer_msg::kNoName);
  expectMessage([&] { DecompressStream(nullptr, name); }, transfer_msg::kNoZipStream);
  expectMessage([&] { DecompressStream(createMemoryStream().get(), name); },
                transfer_msg::kZipEmpty);
  expectMessage(
      [&] { DecompressStream(createMemoryStream(bytesOf(answerZip(u"a", 2))).get(), name); },
      transfer_msg::kZipTooMany);
  expectMessage([] { MemoryStreamToOleVariant(nullptr); }, transfer_msg::kNoMemoryStream);
  expectMessage([] { OleVariantToMemoryStream(Variant(), u""); }, transfer_msg::kDataEmpty);
  expectMessage([] { OleVariantToMemoryStream(Variant::null(), u""); }, transfer_msg::kDataEmpty);
  expectMessage([] { OleVariantToMemoryStream(Variant(5), u""); }, transfer_msg::kDataNotArray);

  ComPtr<IStream> zipped =
      CompressStream(createMemoryStream(bytesOf("payload")).get(), ".Component");
  ComPtr<IStream> back = DecompressStream(
      OleVariantToMemoryStream(MemoryStreamToOleVariant(zipped.get()), u"x-zip-compressed").get(),
      name);
  EXPECT_EQ(name, ".Component");
  EXPECT_EQ(textOf(readAllBytes(back.get())), "payload");
  EXPECT_EQ(GetContentEncodingKind(u"GZip"), 2);
  EXPECT_EQ(GetContentEncodingKind(u"DEFLATE"), 3);
  EXPECT_EQ(GetContentEncodingKind(u"br"), 0);
}

// A zip archive whose entries each inflate to mib MiB of zeros, recording that size or
// the one given, built without deflating them: a flushed deflate block of 1 MiB of
// zeros repeated (it refers back only within itself), then a final empty block.
std::vector<std::uint8_t> zerosZip(int entries, std::uint32_t mib,
                                   std::optional<std::uint32_t> recorded = std::nullopt,
                                   const std::string& suffix = ".Component") {
  const std::vector<std::uint8_t> zeros(1u << 20, 0);
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<std::uint8_t> block(deflateBound(&z, zeros.size()) + 64);
  z.next_in = const_cast<Bytef*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = block.data();
  z.avail_out = static_cast<uInt>(block.size());
  EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  block.resize(block.size() - z.avail_out);
  deflateEnd(&z);
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; i < mib; ++i) data.insert(data.end(), block.begin(), block.end());
  data.insert(data.end(), {0x03, 0x00});
  const uLong oneCrc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  uLong crc = 0;
  for (std::uint32_t i = 0; i < mib; ++i) crc = crc32_combine(crc, oneCrc, zeros.size());
  const std::uint32_t size = recorded.value_or(mib << 20);

  std::vector<std::uint8_t> zip, directory;
  auto put = [](std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  for (int e = 0; e < entries; ++e) {
    const std::string name = "entry" + std::to_string(e) + suffix;
    const std::size_t offset = zip.size();
    for (auto* out : {&zip, &directory}) {
      const bool central = out == &directory;
      put(*out, central ? 0x02014b50 : 0x04034b50, 4);
      if (central) put(*out, 20, 2);  // made by
      put(*out, 20, 2);               // needed
      put(*out, 0, 2);                // flags
      put(*out, 8, 2);                // deflated
      put(*out, 0, 2);                // time
      put(*out, 0x21, 2);             // date: 1980-01-01
      put(*out, crc, 4);
      put(*out, data.size(), 4);
      put(*out, size, 4);
      put(*out, name.size(), 2);
      put(*out, 0, 2);  // extra
      if (central) {
        put(*out, 0, 2);  // comment
        put(*out, 0, 2);  // disk
        put(*out, 0, 2);  // internal attributes
        put(*out, 0, 4);  // external attributes
        put(*out, offset, 4);
      }
      out->insert(out->end(), name.begin(), name.end());
    }
    zip.insert(zip.end(), data.begin(), data.end());
  }
  const std::size_t directoryAt = zip.size();
  zip.insert(zip.end(), directory.begin(), directory.end());
  put(zip, 0x06054b50, 4);
  put(zip, 0, 2);
  put(zip, 0, 2);
  put(zip, entries, 2);
  put(zip, entries, 2);
  put(zip, directory.size(), 4);
  put(zip, directoryAt, 4);
  put(zip, 0, 2);
  return zip;
}

// Kilobytes of the process's resident memory: now, and at its highest so far.
long residentKb(const char* field = "VmRSS:") {
  const std::string status = test::readFile("/proc/self/status");
  const std::size_t at = status.find(field);
  return at == std::string::npos ? 0 : std::stol(status.substr(at + std::strlen(field)));
}

// Runs what in a child process; its exit code, and how far its resident memory rose
// above what it started with (in MB), as the child itself saw it.
std::pair<int, long> inChild(const std::function<int()>& what) {
  std::fflush(nullptr);
  int pipe[2];
  if (::pipe(pipe) != 0) return {-1, 0};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    const long before = residentKb();
    int code = 3;
    try {
      code = what();
    } catch (...) {
    }
    const long risenMb = (residentKb("VmHWM:") - before) / 1024;
    (void)!::write(pipe[1], &risenMb, sizeof risenMb);
    ::_exit(code);
  }
  ::close(pipe[1]);
  long risenMb = -1;
  if (::read(pipe[0], &risenMb, sizeof risenMb) != sizeof risenMb) risenMb = -1;
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, risenMb};
}

// A small gzip answer that would inflate to a gigabyte and more is refused before it
// is: what the answer cannot be (more entries than the request expects, an entry past
// the caps) is seen in the archive's directory, and an entry whose directory lies
// inflates no further than it says. A record set within the bounds that is none is
// refused without being brought into memory.
TEST(TransferStreams, AnAnswerThatWouldInflateToAGigabyteIsRefusedInLittleMemory) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> zip;
    std::function<void(const BinaryData& body)> read;
  };
  const auto component = [](const BinaryData& body) {
    std::string name;
    const std::uint64_t bound = kLibraryAnswerBounds.inflated;
    ReadAnswerComponent(DecodeAnswer(body, u"gzip", bound), name, bound);
  };
  const auto records = [](const BinaryData& body) {
    THTTPDataTransport transport;
    transport.ProcessResponseBody(body, u"gzip");
  };
  // A record set the answer may hold, in size, that is no record set at all.
  const auto recordSet = [](const BinaryData& body) {
    TADODataBinder binder;
    THTTPDataTransport transport;
    binder.SetDataTransport(&transport);
    TADOQuery query;
    TDataIsland& island = binder.DataIslands().Add();
    island.AutoBind = false;
    island.Query = &query;
    transport.ProcessResponseBody(body, u"gzip");
  };
  const Case cases[] = {
      {"three entries of 400 MiB, as a component", zerosZip(3, 400), component},
      {"three entries of 400 MiB, as record sets", zerosZip(3, 400), records},
      {"one entry of 1 GiB", zerosZip(1, 1024), component},
      {"one entry of 1 GiB recorded as 1 KiB", zerosZip(1, 1024, 1024), component},
      {"one record set of 200 MiB of zeros", zerosZip(1, 200, std::nullopt, ".Query"), recordSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> gzip = zip::gzipEncode(c.zip);
    EXPECT_LT(gzip.size(), 20'000u);
    const BinaryData body(gzip);
    const auto [code, risenMb] = inChild([&] {
      try {
        c.read(body);
      } catch (const std::exception&) {
        return 0;
      }
      return 1;
    });
    EXPECT_EQ(code, 0) << "not refused";
    EXPECT_LT(risenMb, 100);
  }
}

// A raw deflate stream of prefix, mib times a block (1 MiB of zeros unless given) and
// suffix, made without deflating the repeats: one flushed block (it refers back only
// within itself) repeated between the two ends, deflated in one stream of their own.
std::vector<std::uint8_t> deflatedAround(const std::string& prefix, std::uint32_t mib,
                                         const std::string& suffix,
                                         const std::string& repeated = std::string(1u << 20,
                                                                                   '\0')) {
  auto deflated = [](z_stream& z, const std::string& text, int flush) {
    std::vector<std::uint8_t> out(deflateBound(&z, text.size()) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  z_stream zeros{}, ends{};
  EXPECT_EQ(deflateInit2(&zeros, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  EXPECT_EQ(deflateInit2(&ends, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  const std::vector<std::uint8_t> block = deflated(zeros, repeated, Z_FULL_FLUSH);
  std::vector<std::uint8_t> stream = deflated(ends, prefix, Z_FULL_FLUSH);
  for (std::uint32_t i = 0; i < mib; ++i) stream.insert(stream.end(), block.begin(), block.end());
  const std::vector<std::uint8_t> last = deflated(ends, suffix, Z_FINISH);
  stream.insert(stream.end(), last.begin(), last.end());
  deflateEnd(&zeros);
  deflateEnd(&ends);
  return stream;
}

// The two ends of a zip archive of one entry (method 0 stored, 8 deflated) whose data of
// compressed bytes comes between them: the local header, then the directory and its end.
struct ZipFrame {
  std::string head;
  std::string tail;
};
ZipFrame zipFrame(const std::string& name, std::uint64_t method, std::uint32_t crc,
                  std::uint32_t compressed, std::uint32_t size) {
  auto put = [](std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  };
  ZipFrame frame;
  std::string central;
  for (std::string* out : {&frame.head, &central}) {
    const bool isCentral = out == &central;
    put(*out, isCentral ? 0x02014b50 : 0x04034b50, 4);
    if (isCentral) put(*out, 20, 2);
    for (std::uint64_t v :
         {std::uint64_t{20}, std::uint64_t{0}, method, std::uint64_t{0}, std::uint64_t{0x21}})
      put(*out, v, 2);  // needed, flags, method, time, date
    put(*out, crc, 4);
    put(*out, compressed, 4);
    put(*out, size, 4);
    put(*out, name.size(), 2);
    put(*out, 0, 2);
    if (isCentral) {
      for (int i = 0; i < 3; ++i) put(*out, 0, 2);
      put(*out, 0, 4);
      put(*out, 0, 4);  // at the start
    }
    *out += name;
  }
  frame.tail = central;
  put(frame.tail, 0x06054b50, 4);
  for (std::uint64_t v : {0, 0, 1, 1}) put(frame.tail, v, 2);
  put(frame.tail, central.size(), 4);
  put(frame.tail, frame.head.size() + compressed, 4);
  put(frame.tail, 0, 2);
  return frame;
}

// A peer that answers every request with a status line and headers, then the same
// piece again and again until the client goes.
class EndlessServer {
 public:
  EndlessServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(m_listener, 4), 0);
    EXPECT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~EndlessServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }

 private:
  void serve() {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/x-zip-compressed\r\nConnection: "
        "close\r\n\r\n";
    const std::string piece(64 * 1024, 'x');
    while (!m_stop) {
      pollfd p{m_listener, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(m_listener, nullptr, nullptr);
      if (client < 0) continue;
      char buffer[8192];
      pollfd in{client, POLLIN, 0};
      if (::poll(&in, 1, 5000) == 1) (void)::recv(client, buffer, sizeof buffer, 0);
      bool open = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      while (open && !m_stop) open = ::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) > 0;
      ::close(client);
    }
  }

  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Whatever a server sends, one answer costs the client a bounded amount of memory
// and ends in an error that says why: its body is bounded as it comes, and what it
// inflates to is counted, never taken from what it says of itself.
TEST_F(TransferTest, AHostileAnswerCostsLittleMemoryAndEndsInAnError) {
  // A gzip stream of 600 MiB of zeros whose trailer says 100 bytes.
  std::vector<std::uint8_t> gzip = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
  const std::vector<std::uint8_t> zeros = deflatedAround("", 600, "");
  gzip.insert(gzip.end(), zeros.begin(), zeros.end());
  const std::vector<std::uint8_t> fewerZeros = deflatedAround("", 300, "");
  gzip.insert(gzip.end(), {0, 0, 0, 0, 100, 0, 0, 0});
  // A zip archive of one stored entry of 500 MiB, deflated as the answer's encoding.
  const ZipFrame stored = zipFrame("answer.Component", 0, 0, 500u << 20, 500u << 20);
  const std::vector<std::uint8_t> storedZip = deflatedAround(stored.head, 500, stored.tail);

  const std::string kTooLarge =
      "The server's answer is larger than allowed: more than 64 MiB once inflated.";
  struct Case {
    const char* name;
    std::string answer;  // empty: an endless one
    std::string error;
  };
  const Case cases[] = {
      {"an endless answer", "", "The response is larger than allowed (32 MiB at most)."},
      {"a gzip answer whose trailer lies about its size",
       ok(textOf(gzip), "Content-Encoding: gzip\r\n"), kTooLarge},
      {"a raw deflate answer of 300 MiB", ok(textOf(fewerZeros), "Content-Encoding: deflate\r\n"),
       kTooLarge},
      {"a zip answer holding a stored entry of 500 MiB",
       ok(textOf(storedZip), "Content-Encoding: deflate\r\n"), kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.answer.size(), 2'000'000u);
    const auto [code, risenMb] = inChild([&] {
      // The server is the child's own: a thread of the parent's would leave its locks
      // (a sanitizer's allocator's among them) held in the child for good.
      std::optional<EndlessServer> endless;
      std::optional<RawHttpServer> raw;
      std::string url;
      if (c.answer.empty()) {
        url = endless.emplace().url("/QDXMailMergeServer.ashx");
      } else {
        url = raw.emplace(std::vector<std::string>{c.answer}).url("/QDXMailMergeServer.ashx");
      }
      THTTPTestTransfer transfer;
      transfer.SetConnectionString(utf8ToUtf16(url));
      std::string error;
      int completed = 0;
      transfer.OnException = [&](void*, const std::exception& e) {
        auto* q = dynamic_cast<const Exception*>(&e);
        error = q ? q->message() : e.what();
      };
      transfer.OnTransferComplete = [&](TTransfer*) { ++completed; };
      transfer.Execute();
      if (!test::serveMessagesUntil([&] { return transfer.ProcessingComplete(); },
                                    std::chrono::seconds(60)))
        return 4;
      std::fprintf(stderr, "%s\n", error.c_str());
      return completed == 0 && error == c.error ? 0 : 1;
    });
    std::printf("%s: exit %d, peak memory %ld MB above the start\n", c.name, code, risenMb);
    EXPECT_EQ(code, 0);
    EXPECT_GE(risenMb, 0);
    EXPECT_LT(risenMb, 100);
  }
}

// A library answer as a server sends it: one deflated component entry holding a file
// of mib MiB (zeros between two marks), built without holding the file.
std::string libraryAnswer(std::uint32_t mib) {
  THTTPSalesLibraryFilesTransfer transfer;
  TSalesLibraryFile& item = transfer.Payload.SalesLibraryFiles.Add();
  item.FileID = "F1";
  item.FileName = u"Price list.pdf";
  item.Downloaded = true;
  item.Found = true;
  const std::vector<std::uint8_t> marker(16, 0);
  item.Data = BinaryData(marker);
  ComPtr<IStream> stream = createMemoryStream();
  transfer.WriteToStream(stream.get());
  const std::string component = textOf(readAllBytes(stream.get()));
  const std::string value = std::string(
                                "\x04"
                                "Data\x0a\x10\x00\x00\x00",
                                9) +
                            std::string(16, '\0');
  const std::size_t at = component.find(value);
  EXPECT_NE(at, std::string::npos);
  const std::uint32_t size = (mib << 20) + 2;
  // The name and the value's tag, then the length of a value of mib MiB and two marks.
  std::string prefix = component.substr(0, at + 6);
  for (int i = 0; i < 4; ++i) prefix.push_back(static_cast<char>(size >> (8 * i)));
  prefix += "<";
  const std::string suffix = ">" + component.substr(at + value.size());
  const std::vector<std::uint8_t> deflated = deflatedAround(prefix, mib, suffix);
  const std::vector<std::uint8_t> zeros(1u << 20, 0);
  const uLong zerosCrc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(prefix.data()), static_cast<uInt>(prefix.size()));
  for (std::uint32_t i = 0; i < mib; ++i) crc = crc32_combine(crc, zerosCrc, zeros.size());
  crc = crc32_combine(
      crc,
      crc32(0, reinterpret_cast<const Bytef*>(suffix.data()), static_cast<uInt>(suffix.size())),
      static_cast<z_off_t>(suffix.size()));
  const std::uint64_t inflated = prefix.size() + (std::uint64_t{mib} << 20) + suffix.size();
  const ZipFrame frame =
      zipFrame("THTTPSalesLibraryFilesTransfer.Component", 8, static_cast<std::uint32_t>(crc),
               static_cast<std::uint32_t>(deflated.size()), static_cast<std::uint32_t>(inflated));
  return frame.head + textOf(deflated) + frame.tail;
}

// A library file comes out of the answer into a temporary file as it is inflated:
// however large it is, the answer costs the client little memory, and the file is
// written to its place from there, whole.
TEST_F(TransferTest, ALargeLibraryFileIsReadIntoAFileNotIntoMemory) {
  constexpr std::uint32_t kMib = 300;
  const std::string answer = libraryAnswer(kMib);
  EXPECT_LT(answer.size(), 2'000'000u);
  const auto target = test::makeTempDir("library") / "Price list.pdf";
  const auto [code, risenMb] = inChild([&] {
    // The child's own server, as above.
    RawHttpServer server({ok(answer)});
    THTTPSalesLibraryFilesTransfer transfer;
    transfer.SetConnectionString(utf8ToUtf16(server.url("/QDXMailMergeServer.ashx")));
    transfer.Payload.LibraryPath = u"/library";
    transfer.Payload.WebClientLibraryPath = u"/library";
    transfer.Payload.SalesLibraryFiles.Add().FileID = "F1";
    std::string error;
    transfer.OnException = [&](void*, const std::exception& e) { error = e.what(); };
    transfer.Execute();
    if (!test::serveMessagesUntil([&] { return transfer.ProcessingComplete(); },
                                  std::chrono::seconds(120)))
      return 4;
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const TSalesLibraryFile& file = transfer.Payload.SalesLibraryFiles.GetItem(0);
    if (!file.Downloaded || !file.Data.inFile()) {
      std::fprintf(stderr, "downloaded %d, in a file %d, %llu bytes\n", file.Downloaded,
                   file.Data.inFile(), static_cast<unsigned long long>(file.Data.size()));
      return 2;
    }
    writeFileAtomically(target, file.Data, FileAccess::OwnerOnly);
    return 0;
  });
  std::printf("a library file of %u MiB: exit %d, peak memory %ld MB above the start\n", kMib, code,
              risenMb);
  EXPECT_EQ(code, 0);
  EXPECT_LT(risenMb, 100);
  // The file is whole: its marks at both ends, zeros between.
  ASSERT_EQ(std::filesystem::file_size(target), (std::uint64_t{kMib} << 20) + 2);
  std::ifstream in(target, std::ios::binary);
  std::vector<char> buffer(1u << 20);
  std::uint64_t pos = 0, stray = 0;
  char first = 0, last = 0;
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < got; ++i, ++pos) {
      if (pos == 0) {
        first = buffer[i];
      } else if (pos == (std::uint64_t{kMib} << 20) + 1) {
        last = buffer[i];
      } else if (buffer[i] != 0) {
        ++stray;
      }
    }
  }
  EXPECT_EQ(first, '<');
  EXPECT_EQ(last, '>');
  EXPECT_EQ(stray, 0u);
}

TEST_F(TransferTest, PostsOneComponentEntryAndCopiesTheAnswerBack) {
  RawHttpServer server({ok(answerZip(u"from the server"))});
  THTTPTestTransfer transfer;
  transfer.SetConnectionString(utf8ToUtf16(server.url("/crm/QDXMailMergeServer.ashx?method=Test")));
  transfer.Text = u"to the server";
  TCookies cookies;
  cookies.Add() = {u"qdxweb", u""};
  transfer.Cookies().assignCookies(cookies);
  Outcome run;
  runToEnd(transfer, run);
  EXPECT_TRUE(run.errors.empty()) << run.errors.front();
  EXPECT_EQ(run.completed, 1);
  EXPECT_EQ(transfer.Text, u"from the server");
  // Properties the answer left out take a new object's values: no cookies came back.
  EXPECT_EQ(transfer.Cookies().count(), 0);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("X-Torvale-Quendrel-Cookies: qdxweb=;"), std::string::npos);
  EXPECT_NE(requests[0].find("Content-Type: application/x-zip-compressed"), std::string::npos);
  auto archive = zip::MemoryArchive::open(bytesOf(RawHttpServer::bodyOf(requests[0])));
  ASSERT_EQ(archive.count(), 1u);
  EXPECT_EQ(archive.entry(0).name, ".Component");
  THTTPTestTransfer sent;
  sent.ReadFromStream(createMemoryStream(archive.entry(0).content).get());
  EXPECT_EQ(sent.Text, u"to the server");
  EXPECT_EQ(sent.Cookies().count(), 1);
}

// The resend is the same request: its body and its key are the first send's. The next
// request, with the same body, has a key of its own.
TEST_F(TransferTest, ResendsOnceAfterAnUnparseableAnswer) {
  RawHttpServer once({"garbage\r\n\r\n", ok(answerZip(u"second time"))});
  THTTPTestTransfer transfer;
  transfer.SetConnectionString(utf8ToUtf16(once.url("/QDXMailMergeServer.ashx")));
  Outcome run;
  runToEnd(transfer, run);
  EXPECT_TRUE(run.errors.empty());
  EXPECT_EQ(transfer.Text, u"second time");
  ASSERT_EQ(once.requests().size(), 2u);
  EXPECT_EQ(RawHttpServer::bodyOf(once.requests()[0]), RawHttpServer::bodyOf(once.requests()[1]));
  const auto keyOf = [](const std::string& request) {
    const std::string name = std::string("\r\n") + kRequestKeyHeader + ": ";
    const std::size_t at = request.find(name);
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + name.size();
    return request.substr(from, request.find("\r\n", from) - from);
  };
  const std::string key = keyOf(once.requests()[0]);
  EXPECT_EQ(key.size(), 36u) << once.requests()[0];
  EXPECT_EQ(keyOf(once.requests()[1]), key);
  THTTPTestTransfer next;  // the same text as the first
  next.SetConnectionString(utf8ToUtf16(once.url("/QDXMailMergeServer.ashx")));
  Outcome again;
  runToEnd(next, again);
  ASSERT_EQ(once.requests().size(), 3u);
  // A new request of the same content: the same component (the archive's time stamp may
  // differ, a second later).
  const auto componentOf = [](const std::string& request) {
    return zip::MemoryArchive::open(bytesOf(RawHttpServer::bodyOf(request))).entry(0).content;
  };
  EXPECT_EQ(componentOf(once.requests()[2]), componentOf(once.requests()[0]));
  EXPECT_EQ(keyOf(once.requests()[2]).size(), 36u);
  EXPECT_NE(keyOf(once.requests()[2]), key);

  RawHttpServer always({"garbage\r\n\r\n"});
  THTTPTestTransfer failing;
  failing.SetConnectionString(utf8ToUtf16(always.url("/QDXMailMergeServer.ashx")));
  Outcome failed;
  runToEnd(failing, failed);
  EXPECT_EQ(always.requests().size(), 2u);
  ASSERT_EQ(failed.errors.size(), 1u);
  EXPECT_EQ(failed.completed, 0);
}

TEST_F(TransferTest, StatusAndErrorCookieFailuresReachOnException) {
  struct Case {
    std::string answer;
    std::string message;  // empty: success
  } cases[] = {
      {RawHttpServer::answer("500 Internal Server Error", "", "x"),
       std::string(transfer_msg::kHttpStatusError) + "Internal Server Error"},
      {RawHttpServer::answer("200 OK",
                             "Set-Cookie: ERROR=tRuE; path=/\r\nSet-Cookie: ErrorCode=42\r\n",
                             "<html><body><p>Key  gone</p></body></html>"),
       std::string(transfer_msg::kDataError) + "Key gone"},
      {RawHttpServer::answer("200 OK", "set-cookie: Error=True\r\n", ""),
       transfer_msg::kUnknownDataError},
      {ok(answerZip(u"fine"), "Set-Cookie: Error=False\r\nSet-Cookie: ErrorCode=7\r\n"), ""},
  };
  for (const auto& c : cases) {
    RawHttpServer server({c.answer});
    THTTPTestTransfer transfer;
    transfer.SetConnectionString(utf8ToUtf16(server.url("/QDXMailMergeServer.ashx")));
    transfer.Text = u"unchanged";
    Outcome run;
    runToEnd(transfer, run);
    if (c.message.empty()) {
      EXPECT_TRUE(run.errors.empty());
      EXPECT_EQ(transfer.Text, u"fine");
    } else {
      ASSERT_EQ(run.errors.size(), 1u) << c.message;
      EXPECT_EQ(run.errors[0], c.message);
      EXPECT_NE(run.senders[0], static_cast<void*>(&transfer));  // the worker
      EXPECT_EQ(run.completed, 0);
      EXPECT_EQ(transfer.Text, u"unchanged");
    }
  }
}

TEST_F(TransferTest, DataTransferErrorCarriesTheCookies) {
  RawHttpServer server(
      {RawHttpServer::answer("200 OK",
                             "Set-Cookie: Error=True\r\nSet-Cookie: ErrorCode=42\r\nSet-Cookie: "
                             "ErrorLogMsg=log\r\nSet-Cookie: ErrorUserMsg=user\r\n",
                             "")});
  THTTPTestTransfer transfer;
  transfer.SetConnectionString(utf8ToUtf16(server.url("/QDXMailMergeServer.ashx")));
  int code = -1;
  std::u16string log, user;
  transfer.OnException = [&](void*, const std::exception& e) {
    auto* error = dynamic_cast<const EHTTPDataTransferError*>(&e);
    ASSERT_NE(error, nullptr);
    code = error->ErrorCode;
    log = error->ErrorLogMsg;
    user = error->ErrorUserMsg;
  };
  transfer.Execute();
  waitFor(transfer);
  EXPECT_EQ(code, 42);
  EXPECT_EQ(log, u"log");
  EXPECT_EQ(user, u"user");
}

TEST_F(TransferTest, DecodesGzipAndDeflateAnswers) {
  std::vector<std::uint8_t> zipped = bytesOf(answerZip(u"encoded"));
  for (auto [name, encoded] : {std::pair{"gzip", zip::gzipEncode(zipped)},
                               std::pair{"deflate", zip::rawDeflate(zipped)}}) {
    RawHttpServer server(
        {ok(textOf(encoded), std::string("Content-Encoding:  ") + name + " \r\n")});
    THTTPTestTransfer transfer;
    transfer.SetConnectionString(utf8ToUtf16(server.url("/QDXMailMergeServer.ashx")));
    Outcome run;
    runToEnd(transfer, run);
    EXPECT_TRUE(run.errors.empty()) << name;
    EXPECT_EQ(transfer.Text, u"encoded") << name;
  }
}

TEST_F(TransferTest, BadAnswersFailOnTheOwnerThreadAndStillComplete) {
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {answerZip(u"two", 2), transfer_msg::kZipTooMany},
      {"", ""},  // an empty body is no archive entry either
  };
  for (const auto& c : cases) {
    RawHttpServer server({ok(c.body)});
    THTTPTestTransfer transfer;
    transfer.SetConnectionString(utf8ToUtf16(server.url("/QDXMailMergeServer.ashx")));
    transfer.Text = u"unchanged";
    Outcome run;
    runToEnd(transfer, run);
    ASSERT_EQ(run.errors.size(), 1u);
    if (!c.message.empty()) {
      EXPECT_EQ(run.errors[0], c.message);
    }
    EXPECT_EQ(run.senders[0], static_cast<void*>(&transfer));
    EXPECT_EQ(run.completed, 0);
    EXPECT_EQ(transfer.Text, u"unchanged");
  }
}

TEST_F(TransferTest, RefusesAZipBombAnswer) {
  zip::MemoryArchive bomb;
  bomb.add(".Component", std::vector<std::uint8_t>(8u << 20, 0));
  RawHttpServer server({ok(textOf(bomb.save()))});
  const zip::Limits saved = zip::limits();
  zip::setLimits({1u << 20, 2u << 20, 10});
  const test::RestoreOnExit restore([saved] { zip::setLimits(saved); });
  THTTPTestTransfer transfer;
  transfer.SetConnectionString(utf8ToUtf16(server.url("/QDXMailMergeServer.ashx")));
  Outcome run;
  runToEnd(transfer, run);
  EXPECT_EQ(run.errors.size(), 1u);
  EXPECT_EQ(run.completed, 0);
}

TEST_F(TransferTest, ACancelledTransferIgnoresItsAnswer) {
  RawHttpServer server({ok(answerZip(u"too late"))});
  THTTPTestTransfer transfer;
  transfer.SetConnectionString(utf8ToUtf16(server.url("/QDXMailMergeServer.ashx")));
  transfer.Text = u"unchanged";
  Outcome run;
  transfer.OnTransferComplete = [&run](TTransfer*) { ++run.completed; };
  transfer.Execute();
  transfer.Cancel();
  waitFor(transfer);
  EXPECT_EQ(run.completed, 0);
  EXPECT_EQ(transfer.Text, u"unchanged");
}

// A request the server never answers is aborted, its worker ends quietly (its notice
// still served here) and its thread is joined: by its transfer (a cancelled wait) and
// at library unload or process exit.
TEST_F(TransferTest, ARequestOnTheWireIsAbortedAndItsWorkerJoined) {
  const std::pair<const char*, std::function<void(THTTPTestTransfer&)>> stops[] = {
      {"by its transfer", [](THTTPTestTransfer& transfer) { transfer.AbortAndWait(); }},
      {"at unload", [](THTTPTestTransfer&) { TThreadD5::CancelAndJoinDetached(); }},
  };
  for (const auto& [name, stop] : stops) {
    SCOPED_TRACE(name);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    THTTPTestTransfer transfer;
    transfer.SetConnectionString(u"http://127.0.0.1:" +
                                 ansiToWide(std::to_string(ntohs(address.sin_port))) +
                                 u"/QDXMailMergeServer.ashx");
    Outcome run;
    transfer.OnException = [&run](void*, const std::exception& e) {
      run.errors.push_back(e.what());
    };
    transfer.OnTransferComplete = [&run](TTransfer*) { ++run.completed; };
    transfer.Execute();

    // The request has arrived and waits for an answer that never comes.
    pollfd pending{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&pending, 1, 20'000), 1);
    const int client = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(client, 0);
    pollfd request{client, POLLIN, 0};
    ASSERT_EQ(::poll(&request, 1, 20'000), 1);

    const auto started = std::chrono::steady_clock::now();
    stop(transfer);
    // Without the abort the wait would last the request's ten-minute timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_TRUE(transfer.ProcessingComplete());
    EXPECT_EQ(run.completed, 0);
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    // The client has closed its end: after the request's bytes comes the end of the stream.
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
    }
    EXPECT_EQ(got, 0);
    ::close(client);
    ::close(listener);
  }
}

// The end notice that completes a transfer runs inside its worker, which still has
// to free itself and end: the wait for the answer ends only once its thread has been
// joined, so that a caller that returns, and may end the process, leaves none behind.
TEST_F(TransferTest, NoRequestThreadIsLeftWhenTheWaitForTheAnswerEnds) {
  TThreadD5::CancelAndJoinDetached();  // whatever earlier cases left
  const std::string failure = RawHttpServer::answer("500 Internal Server Error", "", "broken");
  const struct Case {
    const char* name;
    std::string answer;
    bool dataTransport;
  } cases[] = {
      {"a transfer's answer", ok(answerZip(u"back")), false},
      {"a transfer's failure", failure, false},
      {"an answer the data transport cannot read", ok("not a zip"), true},
      {"the data transport's failure", failure, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server({c.answer});
    const std::u16string url = utf8ToUtf16(server.url("/QDXMailMergeServer.ashx"));
    int errors = 0;
    auto count = [&errors](void*, const std::exception&) { ++errors; };
    if (c.dataTransport) {
      TADOQuery query;
      query.SQL = {u"SELECT 1"};
      TADODataBinder binder;
      TDataIsland& island = binder.DataIslands().Add();
      island.AutoBind = false;
      island.Query = &query;
      THTTPDataTransport transport;
      binder.SetDataTransport(&transport);
      transport.SetConnectionString(url);
      transport.OnException = count;
      transport.Execute();
      ASSERT_TRUE(test::serveMessagesUntil([&] { return transport.ProcessingComplete(); },
                                           std::chrono::seconds(20)));
      EXPECT_EQ(DetachedThreadCountForTesting(), 0);
      binder.SetDataTransport(nullptr);
    } else {
      THTTPTestTransfer transfer;
      transfer.SetConnectionString(url);
      transfer.OnException = count;
      transfer.Execute();
      ASSERT_TRUE(test::serveMessagesUntil([&] { return transfer.ProcessingComplete(); },
                                           std::chrono::seconds(20)));
      EXPECT_EQ(DetachedThreadCountForTesting(), 0);
      EXPECT_EQ(transfer.Text, c.answer == failure ? u"" : u"back");
    }
    EXPECT_EQ(errors, c.answer == failure || c.dataTransport ? 1 : 0);
  }
}

TEST_F(TransferTest, WithoutAHandlerAFailureShowsTheErrorBox) {
  RawHttpServer server({RawHttpServer::answer("404 Not Found", "", "")});
  THTTPTestTransfer transfer;
  transfer.SetConnectionString(utf8ToUtf16(server.url("/QDXMailMergeServer.ashx")));
  Outcome run;
  runToEnd(transfer, run, false);
  auto prompts = prompt_script::recorded();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].kind, PromptKind::Beep);
  EXPECT_EQ(prompts[1].kind, PromptKind::MessageBox);
  EXPECT_EQ(prompts[1].caption, u"Error");
  EXPECT_EQ(prompts[1].text, ansiToWide(std::string(transfer_msg::kHttpStatusError) + "Not Found"));
  EXPECT_EQ(prompts[1].type & MB_ICONMASK, MB_ICONERROR);
}

// A data answer as a server sends it: one deflated entry holding a well-formed record set
// of mib MiB and more of rows of three text columns, built without holding it.
std::string recordSetAnswer(std::uint32_t mib) {
  const std::string head = std::string(test::kThreeTextColumnsRecordSetHead);
  const std::string row = "<z:row A='" + std::string(70, 'a') + "' B='" + std::string(70, 'b') +
                          "' C='" + std::string(70, 'c') + "'/>\n";
  std::string rows;
  while (rows.size() < (1u << 20)) rows += row;
  const std::string tail = "</rs:data></xml>";
  const std::vector<std::uint8_t> deflated = deflatedAround(head, mib, tail, rows);
  const auto crcOf = [](const std::string& text) {
    return crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  };
  uLong crc = crcOf(head);
  const uLong rowsCrc = crcOf(rows);
  for (std::uint32_t i = 0; i < mib; ++i) crc = crc32_combine(crc, rowsCrc, rows.size());
  crc = crc32_combine(crc, crcOf(tail), static_cast<z_off_t>(tail.size()));
  const std::uint64_t inflated = head.size() + std::uint64_t{mib} * rows.size() + tail.size();
  const ZipFrame frame =
      zipFrame("Query1.Query", 8, static_cast<std::uint32_t>(crc),
               static_cast<std::uint32_t>(deflated.size()), static_cast<std::uint32_t>(inflated));
  return frame.head + textOf(deflated) + frame.tail;
}

// A record set of a quarter of a gigabyte that is what the request asked for costs the
// client what the rows of its kind of request may cost, not its size: its rows are
// counted as they are read, from the answer's temporary file, and it is refused at the
// bound with the server named.
TEST(TransferStreams, AWellFormedRecordSetPastItsBoundsCostsTheBoundsNotItsSize) {
  const std::string answer = recordSetAnswer(250);
  EXPECT_LT(answer.size(), 2'000'000u);
  const BinaryData body(std::vector<std::uint8_t>(answer.begin(), answer.end()));
  const auto [code, risenMb] = inChild([&] {
    TADODataBinder binder;
    THTTPDataTransport transport;
    binder.SetDataTransport(&transport);
    transport.SetConnectionString(u"http://crm.example/crm/QDXMailMergeServer.ashx");
    TADOQuery query;
    query.SQL = {u"SELECT A1.A, A1.B, A1.C FROM T A1"};
    TDataIsland& island = binder.DataIslands().Add();
    island.AutoBind = false;
    island.Query = &query;
    try {
      transport.ProcessResponseBody(body, u"");
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s\n", e.message().c_str());
      return e.message() ==
                     "The answer of the server http://crm.example/crm/QDXMailMergeServer.ashx "
                     "to a data request holds more than such a request may take in memory (96 "
                     "MB at most)."
                 ? 0
                 : 1;
    }
    return 2;
  });
  std::printf("a record set of 250 MiB: exit %d, peak memory %ld MB above the start\n", code,
              risenMb);
  EXPECT_EQ(code, 0);
  EXPECT_GE(risenMb, 0);
  EXPECT_LT(risenMb, 150);
}

}  // namespace
}  // namespace qdx
