// The user's locale settings as the platform's formatting routines see them:
// separators, currency, date and time formats and names. One process-wide current
// record, read from the environment (LC_ALL, LC_NUMERIC, LC_MONETARY, LC_TIME,
// LC_COLLATE, LANG) through ICU at first use, and replaceable as a whole
// (start-up, tests). Readers get an immutable snapshot; any thread.
#pragma once

#include <array>
#include <memory>

#include "platform/base/types.h"

namespace qdx {

// The shapes of a currency amount that CurrencyFormat and NegCurrFormat choose:
// '$' stands for CurrencyString, '1' for the number, ' ' for a blank.
inline constexpr const char* kCurrencyFormats[4] = {"$1", "1$", "$ 1", "1 $"};
inline constexpr const char* kNegCurrFormats[16] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                                    "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                                    "$ -1", "1- $", "($ 1)", "(1 $)"};

struct TFormatSettings {
  // ICU locale id of the user's language ("en_US"): collation and case mapping.
  std::string LocaleName = "en_US";
  WideString CurrencyString = u"$";
  BYTE CurrencyFormat = 0;  // index into kCurrencyFormats
  BYTE NegCurrFormat = 0;   // index into kNegCurrFormats
  BYTE CurrencyDecimals = 2;
  WCHAR ThousandSeparator = u',';  // 0: no grouping
  WCHAR DecimalSeparator = u'.';
  WCHAR DateSeparator = u'/';
  WCHAR TimeSeparator = u':';
  // Date and time formats in the platform's FormatDateTime notation (d, dd, ddd,
  // dddd, m, mm, mmm, mmmm, yy, yyyy, h, hh, n, nn, s, ss, AMPM, quoted literals).
  WideString ShortDateFormat = u"m/d/yyyy";
  WideString LongDateFormat = u"dddd, mmmm d, yyyy";
  WideString ShortTimeFormat = u"h:nn AMPM";
  WideString LongTimeFormat = u"h:nn:ss AMPM";
  WideString TimeAMString = u"AM";
  WideString TimePMString = u"PM";
  std::array<WideString, 12> ShortMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                             u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  std::array<WideString, 12> LongMonthNames{u"January",   u"February", u"March",    u"April",
                                            u"May",       u"June",     u"July",     u"August",
                                            u"September", u"October",  u"November", u"December"};
  // Sunday first, as the platform counts days.
  std::array<WideString, 7> ShortDayNames{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  std::array<WideString, 7> LongDayNames{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                         u"Thursday", u"Friday", u"Saturday"};
  // Between the items of a list; ';' where the decimal separator is a comma, so that
  // a list of numbers stays readable.
  WCHAR ListSeparator = u',';
  // A two-digit year is read into the century that puts it less than this many
  // years before the current year.
  int TwoDigitYearCenturyWindow = 50;
};

// The record of one ICU locale ("de_DE"; POSIX names such as "de_DE.UTF-8@euro"
// are accepted). Unknown parts fall back to ICU's root data.
TFormatSettings formatSettingsForLocale(std::string_view locale);
// The record the environment describes; "C", "POSIX" or nothing means en_US.
TFormatSettings formatSettingsFromEnvironment();

// The machine's own locale as an ICU id, not the user's: LANG of the system's locale
// file ("/etc/locale.conf", else "/etc/default/locale"; with QDX_ROOT set,
// "locale.conf" in its machine folder); en_US when there is none. Read on every call.
std::string systemLocaleName();

// The user's language for messages and the user interface (LC_ALL, LC_MESSAGES, LANG)
// as an ICU id; en_US when none is set.
std::string messagesLocaleName();

// The current record (a snapshot that stays valid while held).
std::shared_ptr<const TFormatSettings> currentFormatSettings();
// Replaces the current record for the whole process.
void setFormatSettings(TFormatSettings settings);

}  // namespace qdx
