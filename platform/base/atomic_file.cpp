#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qdx {

mode_t currentUmask() {
  // umask() can only be read by setting it, which races with other threads that
  // create files; the kernel publishes it in /proc/self/status.
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned mask = 0;
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        std::fclose(f);
        return static_cast<mode_t>(mask & 0777);
      }
    }
    std::fclose(f);
  }
  return 022;
}

AtomicFile::AtomicFile(std::filesystem::path target, FileAccess access, Durability durability)
    : m_target(std::move(target)), m_durability(durability) {
  std::filesystem::path dir = m_target.parent_path();
  if (dir.empty()) dir = ".";
  // The temporary name is cut so that a target of the longest allowed name still
  // gets one.
  const std::string name = m_target.filename().string().substr(0, 200);
  std::string pattern = (dir / ("." + name + ".XXXXXX")).string();
  // mkostemp creates with O_EXCL and mode 0600, so nothing planted is followed.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) fail("Cannot create", errno);
  m_fd.reset(fd);
  m_temp = pattern;
  if (access == FileAccess::Shared && ::fchmod(fd, 0666 & ~currentUmask()) != 0) {
    const int error = errno;
    ::unlink(m_temp.c_str());
    fail("Cannot create", error);
  }
}

AtomicFile::~AtomicFile() {
  if (!m_committed && !m_temp.empty()) ::unlink(m_temp.c_str());
}

void AtomicFile::fail(const char* what, int error) const {
  throw std::system_error(error, std::generic_category(),
                          std::string(what) + " \"" + m_target.string() + "\"");
}

void AtomicFile::write(const void* data, std::size_t size) {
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

void AtomicFile::commit() {
  finish(true);
}

void AtomicFile::commitNoReplace() {
  finish(false);
}

void AtomicFile::finish(bool replace) {
  const bool synced = m_durability == Durability::Synced;
  if (synced && ::fsync(m_fd.get()) != 0) fail("Cannot write", errno);
  if (!m_fd.close()) fail("Cannot write", errno);
  if (replace) {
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
                         FileAccess access, Durability durability) {
  AtomicFile file(target, access, durability);
  file.write(bytes);
  file.commit();
}

}  // namespace qdx
