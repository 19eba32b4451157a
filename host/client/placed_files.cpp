#include "host/client/placed_files.h"

#include <algorithm>

#include "platform/win/placed_file_notice.h"

namespace qdx::host {

namespace fs = std::filesystem;

PlacedFiles::PlacedFiles() {
  setPlacedFileNotice([this](const fs::path& placed) {
    std::lock_guard lock(m_lock);
    m_placed.push_back(placed);
  });
}

PlacedFiles::~PlacedFiles() {
  setPlacedFileNotice(nullptr);
}

std::vector<std::string> PlacedFiles::names() const {
  std::vector<std::string> names;
  std::lock_guard lock(m_lock);
  for (const fs::path& placed : m_placed) {
    std::error_code ignored;
    if (fs::is_regular_file(placed, ignored)) names.push_back(placed.filename().string());
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace qdx::host
