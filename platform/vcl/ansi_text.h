// Conversions between UTF-16 and the 8-bit ANSI code page (Windows-1252) for
// string values whose stored kind differs from the property's kind. Characters the
// code page lacks become "?". Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace qdx::vcl {

std::u16string ansiToWide(std::string_view text);
std::string wideToAnsi(std::u16string_view text);

}  // namespace qdx::vcl
