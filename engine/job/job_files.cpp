#include "engine/job/job_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/base/date_text.h"

namespace qdx::engine {

namespace fs = std::filesystem;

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
    // Owner-only: the job's data source, letters and log are the user's.
    if (!error && ::mkdir(folder.c_str(), 0700) == 0) return now;
    if (!error && errno != EEXIST) error.assign(errno, std::generic_category());
    if (!error && ++tried < kSeconds) {
      taken = folder;
      continue;
    }
    if (!error) error = std::make_error_code(std::errc::file_exists);
    return now;
  }
}

}  // namespace qdx::engine
