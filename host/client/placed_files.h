// What a folder held before a job, to tell the files the job wrote there (new ones,
// and ones it wrote again) from those of earlier jobs. Main thread only.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qdx::host {

class FolderSnapshot {
 public:
  // The folder's files now; none when it cannot be read (or does not exist yet).
  explicit FolderSnapshot(std::filesystem::path folder);

  // The names of the regular files with that extension ("" for any) that were added
  // or written since, in name order.
  std::vector<std::string> writtenSince(const std::string& extension = "") const;

 private:
  std::filesystem::path m_folder;
  std::map<std::filesystem::path, std::filesystem::file_time_type> m_before;
};

}  // namespace qdx::host
