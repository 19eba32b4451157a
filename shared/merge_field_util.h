// Small number and text routines of the merge-field model: column widths in
// points, the numbers of a field description, and the line-break mark (character
// 3) that stored multi-line texts use in place of CR LF. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace qdx {

inline constexpr char16_t kStoredLineBreak = u'\x03';

// Inches × 72.
float InchesToPoints(double inches);
// The number with two decimals and "." as the decimal point ("0.00").
std::string FormatTwoDecimals(double value);
// Every line-break mark becomes CR LF.
WideString ExpandLineBreaks(WideStringView text);
// Every CR LF becomes a line-break mark.
WideString CompressLineBreaks(WideStringView text);
// Every line-break mark becomes a blank.
WideString LineBreaksToBlanks(WideStringView text);
// The text with "." as the decimal point; 1.0 when it is no number.
double StrToFloatPoint(std::string_view text);

}  // namespace qdx
