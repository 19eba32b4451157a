// The debug-viewer client: sends a line of text for every method the engine enters and
// leaves to the viewer window of class "TfmDebug" with one WM_COPYDATA message, starting
// the viewer program when its window is missing. A lost line is lost silently. Any
// thread; each thread keeps its own indentation.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/win/window.h"

namespace qdx {

// Clears this thread's indentation, starts the viewer program when it exists and waits
// up to 3000 ms for its window; returns the window, or none.
HWND StartDebugViewer();
// text: ANSI.
void SendDebugEx(std::string_view text, BYTE messageType);
void SendDebug(std::string_view text);
void SendMethodEnter(std::string_view methodName);
void SendMethodExit(std::string_view methodName);

// The WM_COPYDATA payload of one line:
//   0x01, messageType + 1, indentation and text (ANSI), 0x00, 0x00
// cbData is its full length, the indentation and text plus 4.
std::vector<BYTE> DebugMessagePayload(std::string_view indentedText, BYTE messageType);
// The viewer program: the HKCU "Software\Quendrel\MailMerge\Debug" value "FilePath",
// or "QDXMMDebug.exe" beside this library when that is missing or blank.
std::string DebugViewerProgram();
// The calling thread's indentation (four blanks per open method).
const std::string& DebugIndentation();

}  // namespace qdx
