#include "shared/text_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/base/unicode.h"

namespace qdx {

namespace {

constexpr char16_t kAlreadyOpen[] =
    u"The log \"%s\" is already open. The first log must be closed before the second can be "
    u"opened.";
constexpr char16_t kUnableToOpen[] =
    u"Unable to open \"%s\". The file may be open by another process.";
constexpr char16_t kUnableToOpenBecause[] = u"Unable to open \"%s\". %s";
constexpr char16_t kUnableToCreate[] =
    u"Unable to create \"%s\". The file name may be invalid, or the correct access permissions "
    u"may be unavailable.";
constexpr char16_t kUnableToRead[] = u"Unable to read from \"%s\".";

// The system's reason for a failure, as a sentence.
WideString reasonOf(int error) {
  return utf8ToUtf16(std::generic_category().message(error)) + u".";
}

}  // namespace

bool TCustomTextLog::OpenLog(const WideString& fileName) {
  if (IsOpen()) throw ETextLogError(kAlreadyOpen, {m_fileName});
  const std::string path = utf16ToUtf8(fileName);
  struct stat info {};
  UniqueFd file;
  if (::lstat(path.c_str(), &info) == 0) {
    // Only a file is a log: a folder, link or device named in its place keeps its mode
    // and is refused (the link is never followed: the log must be the file named).
    if (!S_ISREG(info.st_mode)) {
      const int reason = S_ISDIR(info.st_mode) ? EISDIR : S_ISLNK(info.st_mode) ? ELOOP : EINVAL;
      throw ETextLogError(kUnableToOpenBecause, {fileName, reasonOf(reason)});
    }
    // An existing log becomes writable again, and only for its owner, before it is
    // opened for writing: a read-only log could not be opened otherwise.
    if (::fchmodat(AT_FDCWD, path.c_str(), S_IRUSR | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0)
      throw ETextLogError(kUnableToOpenBecause, {fileName, reasonOf(errno)});
    file = UniqueFd(::open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!file) throw ETextLogError(kUnableToOpenBecause, {fileName, reasonOf(errno)});
    // Only a held lock means another process has the log.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) throw ETextLogError(kUnableToOpen, {fileName});
      throw ETextLogError(kUnableToOpenBecause, {fileName, reasonOf(errno)});
    }
  } else {
    file =
        UniqueFd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR));
    if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
      throw ETextLogError(kUnableToCreate, {fileName});
  }
  if (::lseek(file.get(), 0, SEEK_END) < 0) throw ETextLogError(kUnableToRead, {fileName});
  m_file = std::move(file);
  m_fileName = fileName;
  return IsOpen();
}

void TCustomTextLog::CloseLog() {
  m_file = UniqueFd();
  m_fileName.clear();
}

bool TCustomTextLog::AppendBytes(const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(m_file.get(), bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace qdx
