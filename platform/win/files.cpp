#include "platform/win/files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <link.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/date_time.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/win/process.h"

namespace fs = std::filesystem;

namespace qdx {

namespace {

std::uint64_t randomNumber() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine();
}

DWORD attributesOf(const fs::path& path, const struct statx& st) {
  DWORD attributes = 0;
  if (S_ISDIR(st.stx_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.stx_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  const std::string name = path.filename().string();
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

std::optional<std::u16string> copyToBuffer(const std::u16string& text, LPWSTR buffer, DWORD size) {
  if (!buffer || text.size() + 1 > size) return std::nullopt;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = u'\0';
  return text;
}

// One FindFirstFileW search: the matching entries, read at once.
struct Search {
  fs::path folder;
  std::vector<std::string> names;
  std::size_t next = 0;
};

class SearchTable {
 public:
  HANDLE add(std::unique_ptr<Search> search) {
    std::lock_guard lock(m_lock);
    const auto handle = reinterpret_cast<HANDLE>(m_next);
    m_next += 8;
    m_searches.emplace(handle, std::move(search));
    return handle;
  }
  // The next entry's name and folder; nothing at the end or for an unknown handle.
  bool next(HANDLE handle, fs::path& path, bool& known) {
    std::lock_guard lock(m_lock);
    const auto it = m_searches.find(handle);
    known = it != m_searches.end();
    if (!known || it->second->next >= it->second->names.size()) return false;
    path = it->second->folder / it->second->names[it->second->next++];
    return true;
  }
  bool remove(HANDLE handle) {
    std::lock_guard lock(m_lock);
    return m_searches.erase(handle) > 0;
  }

 private:
  std::mutex m_lock;
  std::map<HANDLE, std::unique_ptr<Search>> m_searches;
  std::uintptr_t m_next = 0x10000;
};

SearchTable& searches() {
  static SearchTable table;
  return table;
}

bool fillFindData(const fs::path& path, WIN32_FIND_DATAW* data) {
  const auto info = fileInfo(path);
  if (!info) return false;
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = info->attributes;
  data->ftCreationTime = info->creationTime;
  data->ftLastAccessTime = info->lastAccessTime;
  data->ftLastWriteTime = info->lastWriteTime;
  data->nFileSizeHigh = static_cast<DWORD>(info->size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(info->size & 0xFFFFFFFFu);
  const std::u16string name = utf8ToUtf16(path.filename().string());
  const std::size_t count = std::min<std::size_t>(name.size(), MAX_PATH - 1);
  std::copy_n(name.begin(), count, data->cFileName);
  data->cFileName[count] = u'\0';
  return true;
}

}  // namespace

fs::path hostProgramPath() {
  std::error_code ec;
  const fs::path path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : path;
}

fs::path modulePath(const void* addressInModule) {
  Dl_info info{};
  link_map* module = nullptr;
  if (!dladdr1(addressInModule, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) ||
      !info.dli_fname)
    return {};
  // The program itself, first of the loaded modules, is reported by the path it was
  // started with ("./bin/tool", from a folder it may since have left), by its bare
  // name or not at all: where it is comes from the system instead.
  if (!module || !module->l_prev) return hostProgramPath();
  const fs::path file = info.dli_fname;
  if (file.empty() || !file.has_parent_path()) return hostProgramPath();
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec);
  return ec ? file : absolute;
}

fs::path tempFolder() {
  return platformDir(PlatformDir::Temp, CreateFolder::IfMissing);
}

fs::path createTempFile(const fs::path& folder, std::string_view prefix,
                        std::string_view extension) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char random[17];
    std::snprintf(random, sizeof random, "%016llx",
                  static_cast<unsigned long long>(randomNumber()));
    const fs::path file = folder / (std::string(prefix) + random + std::string(extension));
    const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return file;
    }
    if (errno != EEXIST)
      throw fs::filesystem_error("cannot create a temporary file", file,
                                 std::error_code(errno, std::generic_category()));
  }
  throw fs::filesystem_error("no free temporary file name", folder,
                             std::make_error_code(std::errc::file_exists));
}

fs::path createTempFolder(const fs::path& folder, std::string_view prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char random[17];
    std::snprintf(random, sizeof random, "%016llx",
                  static_cast<unsigned long long>(randomNumber()));
    const fs::path made = folder / (std::string(prefix) + random);
    if (::mkdir(made.c_str(), 0700) == 0) return made;
    if (errno != EEXIST)
      throw fs::filesystem_error("cannot create a temporary folder", made,
                                 std::error_code(errno, std::generic_category()));
  }
  throw fs::filesystem_error("no free temporary folder name", folder,
                             std::make_error_code(std::errc::file_exists));
}

namespace {

// Copies source into the new file that make creates (an AtomicFile), committed only
// where no file has taken its name meanwhile.
template <typename Make>
void copyNoReplace(const fs::path& source, Make make, std::error_code& error) {
  error.clear();
  try {
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) {
      error.assign(errno, std::generic_category());
      return;
    }
    AtomicFile copy = make();
    for (;;) {
      const ssize_t n = ::copy_file_range(in.get(), nullptr, copy.fd(), nullptr, 1 << 30, 0);
      if (n == 0) break;
      if (n > 0) continue;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        error.assign(errno, std::generic_category());
        return;
      }
      // No kernel copy between these file systems: read and write.
      char buffer[1 << 16];
      for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          error.assign(errno, std::generic_category());
          return;
        }
        if (got == 0) break;
        copy.write(buffer, static_cast<std::size_t>(got));
      }
      break;
    }
    copy.commit(Existing::Keep);
  } catch (const std::system_error& e) {
    error = e.code();
  }
}

// Moves by renaming where source and target share a file system, else by a copy and
// the source's removal; rename answers 0 or -1 with errno, and never replaces.
template <typename Rename, typename Copy>
void moveNoReplace(const fs::path& source, Rename rename, Copy copy, std::error_code& error) {
  error.clear();
  if (rename() == 0) return;
  const int code = errno;
  if (code != EXDEV && code != EINVAL && code != ENOSYS) {
    error.assign(code, std::generic_category());
    return;
  }
  copy(error);
  if (!error) fs::remove(source, error);
}

// Whether name is a bare file name, as the name of a file in a held folder must be (it
// has no folder part); error says invalid_argument when it is not.
bool isBareName(const fs::path& name, std::error_code& error) {
  if (!name.empty() && name == name.filename() && name != "." && name != "..") return true;
  error = std::make_error_code(std::errc::invalid_argument);
  return false;
}

}  // namespace

void MoveFileNoReplace(const fs::path& source, const fs::path& target, std::error_code& error) {
  moveNoReplace(
      source,
      [&] {
        return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
      },
      [&](std::error_code& e) { CopyFileNoReplace(source, target, e); }, error);
}

void MoveFileNoReplace(const fs::path& source, const FolderHandle& folder, const fs::path& name,
                       std::error_code& error) {
  if (!isBareName(name, error)) return;
  moveNoReplace(
      source,
      [&] {
        return ::renameat2(AT_FDCWD, source.c_str(), folder.fd(), name.c_str(), RENAME_NOREPLACE);
      },
      [&](std::error_code& e) { CopyFileNoReplace(source, folder, name, e); }, error);
}

void CopyFileNoReplace(const fs::path& source, const fs::path& target, std::error_code& error) {
  // Bulk output that can be made again: no flush per file.
  copyNoReplace(
      source,
      [&] {
        return AtomicFile(target, FileAccess::Shared, Durability::Unsynced, Staging::Unnamed);
      },
      error);
}

void CopyFileNoReplace(const fs::path& source, const FolderHandle& folder, const fs::path& name,
                       std::error_code& error) {
  if (!isBareName(name, error)) return;
  copyNoReplace(
      source,
      [&] {
        return AtomicFile(folder, name.native(), FileAccess::Shared, Durability::Unsynced,
                          Staging::Unnamed);
      },
      error);
}

namespace {

// The longest file name, in bytes, a file system takes, as pathconf or fpathconf
// answered it.
std::size_t longestFileName(long limit) {
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// "stem<suffix>extension", its stem cut to what the file system takes so that the
// suffix and the extension stay: graphemes (names are in any script) come off the end
// of the stem's first cutEnd bytes, so that the rest of the stem stays too, unless
// even without them the name passes the limit.
std::string fittedName(const std::string& stem, std::string extension, std::string_view suffix,
                       std::size_t cutEnd, std::size_t limit) {
  if (stem.size() + suffix.size() + extension.size() <= limit)
    return stem + std::string(suffix) + extension;
  std::string head = stem.substr(0, std::min(cutEnd, stem.size()));
  std::string tail = stem.substr(head.size());
  // An extension too long to keep is cut with the rest of the name.
  if (suffix.size() + extension.size() >= limit) {
    tail += extension;
    extension.clear();
  }
  const std::size_t kept = suffix.size() + extension.size();
  if (tail.size() + kept >= limit) {
    // The parts to keep alone pass the limit: the whole stem is cut at its end.
    head += tail;
    tail.clear();
  }
  const std::size_t room = limit > tail.size() + kept ? limit - tail.size() - kept : 0;
  head.resize(utf8GraphemePrefixLength(head, room));
  return head + tail + std::string(suffix) + extension;
}

std::string numberSuffix(int n) {
  return " (" + std::to_string(n) + ")";
}

constexpr int kNumberedNames = 1000;  // "(2)" to "(999)"

// The name after the numbered ones: " {GUID}", which no one can take ahead of it.
std::string randomSuffix() {
  return " " + guidToUtf8(newGuid());
}

// The loop of both placeUnderFreeName: at(name) is where a name is placed.
fs::path placeFirstFree(const std::string& stem, const std::string& extension, std::size_t cutEnd,
                        std::size_t limit, const std::function<fs::path(std::string)>& at,
                        const PlaceFile& place, std::error_code& error) {
  error.clear();
  const fs::path first = at(fittedName(stem, extension, "", cutEnd, limit));
  place(first, error);
  if (!error) return first;
  for (int n = 2; error == std::errc::file_exists && n <= kNumberedNames; ++n) {
    // The numbered names are predictable: others may have taken every one of them.
    const std::string suffix = n < kNumberedNames ? numberSuffix(n) : randomSuffix();
    const fs::path numbered = at(fittedName(stem, extension, suffix, cutEnd, limit));
    error.clear();
    place(numbered, error);
    if (!error) return numbered;
  }
  return {};
}

}  // namespace

std::size_t longestFileNameIn(const fs::path& folder) {
  return longestFileName(::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX));
}

fs::path placeUnderFreeName(const fs::path& target, const PlaceFile& place, std::error_code& error,
                            std::size_t cutEnd, std::size_t nameLimit) {
  const fs::path folder = target.parent_path();
  const std::size_t limit = nameLimit ? nameLimit : longestFileNameIn(folder);
  const fs::path placed = placeFirstFree(
      target.stem().string(), target.extension().string(), cutEnd, limit,
      [&](std::string name) { return folder / name; }, place, error);
  return error ? target : placed;
}

fs::path placeUnderFreeName(const FolderHandle& folder, const fs::path& name,
                            const PlaceFile& place, std::error_code& error, std::size_t cutEnd,
                            NameOf kind) {
  if (!isBareName(name, error)) return name;
  // The held folder's own file system: not the working folder's a bare name would ask.
  const std::size_t limit = longestFileName(::fpathconf(folder.fd(), _PC_NAME_MAX));
  const bool file = kind == NameOf::File;
  const fs::path placed = placeFirstFree(
      file ? name.stem().string() : name.string(), file ? name.extension().string() : "", cutEnd,
      limit, [](std::string bare) { return fs::path(std::move(bare)); }, place, error);
  return error ? name : placed;
}

bool isFreeFolderNameOf(std::string_view name, std::string_view asked) {
  if (asked.empty() || !name.starts_with(asked)) return false;
  const std::string_view suffix = name.substr(asked.size());
  if (suffix.starts_with(' ') && parseGuid(suffix.substr(1))) return true;
  if (!suffix.starts_with(" (") || !suffix.ends_with(')') || suffix.size() < 4 || suffix[2] == '0')
    return false;
  return std::all_of(suffix.begin() + 2, suffix.end() - 1,
                     [](char c) { return c >= '0' && c <= '9'; });
}

namespace {
// The marker of a folder in use; a dot name, as the folder's own files never have one.
constexpr const char* kInUseMarker = ".in-use";
}  // namespace

FolderInUse::FolderInUse(const fs::path& folder) : m_marker(folder / kInUseMarker) {
  // Held before it is marked: a marked folder is always held while its process lives.
  m_lock.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!m_lock || ::flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0)
    throw std::system_error(errno, std::generic_category(),
                            "Cannot hold \"" + folder.string() + "\"");
  const UniqueFd marker(
      ::open(m_marker.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!marker)
    throw std::system_error(errno, std::generic_category(),
                            "Cannot mark \"" + folder.string() + "\"");
}

void FolderInUse::release() {
  if (!m_lock) return;
  std::error_code ignored;
  fs::remove(m_marker, ignored);
  m_lock.reset();
}

void removeAbandonedFolders(const fs::path& parent, std::string_view prefix) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(parent, error)) {
    const fs::path folder = entry.path();
    std::error_code ignored;
    if (!folder.filename().string().starts_with(prefix) || entry.is_symlink(ignored) ||
        !entry.is_directory(ignored) || !fs::exists(folder / kInUseMarker, ignored))
      continue;
    // The lock taken here is let go of as the folder goes; a live holder keeps it.
    const UniqueFd lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) fs::remove_all(folder, ignored);
  }
}

std::u16string newGuidText() {
  return guidToString(newGuid());
}

namespace {

FILETIME fileTime(const struct statx_timestamp& time) {
  using namespace std::chrono;
  return toFileTime(sys_seconds{seconds{time.tv_sec}} + nanoseconds{time.tv_nsec});
}

}  // namespace

std::optional<FileInfo> fileInfo(const fs::path& path) {
  struct statx st {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return std::nullopt;
  FileInfo info;
  info.attributes = attributesOf(path, st);
  const auto& born = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime;
  info.creationTime = fileTime(born);
  info.lastAccessTime = fileTime(st.stx_atime);
  info.lastWriteTime = fileTime(st.stx_mtime);
  info.size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
  return info;
}

}  // namespace qdx

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  try {
    std::u16string path = qdx::utf8ToUtf16(qdx::tempFolder().string());
    if (path.empty() || path.back() != u'/') path += u'/';
    if (!qdx::copyToBuffer(path, lpBuffer, nBufferLength))
      return static_cast<DWORD>(path.size() + 1);
    return static_cast<DWORD>(path.size());
  } catch (const std::exception&) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
}

UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                      LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const fs::path folder = qdx::utf16ToUtf8(lpPathName);
  const std::u16string prefix = std::u16string(lpPrefixString ? lpPrefixString : u"").substr(0, 3);
  auto nameFor = [&](UINT number) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number & 0xFFFF);
    return folder / (qdx::utf16ToUtf8(prefix) + hex + ".TMP");
  };
  auto deliver = [&](const fs::path& file, UINT number) -> UINT {
    if (!qdx::copyToBuffer(qdx::utf8ToUtf16(file.string()), lpTempFileName, MAX_PATH)) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    return number;
  };
  if (uUnique != 0)
    return deliver(nameFor(uUnique), uUnique & 0xFFFF);  // a name only, as documented

  // Numbers 1 to 0xFFFF from a random start; the first file that does not exist yet
  // is created (owner-only), so two callers never get the same one.
  const UINT start = static_cast<UINT>(qdx::randomNumber() % 0xFFFF);
  for (UINT i = 0; i < 0xFFFF; ++i) {
    const UINT number = (start + i) % 0xFFFF + 1;
    const fs::path file = nameFor(number);
    if (file.string().size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return deliver(file, number);
    }
    if (errno != EEXIST) {
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                       : ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  if (!lpExistingFileName || !lpNewFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const fs::path source = qdx::utf16ToUtf8(lpExistingFileName);
  const fs::path target = qdx::utf16ToUtf8(lpNewFileName);
  std::error_code error;
  qdx::MoveFileNoReplace(source, target, error);
  if (!error) return TRUE;
  if (error == std::errc::file_exists)
    SetLastError(ERROR_ALREADY_EXISTS);
  else if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
    SetLastError(fs::exists(source) ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
  else if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    SetLastError(ERROR_ACCESS_DENIED);
  else
    SetLastError(ERROR_GEN_FAILURE);
  return FALSE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  if (!lpFileName) return INVALID_FILE_ATTRIBUTES;
  const auto info = qdx::fileInfo(qdx::utf16ToUtf8(lpFileName));
  if (!info) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return info->attributes;
}

HANDLE FindFirstFileW(LPCWSTR lpFileName, WIN32_FIND_DATAW* lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const fs::path pathPattern = qdx::utf16ToUtf8(lpFileName);
  auto search = std::make_unique<qdx::Search>();
  search->folder = pathPattern.has_parent_path() ? pathPattern.parent_path() : fs::path(".");
  std::string name = pathPattern.filename().string();
  if (name == "*.*") name = "*";
  // Only '*' and '?' are wildcards: brackets and backslashes are part of a file's name.
  std::string pattern;
  for (char c : name) {
    if (c == '[' || c == ']' || c == '\\') pattern += '\\';
    pattern += c;
  }
  std::error_code ec;
  fs::directory_iterator it(search->folder, ec);
  if (ec) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::string> names{".", ".."};
  for (; it != fs::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  for (const std::string& name : names)
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) search->names.push_back(name);
  std::sort(search->names.begin() + 0, search->names.end());
  if (search->names.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle = qdx::searches().add(std::move(search));
  if (!FindNextFileW(handle, lpFindFileData)) {
    qdx::searches().remove(handle);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData) {
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  fs::path path;
  bool known = false;
  // An entry removed since the search began is skipped.
  while (qdx::searches().next(hFindFile, path, known))
    if (qdx::fillFindData(path, lpFindFileData)) return TRUE;
  SetLastError(known ? ERROR_NO_MORE_FILES : ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL FindClose(HANDLE hFindFile) {
  if (qdx::searches().remove(hFindFile)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
