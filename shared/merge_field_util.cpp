#include "shared/merge_field_util.h"

#include <charconv>
#include <cstdio>

namespace qdx {

float InchesToPoints(double inches) {
  return static_cast<float>(inches * 72.0);
}

std::string FormatTwoDecimals(double value) {
  // Written by hand rather than through the C locale, whose decimal point may
  // not be ".".
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return std::string(text, result.ptr);
}

WideString ExpandLineBreaks(WideStringView text) {
  WideString out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == kStoredLineBreak)
      out += u"\r\n";
    else
      out += c;
  }
  return out;
}

WideString CompressLineBreaks(WideStringView text) {
  WideString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += kStoredLineBreak;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

WideString LineBreaksToBlanks(WideStringView text) {
  WideString out(text);
  for (char16_t& c : out)
    if (c == kStoredLineBreak) c = u' ';
  return out;
}

double StrToFloatPoint(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto result = std::from_chars(first, last, value);
  if (result.ec != std::errc() || result.ptr != last || first == last) return 1.0;
  return value;
}

}  // namespace qdx
