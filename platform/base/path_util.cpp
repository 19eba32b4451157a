#include "platform/base/path_util.h"

#include <system_error>

namespace qdx {

bool isPathInside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  if (folder.empty() || path.empty()) return false;
  std::error_code error;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  auto b = base.begin();
  auto t = target.begin();
  for (; b != base.end(); ++b, ++t) {
    // A trailing separator leaves an empty last element: the folder itself.
    if (b->empty() && std::next(b) == base.end()) break;
    if (t == target.end() || *b != *t) return false;
  }
  return true;
}

}  // namespace qdx
