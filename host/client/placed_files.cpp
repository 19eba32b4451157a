#include "host/client/folder_snapshot.h"

#include <algorithm>
#include <utility>

namespace qdx::host {

namespace fs = std::filesystem;

FolderSnapshot::FolderSnapshot(fs::path folder) : m_folder(std::move(folder)) {
  std::error_code error;
  for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
    // A file whose time cannot be read is still one that was there before.
    std::error_code timeError;
    m_before.emplace(it->path().filename(), it->last_write_time(timeError));
  }
}

std::vector<std::string> FolderSnapshot::writtenSince(const std::string& extension) const {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    if (!extension.empty() && it->path().extension() != extension) continue;
    const auto before = m_before.find(it->path().filename());
    if (before != m_before.end() && before->second == it->last_write_time(ignored)) continue;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qdx::host
