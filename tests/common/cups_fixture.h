// A private CUPS scheduler for printing tests: its own configuration folder,
// listening on 127.0.0.1 only on a free port, with one raw queue whose backend
// writes each job's document and options to files in the fixture's folder. The
// process's CUPS client is pointed at it for the fixture's life. Test thread only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qdx::test {

class PrivateCups {
 public:
  // Starts cupsd; ready() tells whether it came up (why not is in error()). The
  // queue is the scheduler's default one unless asDefault is false.
  PrivateCups(const std::filesystem::path& dir, const std::string& queue, bool asDefault = true);
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool ready() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }
  // Waits (bounded) until count jobs have been written; the documents in job order.
  std::vector<std::filesystem::path> waitForJobs(std::size_t count, int seconds = 90) const;
  // What the backend was told of a job: "copies=N", "options=..." and "title=..." lines.
  std::string jobOptions(const std::filesystem::path& document) const;

 private:
  std::filesystem::path m_dir;
  pid_t m_pid = -1;
  std::string m_error;
};

}  // namespace qdx::test
