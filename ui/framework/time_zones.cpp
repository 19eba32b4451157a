#include "ui/framework/time_zones.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/code_page.h"
#include "platform/base/collation.h"
#include "platform/base/format.h"
#include "platform/registry/registry.h"
#include "platform/win/event_log.h"

namespace qdx {
namespace {

constexpr char16_t kSystemZoneKey[] = u"SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation";
// The event-log source of the zone loader.
constexpr char kEventSource[] = "Ombrex CRM";

bool sameRule(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

WideString nameOf(const WCHAR (&name)[32]) {
  return WideString(name, std::find(name, name + 32, u'\0'));
}

}  // namespace

// --- Free functions --------------------------------------------------------------------

bool IsAutoDaylightTimeDisabled() {
  RegKey key;
  if (key.open(HKEY_LOCAL_MACHINE, kSystemZoneKey, KEY_READ) != ERROR_SUCCESS) return false;
  const std::optional<RegValue> value = key.queryValue(u"DisableAutoDaylightTimeSet");
  if (!value || value->type != REG_DWORD || value->data.size() < 4) return false;
  return (value->data[0] | value->data[1] | value->data[2] | value->data[3]) != 0;
}

std::string DateTimeToISO(DATE value) {
  DateParts p;
  if (!splitDate(value, &p)) throw EConvertError("Invalid argument to date encode");
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

// --- TTimeZone -------------------------------------------------------------------------

const vcl::TClassInfo& TTimeZone::staticClass() {
  static const vcl::TClassInfo info("TTimeZone", &vcl::TCollectionItem::staticClass(),
                                    vcl::createInstance<TTimeZone>);
  return info;
}

std::string TTimeZone::WebContentFieldValue() const {
  const SYSTEMTIME& d = m_record.DaylightDate;
  const SYSTEMTIME& s = m_record.StandardDate;
  return Format(
      "%d,%d,%s,%d,%d,%d,%d,%d,%d,%d,%d",
      {int(m_record.Bias), int(m_record.DaylightBias), ObservesDaylightTime() ? "true" : "false",
       int(d.wDayOfWeek), int(s.wDayOfWeek), int(d.wDay), int(s.wDay), int(d.wMonth), int(s.wMonth),
       int(d.wHour), int(s.wHour)});
}

TIME_ZONE_INFORMATION TTimeZone::TimeZoneInformation(bool autoDaylightDisabled) const {
  return timeZoneInformation(m_record, m_standardName, m_daylightName,
                             ObservesDaylightTime() && !autoDaylightDisabled);
}

void TTimeZone::assign(const vcl::TPersistent& source) {
  const auto* other = dynamic_cast<const TTimeZone*>(&source);
  if (other == nullptr) return vcl::TCollectionItem::assign(source);
  m_record = other->m_record;
  m_daylightStart = other->m_daylightStart;
  m_standardStart = other->m_standardStart;
  m_daylightName = other->m_daylightName;
  m_displayName = other->m_displayName;
  m_keyName = other->m_keyName;
  m_mapID = other->m_mapID;
  m_muiDisplay = other->m_muiDisplay;
  m_muiDlt = other->m_muiDlt;
  m_muiStd = other->m_muiStd;
  m_standardName = other->m_standardName;
  m_daylightNameLocalized = other->m_daylightNameLocalized;
  m_standardNameLocalized = other->m_standardNameLocalized;
  m_timeZoneIndex = other->m_timeZoneIndex;
}

// --- TTimeZones ------------------------------------------------------------------------

TTimeZones::TTimeZones() {
  ReadSystemTimeZoneInformation();
  Load();
}

TTimeZones::TTimeZones(Empty) {}

void TTimeZones::ReadSystemTimeZoneInformation() {
  const int year = currentTimeZoneYear();
  const SystemTimeZone zone = systemTimeZone(year);
  TSystemTimeZoneInformation info;
  info.ActiveTimeBias = zone.activeTimeBias;
  info.Bias = zone.record.Bias;
  info.StandardBias = zone.record.StandardBias;
  info.DaylightBias = zone.record.DaylightBias;
  info.TimeZoneKeyName = zone.keyName;
  info.StandardName = info.TimeZoneKeyName;
  info.DaylightName = daylightTimeZoneName(info.TimeZoneKeyName);
  info.StandardStart = GetTransitionDate(zone.record.StandardDate, year);
  info.DaylightStart = GetTransitionDate(zone.record.DaylightDate, year);
  info.RealTimeIsUniversal = 1;  // the system clock keeps UTC
  info.Loaded = true;
  m_system = std::move(info);
}

TTimeZone& TTimeZones::AddZone(const std::string& keyName, const TRegTimeZoneInformation& record,
                               int year) {
  TTimeZone& zone = add();
  zone.m_record = record;
  zone.m_keyName = keyName;
  try {
    if (record.DaylightDate.wMonth > 12) throw ETimeZoneError("Invalid daylight month");
    if (record.DaylightDate.wMonth != 0)
      zone.m_daylightStart = GetTransitionDate(record.DaylightDate, year);
    if (record.StandardDate.wMonth > 12) throw ETimeZoneError("Invalid standard month");
    if (record.StandardDate.wMonth != 0)
      zone.m_standardStart = GetTransitionDate(record.StandardDate, year);
  } catch (const ETimeZoneError& e) {
    reportErrorEvent(kEventSource, ansiToUtf8(Format("Error loading timezone data for \"%s\": %s",
                                                     {keyName, e.message()})));
    // The zone stays, without daylight time.
    zone.m_daylightStart = zone.m_standardStart = 0;
    zone.m_record.DaylightDate.wMonth = zone.m_record.StandardDate.wMonth = 0;
  }
  return zone;
}

void TTimeZones::Load() {
  clear();
  m_offsets.clear();
  m_current = nullptr;
  const int year = currentTimeZoneYear();
  std::vector<std::pair<std::string, std::string>> failures;
  for (WindowsTimeZone& source : windowsTimeZones(year, failures)) {
    TTimeZone& zone = AddZone(source.keyName, source.record, year);
    zone.m_displayName = std::move(source.displayName);
    zone.m_standardName = source.keyName;
    zone.m_daylightName = daylightTimeZoneName(source.keyName);
    zone.m_standardNameLocalized = std::move(source.standardNameLocalized);
    zone.m_daylightNameLocalized = std::move(source.daylightNameLocalized);
  }
  for (const auto& [key, message] : failures)
    reportErrorEvent(kEventSource, ansiToUtf8(Format("Error loading timezone data for \"%s\": %s",
                                                     {key, message})));
  if (count() > 0) {
    Sort();
    m_current = GetCurrentTimeZone();
  }
}

void TTimeZones::Sort() {
  std::vector<std::unique_ptr<TTimeZone>> copies;
  for (int i = 0; i < count(); ++i) {
    copies.push_back(std::make_unique<TTimeZone>());
    copies.back()->assign(items(i));
  }
  std::stable_sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
    if (a->Bias() != b->Bias()) return a->Bias() > b->Bias();
    return compareText(ansiToWide(a->DisplayName()), ansiToWide(b->DisplayName()), true) < 0;
  });
  const std::string currentKey = m_current ? m_current->KeyName() : std::string();
  clear();
  m_current = nullptr;
  for (const auto& copy : copies) {
    TTimeZone& zone = add();
    zone.assign(*copy);
    if (!currentKey.empty() && zone.KeyName() == currentKey) m_current = &zone;
  }
}

TTimeZone* TTimeZones::FindZone(WideStringView text, int kind) const {
  if (text.empty()) return nullptr;
  for (int i = 0; i < count(); ++i) {
    const TTimeZone& zone = items(i);
    WideString name;
    switch (kind) {
      case kDisplayName:
        name = ansiToWide(zone.DisplayName());
        break;
      case kDaylightName:
        name = ansiToWide(zone.DaylightName());
        break;
      case kStandardName:
        name = ansiToWide(zone.StandardName());
        break;
      case kKeyName:
        name = ansiToWide(zone.KeyName());
        break;
      case kStandardNameLocalized:
        name = zone.StandardNameLocalized();
        break;
      case kDaylightNameLocalized:
        name = zone.DaylightNameLocalized();
        break;
      default:
        return nullptr;
    }
    if (compareText(name, text, true) == 0) return &items(i);
  }
  return nullptr;
}

TTimeZone* TTimeZones::FindZoneByTZI(const TIME_ZONE_INFORMATION& info, DWORD which) const {
  const bool autoDisabled = IsAutoDaylightTimeDisabled();
  if (autoDisabled && which == TIME_ZONE_ID_DAYLIGHT) which = TIME_ZONE_ID_STANDARD;
  // The system's names may be in the user's language: compared as they are.
  const WideString standardName = nameOf(info.StandardName);
  const WideString daylightName = nameOf(info.DaylightName);
  for (int i = 0; i < count(); ++i) {
    const TIME_ZONE_INFORMATION z = items(i).TimeZoneInformation(autoDisabled);
    if (z.Bias != info.Bias) continue;
    const bool equal =
        which == TIME_ZONE_ID_DAYLIGHT
            ? sameRule(z.DaylightDate, info.DaylightDate) && z.DaylightBias == info.DaylightBias &&
                  nameOf(z.DaylightName) == daylightName
            : sameRule(z.StandardDate, info.StandardDate) && z.StandardBias == info.StandardBias &&
                  nameOf(z.StandardName) == standardName;
    if (equal) return &items(i);
  }
  return nullptr;
}

int TTimeZones::CountByStandardName(WideStringView text) const {
  int n = 0;
  for (int i = 0; i < count(); ++i)
    if (compareText(ansiToWide(items(i).StandardName()), text, true) == 0) ++n;
  return n;
}

int TTimeZones::CountByStandardNameLocalized(WideStringView text) const {
  int n = 0;
  for (int i = 0; i < count(); ++i)
    if (compareText(items(i).StandardNameLocalized(), text, true) == 0) ++n;
  return n;
}

TTimeZone* TTimeZones::GetCurrentTimeZone() {
  if (m_system.Loaded && !m_system.TimeZoneKeyName.empty()) {
    if (TTimeZone* zone = FindZone(ansiToWide(m_system.TimeZoneKeyName), kKeyName)) return zone;
  }
  TIME_ZONE_INFORMATION info;
  const DWORD which = GetTimeZoneInformation(&info);
  if (which == TIME_ZONE_ID_INVALID)
    throw ETimeZoneError(kTimeZoneUnreadable, {kTimeZoneUnreadableCause});
  const WideString name = nameOf(info.StandardName);
  if (name.empty()) return nullptr;
  if (CountByStandardName(name) == 1) return FindZone(name, kStandardName);
  if (CountByStandardNameLocalized(name) == 1) return FindZone(name, kStandardNameLocalized);
  return FindZoneByTZI(info, which);
}

}  // namespace qdx
