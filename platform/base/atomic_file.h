// Writing a file so that readers see either the old contents or the complete new
// ones, never a half-written file: the data goes into a temporary file created
// exclusively beside the target (so a planted link is never followed), is flushed
// to disk, and is renamed over the target, and the folder is flushed too. Used by
// every writer that replaces a whole file. One object per file; one thread.
//
// A writer that only needs the descriptor may stage its data in an unnamed file in
// the target's folder instead, linked in under the target's name at commit: one
// change to the folder per file instead of three (create, rename), and nothing
// left behind by a crash. File systems without unnamed files take the named way.
//
// A writer of bulk output that nobody reads before the writer is done (a merge's
// letters in its job folder) may write each new file in place, under its own name:
// one change to the folder and none at commit. Such a file can be seen half-written
// while it is made, and is removed unless committed.
//
// A writer that makes many files in one folder (a merge's letters) holds the
// folder open in a FolderHandle and names each file relative to it, so that the
// folder's path is looked up once and not again for every create and rename.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/base/binary_data.h"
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

// Where the data waits until commit.
enum class Staging {
  Named,    // a temporary file beside the target, which tempPath names
  Unnamed,  // an unnamed file in the target's folder where the file system allows,
            // else as Named; tempPath is then empty
  InPlace,  // the target itself, created exclusively, where no file has its name;
            // else as Unnamed (so an existing file is still replaced whole)
};

// What FolderHandle::below does with the last folder of its path.
enum class LastFolder {
  OpenOrMake,  // opened where it is, made where it is missing
  MakeNew,     // made here and now: a folder, file or link already under its name
               // is refused with errc::file_exists
  Existing,    // opened where it is, as every folder of the path: none is made
};

// A folder held open by descriptor. Files named relative to it stay in the folder
// that was opened, also if it is renamed meanwhile; one that was removed takes no
// new files. Movable; the descriptor may be used from any thread.
class FolderHandle {
 public:
  // Throws std::system_error (with the folder's name in its text) when it cannot
  // be opened.
  explicit FolderHandle(std::filesystem::path folder);

  // The folder relative below root, for a root that others may write into: each
  // part is opened without following a link, and made where missing (the umask
  // applies), so that a link planted anywhere below root is refused and never leads
  // out of it; "." and ".." parts are refused, and the folder reached must lie inside
  // root. root itself is opened as it is named (it may be a link). Throws
  // std::system_error with the folder's name in its text.
  static FolderHandle below(const std::filesystem::path& root,
                            const std::filesystem::path& relative,
                            LastFolder last = LastFolder::OpenOrMake);

  const std::filesystem::path& path() const { return m_path; }
  int fd() const { return m_fd.get(); }
  // Whether the path still names this folder (one lookup of the path), for a
  // holder whose callers name files by path and may move folders between calls.
  bool stillAtPath() const;

 private:
  FolderHandle(std::filesystem::path folder, UniqueFd fd);

  std::filesystem::path m_path;
  UniqueFd m_fd;
  dev_t m_device = 0;
  ino_t m_inode = 0;
};

// The folder a writer of many files named last, held open for as long as its path
// still names it: a folder moved or made anew meanwhile is opened again, so that each
// file goes where its path names. One thread.
class HeldFolder {
 public:
  // Null when the folder cannot be opened: the writer then names its file by path,
  // which reports what is wrong with the folder.
  const FolderHandle* get(const std::filesystem::path& folder);

 private:
  std::optional<FolderHandle> m_handle;
};

class AtomicFile {
 public:
  // Creates the temporary file beside target. Throws std::system_error (with the
  // target's name in its text) when it cannot.
  AtomicFile(std::filesystem::path target, FileAccess access,
             Durability durability = Durability::Synced, Staging staging = Staging::Named);
  // The same for the file name in folder, which must outlive this object.
  AtomicFile(const FolderHandle& folder, std::string_view name, FileAccess access,
             Durability durability = Durability::Synced, Staging staging = Staging::Named);
  // The same for target, in target's folder held by folders (which must outlive this
  // object) when it can be held, else by path, which then reports what is wrong.
  AtomicFile(HeldFolder& folders, std::filesystem::path target, FileAccess access,
             Durability durability = Durability::Synced);
  // Removes the temporary file unless commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::filesystem::path& target() const;
  // The temporary file's path; empty while it has no name (Staging::Unnamed).
  std::filesystem::path tempPath() const;
  // The temporary file, for writers that need the descriptor itself (pwrite).
  int fd() const { return m_fd.get(); }

  // Appends bytes; throws std::system_error on failure.
  void write(const void* data, std::size_t size);
  void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
  // In pieces, however large the bytes are.
  void write(const BinaryData& bytes);

  // Flushes the data written so far to disk now, so that commit has only the rename
  // left to wait for; with nothing written after it, it may run on another thread
  // than the rest (one thread at a time). Throws std::system_error on failure.
  void flush();

  // Flushes, closes and renames the file over the target, then flushes the folder.
  // Throws std::system_error on failure, and the target is then unchanged.
  void commit(Existing existing = Existing::Replace);

 private:
  void create(std::string pattern, FileAccess access, Staging staging, const char* folder);
  void commitInPlace();
  void linkUnnamed(Existing existing);
  void commitNamed(Existing existing);
  [[noreturn]] void fail(const char* what, int error) const;

  // Made on first use where the name is relative to a held folder: a merge creates
  // thousands of files, and a path is parsed into its parts as it is made.
  mutable std::filesystem::path m_target;
  // The folder the names below are relative to: a held folder, or AT_FDCWD with
  // whole paths.
  const FolderHandle* m_folder = nullptr;
  int m_dirFd;
  std::string m_targetName;
  std::string m_tempName;     // empty while the file is unnamed
  std::string m_tempPattern;  // for a name given to an unnamed file at commit
  UniqueFd m_fd;
  Durability m_durability;
  bool m_inPlace = false;  // written under the target's own name
  bool m_flushed = false;  // flush ran and nothing was written since
  bool m_committed = false;
};

// The whole file in one call.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         FileAccess access, Durability durability = Durability::Synced,
                         Existing existing = Existing::Replace);
void writeFileAtomically(const std::filesystem::path& target, const BinaryData& bytes,
                         FileAccess access, Durability durability = Durability::Synced,
                         Existing existing = Existing::Replace);

}  // namespace qdx
