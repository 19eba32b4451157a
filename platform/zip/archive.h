// Zip archives: named entries, deflated when written (by ZipWriter), read back by
// libzip from memory or from a file, whole or piece by piece. Opening a hostile
// archive cannot exhaust memory: entry count, entry size and total size are capped by
// a process-wide setting, and the sizes are counted while inflating, never taken from
// the archive's headers. The zlib decoders (gzip and raw deflate) take their caller's
// cap. What is handed over piece by piece costs one piece of memory, whatever its
// size. Archives belong to one thread; the limits may be read and changed from any
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/binary_data.h"
#include "platform/zip/zip_writer.h"

namespace qdx::zip {

struct Limits {
  std::uint64_t maxEntrySize = 512ull << 20;   // one entry
  std::uint64_t maxTotalSize = 1024ull << 20;  // all entries of one archive
  std::uint64_t maxEntries = 65535;
};
Limits limits();
void setLimits(const Limits& value);

// An archive refused because it breaks a cap.
class ZipLimitError : public ZipError {
 public:
  using ZipError::ZipError;
};

// An archive's directory, read without inflating anything; entries are inflated one
// at a time, on request. What the directory says an archive or entry cannot be is
// refused before anything is inflated: more entries than the caps allow (at once), an
// entry whose recorded size passes a cap (when it is read). An entry is inflated no
// further than its recorded size nor the caps, so a directory that lies costs no more
// than the truth would. One thread.
class ArchiveReader {
 public:
  // ZipError when the bytes are no zip archive, ZipLimitError when it holds more
  // entries than caps.maxEntries. The bytes must outlive the reader.
  ArchiveReader(std::span<const std::uint8_t> bytes, const Limits& caps);
  // The same for an archive that may be in a file, which libzip reads a part at a
  // time: the archive is never loaded whole. The reader keeps its own share of it.
  ArchiveReader(const BinaryData& archive, const Limits& caps);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  std::size_t count() const { return m_sizes.size(); }
  // What the entries' records say they inflate to, together.
  std::uint64_t recordedSize() const { return m_recordedSize; }
  std::string name(std::size_t index) const;
  // The entry's content; ZipLimitError past a cap (what the entries read before took
  // counts against the total), ZipError when it is corrupt.
  std::vector<std::uint8_t> read(std::size_t index);
  // The entry's content handed to out in pieces (at most BinaryData::kChunk), in
  // order; the caps and errors of read(), out seeing no byte past a cap or past
  // the entry's record. What out was handed counts against the total even when
  // the rest fails.
  void readTo(std::size_t index, const std::function<void(std::span<const std::uint8_t>)>& out);

 private:
  void readDirectory();
  // The entry's recorded size, which bounds it; ZipLimitError when it passes a cap.
  std::uint64_t allowedSize(std::size_t index) const;

  struct Archive;
  std::unique_ptr<Archive> m_archive;
  Limits m_caps;
  std::vector<std::uint64_t> m_sizes;  // as recorded in the directory
  std::uint64_t m_recordedSize = 0;
  std::uint64_t m_inflated = 0;
};

class MemoryArchive {
 public:
  struct Entry {
    std::string name;
    std::vector<std::uint8_t> content;
  };

  MemoryArchive() = default;
  // Reads every entry of a zip archive; ZipError when it is not one, ZipLimitError
  // when it breaks a cap: the process-wide ones, or caps of the caller's own (a
  // server holds requests far below what a document may hold).
  static MemoryArchive open(std::span<const std::uint8_t> bytes);
  static MemoryArchive open(std::span<const std::uint8_t> bytes, const Limits& caps);

  void add(std::string name, std::vector<std::uint8_t> content);
  std::size_t count() const { return m_entries.size(); }
  const Entry& entry(std::size_t index) const { return m_entries.at(index); }
  // The archive's bytes, each entry deflated.
  std::vector<std::uint8_t> save() const;

 private:
  std::vector<Entry> m_entries;
};

// zlib decoders. What the stream inflates to is counted, never taken from its
// trailer: ZipLimitError past cap (the caller's bound for what it reads, before
// anything of it is held), ZipError for a corrupt or truncated stream. A gzip
// stream's first member is decoded; whatever follows the stream's end is ignored.
enum class Encoding { Gzip, RawDeflate };
// Decodes data piece by piece, reading it a piece at a time, and hands each decoded
// piece (at most BinaryData::kChunk) to out, in order. ZipLimitError as soon as more
// than cap would come out (out sees no byte past cap); ZipError for a corrupt or
// truncated stream (out may have seen a first part).
void inflateTo(Encoding kind, const BinaryData& data, std::uint64_t cap,
               const std::function<void(std::span<const std::uint8_t>)>& out);
// The whole of it in memory.
std::vector<std::uint8_t> gzipDecode(std::span<const std::uint8_t> data, std::uint64_t cap);
std::vector<std::uint8_t> rawInflate(std::span<const std::uint8_t> data, std::uint64_t cap);
// Encoders, for servers and tests.
std::vector<std::uint8_t> gzipEncode(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> rawDeflate(std::span<const std::uint8_t> data);

}  // namespace qdx::zip
