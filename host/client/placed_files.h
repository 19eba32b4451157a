// The documents a job that runs in this process places in its output folder, as the
// job tells them: another job writing into the same folder at the same time is not
// among them. Their paths wait in an anonymous temporary file, so a job of any size
// costs no memory here. Main thread only, but told from whichever thread the job runs
// on.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/base/binary_data.h"

namespace qdx::host {

class PlacedFiles {
 public:
  // Listens from now on, until it goes.
  PlacedFiles();
  ~PlacedFiles();
  PlacedFiles(const PlacedFiles&) = delete;
  PlacedFiles& operator=(const PlacedFiles&) = delete;

  // Once the job has ended: take is given the name of each document placed that is
  // still there (the job takes back a letter its store refused), in the order they
  // were placed. Answers false when not every path could be kept (the temporary
  // folder is full): the names given are then not all.
  bool forEachName(const std::function<void(const std::string& name)>& take);

 private:
  // Writes what waits to the spool.
  void writePending();

  static constexpr std::size_t kPendingBytes = 64 * 1024;
  std::mutex m_lock;
  TempSpool m_spool;      // each path placed, ended by a NUL, which no path holds
  std::string m_pending;  // paths not yet written, a few at a time
  bool m_whole = true;    // every path told is in the spool
};

}  // namespace qdx::host
