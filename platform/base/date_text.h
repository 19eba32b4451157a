// Date-time texts in the platform's FormatDateTime notation, and the current
// local time as a DATE. The notation is the one of the locale settings' date and
// time formats (locale_settings.h): d dd ddd dddd, ddddd (short date), dddddd (long
// date), m mm mmm mmmm (minutes right after an hour), yy yyyy, h hh, n nn, s ss, z zzz
// (milliseconds), t tt (short and long time), c (short date, then the long time unless
// midnight), AM/PM markers, '/' and ':' as the settings' separators, and text in quotes
// taken literally. Any thread.
#pragma once

#include "platform/base/date_time.h"
#include "platform/base/locale_settings.h"
#include "platform/base/types.h"

namespace qdx {

// The local date and time now, to the microsecond.
DATE nowAsDate();
// The date in the given notation; empty for a date outside the DATE range.
WideString formatDateTime(WideStringView format, DATE date, const TFormatSettings& settings);
// The short date format, a blank and the long time format of the current settings;
// the date alone at midnight.
WideString dateTimeToStr(DATE date);
// Reads what dateTimeToStr writes: the date as numbers in the order of the short
// date format (the year may be left out, or given with two digits: 00-49 the 2000s,
// 50-99 the 1900s), then optionally a time h[:nn[:ss]] with an AM or PM marker.
// False, with out untouched, for any other text.
bool strToDateTime(WideStringView text, DATE* out, const TFormatSettings& settings);
bool strToDateTime(WideStringView text, DATE* out);

}  // namespace qdx
