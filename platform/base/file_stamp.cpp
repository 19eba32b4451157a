#include "platform/base/file_stamp.h"

#include <sys/stat.h>

namespace qdx {

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_ctim};
}

}  // namespace qdx
