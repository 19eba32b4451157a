// The wide-text, translation and dialog routines that only the user-interface
// library needs, beside the wide-string utilities all libraries share
// (shared/wide_string_util.h). Text routines are pure and any thread; the dialogs and
// fonts run on the GUI thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/base/format.h"
#include "platform/base/types.h"
#include "platform/win/window.h"
#include "ui/framework/forms_util.h"

class QIcon;
class QWidget;

namespace qdx {

// Translate (format), then Format with the arguments. TranslateFmtToWide takes the
// wide translation and formats wide: arguments of any script come through whole.
std::string TranslateFmt(std::string_view format, std::initializer_list<FormatArg> args);
WideString TranslateFmtToWide(std::string_view format, std::initializer_list<FormatArg> args);

std::string WideToUTF8(WideStringView text);
// Characters 1 to start - 1, then insert, then those from start + count on (1-based).
WideString WideStuffString(WideStringView text, int start, int count, WideStringView insert);
// "Unknown" below 1, "1 Byte", "%d Bytes", "%d KB" below 1 MB, else "0.00 MB".
WideString FormatFileSize(std::int64_t size);
// The size of the first file found for the path (a pattern may be given; folders are
// passed over); -1 when none.
std::int64_t WideFileSize(WideStringView path);
bool IsValidWideFileName(WideStringView name);
WideString WideApplicationExeName();
WideString WideGetEnvironmentVariable(WideStringView name);
// Opens the file or URL with the desktop's handler; above 32 on success, else the
// platform's "file not found" (2).
std::intptr_t WideShellExecute(HWND window, WideStringView operation, WideStringView file,
                               WideStringView parameters, WideStringView directory,
                               int showCommand);
// The desktop's icon for a file or folder.
QIcon WideSHGetFileInfo(WideStringView path);

bool WideSelectDirectory(HWND owner, WideStringView caption, WideStringView title,
                         WideString& directory);
// The folder dialog through the prompt hook ("select folder"): caption above the
// folders, title as the window's caption, directory preselected when it exists. True
// and the chosen folder in directory when the user confirms. root is not offered.
bool BrowseForFolder(WideStringView caption, WideStringView root, WideString& directory, HWND owner,
                     WideStringView title);

enum TQdxWideFont { ufUndefined = 0, ufArialUnicodeMS, ufTahoma, ufMicrosoftSansSerif };
// Gives the control the first installed of "Arial Unicode MS", "Tahoma" and
// "Microsoft Sans Serif"; false when none is installed.
bool QdxWideSetBestFont(QWidget* control, TQdxWideFont& font);
bool QdxWideSetBestFonts(std::initializer_list<QWidget*> controls);

WCHAR WideCharUpperLatin1(WCHAR c);
WCHAR WideCharLowerLatin1(WCHAR c);
// The first character upper case and the rest lower case, for characters up to 255.
WideString MakeInitialCapital(WideStringView text);

}  // namespace qdx
