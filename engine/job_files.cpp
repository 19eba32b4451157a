#include "engine/job_files.h"

#include <fcntl.h>
#include <stdio.h>

namespace qdx::engine {

namespace fs = std::filesystem;

void MoveFileNoReplace(const fs::path& source, const fs::path& target, std::error_code& error) {
  error.clear();
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return;
  const int code = errno;
  if (code != EXDEV && code != EINVAL && code != ENOSYS) {
    error.assign(code, std::generic_category());
    return;
  }
  CopyFileNoReplace(source, target, error);
  if (!error) fs::remove(source, error);
}

void CopyFileNoReplace(const fs::path& source, const fs::path& target, std::error_code& error) {
  error.clear();
  fs::copy_file(source, target, fs::copy_options::none, error);
}

}  // namespace qdx::engine
