#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace qdx {

namespace {

// Creates a new file named from pattern ("...XXXXXX" with a fresh random tail)
// with O_EXCL, so nothing planted is followed. The kernel applies the umask to
// mode as it creates the file, so the umask is never read nor the mode changed.
int createExclusive(std::string& pattern, mode_t mode) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::size_t tail = pattern.size() - 6;
  for (int tries = 0; tries < 100; ++tries) {
    std::uint64_t bits = random();
    for (std::size_t i = tail; i < pattern.size(); ++i, bits /= sizeof kLetters - 1)
      pattern[i] = kLetters[bits % (sizeof kLetters - 1)];
    const int fd = ::open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target, FileAccess access, Durability durability)
    : m_target(std::move(target)), m_durability(durability) {
  std::filesystem::path dir = m_target.parent_path();
  if (dir.empty()) dir = ".";
  // The temporary name is cut so that a target of the longest allowed name still
  // gets one.
  const std::string name = m_target.filename().string().substr(0, 200);
  std::string pattern = (dir / ("." + name + ".XXXXXX")).string();
  // mkostemp makes the file 0600 whatever the umask; a shared one is created
  // with 0666 for the kernel to apply the umask to.
  const int fd = access == FileAccess::OwnerOnly ? ::mkostemp(pattern.data(), O_CLOEXEC)
                                                 : createExclusive(pattern, 0666);
  if (fd < 0) fail("Cannot create", errno);
  m_fd.reset(fd);
  m_temp = pattern;
}

AtomicFile::~AtomicFile() {
  if (!m_committed && !m_temp.empty()) ::unlink(m_temp.c_str());
}

void AtomicFile::fail(const char* what, int error) const {
  throw std::system_error(error, std::generic_category(),
                          std::string(what) + " \"" + m_target.string() + "\"");
}

void AtomicFile::write(const void* data, std::size_t size) {
  m_flushed = false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(m_fd.get(), p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write", errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void AtomicFile::flush() {
  if (::fsync(m_fd.get()) != 0) fail("Cannot write", errno);
  m_flushed = true;
}

void AtomicFile::commit(Existing existing) {
  const bool synced = m_durability == Durability::Synced;
  if (synced && !m_flushed) flush();
  if (!m_fd.close()) fail("Cannot write", errno);
  if (existing == Existing::Replace) {
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) fail("Cannot save", errno);
  } else if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) !=
             0) {
    const int error = errno;
    // File systems without the flag still refuse a second link to a taken name.
    if (error != EINVAL && error != ENOSYS) fail("Cannot save", error);
    if (::link(m_temp.c_str(), m_target.c_str()) != 0) fail("Cannot save", errno);
    ::unlink(m_temp.c_str());
  }
  m_committed = true;
  if (!synced) return;
  // Make the rename itself durable; the data already is.
  std::filesystem::path dir = m_target.parent_path();
  if (dir.empty()) dir = ".";
  UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         FileAccess access, Durability durability, Existing existing) {
  AtomicFile file(target, access, durability);
  file.write(bytes);
  file.commit(existing);
}

}  // namespace qdx
