// Writes a zip archive to a file, entry by entry: an entry is either copied as
// the compressed bytes it already has (no inflate, no deflate), deflated from
// bytes in memory, or deflated as a stream of chunks whose sizes and checksum
// are patched into its local header afterwards. The file is written beside its
// final name and renamed over it by commit(), so a failure never leaves half a
// document behind. One thread per writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace qdx::word {

// A reusable raw-deflate stream; keeping it across documents spares zlib's
// window allocation per document.
class Deflater {
 public:
  explicit Deflater(int level = Z_DEFAULT_COMPRESSION);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void reset();
  // Appends the compressed form of data to out; finish ends the stream.
  void feed(std::string_view data, std::string& out, bool finish);

 private:
  z_stream m_z{};
};

// One entry as it is stored in an archive: the metadata and the stored bytes.
struct StoredEntry {
  std::string name;
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc = 0;
  std::uint64_t size = 0;    // uncompressed
  std::string raw;           // the bytes as stored (compressed when method is 8)
};

// Deflates data into a stored entry (used once for parts that change once).
StoredEntry deflateEntry(const std::string& name, std::string_view data, Deflater& deflater);

class ZipWriter {
 public:
  explicit ZipWriter(std::filesystem::path path);
  ~ZipWriter();  // removes the temporary file unless committed
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void addStored(const StoredEntry& entry);
  void addDeflated(const std::string& name, std::string_view data, Deflater& deflater);

  // A streamed entry: begin, any number of write calls, end.
  void beginStream(const std::string& name, Deflater& deflater);
  void writeStream(std::string_view data);
  void endStream();

  // Writes the central directory and moves the file to its final name.
  void commit();

 private:
  struct Central {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint64_t compSize, size, offset;
  };
  void putCommonFields(const Central& c);
  void writeLocalHeader(const Central& c);
  void flushIfLarge();
  void flush();
  void patch(std::uint64_t offset, const void* bytes, std::size_t n);

  std::filesystem::path m_path, m_tempPath;
  int m_fd = -1;
  std::string m_buf;
  std::uint64_t m_flushed = 0;  // bytes already written to the file
  std::vector<Central> m_entries;
  bool m_committed = false;
  // The streamed entry in progress.
  Deflater* m_streamDeflater = nullptr;
  Central m_stream{};
  std::uint16_t m_dosTime = 0, m_dosDate = 0;
};

}  // namespace qdx::word
