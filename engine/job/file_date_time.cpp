#include "engine/job/file_date_time.h"

#include <chrono>
#include <memory>

#include "platform/base/date_text.h"
#include "platform/base/date_time.h"
#include "platform/base/locale_settings.h"

namespace qdx::engine {

namespace {
// The order of the first of D, M and Y and of the two others in the short date format.
WideStringView PatternFor(WideStringView shortDate) {
  auto first = [&](char16_t a, char16_t b) {
    for (char16_t c : shortDate) {
      const char16_t u = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
      if (u == a) return true;
      if (u == b) return false;
    }
    return true;
  };
  const char16_t lead = shortDate.empty() ? u'\0' : shortDate.front();
  switch (lead >= u'a' && lead <= u'z' ? static_cast<char16_t>(lead - 32) : lead) {
    case u'M':
      return first(u'D', u'Y') ? u"mm-dd-yyyy hh.nn.ss AMPM" : u"mm-yyyy-dd hh.nn.ss AMPM";
    case u'D':
      return first(u'M', u'Y') ? u"dd-mm-yyyy hh.nn.ss AMPM" : u"dd-yyyy-mm hh.nn.ss AMPM";
    case u'Y':
      return first(u'D', u'M') ? u"yyyy-dd-mm hh.nn.ss AMPM" : u"yyyy-mm-dd hh.nn.ss AMPM";
    default:
      return u"mm-dd-yyyy hh.nn.ss AMPM";
  }
}
}  // namespace

WideString FormatFileDateTime(DATE moment) {
  using namespace std::chrono;
  // A job names its files many to a second, and the text depends only on the whole
  // second (as the formatting takes it) and the settings: the last text is given
  // again for the same second under the same settings. Settings are replaced, never
  // changed, and the one kept here holds its object, so no other takes its address.
  struct Last {
    std::shared_ptr<const TFormatSettings> settings;
    sys_seconds second{};
    WideString text;
  };
  thread_local Last last;
  std::shared_ptr<const TFormatSettings> settings = currentFormatSettings();
  const sys_seconds second = floor<seconds>(timeFromDate<milliseconds>(moment));
  if (last.settings == settings && last.second == second && !last.text.empty()) return last.text;
  WideString text = formatDateTime(PatternFor(settings->ShortDateFormat), moment, *settings);
  last = {std::move(settings), second, text};
  return text;
}

}  // namespace qdx::engine
