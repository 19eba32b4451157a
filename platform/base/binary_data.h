// Bytes that may be too large to hold in memory: what a server sends back, a library
// file inside it. Held in memory when made there, else a range of an anonymous
// temporary file that goes with its last holder, so a large answer costs disk, not
// memory, and is never copied to be passed on. Copies share the bytes, which never
// change once made; reading from several threads at once is safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/unique_fd.h"

namespace qdx {

class BinaryData {
 public:
  BinaryData() = default;
  explicit BinaryData(std::vector<std::uint8_t> bytes);
  // The range [offset, offset + size) of an open file, which must hold it.
  BinaryData(std::shared_ptr<const UniqueFd> file, std::uint64_t offset, std::uint64_t size);

  std::uint64_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // Whether the bytes are in a file (else in memory).
  bool inFile() const { return m_file != nullptr; }

  // Copies the bytes from pos on into out; std::system_error when the file cannot be
  // read or ends before them, std::out_of_range past size().
  void read(std::uint64_t pos, std::span<std::uint8_t> out) const;
  // A part of these bytes, sharing them; std::out_of_range past size().
  BinaryData slice(std::uint64_t offset, std::uint64_t size) const;
  // The bytes in order, in pieces of at most kChunk bytes.
  void forEachChunk(const std::function<void(std::span<const std::uint8_t>)>& take) const;
  // The bytes in memory: the whole, or at most limit of them from the start.
  std::vector<std::uint8_t> bytes(std::uint64_t limit = UINT64_MAX) const;

  static constexpr std::size_t kChunk = 64 * 1024;

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> m_memory;
  std::shared_ptr<const UniqueFd> m_file;
  std::uint64_t m_offset = 0;
  std::uint64_t m_size = 0;
};

// A new anonymous file in folder (nobody else can open it; it goes when the last
// BinaryData of it goes), written in order and then handed over as BinaryData. One
// thread. std::system_error when the file cannot be made or written (a full disk).
class TempSpool {
 public:
  explicit TempSpool(const std::filesystem::path& folder);
  // In the platform's temporary folder.
  TempSpool();

  void write(std::span<const std::uint8_t> bytes);
  std::uint64_t size() const { return m_size; }
  // What was written; the spool is empty afterwards.
  BinaryData finish();

 private:
  std::shared_ptr<UniqueFd> m_file;
  std::uint64_t m_size = 0;
};

}  // namespace qdx
