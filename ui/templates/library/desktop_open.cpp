#include "ui/templates/library/desktop_open.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMimeDatabase>
#include <cerrno>
#include <map>
#include <system_error>

#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "shared/translator.h"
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
// Names a Windows runtime on the desktop would run, which the type database may not
// know; the name counts besides the content because the opener looks at both.
constexpr const char* kRunnableSuffixes[] = {"bat", "cmd",  "com", "cpl", "exe", "hta",
                                             "jar", "jnlp", "lnk", "msc", "msi", "pif",
                                             "ps1", "scr",  "vbe", "vbs", "wsf", "wsh"};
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

TFileKind kindOf(WideStringView path, int& error) {
  // Opened without waiting on a FIFO's writer, and judged by the file that was opened.
  UniqueFd fd = openRegularFile(pathFromWide(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (!fd) {
    error = errno;
    if (error == ENOENT || error == ENOTDIR) return TFileKind::Missing;
    if (error == EACCES || error == EPERM) return TFileKind::Denied;
    return error == ENXIO ? TFileKind::NotRegular : TFileKind::Unreadable;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
    return TFileKind::Program;
  QByteArray head(kSniffBytes, '\0');
  qsizetype filled = 0;
  while (filled < head.size()) {
    const ssize_t n =
        ::read(fd.get(), head.data() + filled, static_cast<std::size_t>(head.size() - filled));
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

}  // namespace

bool IsProgramFile(WideStringView path) {
  int error = 0;
  const TFileKind kind = kindOf(path, error);
  return kind == TFileKind::Program || kind == TFileKind::NotRegular;
}

WideString DesktopOpenRefusal(WideStringView path) {
  constexpr std::intptr_t kFileNotFound = 2;
  constexpr std::intptr_t kAccessDenied = 5;
  int error = 0;
  const WideString file(path);
  switch (kindOf(path, error)) {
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
