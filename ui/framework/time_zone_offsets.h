// TTimeZoneOffsets: the offsets list a TTimeZones owns. Loading the zones clears it and
// nothing fills it; it is kept for the callers that read it. One thread at a time.
#pragma once

#include <string>

#include "platform/vcl/classes.h"

namespace qdx {

class TTimeZoneOffset : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TTimeZoneOffset)
 public:
  double BasicOffset = 0;
  double DaylightOffset = 0;
  double StandardOffset = 0;
  std::string BasicOffsetStr;
  std::string DaylightOffsetStr;
  std::string StandardOffsetStr;
  std::string TimeZoneDisplayName;
  int DisplayPosition = 0;
  int TimeZoneIndex = 0;
  bool ObservesDaylightTime = false;

  void assign(const vcl::TPersistent& source) override;
};

class TTimeZoneOffsets : public vcl::TCollectionOf<TTimeZoneOffset> {};

}  // namespace qdx
