// The documents a job that runs in this process places in its output folder, as the
// job tells them: another job writing into the same folder at the same time is not
// among them. Main thread only, but told from whichever thread the job runs on.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace qdx::host {

class PlacedFiles {
 public:
  // Listens from now on, until it goes.
  PlacedFiles();
  ~PlacedFiles();
  PlacedFiles(const PlacedFiles&) = delete;
  PlacedFiles& operator=(const PlacedFiles&) = delete;

  // The names of the documents placed that are still there (the job takes back a
  // letter its store refused), in name order.
  std::vector<std::string> names() const;

 private:
  mutable std::mutex m_lock;
  std::vector<std::filesystem::path> m_placed;
};

}  // namespace qdx::host
