#include "platform/zip/archive.h"

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/idle_pool.h"

namespace qdx::zip {
namespace {

std::mutex g_limitsLock;
Limits g_limits;

std::string libzipMessage(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};

// Deflaters between saves. zlib's state is a quarter of a megabyte that a fresh
// Deflater allocates and clears again, which costs far more than deflating a small
// archive (a transfer's request or answer); saves come one after another, from
// whichever thread.
IdlePool<Deflater>& deflaterPool() {
  static IdlePool<Deflater> pool(8);  // as many as saves commonly run at once
  return pool;
}

std::vector<std::uint8_t> readEntry(zip_t* archive, zip_uint64_t index, std::uint64_t cap) {
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) throw ZipError(std::string("zip entry cannot be read: ") + zip_strerror(archive));
  std::vector<std::uint8_t> content;
  // Grown once: a large entry is not copied on its way in.
  content.reserve(static_cast<std::size_t>(cap));
  std::uint8_t buffer[65536];
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0)
      throw ZipError(std::string("zip entry is corrupt: ") + zip_file_strerror(file.get()));
    if (n == 0) break;
    if (content.size() + static_cast<std::uint64_t>(n) > cap)
      throw ZipLimitError("zip entry larger than the allowed size");
    content.insert(content.end(), buffer, buffer + n);
  }
  return content;
}

// Inflates data piece by piece into consume (windowBits 16+15 reads gzip, -15 raw
// deflate). The size is counted as it comes, whatever the stream says of itself:
// ZipLimitError past cap, ZipError for a corrupt or truncated stream.
template <class Consume>
void inflateEach(std::span<const std::uint8_t> data, int windowBits, std::uint64_t cap,
                 Consume&& consume) {
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) throw ZipError("zlib cannot start inflating");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  std::uint64_t total = 0;
  std::uint8_t buffer[65536];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) throw ZipError("compressed data is corrupt");
    const std::size_t produced = sizeof buffer - z.avail_out;
    total += produced;
    if (total > cap) throw ZipLimitError("decoded data larger than the allowed size");
    consume(buffer, produced);
    if (rc == Z_OK && produced == 0 && z.avail_in == 0)
      throw ZipError("compressed data is truncated");
  }
}

// Counted first, kept second: a stream past the cap is refused before anything of it
// is held, and one within it is held once, at its true size, never regrown.
std::vector<std::uint8_t> inflateWith(std::span<const std::uint8_t> data, int windowBits,
                                      std::uint64_t cap) {
  std::uint64_t size = 0;
  inflateEach(data, windowBits, cap, [&](const std::uint8_t*, std::size_t n) { size += n; });
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(size));
  inflateEach(data, windowBits, size, [&](const std::uint8_t* piece, std::size_t n) {
    out.insert(out.end(), piece, piece + n);
  });
  return out;
}

std::vector<std::uint8_t> deflateWith(std::span<const std::uint8_t> data, int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw ZipError("zlib cannot start deflating");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, deflateEnd);
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw ZipError("deflate failed");
  out.resize(z.total_out);
  return out;
}

}  // namespace

Limits limits() {
  std::lock_guard lock(g_limitsLock);
  return g_limits;
}

void setLimits(const Limits& value) {
  std::lock_guard lock(g_limitsLock);
  g_limits = value;
}

MemoryArchive MemoryArchive::open(std::span<const std::uint8_t> bytes) {
  return open(bytes, limits());
}

struct ArchiveReader::Archive {
  std::unique_ptr<zip_t, ArchiveCloser> handle;
};

ArchiveReader::ArchiveReader(std::span<const std::uint8_t> bytes, const Limits& caps)
    : m_archive(std::make_unique<Archive>()), m_caps(caps) {
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, SourceFree> source(
      zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
  if (!source) throw ZipError("zip archive cannot be opened: " + libzipMessage(&error));
  m_archive->handle.reset(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!m_archive->handle) throw ZipError("not a zip archive: " + libzipMessage(&error));
  source.release();  // the archive owns it now
  zip_error_fini(&error);

  zip_t* archive = m_archive->handle.get();
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  if (entries < 0 || static_cast<std::uint64_t>(entries) > caps.maxEntries)
    throw ZipLimitError("zip archive holds more entries than allowed");
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
      throw ZipError(std::string("zip entry has no size: ") + zip_strerror(archive));
    m_sizes.push_back(st.size);
    m_recordedSize += std::min<std::uint64_t>(st.size, UINT64_MAX - m_recordedSize);
  }
}

ArchiveReader::~ArchiveReader() = default;

std::string ArchiveReader::name(std::size_t index) const {
  const char* name =
      zip_get_name(m_archive->handle.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
  if (!name)
    throw ZipError(std::string("zip entry has no name: ") + zip_strerror(m_archive->handle.get()));
  return name;
}

std::vector<std::uint8_t> ArchiveReader::read(std::size_t index) {
  const std::uint64_t left = m_caps.maxTotalSize - std::min(m_caps.maxTotalSize, m_inflated);
  const std::uint64_t cap = std::min(m_caps.maxEntrySize, left);
  const std::uint64_t recorded = m_sizes.at(index);
  // Refused before a byte is inflated.
  if (recorded > m_caps.maxEntrySize) throw ZipLimitError("zip entry larger than the allowed size");
  if (recorded > left) throw ZipLimitError("zip archive larger than the allowed size");
  std::vector<std::uint8_t> content;
  try {
    content = readEntry(m_archive->handle.get(), static_cast<zip_uint64_t>(index),
                        std::min(cap, recorded));
  } catch (const ZipLimitError&) {
    // Within the caps, it outgrew only its own record: a corrupt archive.
    if (recorded <= cap) throw ZipError("zip entry larger than its recorded size");
    throw;
  }
  m_inflated += content.size();
  return content;
}

MemoryArchive MemoryArchive::open(std::span<const std::uint8_t> bytes, const Limits& caps) {
  ArchiveReader reader(bytes, caps);
  if (reader.recordedSize() > caps.maxTotalSize)
    throw ZipLimitError("zip archive larger than the allowed size");
  MemoryArchive result;
  for (std::size_t i = 0; i < reader.count(); ++i)
    result.m_entries.push_back({reader.name(i), reader.read(i)});
  return result;
}

void MemoryArchive::add(std::string name, std::vector<std::uint8_t> content) {
  m_entries.push_back({std::move(name), std::move(content)});
}

std::vector<std::uint8_t> MemoryArchive::save() const {
  std::vector<std::uint8_t> bytes;
  ZipWriter writer(bytes);
  // Each entry starts the deflater afresh: a pooled one deflates as a new one would.
  std::unique_ptr<Deflater> deflater = deflaterPool().take();
  if (!deflater) deflater = std::make_unique<Deflater>();
  for (const Entry& entry : m_entries)
    writer.addDeflated(entry.name,
                       {reinterpret_cast<const char*>(entry.content.data()), entry.content.size()},
                       *deflater);
  writer.commit();
  deflaterPool().give(std::move(deflater));
  return bytes;
}

std::vector<std::uint8_t> gzipDecode(std::span<const std::uint8_t> data, std::uint64_t cap) {
  return inflateWith(data, 16 + MAX_WBITS, cap);
}
std::vector<std::uint8_t> rawInflate(std::span<const std::uint8_t> data, std::uint64_t cap) {
  return inflateWith(data, -MAX_WBITS, cap);
}
std::vector<std::uint8_t> gzipEncode(std::span<const std::uint8_t> data) {
  return deflateWith(data, 16 + MAX_WBITS);
}
std::vector<std::uint8_t> rawDeflate(std::span<const std::uint8_t> data) {
  return deflateWith(data, -MAX_WBITS);
}

}  // namespace qdx::zip
