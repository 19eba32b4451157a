#include "platform/base/private_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace qdx {

TPrivateFolder::TPrivateFolder(const std::filesystem::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  m_path = pattern;
}

TPrivateFolder::~TPrivateFolder() {
  std::error_code ignored;  // a folder that cannot go stays behind; its holder still goes
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace qdx
