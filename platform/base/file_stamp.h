// Which file a path names and when it last changed: tells whether a file held open
// is still the one at its path, and unchanged since. An open file keeps its inode
// alive, so a file removed and made anew at the same path never has the same device
// and inode; the change time and size catch one rewritten in place. Any thread.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <filesystem>
#include <optional>

namespace qdx {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};

  bool sameFile(const FileStamp& o) const { return device == o.device && inode == o.inode; }
  bool sameState(const FileStamp& o) const {
    return sameFile(o) && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

// The stamp of what the path names now (links followed); none when nothing is there
// or it cannot be read.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);

}  // namespace qdx
