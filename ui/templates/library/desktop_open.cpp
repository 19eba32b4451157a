#include "ui/templates/library/desktop_open.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMimeDatabase>
#include <cerrno>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/base/private_folder.h"
#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"

// After the platform headers: the system ones define macros (LOCK_WRITE) that would
// clash with the platform's names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qdx {
namespace {

// What the desktop would run, install or hand to a runtime rather than show; a type
// inherits these when it is a kind of them (scripts are executables, for one).
constexpr const char* kProgramTypes[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/vnd.microsoft.portable-executable",
    "application/x-ms-shortcut",
    "application/x-msi",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/x-java",
    "application/x-appimage",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
};
// Names the desktop or a Windows runtime on it would run, install, import, follow or
// mount, which the type database may not know: scripts, registry and setup files,
// links, sandboxed packages, documents and add-ins that carry macros, drawings that
// may carry a script, and disk images. The name counts besides the content because
// the opener looks at both.
constexpr const char* kRunnableSuffixes[] = {
    "bat",  "cmd",  "com", "cpl",  "docm", "dotm", "exe",  "flatpak", "flatpakref", "hta",  "img",
    "inf",  "iso",  "jar", "jnlp", "jse",  "lnk",  "msc",  "msi",     "pif",        "potm", "ppam",
    "ppsm", "pptm", "ps1", "reg",  "scf",  "scr",  "sldm", "snap",    "svg",        "svgz", "url",
    "vbe",  "vbs",  "vhd", "vhdx", "wsf",  "wsh",  "xla",  "xlam",    "xll",        "xlsm", "xltm"};
// The content types are told from this much of the head of a file.
constexpr qsizetype kSniffBytes = 64 * 1024;

bool isProgramType(const QMimeType& type) {
  for (const char* name : kProgramTypes)
    if (type.inherits(QString::fromLatin1(name))) return true;
  return false;
}

// A script (#!), a desktop entry anywhere in the head, or a zip whose first entry is
// a Java archive's manifest folder.
bool looksRunnable(const QByteArray& head) {
  if (head.startsWith("#!")) return true;
  if (head.startsWith("[Desktop Entry]") || head.contains("\n[Desktop Entry]")) return true;
  // A zip's local header: the name's length at 26, the name at 30.
  if (head.size() >= 30 && head.startsWith("PK\x03\x04")) {
    const auto length = static_cast<qsizetype>(static_cast<unsigned char>(head[26]) |
                                               (static_cast<unsigned char>(head[27]) << 8));
    if (head.mid(30, length).startsWith("META-INF/")) return true;
  }
  return false;
}

enum class TFileKind { Missing, Denied, Unreadable, NotRegular, Program, Document };

// The file opened once, without waiting on a FIFO's writer; what it is is judged by
// what was opened, and anything made of it is read through the same descriptor.
UniqueFd openChecked(WideStringView path, int& error) {
  UniqueFd fd = openRegularFile(pathFromWide(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (!fd) error = errno;
  return fd;
}

TFileKind failedOpenKind(int error) {
  if (error == ENOENT || error == ENOTDIR) return TFileKind::Missing;
  if (error == EACCES || error == EPERM) return TFileKind::Denied;
  return error == ENXIO ? TFileKind::NotRegular : TFileKind::Unreadable;
}

TFileKind kindOf(int fd, WideStringView path) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
    return TFileKind::Program;
  QByteArray head(kSniffBytes, '\0');
  qsizetype filled = 0;
  while (filled < head.size()) {
    const ssize_t n =
        ::pread(fd, head.data() + filled, static_cast<std::size_t>(head.size() - filled), filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += n;
  }
  head.truncate(filled);
  static const QMimeDatabase database;
  if (looksRunnable(head) || isProgramType(database.mimeTypeForData(head)))
    return TFileKind::Program;
  // The opener also goes by the name: a type or runtime the name stands for counts.
  const QString name = QFileInfo(qs(path)).fileName();
  for (const QMimeType& type : database.mimeTypesForFileName(name))
    if (isProgramType(type)) return TFileKind::Program;
  const QString suffix = QFileInfo(name).suffix().toLower();
  for (const char* runnable : kRunnableSuffixes)
    if (suffix == QLatin1String(runnable)) return TFileKind::Program;
  return TFileKind::Document;
}

TFileKind kindOf(WideStringView path, int& error) {
  const UniqueFd fd = openChecked(path, error);
  return fd ? kindOf(fd.get(), path) : failedOpenKind(error);
}

WideString refusalFor(TFileKind kind, WideStringView path, int error) {
  constexpr std::intptr_t kFileNotFound = 2;
  constexpr std::intptr_t kAccessDenied = 5;
  const WideString file(path);
  switch (kind) {
    case TFileKind::Document:
      return {};
    case TFileKind::Missing:
      return TranslateFmtToWide(sales_library_msg::kUnableToOpen, {file}) +
             ShellExecuteErrorText(kFileNotFound);
    case TFileKind::Denied:
      return TranslateFmtToWide(sales_library_msg::kUnableToOpen, {file}) +
             ShellExecuteErrorText(kAccessDenied);
    case TFileKind::Unreadable:
      return TranslateFmtToWide(sales_library_msg::kUnableToOpen, {file}) +
             utf8ToUtf16(std::generic_category().message(error));
    case TFileKind::NotRegular:
      return TranslateFmtToWide(sales_library_msg::kNotRegularFile, {file});
    case TFileKind::Program:
      break;
  }
  return TranslateFmtToWide(sales_library_msg::kProgramFile, {file});
}

// The whole file from its start into a new read-only file of the private folder.
void copyOut(int fd, const std::filesystem::path& target) {
  const UniqueFd out(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400));
  if (!out) throw std::system_error(errno, std::generic_category(), target.string());
  std::vector<char> buffer(64 * 1024);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), target.string());
    if (n == 0) break;
    at += n;
    for (ssize_t written = 0; written < n;) {
      const ssize_t w =
          ::write(out.get(), buffer.data() + written, static_cast<std::size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throw std::system_error(errno, std::generic_category(), target.string());
      written += w;
    }
  }
}

}  // namespace

bool IsProgramFile(WideStringView path) {
  int error = 0;
  const TFileKind kind = kindOf(path, error);
  return kind == TFileKind::Program || kind == TFileKind::NotRegular;
}

WideString DesktopOpenRefusal(WideStringView path) {
  int error = 0;
  const TFileKind kind = kindOf(path, error);
  return refusalFor(kind, path, error);
}

TDesktopCopies::TDesktopCopies() = default;
TDesktopCopies::~TDesktopCopies() = default;

WideString TDesktopCopies::Prepare(WideStringView path, WideString& copy) {
  copy.clear();
  int error = 0;
  const UniqueFd fd = openChecked(path, error);
  if (!fd) return refusalFor(failedOpenKind(error), path, error);
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
    return refusalFor(TFileKind::Program, path, 0);
  std::unique_ptr<TPrivateFolder> folder;
  std::filesystem::path target;
  try {
    WideString temp = WideGetTempPath();
    if (temp.empty()) temp = u"/tmp/";
    folder = std::make_unique<TPrivateFolder>(pathFromWide(temp), "qdx-desktop-open-");
    // The same name: the desktop chooses its viewer by it, as it would for the original.
    target = folder->path() / pathFromWide(path).filename();
    copyOut(fd.get(), target);
  } catch (const std::exception& E) {
    return TranslateFmtToWide(sales_library_msg::kUnableToOpen, {WideString(path)}) +
           utf8ToUtf16(E.what());
  }
  // The copy is what is judged, so that what the desktop gets is what was checked
  // even when the original is written meanwhile; nobody else can write the copy.
  const UniqueFd copied = openChecked(wideFromPath(target), error);
  const TFileKind kind = copied ? kindOf(copied.get(), path) : failedOpenKind(error);
  if (kind != TFileKind::Document) return refusalFor(kind, path, error);
  copy = wideFromPath(target);
  m_folders.push_back(std::move(folder));
  return {};
}

WideString ShellExecuteErrorText(std::intptr_t result) {
  static const std::map<std::intptr_t, const char*> texts = {
      {0, "The operating system is out of memory or resources."},
      {2, "The specified file was not found."},
      {3, "The specified path was not found."},
      {5, "The operating system denied access to the specified file."},
      {8, "There was not enough memory to complete the operation."},
      {11, "The .exe file is invalid (non-Win32\xae .exe or error in .exe image)."},
      {26, "A sharing violation occurred."},
      {27, "The file name association is incomplete or invalid."},
      {28, "The DDE transaction could not be completed because the request timed out."},
      {29, "The DDE transaction failed."},
      {30,
       "The DDE transaction could not be completed because other DDE transactions were "
       "being processed."},
      {31, "There is no application associated with the given file name extension."},
      {32, "The specified dynamic-link library was not found."},
  };
  const auto it = texts.find(result);
  return it == texts.end() ? WideString() : TranslateToWide(it->second);
}

}  // namespace qdx
