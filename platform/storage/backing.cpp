#include "platform/storage/backing.h"

// clang-format off
// Before the system headers: glibc's <fcntl.h> defines LOCK_WRITE as a macro,
// which would break the platform's LOCK_* constants.
#include "platform/storage/storage.h"
// clang-format on

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/unique_fd.h"

namespace qdx::storage {

namespace {

// Files that hold a user's data are created owner-only.
constexpr mode_t kNewFileMode = 0600;
// Backings refuse to grow past this; no compound file we write comes near it.
constexpr std::uint64_t kMaxSize = std::uint64_t{1} << 40;

[[noreturn]] void fail(HRESULT code, const std::string& what) {
  throw StorageError(code, what);
}

HRESULT openError(int error) {
  switch (error) {
    case ENOENT:
      return STG_E_FILENOTFOUND;
    case ENOTDIR:
      return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
      return STG_E_ACCESSDENIED;
    case EEXIST:
      return STG_E_FILEALREADYEXISTS;
    case EMFILE:
    case ENFILE:
      return STG_E_TOOMANYOPENFILES;
    case ENAMETOOLONG:
      return STG_E_INVALIDNAME;
    case ENOSPC:
    case EDQUOT:
      return STG_E_MEDIUMFULL;
    default:
      return STG_E_UNKNOWN;
  }
}

class FileBacking final : public Backing {
 public:
  // Closing the descriptor also drops the lock.
  explicit FileBacking(UniqueFd fd) : m_fd(std::move(fd)) {}

  std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pread(m_fd.get(), static_cast<char*>(out) + done, n - done,
                                static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) fail(hresultFromErrno(errno, IoDirection::reading), std::strerror(errno));
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    return done;
  }

  void writeAt(std::uint64_t offset, const void* in, std::size_t n) override {
    if (offset + n > kMaxSize) fail(STG_E_DOCFILETOOLARGE, "compound file too large");
    std::size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pwrite(m_fd.get(), static_cast<const char*>(in) + done, n - done,
                                 static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0)
        fail(hresultFromErrno(r < 0 ? errno : ENOSPC, IoDirection::writing), std::strerror(errno));
      done += static_cast<std::size_t>(r);
    }
  }

  std::uint64_t size() override {
    struct stat st {};
    if (::fstat(m_fd.get(), &st) != 0)
      fail(hresultFromErrno(errno, IoDirection::reading), std::strerror(errno));
    return static_cast<std::uint64_t>(st.st_size);
  }

  void truncate(std::uint64_t size) override {
    if (size > kMaxSize) fail(STG_E_DOCFILETOOLARGE, "compound file too large");
    if (::ftruncate(m_fd.get(), static_cast<off_t>(size)) != 0)
      fail(hresultFromErrno(errno, IoDirection::writing), std::strerror(errno));
  }

  void sync() override {
    if (::fdatasync(m_fd.get()) != 0)
      fail(hresultFromErrno(errno, IoDirection::writing), std::strerror(errno));
  }

 private:
  UniqueFd m_fd;
};

}  // namespace

HRESULT hresultFromErrno(int error, IoDirection direction) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return STG_E_MEDIUMFULL;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBADF:
      return STG_E_ACCESSDENIED;
    case ENOMEM:
      return STG_E_INSUFFICIENTMEMORY;
    default:
      return direction == IoDirection::writing ? STG_E_WRITEFAULT : STG_E_READFAULT;
  }
}

std::unique_ptr<Backing> openFileBacking(const std::string& path, BackingAccess access,
                                         Disposition disposition, ShareMode share) {
  // A FIFO or a device is refused without waiting on it. A new file is never made
  // through a link planted at its name.
  int flags = (access == BackingAccess::readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  if (disposition != Disposition::existing)
    flags |= O_CREAT | O_NOFOLLOW | (disposition == Disposition::createNew ? O_EXCL : 0);
  UniqueFd fd = openRegularFile(path.c_str(), flags, kNewFileMode);
  if (!fd && errno == ENXIO) fail(STG_E_ACCESSDENIED, path + ": not a regular file");
  if (!fd) fail(openError(errno), path + ": " + std::strerror(errno));
  // flock locks belong to the open file description, so a second open in this
  // process conflicts just like one in another process.
  const int op = (share == ShareMode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int rc = 0;
  if (share != ShareMode::none) {
    do rc = ::flock(fd.get(), op);
    while (rc != 0 && errno == EINTR);
  }
  if (rc != 0) {
    if (errno == EWOULDBLOCK) fail(STG_E_SHAREVIOLATION, path + ": the file is in use");
    fail(STG_E_LOCKVIOLATION, path + ": " + std::strerror(errno));
  }
  auto backing = std::make_unique<FileBacking>(std::move(fd));
  // Only now that the lock is ours may an existing file be emptied.
  if (disposition == Disposition::replace) backing->truncate(0);
  return backing;
}

std::size_t MemoryBacking::readAt(std::uint64_t offset, void* out, std::size_t n) {
  if (offset >= m_bytes.size()) return 0;
  const std::size_t count = std::min<std::uint64_t>(n, m_bytes.size() - offset);
  std::memcpy(out, m_bytes.data() + offset, count);
  return count;
}

void MemoryBacking::writeAt(std::uint64_t offset, const void* in, std::size_t n) {
  if (offset + n > kMaxSize) fail(STG_E_DOCFILETOOLARGE, "compound file too large");
  if (m_bytes.size() < offset + n) m_bytes.resize(offset + n);
  std::memcpy(m_bytes.data() + offset, in, n);
}

void MemoryBacking::truncate(std::uint64_t size) {
  if (size > kMaxSize) fail(STG_E_DOCFILETOOLARGE, "compound file too large");
  m_bytes.resize(size);
}

}  // namespace qdx::storage
