// Writing a file so that readers see either the old contents or the complete new
// ones, never a half-written file: the data goes into a temporary file created
// exclusively beside the target (so a planted link is never followed), is flushed
// to disk, and is renamed over the target, and the folder is flushed too. Used by
// every writer that replaces a whole file. One object per file; one thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/base/unique_fd.h"

namespace qdx {

// Who may read what an atomic write leaves behind.
enum class FileAccess {
  OwnerOnly,  // 0600: files holding secrets or a user's data
  Shared,     // 0666 less the umask: documents made for people to read
};

// Whether commit waits until the data and the rename are on disk.
enum class Durability {
  Synced,    // fsync the file and its folder: the new contents survive a crash
  Unsynced,  // rename only: for output made in bulk that can be made again (a
             // mail merge's letters), where a flush per file would cost far more
             // than the job; readers still never see a half-written file
};

// What commit does with a file already at the target.
enum class Existing {
  Replace,  // the new contents take its place
  Keep,     // commit fails with errc::file_exists, also for a file that appeared
            // after the check of whoever asked not to replace it
};

class AtomicFile {
 public:
  // Creates the temporary file beside target. Throws std::system_error (with the
  // target's name in its text) when it cannot.
  AtomicFile(std::filesystem::path target, FileAccess access,
             Durability durability = Durability::Synced);
  // Removes the temporary file unless commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::filesystem::path& target() const { return m_target; }
  const std::filesystem::path& tempPath() const { return m_temp; }
  // The temporary file, for writers that need the descriptor itself (pwrite).
  int fd() const { return m_fd.get(); }

  // Appends bytes; throws std::system_error on failure.
  void write(const void* data, std::size_t size);
  void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

  // Flushes the data written so far to disk now, so that commit has only the rename
  // left to wait for; with nothing written after it, it may run on another thread
  // than the rest (one thread at a time). Throws std::system_error on failure.
  void flush();

  // Flushes, closes and renames the file over the target, then flushes the folder.
  // Throws std::system_error on failure, and the target is then unchanged.
  void commit(Existing existing = Existing::Replace);

 private:
  [[noreturn]] void fail(const char* what, int error) const;

  std::filesystem::path m_target;
  std::filesystem::path m_temp;
  UniqueFd m_fd;
  Durability m_durability;
  bool m_flushed = false;  // flush ran and nothing was written since
  bool m_committed = false;
};

// The whole file in one call.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         FileAccess access, Durability durability = Durability::Synced,
                         Existing existing = Existing::Replace);

}  // namespace qdx
