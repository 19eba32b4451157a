#include "platform/base/locale_settings.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/root.h"

namespace qdx {
namespace {

constexpr char16_t kCurrencySign = u'\u00A4';

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" -> en_US, the platform's default.
std::string icuLocaleName(std::string_view posix) {
  std::string name(posix.substr(0, posix.find_first_of(".@")));
  if (name.empty() || name == "C" || name == "POSIX") return "en_US";
  char buffer[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  uloc_canonicalize(name.c_str(), buffer, sizeof buffer, &status);
  return U_SUCCESS(status) ? std::string(buffer) : name;
}

// POSIX precedence: LC_ALL, then the category, then LANG.
std::string environmentLocale(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return icuLocaleName(value);
  }
  return "en_US";
}

struct NumberFormatCloser {
  void operator()(UNumberFormat* f) const { unum_close(f); }
};
struct DateFormatCloser {
  void operator()(UDateFormat* f) const { udat_close(f); }
};
using NumberFormatPtr = std::unique_ptr<UNumberFormat, NumberFormatCloser>;
using DateFormatPtr = std::unique_ptr<UDateFormat, DateFormatCloser>;

WideString symbol(const UNumberFormat* format, UNumberFormatSymbol which) {
  UChar buffer[64];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = unum_getSymbol(format, which, buffer, 64, &status);
  return U_SUCCESS(status) ? WideString(buffer, static_cast<std::size_t>(length)) : WideString();
}

// The platform stores one character per separator. ICU's narrow no-break space
// (French grouping) is shown as the no-break space the ANSI code pages can hold.
WCHAR separatorChar(const WideString& text, WCHAR fallback) {
  if (text.empty()) return fallback;
  return text[0] == u'\u202F' ? u'\u00A0' : text[0];
}

WideString pattern(const UNumberFormat* format) {
  UChar buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = unum_toPattern(format, false, buffer, 128, &status);
  return U_SUCCESS(status) ? WideString(buffer, static_cast<std::size_t>(length)) : WideString();
}

// Reduces a currency sub-pattern to the shape the platform's codes name: '$' for
// the sign, '1' for the number, ' ' for a blank, '-' and parentheses.
std::string currencyShape(WideStringView sub) {
  std::string shape;
  for (char16_t c : sub) {
    if (c == kCurrencySign) {
      if (shape.find('$') == std::string::npos) shape += '$';
    } else if (c == u'#' || c == u'0' || c == u',' || c == u'.') {
      if (shape.find('1') == std::string::npos) shape += '1';
    } else if (c == u' ' || c == u'\u00A0' || c == u'\u202F') {
      if (!shape.empty() && shape.back() != ' ') shape += ' ';
    } else if (c == u'-' || c == u'(' || c == u')') {
      shape += static_cast<char>(c);
    }
  }
  while (!shape.empty() && shape.back() == ' ') shape.pop_back();
  return shape;
}

void readCurrency(const std::string& locale, TFormatSettings& s) {
  UErrorCode status = U_ZERO_ERROR;
  NumberFormatPtr format(unum_open(UNUM_CURRENCY, nullptr, 0, locale.c_str(), nullptr, &status));
  if (U_FAILURE(status) || !format) return;
  const WideString currency = symbol(format.get(), UNUM_CURRENCY_SYMBOL);
  if (!currency.empty()) s.CurrencyString = currency;
  s.CurrencyDecimals = static_cast<BYTE>(unum_getAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS));
  const WideString full = pattern(format.get());
  const std::size_t semicolon = full.find(u';');
  const WideStringView positive = WideStringView(full).substr(0, semicolon);
  const std::string shape = currencyShape(positive);
  for (BYTE i = 0; i < 4; ++i) {
    if (shape == kCurrencyFormats[i]) s.CurrencyFormat = i;
  }
  // Without a negative sub-pattern ICU puts the minus sign in front.
  const std::string negative = semicolon == WideString::npos
                                   ? "-" + shape
                                   : currencyShape(WideStringView(full).substr(semicolon + 1));
  static constexpr BYTE kDefaultNegative[] = {1, 5, 9, 8};
  s.NegCurrFormat = kDefaultNegative[s.CurrencyFormat];
  for (BYTE i = 0; i < 16; ++i) {
    if (negative == kNegCurrFormats[i]) s.NegCurrFormat = i;
  }
}

void readNumbers(const std::string& locale, TFormatSettings& s) {
  UErrorCode status = U_ZERO_ERROR;
  NumberFormatPtr format(unum_open(UNUM_DECIMAL, nullptr, 0, locale.c_str(), nullptr, &status));
  if (U_FAILURE(status) || !format) return;
  s.DecimalSeparator = separatorChar(symbol(format.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL), u'.');
  s.ThousandSeparator = separatorChar(symbol(format.get(), UNUM_GROUPING_SEPARATOR_SYMBOL), u',');
  s.ListSeparator = s.DecimalSeparator == u',' ? u';' : u',';
}

// ICU date pattern -> the platform's FormatDateTime notation.
WideString convertDatePattern(WideStringView icu) {
  WideString out;
  std::size_t i = 0;
  while (i < icu.size()) {
    const char16_t c = icu[i];
    if (c == u'\'') {  // quoted literal; '' is a quote
      std::size_t end = i + 1;
      WideString literal;
      while (end < icu.size()) {
        if (icu[end] == u'\'') {
          if (end + 1 < icu.size() && icu[end + 1] == u'\'') {
            literal += u'\'';
            end += 2;
            continue;
          }
          break;
        }
        literal += icu[end++];
      }
      if (literal.empty() && end == i + 1) literal = u"'";
      out += u'"' + literal + u'"';
      i = end + 1;
      continue;
    }
    std::size_t run = 1;
    while (i + run < icu.size() && icu[i + run] == c) ++run;
    switch (c) {
      case u'y':
      case u'Y':
      case u'u':
        out += u"yyyy";
        break;  // 4-digit years only
      case u'M':
      case u'L':
        out += WideString(std::min<std::size_t>(run, 4), u'm');
        break;
      case u'd':
        out += WideString(std::min<std::size_t>(run, 2), u'd');
        break;
      case u'E':
      case u'c':
      case u'e':
        out += run >= 4 ? u"dddd" : u"ddd";
        break;
      case u'h':
      case u'H':
      case u'K':
      case u'k':
        out += WideString(std::min<std::size_t>(run, 2), u'h');
        break;
      case u'm':
        out += WideString(std::min<std::size_t>(run, 2), u'n');
        break;
      case u's':
        out += WideString(std::min<std::size_t>(run, 2), u's');
        break;
      case u'a':
      case u'b':
      case u'B':
        out += u"AMPM";
        break;
      // Newer ICU data puts a narrow no-break space before AM/PM; the platform's
      // formats use a blank, which every ANSI code page can hold.
      case u'\u202F':
        out.append(run, u' ');
        break;
      default:
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) break;  // eras, zones...
        out.append(run, c);
    }
    i += run;
  }
  // Dropped fields leave stray blanks and commas at the ends.
  while (!out.empty() && (out.back() == u' ' || out.back() == u',')) out.pop_back();
  while (!out.empty() && out.front() == u' ') out.erase(0, 1);
  return out;
}

WideString datePattern(const std::string& locale, UDateFormatStyle time, UDateFormatStyle date) {
  UErrorCode status = U_ZERO_ERROR;
  DateFormatPtr format(udat_open(time, date, locale.c_str(), nullptr, 0, nullptr, 0, &status));
  if (U_FAILURE(status) || !format) return {};
  UChar buffer[128];
  const int32_t length = udat_toPattern(format.get(), false, buffer, 128, &status);
  return U_SUCCESS(status) ? WideString(buffer, static_cast<std::size_t>(length)) : WideString();
}

WCHAR firstSeparator(WideStringView icu, WCHAR fallback) {
  bool inQuote = false;
  bool seenField = false;
  for (char16_t c : icu) {
    if (c == u'\'') inQuote = !inQuote;
    if (inQuote || c == u'\'') continue;
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (letter)
      seenField = true;
    else if (seenField && c != u' ')
      return c;
  }
  return fallback;
}

template <std::size_t N>
void readSymbols(const UDateFormat* format, UDateFormatSymbolType type, int32_t first,
                 std::array<WideString, N>& target) {
  for (std::size_t i = 0; i < N; ++i) {
    UChar buffer[64];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        udat_getSymbols(format, type, first + static_cast<int32_t>(i), buffer, 64, &status);
    if (U_SUCCESS(status) && length > 0) target[i].assign(buffer, static_cast<std::size_t>(length));
  }
}

void readDates(const std::string& locale, TFormatSettings& s) {
  const WideString shortDate = datePattern(locale, UDAT_NONE, UDAT_SHORT);
  const WideString shortTime = datePattern(locale, UDAT_SHORT, UDAT_NONE);
  if (!shortDate.empty()) {
    s.ShortDateFormat = convertDatePattern(shortDate);
    s.DateSeparator = firstSeparator(shortDate, u'/');
  }
  if (const WideString longDate = datePattern(locale, UDAT_NONE, UDAT_FULL); !longDate.empty())
    s.LongDateFormat = convertDatePattern(longDate);
  if (!shortTime.empty()) {
    s.ShortTimeFormat = convertDatePattern(shortTime);
    s.TimeSeparator = firstSeparator(shortTime, u':');
  }
  if (const WideString longTime = datePattern(locale, UDAT_MEDIUM, UDAT_NONE); !longTime.empty())
    s.LongTimeFormat = convertDatePattern(longTime);

  UErrorCode status = U_ZERO_ERROR;
  DateFormatPtr format(
      udat_open(UDAT_DEFAULT, UDAT_DEFAULT, locale.c_str(), nullptr, 0, nullptr, 0, &status));
  if (U_FAILURE(status) || !format) return;
  std::array<WideString, 2> amPm{s.TimeAMString, s.TimePMString};
  readSymbols(format.get(), UDAT_AM_PMS, 0, amPm);
  s.TimeAMString = amPm[0];
  s.TimePMString = amPm[1];
  readSymbols(format.get(), UDAT_SHORT_MONTHS, 0, s.ShortMonthNames);
  readSymbols(format.get(), UDAT_MONTHS, 0, s.LongMonthNames);
  readSymbols(format.get(), UDAT_SHORT_WEEKDAYS, 1, s.ShortDayNames);  // ICU: 1 is Sunday
  readSymbols(format.get(), UDAT_WEEKDAYS, 1, s.LongDayNames);
}

// LANG of a locale file of KEY=VALUE lines (values may be quoted); empty when none.
std::string langOfFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::string lang;
  while (std::getline(in, line)) {
    auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, 5, "LANG=") != 0) continue;
    lang = line.substr(first + 5);
    while (!lang.empty() && (lang.back() == '\r' || lang.back() == ' ' || lang.back() == '\t'))
      lang.pop_back();
    if (lang.size() >= 2 && (lang.front() == '"' || lang.front() == '\'') &&
        lang.back() == lang.front())
      lang = lang.substr(1, lang.size() - 2);
  }
  return lang;
}

std::mutex g_mutex;
std::shared_ptr<const TFormatSettings> g_current;  // guarded by g_mutex

}  // namespace

TFormatSettings formatSettingsForLocale(std::string_view locale) {
  const std::string name = icuLocaleName(locale);
  TFormatSettings s;
  s.LocaleName = name;
  readNumbers(name, s);
  readCurrency(name, s);
  readDates(name, s);
  return s;
}

TFormatSettings formatSettingsFromEnvironment() {
  TFormatSettings s;
  s.LocaleName = environmentLocale("LC_COLLATE");
  readNumbers(environmentLocale("LC_NUMERIC"), s);
  readCurrency(environmentLocale("LC_MONETARY"), s);
  readDates(environmentLocale("LC_TIME"), s);
  return s;
}

std::string messagesLocaleName() {
  return environmentLocale("LC_MESSAGES");
}

std::string systemLocaleName() {
  std::vector<std::filesystem::path> files;
  if (const char* root = std::getenv("QDX_ROOT"); root && *root) {
    files.push_back(platformDir(PlatformDir::Machine) / "locale.conf");
  } else {
    files = {"/etc/locale.conf", "/etc/default/locale"};
  }
  for (const auto& file : files) {
    const std::string lang = langOfFile(file);
    if (!lang.empty()) return icuLocaleName(lang);
  }
  return "en_US";
}

std::shared_ptr<const TFormatSettings> currentFormatSettings() {
  std::lock_guard lock(g_mutex);
  if (!g_current)
    g_current = std::make_shared<const TFormatSettings>(formatSettingsFromEnvironment());
  return g_current;
}

void setFormatSettings(TFormatSettings settings) {
  auto next = std::make_shared<const TFormatSettings>(std::move(settings));
  std::lock_guard lock(g_mutex);
  g_current = std::move(next);
}

}  // namespace qdx
