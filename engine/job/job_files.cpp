#include "engine/job/job_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/base/atomic_file.h"
#include "platform/base/date_text.h"
#include "platform/base/unique_fd.h"

namespace qdx::engine {

namespace fs = std::filesystem;

void CopyFileNoReplace(const fs::path& source, const fs::path& target, std::error_code& error) {
  error.clear();
  // The copy takes its name only once it is whole: a full disk or a size limit
  // leaves no short file under the target's name.
  try {
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) {
      error.assign(errno, std::generic_category());
      return;
    }
    AtomicFile copy(target, FileAccess::Shared, Durability::Unsynced);
    for (;;) {
      const ssize_t n = ::copy_file_range(in.get(), nullptr, copy.fd(), nullptr, 1 << 30, 0);
      if (n == 0) break;
      if (n > 0) continue;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        error.assign(errno, std::generic_category());
        return;
      }
      // No kernel copy between these file systems: read and write.
      char buffer[1 << 16];
      for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          error.assign(errno, std::generic_category());
          return;
        }
        if (got == 0) break;
        copy.write(buffer, static_cast<std::size_t>(got));
      }
      break;
    }
    copy.commit(Existing::Keep);
  } catch (const std::system_error& e) {
    error = e.code();
  }
}

DATE CreateFolderNamedByTime(const std::function<fs::path(DATE)>& folderAt,
                             std::error_code& error) {
  constexpr int kSeconds = 5;  // then the folders are not another job's but a fault
  fs::path taken;
  for (int tried = 0;;) {
    const DATE now = nowAsDate();
    const fs::path folder = folderAt(now);
    if (folder == taken) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    error.clear();
    fs::create_directories(folder.parent_path(), error);
    if (!error && fs::create_directory(folder, error)) return now;
    if (!error && ++tried < kSeconds) {
      taken = folder;
      continue;
    }
    if (!error) error = std::make_error_code(std::errc::file_exists);
    return now;
  }
}

}  // namespace qdx::engine
