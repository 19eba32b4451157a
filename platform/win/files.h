// Files and folders as the system's code asks for them: module and program paths, the
// temporary folder and unique temporary files, file attributes and times (FILETIME),
// file search, and new GUID texts. Paths are native; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/types.h"
#include "platform/base/unique_fd.h"

using HANDLE = void*;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

constexpr DWORD MAX_PATH = 260;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x0001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x0002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x0004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x0010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x0020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x0080;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x0100;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};

// The temporary folder with a trailing separator; its length without the NUL, or the
// size needed with the NUL when the buffer is too small; 0 on failure.
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// "<path>/<up to 3 prefix characters><hex number>.TMP" into a buffer of MAX_PATH. With
// uUnique 0 a free number is chosen and the file is created (owner-only); returns the
// number used, 0 on failure (GetLastError tells why).
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                      LPWSTR lpTempFileName);
DWORD GetFileAttributesW(LPCWSTR lpFileName);
// Wildcards '*' and '?' in the last part, matched without regard to case; "*.*"
// matches every name. The folder's "." and ".." entries are listed as the platform does.
HANDLE FindFirstFileW(LPCWSTR lpFileName, WIN32_FIND_DATAW* lpFindFileData);
BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData);
BOOL FindClose(HANDLE hFindFile);
// Moves or renames a file; never replaces one at the target (ERROR_ALREADY_EXISTS).
// A missing source gives ERROR_FILE_NOT_FOUND, a missing target folder
// ERROR_PATH_NOT_FOUND.
BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);

namespace qdx {

class FolderHandle;

// The file of the shared library (or program) that holds the address (dladdr); empty
// when no module holds it.
std::filesystem::path modulePath(const void* addressInModule);
// The running program's file (/proc/self/exe).
std::filesystem::path hostProgramPath();

// The temporary folder (see platform/base/root.h), created when missing.
std::filesystem::path tempFolder();
// A new empty file "<prefix><random><extension>" in folder, created atomically and
// owner-only (0600). Throws std::filesystem::filesystem_error.
std::filesystem::path createTempFile(const std::filesystem::path& folder, std::string_view prefix,
                                     std::string_view extension = ".tmp");
// A new empty folder "<prefix><random>" in folder, created atomically and owner-only
// (0700). Throws std::filesystem::filesystem_error.
std::filesystem::path createTempFolder(const std::filesystem::path& folder,
                                       std::string_view prefix);

// Copies a file without ever replacing one at the target, also one that appears while
// the copy runs: fails with errc::file_exists then. The copy takes the target's name
// only once it is whole: a full disk or a size limit leaves nothing under that name,
// nor anything else behind where the file system has unnamed files. The copy honours
// the umask (it is the user's document, as its source was).
void CopyFileNoReplace(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::error_code& error);

// The same for the file name in folder (a bare name, no folder part), never following
// a link at it.
void CopyFileNoReplace(const std::filesystem::path& source, const FolderHandle& folder,
                       const std::filesystem::path& name, std::error_code& error);

// Moves a file without ever replacing one at the target, also one that appears while
// the move runs: fails with errc::file_exists then. Across file systems it copies as
// CopyFileNoReplace does and then removes the source; a copy that fails leaves the
// source and nothing at the target.
void MoveFileNoReplace(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::error_code& error);
// The same for the file name in folder (a bare name, no folder part).
void MoveFileNoReplace(const std::filesystem::path& source, const FolderHandle& folder,
                       const std::filesystem::path& name, std::error_code& error);

// Places a file through place, which must never replace a file and fails with
// errc::file_exists where the name is taken: at target, else at the first free
// "stem (n).ext" beside it, for n from 2 to 999, else at "stem {GUID}.ext", a random
// name no one can take ahead of it (the numbered names are predictable). Where a name would pass
// the limit of its folder's file system, whole characters as a reader sees them (graphemes) are
// taken off the end of the stem's first cutEnd bytes (by default the whole stem), so that what
// follows them (a time stamp), the number and the extension stay whole; only a name whose kept
// parts alone pass the limit is cut past cutEnd. Answers the path used; error holds place's last
// failure when none was placed. nameLimit is the folder's longestFileNameIn, for a caller placing
// many files into one folder that asked once; 0 asks the folder's file system now.
using PlaceFile = std::function<void(const std::filesystem::path&, std::error_code&)>;
std::filesystem::path placeUnderFreeName(const std::filesystem::path& target,
                                         const PlaceFile& place, std::error_code& error,
                                         std::size_t cutEnd = std::string::npos,
                                         std::size_t nameLimit = 0);
// The longest file name, in bytes, the file system of folder takes.
std::size_t longestFileNameIn(const std::filesystem::path& folder);
// What the name placed is: a file's "stem.ext" is numbered before its extension, a
// folder's name (which may hold dots) at its end.
enum class NameOf { File, Folder };
// The same for a bare name in a held folder, whose own file system's limit counts;
// place is given bare names, and the answer is one.
std::filesystem::path placeUnderFreeName(const FolderHandle& folder,
                                         const std::filesystem::path& name, const PlaceFile& place,
                                         std::error_code& error,
                                         std::size_t cutEnd = std::string::npos,
                                         NameOf kind = NameOf::File);
// Whether a folder's name is one placeUnderFreeName gives in place of asked where
// asked is taken ("ASKED (n)" or "ASKED {GUID}"), its parts uncut.
bool isFreeFolderNameOf(std::string_view name, std::string_view asked);

// A working folder held in use by this process: an exclusive lock on it, which the
// kernel lets go of however the process ends, and a marker file in it, which release
// removes when the work ends as it should. A folder still marked but no longer held
// was left by a process that was killed, and removeAbandonedFolders takes it away.
// One thread.
class FolderInUse {
 public:
  // Throws std::system_error when the folder cannot be held.
  explicit FolderInUse(const std::filesystem::path& folder);
  FolderInUse(const FolderInUse&) = delete;
  FolderInUse& operator=(const FolderInUse&) = delete;
  // Lets go of the lock only: a folder not released stays marked.
  ~FolderInUse() = default;

  // Removes the marker and lets go of the lock.
  void release();

 private:
  std::filesystem::path m_marker;
  UniqueFd m_lock;
};

// Removes, with everything in them, the folders in parent whose names begin with
// prefix that a killed process left in use (marked, no longer held). Never throws.
void removeAbandonedFolders(const std::filesystem::path& parent, std::string_view prefix);

// A new GUID as braced upper-case text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::u16string newGuidText();

struct FileInfo {
  DWORD attributes = 0;
  FILETIME creationTime{0, 0};  // birth time where the file system keeps it, else the change time
  FILETIME lastAccessTime{0, 0};
  FILETIME lastWriteTime{0, 0};
  ULONGLONG size = 0;
};
// Without following a last symbolic link; nothing when the file does not exist.
std::optional<FileInfo> fileInfo(const std::filesystem::path& path);

}  // namespace qdx
