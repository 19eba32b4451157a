#include "shared/file_security.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "platform/base/unicode.h"
#include "platform/win/process.h"

namespace qdx {

namespace {

namespace fs = std::filesystem;

constexpr char16_t kFolderNotFound[] =
    u"TFileSecurity.Create failed because the directory \"%s\" could not be found.";
constexpr char16_t kTempNameFailed[] =
    u"TFileSecurity.Create failed because the call to GetTempFileName failed. %s.";
constexpr char16_t kProbeCreateFailed[] =
    u"TFileSecurity.Create failed. There was an unexpected error trying to create the file \"%s\". "
    u"%s.";
constexpr char16_t kProbeMissing[] =
    u"TFileSecurity.Create failed. The file \"%s\" could not be created.";
constexpr char16_t kReadFailed[] =
    u"TFileSecurity.Create failed. There was an unexpected error calling GetNamedSecurityInfo. %s.";
constexpr char16_t kFileNotFound[] =
    u"ApplyDefaultSecurityTo failed. The file \"%s\" could not be found.";
constexpr char16_t kOtherFolder[] =
    u"The directory for the file \"%s\" is different than the directory defined in the constructor "
    u"\"%s\".";
constexpr char16_t kApplyFailed[] =
    u"ApplyDefaultSecurityTo failed. There was an unexpected error calling SetNamedSecurityInfo. "
    u"%s.";

// The folder as it is compared: canonical (the Linux counterpart of the upper-cased
// short form), with a trailing separator.
std::string folderKey(const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  if (ec) return {};
  std::string key = canonical.string();
  if (key.empty() || key.back() != '/') key += '/';
  return key;
}

}  // namespace

TFileSecurity::TFileSecurity(const WideString& folder) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(pathFromWide(folder), ec))
    throw EFileSecurityError(kFolderNotFound, {folder});
  m_folder = folder;
  if (m_folder.back() != u'/') m_folder += u'/';

  // The probe is made in the folder itself: what a new file receives there (owner,
  // the folder's group when it is set-group-id, the mode after the umask) is what the
  // files placed into the folder should have.
  std::mt19937 random(std::random_device{}());
  fs::path probe;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "QDX%04X.tmp", static_cast<unsigned>(random() & 0xFFFF));
    probe = pathFromWide(m_folder) / name;
    fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST)
      throw EFileSecurityError(kProbeCreateFailed,
                               {wideFromPath(probe), systemErrorMessage(errno)});
  }
  if (fd < 0) throw EFileSecurityError(kTempNameFailed, {systemErrorMessage(EEXIST)});
  struct stat info;
  const bool read = ::fstat(fd, &info) == 0;
  const int readError = errno;
  ::close(fd);
  if (!fs::exists(probe, ec)) throw EFileSecurityError(kProbeMissing, {wideFromPath(probe)});
  m_folderKey = folderKey(pathFromWide(m_folder));
  ::unlink(probe.c_str());
  if (!read) {
    FreeSecurityInfo();
    throw EFileSecurityError(kReadFailed, {systemErrorMessage(readError)});
  }
  m_owner = info.st_uid;
  m_group = info.st_gid;
  m_mode = info.st_mode & 07777;
  m_captured = true;
}

TFileSecurity::~TFileSecurity() {
  FreeSecurityInfo();
}

void TFileSecurity::FreeSecurityInfo() {
  m_captured = false;
  m_owner = 0;
  m_group = 0;
  m_mode = 0;
}

void TFileSecurity::ApplyDefaultSecurityTo(const WideString& fileName) {
  const fs::path file = pathFromWide(fileName);
  std::error_code ec;
  if (fileName.empty() || !fs::exists(fs::symlink_status(file, ec)))
    throw EFileSecurityError(kFileNotFound, {fileName});
  if (folderKey(file.parent_path().empty() ? fs::path(".") : file.parent_path()) != m_folderKey)
    throw EFileSecurityError(kOtherFolder, {fileName, m_folder});
  if (!m_captured) throw EFileSecurityError(kApplyFailed, {systemErrorMessage(EINVAL)});

  // Through a descriptor opened without following a link: a link placed in the folder
  // must not carry the change to a file elsewhere.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw EFileSecurityError(kApplyFailed, {systemErrorMessage(errno)});
  bool done = ::fchown(fd, m_owner, m_group) == 0 && ::fchmod(fd, m_mode) == 0;
  int error = 0;
  // Without the right to give the file away, the mode alone still applies.
  if (!done) done = ::fchmod(fd, m_mode) == 0;
  if (!done) error = errno;
  ::close(fd);
  if (!done) throw EFileSecurityError(kApplyFailed, {systemErrorMessage(error)});
}

}  // namespace qdx
