#include "host/client/placed_files.h"

#include <filesystem>
#include <system_error>

#include "platform/win/placed_file_notice.h"

namespace qdx::host {

namespace fs = std::filesystem;

PlacedFiles::PlacedFiles() {
  setPlacedFileNotice([this](const fs::path& placed) {
    const std::string& path = placed.native();
    std::lock_guard lock(m_lock);
    m_pending.append(path.c_str(), path.size() + 1);
    if (m_pending.size() >= kPendingBytes) writePending();
  });
}

void PlacedFiles::writePending() {
  try {
    m_spool.write({reinterpret_cast<const std::uint8_t*>(m_pending.data()), m_pending.size()});
  } catch (const std::exception&) {
    // The job goes on: its letters are in place, only this list of them is short.
    m_whole = false;
  }
  m_pending.clear();
}

PlacedFiles::~PlacedFiles() {
  setPlacedFileNotice(nullptr);
}

bool PlacedFiles::forEachName(const std::function<void(const std::string& name)>& take) {
  std::lock_guard lock(m_lock);
  std::string path;
  const auto placed = [&] {
    std::error_code ignored;
    if (fs::is_regular_file(path, ignored)) take(fs::path(path).filename().string());
    path.clear();
  };
  writePending();
  try {
    m_spool.finish().forEachChunk([&](std::span<const std::uint8_t> chunk) {
      for (const std::uint8_t byte : chunk) {
        if (byte == 0)
          placed();
        else
          path += static_cast<char>(byte);
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  return m_whole;
}

}  // namespace qdx::host
