// What the library hands the desktop's opener: a document may go, a program, script,
// desktop entry or anything that is no regular file may not. The sales library's Open
// and the template editor's attachments both ask here first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

class TPrivateFolder;

namespace sales_library_msg {
inline constexpr char kUnableToOpen[] = "Unable to open %s. ";
inline constexpr char kProgramFile[] =
    "The file %s is a program, a script or a desktop entry and is not opened.";
inline constexpr char kNotRegularFile[] = "The file %s is not a regular file and is not opened.";
}  // namespace sales_library_msg

// What the desktop would run rather than show, judged by what the file is: a program,
// script, desktop entry, Java archive or installer by its content, by the type of its
// name or by its mode; also true for anything that is no regular file (a FIFO, a
// device). Symbolic links are followed.
bool IsProgramFile(WideStringView path);
// Why a file must not go to the desktop's opener: the message to show (a missing or
// unreadable file, no regular file, a program as above), or empty when it may go.
WideString DesktopOpenRefusal(WideStringView path);
// What the desktop's opener is handed: a private read-only copy made through the one
// descriptor the file was opened with, and checked itself (with the original's mode),
// so that a file swapped or rewritten in the (shared) folder meanwhile never reaches
// the desktop. Each copy lives in a 0700 folder of its own
// until its holder goes (a window, since the desktop opens the file later); a holder
// that was killed leaves them to the next start. One thread.
class TDesktopCopies {
 public:
  TDesktopCopies();
  ~TDesktopCopies();
  TDesktopCopies(const TDesktopCopies&) = delete;
  TDesktopCopies& operator=(const TDesktopCopies&) = delete;

  // Why the file must not go to the desktop (as DesktopOpenRefusal, or why no copy
  // could be made); empty when it may, and then copy names the copy to hand over.
  WideString Prepare(WideStringView path, WideString& copy);

 private:
  std::vector<std::unique_ptr<TPrivateFolder>> m_folders;
};

// The text the platform gives for a failed shell open (results 0 to 32); empty for
// the others.
WideString ShellExecuteErrorText(std::intptr_t result);

}  // namespace qdx
