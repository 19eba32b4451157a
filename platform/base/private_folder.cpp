#include "platform/base/private_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/win/files.h"

namespace qdx {

TPrivateFolder::TPrivateFolder(const std::filesystem::path& parent, std::string_view prefix) {
  // A window or job killed before its end cannot remove its folder: the next one does.
  removeAbandonedFolders(parent, prefix);
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  m_path = pattern;
  try {
    m_hold = std::make_unique<FolderInUse>(m_path);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    throw;
  }
}

TPrivateFolder::~TPrivateFolder() {
  m_hold->release();
  std::error_code ignored;  // a folder that cannot go stays behind; its holder still goes
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace qdx
