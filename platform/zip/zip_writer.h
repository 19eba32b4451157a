// Writes a zip archive, entry by entry: an entry is either copied as the
// compressed bytes it already has (no inflate, no deflate), deflated from bytes
// in memory, or deflated as a stream of chunks whose sizes and checksum are
// patched into its local header afterwards. The archive goes to a file, through
// the platform's atomic writer, or to bytes in memory; either way a failure never
// leaves half an archive behind. One thread per writer.
//
// Why not libzip, which reads our archives: a mail merge writes one document per
// record from one template, and all of a document's parts but one or two are the
// template's, unchanged. Copying their stored (compressed) bytes as they are,
// instead of inflating and deflating them again per document, is most of the
// merge's speed (bench/word_merge measures it); libzip can copy an entry only
// from an archive it has open, and its writer rebuilds the file on close.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/atomic_file.h"

namespace qdx::zip {

// An archive that the zip format cannot hold (4 GB and 65,535 entries without
// the 64-bit extensions, which the writer does not write), or a failed deflate.
// Failures of the file itself are std::system_error from the atomic writer.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
  std::uint64_t size = 0;  // uncompressed
  std::string raw;         // the bytes as stored (compressed when method is 8)
};

// Deflates data into a stored entry (used once for parts that change once); data no
// longer than storeUpTo is kept as it is, as ZipWriter::addDeflated keeps it.
StoredEntry deflateEntry(const std::string& name, std::string_view data, Deflater& deflater,
                         std::size_t storeUpTo = 0);

// Where a writer's bytes go: write puts n bytes at offset, which is the end of
// what was written so far or, to patch a header, inside it; commit completes it.
class FileSink {
 public:
  FileSink(std::filesystem::path path, FileAccess access, Durability durability);
  FileSink(const FolderHandle& folder, std::string_view name, FileAccess access,
           Durability durability, Staging staging);
  void write(std::uint64_t offset, const char* bytes, std::size_t n);
  void commit() { m_file.commit(); }

 private:
  AtomicFile m_file;
};

class BufferSink {
 public:
  explicit BufferSink(std::vector<std::uint8_t>& out) : m_out(out) {}
  void write(std::uint64_t offset, const char* bytes, std::size_t n);
  // The caller's buffer receives the archive only now, whole.
  void commit() { m_out = std::move(m_bytes); }

 private:
  std::vector<std::uint8_t>& m_out;
  std::vector<std::uint8_t> m_bytes;
};

class ZipWriter {
 public:
  ZipWriter(std::filesystem::path path, FileAccess access, Durability durability);
  // The archive name in folder, which must outlive the writer; staging as the
  // platform's atomic writer takes it (Unnamed or InPlace).
  ZipWriter(const FolderHandle& folder, std::string_view name, FileAccess access,
            Durability durability, Staging staging = Staging::Unnamed);
  // The archive in memory: out holds it once commit returns, and is left alone
  // until then. out must outlive the writer.
  explicit ZipWriter(std::vector<std::uint8_t>& out);
  ~ZipWriter() = default;  // a file's temporary goes unless committed
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void addStored(const StoredEntry& entry);
  // storeUpTo, here and for a stream: an entry whose data is no longer is stored as
  // it is instead of deflated. For bulk output of small parts (a merge's letters),
  // where deflate's fixed cost per entry outweighs the bytes it would save.
  void addDeflated(const std::string& name, std::string_view data, Deflater& deflater,
                   std::size_t storeUpTo = 0);

  // A streamed entry: begin, any number of write calls, end.
  void beginStream(const std::string& name, Deflater& deflater, std::size_t storeUpTo = 0);
  void writeStream(std::string_view data);
  void endStream();

  // Writes the central directory and moves the file to its final name (or hands
  // the bytes to the caller's buffer).
  void commit();

 private:
  struct Central {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint64_t compSize, size, offset;
  };
  void start();
  char* storeCommonFields(char* p, const Central& c) const;
  void writeLocalHeader(const Central& c);
  void flushIfLarge();
  void flush();
  void patch(std::uint64_t offset, const char* bytes, std::size_t n);
  void sinkWrite(std::uint64_t offset, const char* bytes, std::size_t n);

  std::variant<FileSink, BufferSink> m_sink;
  std::string m_buf;
  std::uint64_t m_flushed = 0;  // bytes already handed to the sink
  std::vector<Central> m_entries;
  // The streamed entry in progress; while it may still be stored, its data waits
  // undeflated after its local header in m_buf.
  Deflater* m_streamDeflater = nullptr;
  Central m_stream{};
  std::size_t m_storeUpTo = 0;
  bool m_streamHeld = false;
  std::string m_held;  // the held data on its way to the deflater
  std::uint16_t m_dosTime = 0, m_dosDate = 0;
};

}  // namespace qdx::zip
