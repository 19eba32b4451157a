#include "platform/base/binary_data.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/base/root.h"

// After the platform headers: the system ones define macros that would clash.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qdx {

BinaryData::BinaryData(std::vector<std::uint8_t> bytes) : m_size(bytes.size()) {
  if (!bytes.empty())
    m_memory = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

BinaryData::BinaryData(std::shared_ptr<const UniqueFd> file, std::uint64_t offset,
                       std::uint64_t size)
    : m_file(size ? std::move(file) : nullptr), m_offset(offset), m_size(size) {
  if (m_size == 0) m_offset = 0;
}

void BinaryData::read(std::uint64_t pos, std::span<std::uint8_t> out) const {
  if (pos > m_size || out.size() > m_size - pos) throw std::out_of_range("BinaryData::read");
  if (out.empty()) return;
  if (!m_file) {
    std::memcpy(out.data(), m_memory->data() + m_offset + pos, out.size());
    return;
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(m_file->get(), out.data() + done, out.size() - done,
                              static_cast<off_t>(m_offset + pos + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "Cannot read a spooled answer");
    }
    // Shorter than it was written: someone cut the file.
    if (n == 0)
      throw std::system_error(EIO, std::generic_category(), "Cannot read a spooled answer");
    done += static_cast<std::size_t>(n);
  }
}

BinaryData BinaryData::slice(std::uint64_t offset, std::uint64_t size) const {
  if (offset > m_size || size > m_size - offset) throw std::out_of_range("BinaryData::slice");
  BinaryData part;
  if (size == 0) return part;
  part.m_memory = m_memory;
  part.m_file = m_file;
  part.m_offset = m_offset + offset;
  part.m_size = size;
  return part;
}

void BinaryData::forEachChunk(
    const std::function<void(std::span<const std::uint8_t>)>& take) const {
  if (m_size == 0) return;
  if (!m_file) {
    for (std::uint64_t pos = 0; pos < m_size; pos += kChunk)
      take(std::span(m_memory->data() + m_offset + pos,
                     std::min<std::uint64_t>(kChunk, m_size - pos)));
    return;
  }
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(kChunk, m_size));
  for (std::uint64_t pos = 0; pos < m_size; pos += buffer.size()) {
    const std::span<std::uint8_t> piece(buffer.data(),
                                        std::min<std::uint64_t>(buffer.size(), m_size - pos));
    read(pos, piece);
    take(piece);
  }
}

std::vector<std::uint8_t> BinaryData::bytes(std::uint64_t limit) const {
  std::vector<std::uint8_t> out(std::min(limit, m_size));
  read(0, out);
  return out;
}

TempSpool::TempSpool(const std::filesystem::path& folder) : m_file(std::make_shared<UniqueFd>()) {
  // Unnamed from the start where the file system can; else named for a moment only.
  m_file->reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!*m_file) {
    std::string name = (folder / "qdx-spool-XXXXXX").string();
    m_file->reset(::mkostemp(name.data(), O_CLOEXEC));
    if (!*m_file)
      throw std::system_error(errno, std::generic_category(),
                              "Cannot make a temporary file in \"" + folder.string() + "\"");
    ::unlink(name.c_str());
  }
}

TempSpool::TempSpool() : TempSpool(platformDir(PlatformDir::Temp, CreateFolder::IfMissing)) {}

void TempSpool::write(std::span<const std::uint8_t> bytes) {
  if (!m_file) throw std::logic_error("TempSpool::write after finish");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_file->get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "Cannot write a temporary file");
    }
    done += static_cast<std::size_t>(n);
  }
  m_size += bytes.size();
}

BinaryData TempSpool::finish() {
  if (!m_file) return {};
  BinaryData data(std::shared_ptr<const UniqueFd>(std::move(m_file)), 0, m_size);
  m_size = 0;
  return data;
}

}  // namespace qdx
