#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace qdx {

namespace {

// Calls make(name) with pattern's tail ("...XXXXXX") filled at random until it
// succeeds or fails otherwise than for a name already taken; pattern is left
// holding the last name tried.
template <typename Make>
int withFreshName(std::string& pattern, Make make) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::size_t tail = pattern.size() - 6;
  for (int tries = 0; tries < 100; ++tries) {
    std::uint64_t bits = random();
    for (std::size_t i = tail; i < pattern.size(); ++i, bits /= sizeof kLetters - 1)
      pattern[i] = kLetters[bits % (sizeof kLetters - 1)];
    const int rc = make(pattern.c_str());
    if (rc >= 0 || errno != EEXIST) return rc;
  }
  errno = EEXIST;
  return -1;
}

// Creates a new file in dirFd named from pattern with O_EXCL, so nothing planted
// is followed. The kernel applies the umask to mode as it creates the file, so
// the umask is never read nor the mode changed.
int createExclusive(int dirFd, std::string& pattern, mode_t mode) {
  return withFreshName(pattern, [&](const char* name) {
    return ::openat(dirFd, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  });
}

// An unnamed file in the folder (relative to dirFd), or -1 where there can be none:
// file systems without O_TMPFILE, or no /proc to link it in through (linking by
// descriptor alone needs a privilege). The umask applies as for a named file.
int createUnnamed(int dirFd, const char* folder, mode_t mode) {
  static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
  if (!procFds) return -1;
  return ::openat(dirFd, folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// The temporary name is cut so that a target of the longest allowed name still
// gets one.
std::string tempPattern(std::string_view name) {
  std::string pattern = ".";
  pattern += name.substr(0, 200);
  pattern += ".XXXXXX";
  return pattern;
}

}  // namespace

FolderHandle::FolderHandle(std::filesystem::path folder) : m_path(std::move(folder)) {
  // A folder that may be written but not listed can still be held by path only.
  int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(m_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw std::system_error(errno, std::generic_category(),
                            "Cannot open \"" + m_path.string() + "\"");
  m_fd.reset(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    throw std::system_error(errno, std::generic_category(),
                            "Cannot open \"" + m_path.string() + "\"");
  m_device = st.st_dev;
  m_inode = st.st_ino;
}

FolderHandle::FolderHandle(std::filesystem::path folder, UniqueFd fd)
    : m_path(std::move(folder)), m_fd(std::move(fd)) {
  struct stat st {};
  if (::fstat(m_fd.get(), &st) != 0)
    throw std::system_error(errno, std::generic_category(),
                            "Cannot open \"" + m_path.string() + "\"");
  m_device = st.st_dev;
  m_inode = st.st_ino;
}

namespace {

// The folder name in dirFd, opened without following a link; a folder that may be
// written but not listed is still opened, for what is named in it.
int openFolderAt(int dirFd, const char* name, int follow) {
  const int flags = O_DIRECTORY | O_CLOEXEC | follow;
  int fd = ::openat(dirFd, name, O_RDONLY | flags);
  if (fd < 0 && errno == EACCES) fd = ::openat(dirFd, name, O_PATH | flags);
  return fd;
}

// Where a descriptor's folder is now, as the kernel names it.
std::string realPathOf(int fd) {
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink(self, error);
  return error ? std::string() : path.string();
}

}  // namespace

FolderHandle FolderHandle::below(const std::filesystem::path& root,
                                 const std::filesystem::path& relative, LastFolder last) {
  const auto failure = [](int error, const char* what, const std::filesystem::path& folder) {
    return std::system_error(error, std::generic_category(),
                             std::string(what) + " \"" + folder.string() + "\"");
  };
  UniqueFd current(openFolderAt(AT_FDCWD, root.c_str(), 0));
  if (!current) throw failure(errno, "Cannot open", root);
  const std::string rootPath = realPathOf(current.get());
  std::vector<std::string> parts;
  for (const std::filesystem::path& part : relative) {
    if (part.empty()) continue;  // the tail of a trailing separator
    if (part == "." || part == ".." || part.has_root_directory())
      throw failure(EINVAL, "Cannot open", root / relative);
    parts.push_back(part.string());
  }
  std::filesystem::path folder = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    folder /= parts[i];
    const bool makeNew = last == LastFolder::MakeNew && i + 1 == parts.size();
    // mkdir never follows a link at the name: one there is "taken" like a folder.
    if (last != LastFolder::Existing && ::mkdirat(current.get(), parts[i].c_str(), 0777) != 0 &&
        (errno != EEXIST || makeNew))
      throw failure(errno, "Cannot create", folder);
    UniqueFd next(openFolderAt(current.get(), parts[i].c_str(), O_NOFOLLOW));
    if (!next) throw failure(errno, "Cannot open", folder);
    current = std::move(next);
  }
  // Each part was a folder itself, never a link or "..": the folder is below root,
  // unless root's own tree was changed under the walk.
  if (!parts.empty()) {
    std::string prefix = rootPath;
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    const std::string reached = realPathOf(current.get());
    if (rootPath.empty() || reached.size() <= prefix.size() || !reached.starts_with(prefix))
      throw failure(EXDEV, "Cannot open", folder);
  }
  return FolderHandle(std::move(folder), std::move(current));
}

bool FolderHandle::stillAtPath() const {
  struct stat st {};
  return ::stat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode;
}

const FolderHandle* HeldFolder::get(const std::filesystem::path& folder) {
  if (m_handle && m_handle->path().native() == folder.native() && m_handle->stillAtPath())
    return &*m_handle;
  m_handle.reset();
  try {
    m_handle.emplace(folder);
  } catch (const std::system_error&) {
    return nullptr;
  }
  return &*m_handle;
}

AtomicFile::AtomicFile(std::filesystem::path target, FileAccess access, Durability durability,
                       Staging staging)
    : m_target(std::move(target)), m_dirFd(AT_FDCWD), m_durability(durability) {
  std::filesystem::path dir = m_target.parent_path();
  if (dir.empty()) dir = ".";
  m_targetName = m_target.string();
  create((dir / tempPattern(m_target.filename().native())).string(), access, staging, dir.c_str());
}

AtomicFile::AtomicFile(const FolderHandle& folder, std::string_view name, FileAccess access,
                       Durability durability, Staging staging)
    : m_folder(&folder), m_dirFd(folder.fd()), m_targetName(name), m_durability(durability) {
  create(tempPattern(name), access, staging, ".");
}

AtomicFile::AtomicFile(HeldFolder& folders, std::filesystem::path target, FileAccess access,
                       Durability durability)
    : m_target(std::move(target)), m_dirFd(AT_FDCWD), m_durability(durability) {
  const std::filesystem::path dir = m_target.parent_path();
  if (const FolderHandle* held = dir.empty() ? nullptr : folders.get(dir)) {
    m_folder = held;
    m_dirFd = held->fd();
    m_targetName = m_target.filename().string();
    create(tempPattern(m_targetName), access, Staging::Named, ".");
  } else {
    m_targetName = m_target.string();
    create(((dir.empty() ? "." : dir) / tempPattern(m_target.filename().native())).string(), access,
           Staging::Named, ".");
  }
}

void AtomicFile::create(std::string pattern, FileAccess access, Staging staging,
                        const char* folder) {
  // A shared file is created 0666 for the kernel to apply the umask to.
  const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
  if (staging == Staging::InPlace) {
    // O_EXCL: a file or a link already at the name is never written through; it
    // is replaced whole at commit, as an unnamed file would, if at all.
    const int fd =
        ::openat(m_dirFd, m_targetName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      m_fd.reset(fd);
      m_inPlace = true;
      return;
    }
    staging = Staging::Unnamed;
  }
  if (staging == Staging::Unnamed) {
    // Where it cannot be made, the named way reports what is wrong, if anything.
    const int fd = createUnnamed(m_dirFd, folder, mode);
    if (fd >= 0) {
      m_fd.reset(fd);
      m_tempPattern = std::move(pattern);
      return;
    }
  }
  const int fd = createExclusive(m_dirFd, pattern, mode);
  if (fd < 0) fail("Cannot create", errno);
  m_fd.reset(fd);
  m_tempName = std::move(pattern);
}

AtomicFile::~AtomicFile() {
  if (m_committed) return;
  if (m_inPlace)
    ::unlinkat(m_dirFd, m_targetName.c_str(), 0);
  else if (!m_tempName.empty())
    ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
}

const std::filesystem::path& AtomicFile::target() const {
  if (m_target.empty() && m_folder) m_target = m_folder->path() / m_targetName;
  return m_target;
}

std::filesystem::path AtomicFile::tempPath() const {
  if (m_tempName.empty()) return {};
  return m_folder ? m_folder->path() / m_tempName : std::filesystem::path(m_tempName);
}

void AtomicFile::fail(const char* what, int error) const {
  throw std::system_error(error, std::generic_category(),
                          std::string(what) + " \"" + target().string() + "\"");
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

namespace {

// Links the unnamed file in under name in dirFd: by its descriptor where the kernel
// lets this process (newer kernels let the file's opener; older ones ask for a
// privilege), else through /proc. Sets errno and returns -1 on failure.
int linkUnnamedAs(int fd, int dirFd, const char* name) {
  static std::atomic<bool> byDescriptor{true};
  if (byDescriptor.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
  }
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const int rc = ::linkat(AT_FDCWD, self, dirFd, name, AT_SYMLINK_FOLLOW);
  // Refused by descriptor but linked through /proc: the kernel wants the privilege,
  // so later files go through /proc at once.
  if (rc == 0) byDescriptor.store(false, std::memory_order_relaxed);
  return rc;
}

}  // namespace

// Links the unnamed file in under the target's name; where Replace finds a file
// there, under a temporary name renamed over it, so readers still never see the
// target missing.
void AtomicFile::linkUnnamed(Existing existing) {
  const char* target = m_targetName.c_str();
  if (linkUnnamedAs(m_fd.get(), m_dirFd, target) == 0) return;
  if (errno != EEXIST || existing == Existing::Keep) fail("Cannot save", errno);
  std::string temp = m_tempPattern;
  if (withFreshName(
          temp, [&](const char* name) { return linkUnnamedAs(m_fd.get(), m_dirFd, name); }) != 0)
    fail("Cannot save", errno);
  m_tempName = std::move(temp);  // removed by the destructor if the rename fails
  if (::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, target) != 0) fail("Cannot save", errno);
}

void AtomicFile::commit(Existing existing) {
  const bool synced = m_durability == Durability::Synced;
  if (synced && !m_flushed) flush();
  if (m_inPlace) {
    commitInPlace();
  } else if (m_tempName.empty()) {
    // Linked through its descriptor, so closed after; the file systems that have
    // unnamed files report write errors at write, not at close.
    linkUnnamed(existing);
    m_committed = true;
    if (!m_fd.close()) fail("Cannot write", errno);
  } else {
    commitNamed(existing);
  }
  if (!synced) return;
  // Make the rename itself durable; the data already is. A folder that may not
  // be read cannot be flushed, held or not.
  if (m_folder) {
    ::fsync(m_dirFd);
    return;
  }
  std::filesystem::path dir = m_target.parent_path();
  if (dir.empty()) dir = ".";
  UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
}

// The file already has its name, which was free when it was made: only the close
// is left, whose error still fails the commit (and the destructor then removes it).
void AtomicFile::commitInPlace() {
  if (!m_fd.close()) fail("Cannot write", errno);
  m_committed = true;
}

void AtomicFile::commitNamed(Existing existing) {
  if (!m_fd.close()) fail("Cannot write", errno);
  const char* temp = m_tempName.c_str();
  const char* target = m_targetName.c_str();
  if (existing == Existing::Replace) {
    if (::renameat(m_dirFd, temp, m_dirFd, target) != 0) fail("Cannot save", errno);
  } else if (::renameat2(m_dirFd, temp, m_dirFd, target, RENAME_NOREPLACE) != 0) {
    const int error = errno;
    // File systems without the flag still refuse a second link to a taken name.
    if (error != EINVAL && error != ENOSYS) fail("Cannot save", error);
    if (::linkat(m_dirFd, temp, m_dirFd, target, 0) != 0) fail("Cannot save", errno);
    ::unlinkat(m_dirFd, temp, 0);
  }
  m_committed = true;
}

void AtomicFile::write(const BinaryData& bytes) {
  bytes.forEachChunk(
      [this](std::span<const std::uint8_t> piece) { write(piece.data(), piece.size()); });
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         FileAccess access, Durability durability, Existing existing) {
  AtomicFile file(target, access, durability);
  file.write(bytes);
  file.commit(existing);
}

void writeFileAtomically(const std::filesystem::path& target, const BinaryData& bytes,
                         FileAccess access, Durability durability, Existing existing) {
  AtomicFile file(target, access, durability);
  file.write(bytes);
  file.commit(existing);
}

}  // namespace qdx
