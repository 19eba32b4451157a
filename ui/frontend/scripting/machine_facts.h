// What page script asks the scripting object about this machine: a format setting of
// the user's locale, a URL's security zone (local files, the local network, the origins
// an administrator trusts, else the Internet: no security manager exists here), the
// work area, the program's version, a printer's network port, the user's
// sales-process path and the time since the machine started. A read that fails raises. The
// scripting object's thread.
#pragma once

#include "platform/base/types.h"
#include "platform/com/variant.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx {

// One setting of the current format settings (guiw::FormatSetting); null for an
// unknown one. Lists are joined with '|'.
Variant FormatSettingValue(LONG which);
guiw::UrlZone UrlZoneOf(WideStringView url);
// The work area's width or height; -1 without a screen.
LONG WorkAreaExtent(bool width);
// The program's product version (major or minor); -1 without a version note.
LONG ProcessVersion(bool major);
// "printer on NEnn:" when the user's devices list gives the printer a network port;
// the printer's name as it is otherwise.
WideString PrinterNameWithPort(const WideString& printer);
// The milliseconds since the machine started, in 32 bits: wrapping after 49.7 days as
// the platform's counter does.
LONG TickCount();
WideString ReadSalesProcessPath();
void WriteSalesProcessPath(WideStringView path);

}  // namespace qdx
