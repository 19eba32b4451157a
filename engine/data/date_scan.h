// Tolerant reading of the date and time texts that databases and hosts produce,
// for the engine's value formatting: month and day names, two-digit years, dates
// of eight digits without separators, AM/PM markers before or after the time.
// The order of day, month and year follows the short date format of the settings,
// whose names and markers may be in any script; positions count UTF-16 units from 1.
// Pure functions, any thread.
#pragma once

#include "platform/base/date_time.h"
#include "platform/base/locale_settings.h"

namespace qdx::engine {

struct TScannedDate {
  DATE value = 0;
  std::size_t next = 1;  // the position after the date (or time)
};

// A date from the position on; false when none can be read there.
bool ScanDateText(WideStringView text, std::size_t position, TScannedDate& date,
                  const TFormatSettings& settings);
// A time from the position on: [AM|PM] h[:n[:s]] [AM|PM], blanks after it skipped.
bool ScanTimeText(WideStringView text, std::size_t position, TScannedDate& time,
                  const TFormatSettings& settings);

// The whole text is a date, a time, or a date optionally followed by a time.
bool IsDateText(WideStringView text, const TFormatSettings& settings);
bool IsTimeText(WideStringView text, const TFormatSettings& settings);
bool IsDateTimeText(WideStringView text, const TFormatSettings& settings);
// The date plus the time after it (each 0 when absent); fallback when neither reads.
DATE ParseDateTimeDef(WideStringView text, DATE fallback, const TFormatSettings& settings);
// The date alone; fallback when none reads.
DATE ParseDateDef(WideStringView text, DATE fallback, const TFormatSettings& settings);
// The time of day alone; fallback when none reads.
DATE ParseTimeDef(WideStringView text, DATE fallback, const TFormatSettings& settings);

}  // namespace qdx::engine
