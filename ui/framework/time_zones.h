// Time zones: the Windows time zones with their rules (TTimeZones of TTimeZone) and the
// zone currently set, over the platform's zone table (platform/base/time_zone.h, which
// also converts between GMT and local time). Collections belong to one thread; the
// free functions may be called from any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/base/time_zone.h"
#include "platform/base/types.h"
#include "platform/vcl/classes.h"
#include "ui/framework/time_zone_offsets.h"

namespace qdx {

// HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Control\TimeZoneInformation" value
// "DisableAutoDaylightTimeSet" is an integer other than 0.
bool IsAutoDaylightTimeDisabled();
// "yyyymmdd hh:nn:ss" whatever the locale.
std::string DateTimeToISO(DATE value);

class TTimeZones;

class TTimeZone : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TTimeZone)
 public:
  int Bias() const { return m_record.Bias; }
  DATE DaylightStartDateForCurrentYear() const { return m_daylightStart; }
  const std::string& DaylightName() const { return m_daylightName; }
  const WideString& DaylightNameLocalized() const { return m_daylightNameLocalized; }
  const std::string& DisplayName() const { return m_displayName; }
  const std::string& KeyName() const { return m_keyName; }
  const std::string& MapID() const { return m_mapID; }
  const std::string& MUI_Display() const { return m_muiDisplay; }
  const std::string& MUI_Dlt() const { return m_muiDlt; }
  const std::string& MUI_Std() const { return m_muiStd; }
  bool ObservesDaylightTime() const {
    return m_record.DaylightDate.wMonth != 0 && m_record.StandardDate.wMonth != 0;
  }
  DATE StandardStartDateForCurrentYear() const { return m_standardStart; }
  const std::string& StandardName() const { return m_standardName; }
  const WideString& StandardNameLocalized() const { return m_standardNameLocalized; }
  int TimeZoneIndex() const { return m_timeZoneIndex; }
  // "bias,daylight bias,true|false,daylight weekday,standard weekday,daylight week,
  // standard week,daylight month,standard month,daylight hour,standard hour".
  std::string WebContentFieldValue() const;

  const TRegTimeZoneInformation& Record() const { return m_record; }
  // The zone's TIME_ZONE_INFORMATION; without daylight time (or with automatic
  // daylight time disabled) the daylight half repeats the standard half.
  TIME_ZONE_INFORMATION TimeZoneInformation(
      bool autoDaylightDisabled = IsAutoDaylightTimeDisabled()) const;

  void assign(const vcl::TPersistent& source) override;

 private:
  friend class TTimeZones;

  TRegTimeZoneInformation m_record;
  DATE m_daylightStart = 0;
  DATE m_standardStart = 0;
  std::string m_daylightName, m_displayName, m_keyName, m_mapID, m_muiDisplay, m_muiDlt, m_muiStd,
      m_standardName;
  WideString m_daylightNameLocalized, m_standardNameLocalized;
  int m_timeZoneIndex = -1;
};

// The system's zone settings (the registry values of the same names on the platform).
struct TSystemTimeZoneInformation {
  int ActiveTimeBias = 0;
  int Bias = 0;
  int DaylightBias = 0;
  std::string DaylightName;
  DATE DaylightStart = 0;
  int DynamicDaylightTimeDisabled = 0;
  bool Loaded = false;
  int StandardBias = 0;
  std::string StandardName;
  DATE StandardStart = 0;
  std::string TimeZoneKeyName;
  int RealTimeIsUniversal = 0;
};

class TTimeZones : public vcl::TCollectionOf<TTimeZone> {
 public:
  // Kinds of FindZone.
  enum {
    kDisplayName,
    kDaylightName,
    kStandardName,
    kKeyName,
    kStandardNameLocalized,
    kDaylightNameLocalized
  };

  // Reads the system information, then loads the zones and finds the current one.
  TTimeZones();
  // An empty collection (for sorting copies).
  struct Empty {};
  explicit TTimeZones(Empty);

  void ReadSystemTimeZoneInformation();
  // Clears the zones and the offsets, adds every Windows zone ICU knows, sorts them
  // and finds the current zone.
  void Load();
  // By Bias from the largest (UTC-12) down, equal biases by DisplayName ignoring case.
  void Sort();
  // Raises ETimeZoneError when the system's zone cannot be read.
  TTimeZone* GetCurrentTimeZone();
  // The first zone whose name of that kind equals text ignoring case; null for "".
  TTimeZone* FindZone(WideStringView text, int kind) const;
  // which: 0 or 1 compares the standard half, 2 the daylight half.
  TTimeZone* FindZoneByTZI(const TIME_ZONE_INFORMATION& info, DWORD which) const;
  int CountByStandardName(WideStringView text) const;
  int CountByStandardNameLocalized(WideStringView text) const;

  // One zone as the loader adds it: a record with a transition month above 12 is
  // reported to the event log and kept without daylight time.
  TTimeZone& AddZone(const std::string& keyName, const TRegTimeZoneInformation& record, int year);

  TTimeZone* CurrentTimeZone() const { return m_current; }
  const TSystemTimeZoneInformation& SystemInformation() const { return m_system; }
  TTimeZoneOffsets& Offsets() { return m_offsets; }

 private:
  TTimeZone* m_current = nullptr;
  TSystemTimeZoneInformation m_system;
  TTimeZoneOffsets m_offsets;
};

}  // namespace qdx
