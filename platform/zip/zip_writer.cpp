#include "platform/zip/zip_writer.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/base/date_time.h"

namespace qdx::zip {

namespace {

constexpr std::size_t kFlushAt = 1 << 20;
// A merged letter is a few kilobytes: the buffer starts small, from the allocator's
// free lists, and grows up to kFlushAt only for a large archive.
constexpr std::size_t kFirstBuffer = 64 * 1024;
constexpr std::uint64_t kZip32Limit = 0xFFFFFFFFull;

// Little-endian fields of a header, made in place: each gives the byte after it.
char* store16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
  return p + 2;
}
char* store32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return p + 4;
}

// The fixed parts of the three records, up to the file name.
constexpr std::size_t kLocalHeader = 30, kCentralHeader = 46, kEndRecord = 22;

bool isAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

[[noreturn]] void writeFailure(const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), "Cannot write \"" + path.string() + "\"");
}

void checkZip32(std::uint64_t v) {
  if (v >= kZip32Limit) throw ZipError("The archive is too large to be written.");
}

}  // namespace

Deflater::Deflater(int level) {
  if (deflateInit2(&m_z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::bad_alloc();
}

Deflater::~Deflater() {
  deflateEnd(&m_z);
}

void Deflater::reset() {
  deflateReset(&m_z);
}

void Deflater::feed(std::string_view data, std::string& out, bool finish) {
  m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  m_z.avail_in = static_cast<uInt>(data.size());
  const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
  for (;;) {
    const std::size_t before = out.size();
    const std::size_t room = deflateBound(&m_z, m_z.avail_in) + 64;
    out.resize(before + room);
    m_z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    m_z.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&m_z, flush);
    out.resize(before + room - m_z.avail_out);
    if (rc == Z_STREAM_END) return;
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw ZipError("Compressing an archive entry failed.");
    if (!finish && m_z.avail_in == 0) return;
  }
}

StoredEntry deflateEntry(const std::string& name, std::string_view data, Deflater& deflater,
                         std::size_t storeUpTo) {
  StoredEntry e;
  e.name = name;
  e.size = data.size();
  e.crc = static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  if (storeUpTo > 0 && data.size() <= storeUpTo) {
    e.raw = data;
    return e;
  }
  e.method = 8;
  deflater.reset();
  deflater.feed(data, e.raw, true);
  return e;
}

// The archive is written by descriptor only, so it waits in an unnamed file (or,
// where its writer says nobody reads it before it is done, under its own name): a
// merge saves thousands, each one a create and a rename fewer.
FileSink::FileSink(std::filesystem::path path, FileAccess access, Durability durability)
    : m_file(std::move(path), access, durability, Staging::Unnamed) {}

FileSink::FileSink(const FolderHandle& folder, std::string_view name, FileAccess access,
                   Durability durability, Staging staging)
    : m_file(folder, name, access, durability, staging) {}

void FileSink::write(std::uint64_t offset, const char* bytes, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w =
        pwrite(m_file.fd(), bytes + done, n - done, static_cast<off_t>(offset + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      writeFailure(m_file.target());
    }
    done += static_cast<std::size_t>(w);
  }
}

void BufferSink::write(std::uint64_t offset, const char* bytes, std::size_t n) {
  if (offset + n > m_bytes.size()) m_bytes.resize(offset + n);
  std::memcpy(m_bytes.data() + offset, bytes, n);
}

ZipWriter::ZipWriter(std::filesystem::path path, FileAccess access, Durability durability)
    : m_sink(std::in_place_type<FileSink>, std::move(path), access, durability) {
  start();
}

ZipWriter::ZipWriter(const FolderHandle& folder, std::string_view name, FileAccess access,
                     Durability durability, Staging staging)
    : m_sink(std::in_place_type<FileSink>, folder, name, access, durability, staging) {
  start();
}

ZipWriter::ZipWriter(std::vector<std::uint8_t>& out) : m_sink(std::in_place_type<BufferSink>, out) {
  start();
}

void ZipWriter::start() {
  using namespace std::chrono;
  const DosDateTime now = toDosDateTime(toLocalTime(floor<seconds>(system_clock::now())));
  m_dosTime = now.time;
  m_dosDate = now.date;
  m_buf.reserve(kFirstBuffer);
}

// The fields that the local header and the central directory share, from the
// general-purpose flags to the name length.
char* ZipWriter::storeCommonFields(char* p, const Central& c) const {
  p = store16(p, isAscii(c.name) ? 0 : 0x0800);  // bit 11: the name is UTF-8
  p = store16(p, c.method);
  p = store16(p, m_dosTime);
  p = store16(p, m_dosDate);
  p = store32(p, c.crc);
  p = store32(p, static_cast<std::uint32_t>(c.compSize));
  p = store32(p, static_cast<std::uint32_t>(c.size));
  return store16(p, static_cast<std::uint16_t>(c.name.size()));
}

void ZipWriter::writeLocalHeader(const Central& c) {
  char header[kLocalHeader];
  char* p = store32(header, 0x04034b50);
  p = store16(p, 20);
  p = storeCommonFields(p, c);
  store16(p, 0);
  m_buf.append(header, sizeof header);
  m_buf += c.name;
}

void ZipWriter::addStored(const StoredEntry& entry) {
  checkZip32(entry.raw.size());
  checkZip32(entry.size);
  Central c{entry.name,       entry.method, entry.crc,
            entry.raw.size(), entry.size,   m_flushed + m_buf.size()};
  checkZip32(c.offset);
  writeLocalHeader(c);
  m_buf += entry.raw;
  m_entries.push_back(std::move(c));
  flushIfLarge();
}

void ZipWriter::addDeflated(const std::string& name, std::string_view data, Deflater& deflater,
                            std::size_t storeUpTo) {
  beginStream(name, deflater, storeUpTo);
  writeStream(data);
  endStream();
}

void ZipWriter::beginStream(const std::string& name, Deflater& deflater, std::size_t storeUpTo) {
  m_streamDeflater = &deflater;
  m_storeUpTo = storeUpTo;
  m_streamHeld = storeUpTo > 0;
  if (!m_streamHeld) deflater.reset();
  m_stream = Central{name, 8, 0, 0, 0, m_flushed + m_buf.size()};
  checkZip32(m_stream.offset);
  writeLocalHeader(m_stream);
}

void ZipWriter::writeStream(std::string_view data) {
  m_stream.crc = static_cast<std::uint32_t>(
      crc32_z(m_stream.crc, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  m_stream.size += data.size();
  if (m_streamHeld) {
    // Held data is never flushed: the header and the data stay in m_buf.
    if (m_stream.size <= m_storeUpTo) {
      m_buf += data;
      return;
    }
    // Too long to store after all: what was held goes to the deflater first.
    const std::size_t dataStart = m_stream.offset - m_flushed + kLocalHeader + m_stream.name.size();
    m_held.assign(m_buf, dataStart);
    m_buf.resize(dataStart);
    m_streamHeld = false;
    m_streamDeflater->reset();
    if (!m_held.empty()) m_streamDeflater->feed(m_held, m_buf, false);
  }
  m_streamDeflater->feed(data, m_buf, false);
  flushIfLarge();
}

void ZipWriter::endStream() {
  if (m_streamHeld) {
    m_stream.method = 0;
    m_stream.compSize = m_stream.size;
    const char method[2] = {0, 0};
    patch(m_stream.offset + 8, method, sizeof method);
  } else {
    m_streamDeflater->feed({}, m_buf, true);
    const std::uint64_t dataStart = m_stream.offset + kLocalHeader + m_stream.name.size();
    m_stream.compSize = m_flushed + m_buf.size() - dataStart;
  }
  checkZip32(m_stream.compSize);
  checkZip32(m_stream.size);
  // crc, compressed size and size follow the first 14 bytes of the local header.
  char fields[12];
  store32(fields, m_stream.crc);
  store32(fields + 4, static_cast<std::uint32_t>(m_stream.compSize));
  store32(fields + 8, static_cast<std::uint32_t>(m_stream.size));
  patch(m_stream.offset + 14, fields, sizeof fields);
  m_entries.push_back(m_stream);
  m_streamDeflater = nullptr;
  m_streamHeld = false;
  flushIfLarge();
}

void ZipWriter::patch(std::uint64_t offset, const char* bytes, std::size_t n) {
  if (offset >= m_flushed) {
    std::memcpy(m_buf.data() + (offset - m_flushed), bytes, n);
    return;
  }
  sinkWrite(offset, bytes, n);
}

void ZipWriter::sinkWrite(std::uint64_t offset, const char* bytes, std::size_t n) {
  std::visit([&](auto& sink) { sink.write(offset, bytes, n); }, m_sink);
}

void ZipWriter::flushIfLarge() {
  if (m_buf.size() >= kFlushAt) flush();
}

void ZipWriter::flush() {
  sinkWrite(m_flushed, m_buf.data(), m_buf.size());
  m_flushed += m_buf.size();
  m_buf.clear();
}

void ZipWriter::commit() {
  if (m_entries.size() >= 0xFFFF) throw ZipError("The archive has too many entries to be written.");
  const std::uint64_t cdStart = m_flushed + m_buf.size();
  checkZip32(cdStart);
  for (const Central& c : m_entries) {
    char header[kCentralHeader];
    char* p = store32(header, 0x02014b50);
    p = store16(p, 20);
    p = store16(p, 20);
    p = storeCommonFields(p, c);
    p = store16(p, 0);
    p = store16(p, 0);
    p = store16(p, 0);
    p = store16(p, 0);
    p = store32(p, 0);
    store32(p, static_cast<std::uint32_t>(c.offset));
    m_buf.append(header, sizeof header);
    m_buf += c.name;
  }
  const std::uint64_t cdSize = m_flushed + m_buf.size() - cdStart;
  char end[kEndRecord];
  char* p = store32(end, 0x06054b50);
  p = store16(p, 0);
  p = store16(p, 0);
  p = store16(p, static_cast<std::uint16_t>(m_entries.size()));
  p = store16(p, static_cast<std::uint16_t>(m_entries.size()));
  p = store32(p, static_cast<std::uint32_t>(cdSize));
  p = store32(p, static_cast<std::uint32_t>(cdStart));
  store16(p, 0);
  m_buf.append(end, sizeof end);
  flush();
  std::visit([](auto& sink) { sink.commit(); }, m_sink);
}

}  // namespace qdx::zip
