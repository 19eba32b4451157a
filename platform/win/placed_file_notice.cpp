#include "platform/win/placed_file_notice.h"

#include <mutex>
#include <utility>

namespace qdx {
namespace {
std::mutex g_lock;
PlacedFileNotice g_notice;
}  // namespace

void setPlacedFileNotice(PlacedFileNotice notice) {
  std::lock_guard lock(g_lock);
  g_notice = std::move(notice);
}

void notePlacedFile(const std::filesystem::path& placed) {
  PlacedFileNotice notice;
  {
    std::lock_guard lock(g_lock);
    notice = g_notice;
  }
  if (notice) notice(placed);
}

}  // namespace qdx
