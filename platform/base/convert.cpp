#include "platform/base/convert.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"

namespace qdx {
namespace {

// A decimal number taken apart: value = digits x 10^exponent.
struct Scanned {
  bool negative = false;
  std::string digits;  // without leading zeros
  long exponent = 0;
};

std::size_t skipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The separator as ANSI bytes; a separator the code page cannot hold is '.'.
std::string decimalSeparator(const TFormatSettings& settings) {
  const WCHAR separator = settings.DecimalSeparator ? settings.DecimalSeparator : u'.';
  std::string bytes = wideToAnsi(WideStringView(&separator, 1));
  return bytes.empty() || bytes == "?" ? std::string(".") : bytes;
}

// The separator in the text's own encoding: ANSI bytes, or UTF-8 for wide text.
bool scanNumber(std::string_view text, std::string_view separator, Scanned& out) {
  std::size_t i = skipBlanks(text, 0);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
  bool anyDigit = false;
  long fractionDigits = 0;
  bool inFraction = false;
  while (i < text.size()) {
    if (isDigit(text[i])) {
      anyDigit = true;
      if (!(out.digits.empty() && text[i] == '0')) out.digits += text[i];
      if (inFraction) ++fractionDigits;
      ++i;
    } else if (!inFraction && text.substr(i, separator.size()) == separator) {
      inFraction = true;
      i += separator.size();
    } else {
      break;
    }
  }
  if (!anyDigit) return false;
  out.exponent = -fractionDigits;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i >= text.size() || !isDigit(text[i])) return false;
    long exponent = 0;
    while (i < text.size() && isDigit(text[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    out.exponent += negativeExponent ? -exponent : exponent;
  }
  return skipBlanks(text, i) == text.size();
}

// UTF-8 keeps every ASCII digit, sign and blank a single byte of its own, so a wide number is
// scanned as UTF-8 with its separator, whatever script that separator comes from.
std::string utf8Separator(const TFormatSettings& settings) {
  const WCHAR separator = settings.DecimalSeparator ? settings.DecimalSeparator : u'.';
  return utf16ToUtf8(WideStringView(&separator, 1));
}

bool toFloat(const Scanned& scanned, double& value) {
  if (scanned.digits.empty()) {
    value = scanned.negative ? -0.0 : 0.0;
    return true;
  }
  const std::string normal = scanned.digits + "e" + std::to_string(scanned.exponent);
  double parsed = 0;
  const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), parsed);
  if (error == std::errc::result_out_of_range) {
    // Too small is zero; too large is no number.
    if (static_cast<long>(scanned.digits.size()) + scanned.exponent > 0) return false;
    parsed = 0;
  } else if (error != std::errc() || end != normal.data() + normal.size() || std::isinf(parsed)) {
    return false;
  }
  value = scanned.negative ? -parsed : parsed;
  return true;
}

bool toCurrency(Scanned s, std::int64_t& scaled) {
  s.exponent += 4;  // scale by 10,000
  std::string digits = s.digits;
  if (digits.empty()) {
    scaled = 0;
    return true;
  }
  if (s.exponent > 0) {
    if (static_cast<long>(digits.size()) + s.exponent > 20) return false;
    digits.append(static_cast<std::size_t>(s.exponent), '0');
  }
  // Split off the digits below the last place, rounding halves to even.
  std::string kept = digits;
  std::string dropped;
  if (s.exponent < 0) {
    const long cut = static_cast<long>(digits.size()) + s.exponent;
    kept = cut > 0 ? digits.substr(0, static_cast<std::size_t>(cut)) : std::string();
    dropped = cut > 0 ? digits.substr(static_cast<std::size_t>(cut))
                      : std::string(static_cast<std::size_t>(-cut), '0') + digits;
  }
  if (kept.size() > 20) return false;
  unsigned __int128 magnitude = 0;
  for (char c : kept) magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  if (!dropped.empty()) {
    const bool aboveHalf =
        dropped[0] > '5' ||
        (dropped[0] == '5' && dropped.find_first_not_of('0', 1) != std::string::npos);
    const bool half = dropped[0] == '5' && !aboveHalf;
    if (aboveHalf || (half && magnitude % 2 == 1)) ++magnitude;
  }
  const unsigned __int128 limit =
      s.negative ? static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + 1
                 : static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
  if (magnitude > limit) return false;
  scaled = s.negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(magnitude))
                      : static_cast<std::int64_t>(magnitude);
  return true;
}

}  // namespace

bool TryStrToInt(std::string_view text, int& value) {
  std::size_t i = skipBlanks(text, 0);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data() + i, text.data() + text.size(), magnitude, base);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (base == 16) {
    if (magnitude > 0xFFFFFFFFull) return false;
    const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    value = negative ? static_cast<int>(0u - static_cast<std::uint32_t>(bits)) : bits;
    return true;
  }
  if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
  value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<int>(magnitude);
  return true;
}

int StrToInt(std::string_view text) {
  int value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError("'%s' is not a valid integer value", {text});
  return value;
}

bool TryStrToFloat(std::string_view text, double& value) {
  return TryStrToFloat(text, value, *currentFormatSettings());
}

bool TryStrToCurr(std::string_view text, std::int64_t& scaled) {
  return TryStrToCurr(text, scaled, *currentFormatSettings());
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings) {
  Scanned scanned;
  return scanNumber(text, decimalSeparator(settings), scanned) && toFloat(scanned, value);
}

bool TryStrToFloat(WideStringView text, double& value, const TFormatSettings& settings) {
  Scanned scanned;
  return scanNumber(utf16ToUtf8(text), utf8Separator(settings), scanned) && toFloat(scanned, value);
}

bool TryStrToCurr(std::string_view text, std::int64_t& scaled, const TFormatSettings& settings) {
  Scanned scanned;
  return scanNumber(text, decimalSeparator(settings), scanned) && toCurrency(scanned, scaled);
}

bool TryStrToCurr(WideStringView text, std::int64_t& scaled, const TFormatSettings& settings) {
  Scanned scanned;
  return scanNumber(utf16ToUtf8(text), utf8Separator(settings), scanned) &&
         toCurrency(scanned, scaled);
}

bool TryStrToInt(WideStringView text, int& value) {
  // Digits are ASCII: a text with any other character is no integer, as in ANSI.
  for (WCHAR c : text)
    if (c > 0x7F) return false;
  return TryStrToInt(utf16ToUtf8(text), value);
}

}  // namespace qdx
