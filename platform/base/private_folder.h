// A folder of one owner's own, made with a name nobody else holds (mkdtemp, 0700)
// and removed with everything in it when its holder goes. For files one window or
// job keeps to itself, where a name shared with others would let their copies
// overwrite each other. Held in use while it lives, as a job's folder is: the folders
// of its prefix that a killed process left behind go when the next one is made.
// One thread; movable only by pointer.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace qdx {

class FolderInUse;

class TPrivateFolder {
 public:
  // Makes "<parent>/<prefix>XXXXXX". Throws std::system_error when it cannot.
  TPrivateFolder(const std::filesystem::path& parent, std::string_view prefix);
  ~TPrivateFolder();
  TPrivateFolder(const TPrivateFolder&) = delete;
  TPrivateFolder& operator=(const TPrivateFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  std::unique_ptr<FolderInUse> m_hold;
};

}  // namespace qdx
