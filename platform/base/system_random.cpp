#include "platform/base/system_random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace qdx {

void fillSystemRandom(void* buffer, std::size_t size) {
  auto* at = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // Blocks only until the pool is first seeded at boot; a read of up to 256 bytes is
    // never cut short, a longer one may be by a signal.
    const ssize_t got = ::getrandom(at, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    at += got;
    size -= static_cast<std::size_t>(got);
  }
}

}  // namespace qdx
