// TMergeFieldFormat: turns the text a merge value arrived as into the text the
// reader sees, by the field's format type and format string: numbers, percentages
// and currency with the user's separators, dates in any layout (optionally from
// GMT), phone numbers, yes/no texts, time-zone names, and user and owner ids, which
// only the host can name (asked through the two callbacks). Format strings come
// from templates: they go to the platform's wide Format and FormatDateTime as format
// texts with typed arguments, and a mismatch raises the platform's EConvertError.
// Values, format texts and the locale's names and symbols stay UTF-16 throughout.
// One object per engine; engine apartment thread.
#pragma once

#include <functional>
#include <string>

#include "platform/base/types.h"
#include "shared/mail_merge_const.h"

namespace qdx {
class TMailMergeLog;
class TQDXMergeField;
class TMergeFieldItem;
}  // namespace qdx

namespace qdx::engine {

class TJobContext;

using TFormatCallback = std::function<WideString(WideStringView value, WideStringView format)>;

class TMergeFieldFormat {
 public:
  WideString FormatValue(WideStringView value, WideStringView formatString, int formatType);
  WideString FormatMergeFieldItem(const TMergeFieldItem& item, WideStringView value);
  WideString FormatMergeField(const TQDXMergeField& field, WideStringView value);

  WideString FormatOwner(WideStringView value, WideStringView formatString);
  WideString FormatTimeZone(WideStringView value, WideStringView formatString);
  WideString FormatUser(WideStringView value, WideStringView formatString);

  // The format types 1 to 5, 7 and 9.
  WideString FormatFieldValue(int formatType, WideStringView value, WideStringView formatString);

  TFormatCallback OnFormatOwner;
  TFormatCallback OnFormatUser;
  // Where a date that cannot be read is reported; none: not reported.
  void SetLog(TMailMergeLog* log) { m_log = log; }

 private:
  WideString FormatDateTimeValue(WideStringView value, WideStringView formatString);

  TMailMergeLog* m_log = nullptr;
};

// V with area code A (empty: the default area code; "000": none) in North American
// grouping, or in the mask M when it holds '#'; numbers starting with + or 0 keep
// their own grouping, and an extension after x stays as typed.
WideString FormatPhoneNumber(WideStringView value, WideStringView areaCode, WideStringView mask);
// The engine settings (HKCU "Software\Quendrel\MailMerge") that stand for the
// telephony location's dialling codes.
inline constexpr char16_t kAreaCodeSetting[] = u"AreaCode";
inline constexpr char16_t kCountryCodeSetting[] = u"CountryCode";
// The location's country code (kind 'C') or area code; "1" and "000" when the
// setting is missing or empty.
WideString GetTapiLocationCode(WCHAR kind);
// The area code of this process, read once.
const WideString& DefaultAreaCode();

// Points the two callbacks at the host: OnRequestFormat with fmtOwner or fmtUser.
void ConnectFormatRequests(TMergeFieldFormat& format, TJobContext& engine);
WideString RequestOwnerFormat(TJobContext& engine, WideStringView value,
                              WideStringView formatString);
WideString RequestUserFormat(TJobContext& engine, WideStringView value,
                             WideStringView formatString);

}  // namespace qdx::engine
