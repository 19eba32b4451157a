#include "platform/zip/archive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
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

// libzip's view of a BinaryData: it reads the archive through BinaryData::read, a
// piece at a time, so an archive in a file is never loaded whole.
struct DataSource {
  BinaryData data;
  std::uint64_t pos = 0;
  zip_error_t error;
};

zip_int64_t readDataSource(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* source = static_cast<DataSource*>(state);
  const std::uint64_t size = source->data.size();
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      source->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::uint64_t n = std::min<std::uint64_t>(len, size - source->pos);
      try {
        source->data.read(source->pos, {static_cast<std::uint8_t*>(data), n});
      } catch (const std::exception&) {
        zip_error_set(&source->error, ZIP_ER_READ, EIO);
        return -1;
      }
      source->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (len < sizeof(zip_stat_t)) {
        zip_error_set(&source->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = st->comp_size = size;
      st->comp_method = ZIP_CM_STORE;
      st->encryption_method = ZIP_EM_NONE;
      st->valid =
          ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source->error);
      delete source;
      return 0;
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t pos =
          zip_source_seek_compute_offset(source->pos, size, data, len, &source->error);
      if (pos < 0) return -1;
      source->pos = static_cast<std::uint64_t>(pos);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(source->pos);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Opens an archive over source, which it takes over (freed here when it is no archive).
zip_t* openArchive(zip_source_t* source, zip_error_t* error) {
  std::unique_ptr<zip_source_t, SourceFree> owned(source);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, error);
  if (!archive) throw ZipError("not a zip archive: " + libzipMessage(error));
  owned.release();  // the archive owns it now
  zip_error_fini(error);
  return archive;
}

// Inflates piece by piece (windowBits 16+15 reads gzip, -15 raw deflate), taking the
// compressed bytes from next (an empty piece when there are no more) and handing
// what comes out to out. The size is counted as it comes, whatever the stream says
// of itself. The stream's end ends it: what follows is not read.
void inflateLoop(int windowBits, const std::function<std::span<const std::uint8_t>()>& next,
                 std::uint64_t cap, const std::function<void(std::span<const std::uint8_t>)>& out) {
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) throw ZipError("zlib cannot start inflating");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  std::vector<std::uint8_t> buffer(BinaryData::kChunk);
  std::uint64_t total = 0;
  bool inputLeft = true;
  for (;;) {
    if (z.avail_in == 0 && inputLeft) {
      const std::span<const std::uint8_t> piece = next();
      inputLeft = !piece.empty();
      z.next_in = const_cast<Bytef*>(piece.data());
      z.avail_in = static_cast<uInt>(piece.size());
    }
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = buffer.size() - z.avail_out;
    // No progress without input: the stream ends early.
    if (rc == Z_BUF_ERROR && !inputLeft) throw ZipError("compressed data is truncated");
    if (rc != Z_OK && rc != Z_STREAM_END) throw ZipError("compressed data is corrupt");
    total += produced;
    if (total > cap) throw ZipLimitError("decoded data larger than the allowed size");
    if (produced) out({buffer.data(), produced});
    if (rc == Z_STREAM_END) return;
    if (produced == 0 && z.avail_in == 0 && !inputLeft)
      throw ZipError("compressed data is truncated");
  }
}

int windowBitsOf(Encoding kind) {
  return kind == Encoding::Gzip ? 16 + MAX_WBITS : -MAX_WBITS;
}

// Counted first, kept second: a stream past the cap is refused before anything of it
// is held, and one within it is held once, at its true size, never regrown.
std::vector<std::uint8_t> inflateSpan(Encoding kind, std::span<const std::uint8_t> data,
                                      std::uint64_t cap) {
  const auto inflateOnce = [&](std::uint64_t bound,
                               const std::function<void(std::span<const std::uint8_t>)>& out) {
    std::size_t pos = 0;
    // zlib counts its input in 32 bits.
    const auto next = [&] {
      const std::span<const std::uint8_t> piece =
          data.subspan(pos, std::min<std::size_t>(data.size() - pos, 1u << 30));
      pos += piece.size();
      return piece;
    };
    inflateLoop(windowBitsOf(kind), next, bound, out);
  };
  std::uint64_t size = 0;
  inflateOnce(cap, [&](std::span<const std::uint8_t> piece) { size += piece.size(); });
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(size));
  inflateOnce(size, [&](std::span<const std::uint8_t> piece) {
    out.insert(out.end(), piece.begin(), piece.end());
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
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) throw ZipError("zip archive cannot be opened: " + libzipMessage(&error));
  m_archive->handle.reset(openArchive(source, &error));
  readDirectory();
}

ArchiveReader::ArchiveReader(const BinaryData& archive, const Limits& caps)
    : m_archive(std::make_unique<Archive>()), m_caps(caps) {
  zip_error_t error;
  zip_error_init(&error);
  auto state = std::make_unique<DataSource>();
  state->data = archive;
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function_create(readDataSource, state.get(), &error);
  if (!source) {
    zip_error_fini(&state->error);
    throw ZipError("zip archive cannot be opened: " + libzipMessage(&error));
  }
  state.release();  // the source frees it
  m_archive->handle.reset(openArchive(source, &error));
  readDirectory();
}

void ArchiveReader::readDirectory() {
  zip_t* archive = m_archive->handle.get();
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  if (entries < 0 || static_cast<std::uint64_t>(entries) > m_caps.maxEntries)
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

std::uint64_t ArchiveReader::allowedSize(std::size_t index) const {
  const std::uint64_t recorded = m_sizes.at(index);
  if (recorded > m_caps.maxEntrySize) throw ZipLimitError("zip entry larger than the allowed size");
  if (recorded > m_caps.maxTotalSize - std::min(m_caps.maxTotalSize, m_inflated))
    throw ZipLimitError("zip archive larger than the allowed size");
  return recorded;
}

void ArchiveReader::readTo(std::size_t index,
                           const std::function<void(std::span<const std::uint8_t>)>& out) {
  // Refused before a byte is inflated; within the caps, the record bounds the entry.
  const std::uint64_t recorded = allowedSize(index);
  zip_t* archive = m_archive->handle.get();
  std::unique_ptr<zip_file_t, FileCloser> file(
      zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!file) throw ZipError(std::string("zip entry cannot be read: ") + zip_strerror(archive));
  std::vector<std::uint8_t> buffer(BinaryData::kChunk);
  std::uint64_t done = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0)
      throw ZipError(std::string("zip entry is corrupt: ") + zip_file_strerror(file.get()));
    if (n == 0) return;
    done += static_cast<std::uint64_t>(n);
    // It outgrew only its own record: a corrupt archive.
    if (done > recorded) throw ZipError("zip entry larger than its recorded size");
    // What the caller has been handed counts, whether or not the rest follows.
    m_inflated += static_cast<std::uint64_t>(n);
    out({buffer.data(), static_cast<std::size_t>(n)});
  }
}

std::vector<std::uint8_t> ArchiveReader::read(std::size_t index) {
  std::vector<std::uint8_t> content;
  // Grown once: a large entry is not copied on its way in.
  content.reserve(static_cast<std::size_t>(allowedSize(index)));
  readTo(index, [&](std::span<const std::uint8_t> piece) {
    content.insert(content.end(), piece.begin(), piece.end());
  });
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

void inflateTo(Encoding kind, const BinaryData& data, std::uint64_t cap,
               const std::function<void(std::span<const std::uint8_t>)>& out) {
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(BinaryData::kChunk, data.size()));
  std::uint64_t pos = 0;
  const auto next = [&]() -> std::span<const std::uint8_t> {
    const std::span<std::uint8_t> piece(buffer.data(),
                                        std::min<std::uint64_t>(buffer.size(), data.size() - pos));
    data.read(pos, piece);
    pos += piece.size();
    return piece;
  };
  inflateLoop(windowBitsOf(kind), next, cap, out);
}

std::vector<std::uint8_t> gzipDecode(std::span<const std::uint8_t> data, std::uint64_t cap) {
  return inflateSpan(Encoding::Gzip, data, cap);
}
std::vector<std::uint8_t> rawInflate(std::span<const std::uint8_t> data, std::uint64_t cap) {
  return inflateSpan(Encoding::RawDeflate, data, cap);
}
std::vector<std::uint8_t> gzipEncode(std::span<const std::uint8_t> data) {
  return deflateWith(data, 16 + MAX_WBITS);
}
std::vector<std::uint8_t> rawDeflate(std::span<const std::uint8_t> data) {
  return deflateWith(data, -MAX_WBITS);
}

}  // namespace qdx::zip
