#include "ui/framework/crc32.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "platform/vcl/classes.h"

namespace qdx {
namespace {

// The standard CRC-32 table (reflected polynomial 0xEDB88320) as its 1024 bytes in
// little-endian order. The loop reads four bytes at byte offsets 0 to 255, so only
// the first 259 bytes are ever used.
constexpr std::array<BYTE, 1024> makeTable() {
  std::array<BYTE, 1024> bytes{};
  for (DWORD n = 0; n < 256; ++n) {
    DWORD c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    for (int b = 0; b < 4; ++b) bytes[n * 4 + b] = static_cast<BYTE>(c >> (8 * b));
  }
  return bytes;
}
constexpr std::array<BYTE, 1024> kTable = makeTable();

DWORD tableAt(unsigned offset) {
  return DWORD(kTable[offset]) | DWORD(kTable[offset + 1]) << 8 | DWORD(kTable[offset + 2]) << 16 |
         DWORD(kTable[offset + 3]) << 24;
}

// The message names the file as the caller gave it (a wide text, shown in ANSI).
[[noreturn]] void failOpen(WideStringView fileName, int error) {
  throw vcl::EStreamError("Cannot open file \"%s\". %s", {fileName, std::strerror(error)});
}

}  // namespace

DWORD UpdateCRC32(DWORD crc, const void* buffer, std::size_t length) {
  if (buffer == nullptr || length == 0) return crc;
  const auto* p = static_cast<const BYTE*>(buffer);
  for (std::size_t n = 0; n < length; ++n) {
    const unsigned i = (crc ^ p[n]) & 0xFF;
    crc = (crc >> 8) ^ tableAt(i);
  }
  return crc;
}

DWORD BufferCRC32(const void* buffer, std::size_t length) {
  return ~UpdateCRC32(0xFFFFFFFFu, buffer, length);
}

LONG FileCRC32(WideStringView fileName) {
  const std::string path = utf16ToUtf8(fileName);
  // Anything but a regular file is refused before it is read: a FIFO would hold the
  // open until a writer came.
  UniqueFd fd = openRegularFile(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (!fd) failOpen(fileName, errno);
  // Deny write: the same lock a reader takes elsewhere in the platform, refused while
  // a writer holds the file exclusively.
  int rc;
  do rc = ::flock(fd.get(), LOCK_SH | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) failOpen(fileName, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) failOpen(fileName, errno);

  std::vector<BYTE> bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  BYTE chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw vcl::EStreamError(vcl::msg::kReadError);
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return static_cast<LONG>(BufferCRC32(bytes.data(), bytes.size()));
}

}  // namespace qdx
