// An owning POSIX file descriptor: closed when the owner goes, movable, not
// copyable. One owner per descriptor; use it from one thread at a time. Also the
// one way to open a file that must be a regular one.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <utility>

namespace qdx {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives the descriptor up without closing it.
  int release() { return std::exchange(m_fd, -1); }

  // Closes the current descriptor (if any) and takes fd.
  void reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

  // Closes now and reports whether close succeeded (a late write error of some file
  // systems shows only here).
  bool close() {
    if (m_fd < 0) return true;
    return ::close(std::exchange(m_fd, -1)) == 0;
  }

 private:
  int m_fd = -1;
};

// Opens path with flags (O_NONBLOCK is added for the open itself, so that it never
// waits on a FIFO's writer or a device) and refuses anything but a regular file
// before a byte is read. The descriptor is blocking again on return. On failure it
// is invalid and errno tells why: ENXIO for a file that is not a regular one.
UniqueFd openRegularFile(const char* path, int flags, mode_t mode = 0);

}  // namespace qdx
