// Small text routines of the engine's merge data: the host-process test, the
// "name=value;name=value" parser, line-break replacement and the "|"-field reader.
// Pure functions, any thread.
#pragma once

#include <vector>

#include "platform/base/types.h"

namespace qdx {

// True when the host program is the CRM's desktop client ("Quendrel.exe").
bool IsHostClientProcess();
// One "name=value" line per ';'-separated item, names and values trimmed; a name
// that comes again takes the value of its first item.
void ParseNameValuePairs(WideStringView text, std::vector<WideString>& list);
// Every CR LF pair becomes the character; lone CR and LF stay.
WideString ReplaceLineBreaks(WideStringView text, WCHAR character);
// The text between the n-th and the (n+1)-th '|' (n from 1); empty when missing.
WideString GetPipeField(WideStringView text, int fieldNumber);

}  // namespace qdx
