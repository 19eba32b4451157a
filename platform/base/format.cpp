#include "platform/base/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/base/locale_settings.h"

namespace qdx {
namespace {

// Widths and precisions beyond this are taken as a malformed placeholder rather
// than as a request for a gigantic text.
constexpr int kMaxWidth = 1 << 20;
// Significant decimal digits the platform keeps of a floating-point value.
constexpr int kMaxDigits = 18;

// A number as decimal digits: value = 0.d1d2d3... x 10^exponent.
struct Decimal {
  bool negative = false;
  bool nan = false;
  bool infinite = false;
  std::string digits;  // no leading or trailing zeros; empty for zero
  int exponent = 0;
};

void stripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) {
    d.exponent = 0;
    d.negative = false;  // a value that rounds to zero shows no sign
  }
}

Decimal decimalOf(long double value) {
  Decimal d;
  if (std::isnan(value)) {
    d.nan = true;
    return d;
  }
  d.negative = std::signbit(value);
  if (std::isinf(value)) {
    d.infinite = true;
    return d;
  }
  if (value == 0) {
    d.negative = false;
    return d;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*Le", kMaxDigits - 1, std::fabs(value));
  // "d.ddddddddddddddddde+XX"
  const std::string text(buffer);
  const std::size_t e = text.find('e');
  d.digits = text.substr(0, 1) + text.substr(2, e - 2);
  d.exponent = std::stoi(text.substr(e + 1)) + 1;
  stripTrailingZeros(d);
  return d;
}

Decimal decimalOfCurrency(std::int64_t scaled) {
  Decimal d;
  d.negative = scaled < 0;
  const std::uint64_t magnitude =
      d.negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  if (magnitude == 0) {
    d.negative = false;
    return d;
  }
  d.digits = std::to_string(magnitude);
  d.exponent = static_cast<int>(d.digits.size()) - 4;
  stripTrailingZeros(d);
  return d;
}

// Keeps `count` significant digits, rounding half away from zero on the decimal
// digits (as the platform does, so 0.125 shows as 0.13 with two decimals).
void roundTo(Decimal& d, int count) {
  if (d.digits.empty() || count >= static_cast<int>(d.digits.size())) return;
  if (count < 0) {
    d.digits.clear();
    stripTrailingZeros(d);
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(count)] >= '5';
  d.digits.resize(static_cast<std::size_t>(count));
  if (up) {
    int i = count - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.digits[static_cast<std::size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  stripTrailingZeros(d);
}

char digitAt(const Decimal& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size())
             ? d.digits[static_cast<std::size_t>(index)]
             : '0';
}

// Whether a positive exponent shows its sign.
enum class ExponentSign { MinusOnly, Always };

std::string exponentText(int exponent, int minDigits, ExponentSign sign) {
  std::string digits = std::to_string(std::abs(exponent));
  if (static_cast<int>(digits.size()) < minDigits)
    digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  return (exponent < 0 ? "-" : sign == ExponentSign::Always ? "+" : "") + digits;
}

// The texts below are built in ASCII with '.' and ',' as placeholders for the
// locale's separators, then translated into the output's encoding.
constexpr char kDecimalMark = '\x01';
constexpr char kThousandsMark = '\x02';

std::string specialText(const Decimal& d) {
  if (d.nan) return "NAN";
  return d.negative ? "-INF" : "INF";
}

// Whether the integer part is split into thousands.
enum class Grouping { None, Thousands };

// Digits only, no sign: "1234.50" or with grouping "1,234.50".
std::string fixedDigits(Decimal d, int decimals, Grouping grouping) {
  roundTo(d, d.exponent + decimals);
  std::string integer;
  if (d.exponent <= 0) {
    integer = "0";
  } else {
    for (int i = 0; i < d.exponent; ++i) integer += digitAt(d, i);
  }
  if (grouping == Grouping::Thousands) {
    for (int at = static_cast<int>(integer.size()) - 3; at > 0; at -= 3)
      integer.insert(static_cast<std::size_t>(at), 1, kThousandsMark);
  }
  if (decimals <= 0) return integer;
  std::string text = integer + kDecimalMark;
  for (int i = 0; i < decimals; ++i) text += digitAt(d, d.exponent + i);
  return text;
}

std::string scientific(Decimal d, int precision) {
  if (d.nan || d.infinite) return specialText(d);
  roundTo(d, precision);
  std::string text = d.negative ? "-" : "";
  text += digitAt(d, 0);
  if (precision > 1) {
    text += kDecimalMark;
    for (int i = 1; i < precision; ++i) text += digitAt(d, i);
  }
  return text + "E" + exponentText(d.digits.empty() ? 0 : d.exponent - 1, 3, ExponentSign::Always);
}

std::string general(Decimal d, int precision) {
  if (d.nan || d.infinite) return specialText(d);
  roundTo(d, precision);
  if (d.digits.empty()) return "0";
  std::string text = d.negative ? "-" : "";
  const int length = static_cast<int>(d.digits.size());
  // Fixed notation while the integer digits fit the precision and the value is at
  // least 0.00001; otherwise scientific.
  if (d.exponent <= precision && d.exponent >= -4) {
    if (d.exponent <= 0) {
      text += '0';
      text += kDecimalMark;
      text.append(static_cast<std::size_t>(-d.exponent), '0');
      text += d.digits;
    } else {
      for (int i = 0; i < d.exponent; ++i) text += digitAt(d, i);
      if (length > d.exponent)
        text += kDecimalMark + d.digits.substr(static_cast<std::size_t>(d.exponent));
    }
    return text;
  }
  text += d.digits[0];
  if (length > 1) text += kDecimalMark + d.digits.substr(1);
  return text + "E" + exponentText(d.exponent - 1, 0, ExponentSign::MinusOnly);
}

std::string fixed(const Decimal& d, int decimals, Grouping grouping) {
  if (d.nan || d.infinite) return specialText(d);
  // Beyond the digits the platform keeps, a fixed text would invent digits.
  if (d.exponent > kMaxDigits) return general(d, kMaxDigits);
  Decimal rounded = d;
  roundTo(rounded, rounded.exponent + decimals);
  return (rounded.negative ? "-" : "") + fixedDigits(d, decimals, grouping);
}

template <typename Char>
class Formatter {
 public:
  using String = std::basic_string<Char>;
  using View = std::basic_string_view<Char>;

  Formatter(View format, FormatArgs args, const TFormatSettings& settings)
      : m_format(format), m_args(args), m_settings(settings) {}

  String run() {
    String out;
    std::size_t i = 0;
    while (i < m_format.size()) {
      const std::size_t percent = m_format.find(Char('%'), i);
      if (percent == View::npos) {
        out.append(m_format.substr(i));
        break;
      }
      out.append(m_format.substr(i, percent - i));
      i = placeholder(percent + 1, out);
    }
    return out;
  }

 private:
  // Parses one placeholder after its '%' and appends its text; returns the position after it.
  std::size_t placeholder(std::size_t i, String& out) {
    if (i < m_format.size() && m_format[i] == Char('%')) {
      out.push_back(Char('%'));
      return i + 1;
    }
    bool left = false;
    int width = -1;
    int precision = -1;
    int first = -2;  // -2: none
    i = number(i, first);
    if (i < m_format.size() && m_format[i] == Char(':')) {
      if (first < 0) invalid();
      m_next = first;
      first = -2;
      ++i;
    }
    if (first == -2 && i < m_format.size() && m_format[i] == Char('-')) {
      left = true;
      ++i;
    }
    if (first == -2) i = number(i, first);
    if (first >= 0) width = first;
    if (i < m_format.size() && m_format[i] == Char('.')) {
      int value = -2;
      i = number(i + 1, value);
      precision = value < 0 ? 0 : value;
    }
    if (i >= m_format.size()) invalid();
    const char32_t type = m_format[i];
    String text = convert(type >= U'a' && type <= U'z' ? type - U'a' + U'A' : type, precision);
    if (width > static_cast<int>(text.size())) {
      const String pad(static_cast<std::size_t>(width) - text.size(), Char(' '));
      text = left ? text + pad : pad + text;
    }
    out += text;
    return i + 1;
  }

  // Reads decimal digits or '*' (an integer argument); value -2 when neither is there.
  std::size_t number(std::size_t i, int& value) {
    if (i < m_format.size() && m_format[i] == Char('*')) {
      const FormatArg& arg = take();
      if (arg.kind() != FormatArg::Kind::Integer && arg.kind() != FormatArg::Kind::Int64) invalid();
      const std::int64_t n = arg.integer();
      if (n > kMaxWidth) invalid();
      value = n < 0 ? 0 : static_cast<int>(n);
      return i + 1;
    }
    if (i >= m_format.size() || m_format[i] < Char('0') || m_format[i] > Char('9')) {
      value = -2;
      return i;
    }
    std::int64_t n = 0;
    while (i < m_format.size() && m_format[i] >= Char('0') && m_format[i] <= Char('9')) {
      n = n * 10 + (m_format[i] - Char('0'));
      if (n > kMaxWidth) invalid();
      ++i;
    }
    value = static_cast<int>(n);
    return i;
  }

  const FormatArg& take() {
    if (m_next < 0 || static_cast<std::size_t>(m_next) >= m_args.size()) {
      throw EConvertError("No argument for format '%s'", {formatText()});
    }
    return m_args[static_cast<std::size_t>(m_next++)];
  }

  [[noreturn]] void invalid() const {
    throw EConvertError("Format '%s' invalid or incompatible with argument", {formatText()});
  }

  std::string formatText() const {
    if constexpr (std::is_same_v<Char, char>) {
      return std::string(m_format);
    } else {
      return wideToAnsi(m_format);
    }
  }

  String convert(char32_t type, int precision) {
    switch (type) {
      case U'D':
      case U'U':
      case U'X':
        return integer(take(), type, precision);
      case U'E':
      case U'F':
      case U'G':
      case U'N':
      case U'M':
        return floating(take(), type, precision);
      case U'P': {
        const FormatArg& arg = take();
        if (arg.kind() != FormatArg::Kind::Pointer) invalid();
        char buffer[32];
        std::snprintf(
            buffer, sizeof buffer, "%0*llX", static_cast<int>(2 * sizeof(void*)),
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(arg.pointer())));
        return ascii(buffer);
      }
      case U'S': {
        String text = string(take());
        if (precision >= 0 && static_cast<std::size_t>(precision) < text.size())
          text.resize(static_cast<std::size_t>(precision));
        return text;
      }
      default:
        invalid();
    }
  }

  String integer(const FormatArg& arg, char32_t type, int precision) {
    const bool is32 = arg.kind() == FormatArg::Kind::Integer;
    if (!is32 && arg.kind() != FormatArg::Kind::Int64) invalid();
    const std::int64_t value = arg.integer();
    bool negative = false;
    std::string digits;
    char buffer[32];
    if (type == U'D') {
      negative = value < 0;
      const std::uint64_t magnitude =
          negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
      digits = std::to_string(magnitude);
    } else {
      // Negative numbers show their two's complement in the argument's own width.
      const std::uint64_t bits =
          is32 ? static_cast<std::uint32_t>(value) : static_cast<std::uint64_t>(value);
      std::snprintf(buffer, sizeof buffer, type == U'X' ? "%llX" : "%llu",
                    static_cast<unsigned long long>(bits));
      digits = buffer;
    }
    if (precision > static_cast<int>(digits.size()))
      digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
    return ascii((negative ? "-" : "") + digits);
  }

  String floating(const FormatArg& arg, char32_t type, int precision) {
    Decimal d;
    if (arg.kind() == FormatArg::Kind::Float) {
      d = decimalOf(arg.floating());
    } else if (arg.kind() == FormatArg::Kind::Currency) {
      d = decimalOfCurrency(arg.integer());
    } else {
      invalid();
    }
    switch (type) {
      case U'E':
        return localized(scientific(d, std::clamp(precision < 0 ? 15 : precision, 1, kMaxDigits)));
      case U'G':
        return localized(general(d, std::clamp(precision < 0 ? 15 : precision, 1, kMaxDigits)));
      case U'F':
        return localized(
            fixed(d, std::min(precision < 0 ? 2 : precision, kMaxDigits), Grouping::None));
      case U'N':
        return localized(
            fixed(d, std::min(precision < 0 ? 2 : precision, kMaxDigits), Grouping::Thousands));
      default:
        return money(d,
                     precision < 0 ? m_settings.CurrencyDecimals : std::min(precision, kMaxDigits));
    }
  }

  String money(const Decimal& d, int decimals) {
    if (d.nan || d.infinite) return ascii(specialText(d));
    Decimal rounded = d;
    roundTo(rounded, rounded.exponent + decimals);
    const String number = localized(fixedDigits(d, decimals, Grouping::Thousands));
    const char* shape = rounded.negative ? kNegCurrFormats[m_settings.NegCurrFormat % 16]
                                         : kCurrencyFormats[m_settings.CurrencyFormat % 4];
    String text;
    for (const char* c = shape; *c; ++c) {
      if (*c == '$')
        text += wide(m_settings.CurrencyString);
      else if (*c == '1')
        text += number;
      else
        text.push_back(Char(*c));
    }
    return text;
  }

  String localized(const std::string& text) const {
    String out;
    for (char c : text) {
      if (c == kDecimalMark)
        out += separator(m_settings.DecimalSeparator);
      else if (c == kThousandsMark)
        out += separator(m_settings.ThousandSeparator);
      else
        out.push_back(Char(c));
    }
    return out;
  }

  String separator(WCHAR c) const {
    if (c == 0) return {};
    return wide(WideStringView(&c, 1));
  }

  String string(const FormatArg& arg) const {
    if (arg.kind() == FormatArg::Kind::String) return ansi(arg.text());
    if (arg.kind() == FormatArg::Kind::WideString) return wide(arg.wideText());
    invalid();
  }

  static String ascii(const std::string& text) { return String(text.begin(), text.end()); }

  static String ansi(std::string_view text) {
    if constexpr (std::is_same_v<Char, char>) {
      return String(text);
    } else {
      return ansiToWide(text);
    }
  }

  static String wide(WideStringView text) {
    if constexpr (std::is_same_v<Char, char>) {
      return wideToAnsi(text);
    } else {
      return String(text);
    }
  }

  View m_format;
  FormatArgs m_args;
  const TFormatSettings& m_settings;
  int m_next = 0;
};

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, FormatArgs(args.begin(), args.size()));
}

std::string Format(std::string_view format, FormatArgs args) {
  return Format(format, args, *currentFormatSettings());
}

std::string Format(std::string_view format, FormatArgs args, const TFormatSettings& settings) {
  return Formatter<char>(format, args, settings).run();
}

WideString WideFormat(WideStringView format, std::initializer_list<FormatArg> args) {
  return WideFormat(format, FormatArgs(args.begin(), args.size()));
}

WideString WideFormat(WideStringView format, FormatArgs args) {
  return WideFormat(format, args, *currentFormatSettings());
}

WideString WideFormat(WideStringView format, FormatArgs args, const TFormatSettings& settings) {
  return Formatter<char16_t>(format, args, settings).run();
}

}  // namespace qdx
