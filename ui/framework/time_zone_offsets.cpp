#include "ui/framework/time_zone_offsets.h"

namespace qdx {

const vcl::TClassInfo& TTimeZoneOffset::staticClass() {
  static const vcl::TClassInfo info("TTimeZoneOffset", &vcl::TCollectionItem::staticClass(),
                                    vcl::createInstance<TTimeZoneOffset>);
  return info;
}

void TTimeZoneOffset::assign(const vcl::TPersistent& source) {
  const auto* other = dynamic_cast<const TTimeZoneOffset*>(&source);
  if (other == nullptr) return vcl::TCollectionItem::assign(source);
  BasicOffset = other->BasicOffset;
  DaylightOffset = other->DaylightOffset;
  StandardOffset = other->StandardOffset;
  BasicOffsetStr = other->BasicOffsetStr;
  DaylightOffsetStr = other->DaylightOffsetStr;
  StandardOffsetStr = other->StandardOffsetStr;
  TimeZoneDisplayName = other->TimeZoneDisplayName;
  DisplayPosition = other->DisplayPosition;
  TimeZoneIndex = other->TimeZoneIndex;
  ObservesDaylightTime = other->ObservesDaylightTime;
}

}  // namespace qdx
