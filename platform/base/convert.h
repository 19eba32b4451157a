// Text to number as the platform converts it: blanks around the number allowed,
// nothing else after it, the user's decimal separator for fractions and no
// thousands separators. Pure functions, any thread.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace qdx {

struct TFormatSettings;

// A 32-bit signed integer: optional sign, decimal digits, or hexadecimal digits
// after '$', 'x' or '0x' (hexadecimal takes all 32 bits, so "$FFFFFFFF" is -1).
bool TryStrToInt(std::string_view text, int& value);
// The same; throws EConvertError naming the text when it is no integer.
int StrToInt(std::string_view text);
// A floating-point number: [sign] digits [separator digits] [E [sign] digits].
bool TryStrToFloat(std::string_view text, double& value);
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings);
// A currency amount in the same notation, within the currency range, as the value
// times 10,000 rounded to the nearest (halves to even).
bool TryStrToCurr(std::string_view text, std::int64_t& scaled);
bool TryStrToCurr(std::string_view text, std::int64_t& scaled, const TFormatSettings& settings);
// The same for wide text, whose decimal separator may be any character (an Arabic
// decimal separator, say) that the ANSI code page cannot hold.
bool TryStrToInt(WideStringView text, int& value);
bool TryStrToFloat(WideStringView text, double& value, const TFormatSettings& settings);
bool TryStrToCurr(WideStringView text, std::int64_t& scaled, const TFormatSettings& settings);

}  // namespace qdx
