#include "ui/framework/fax_delivery_info.h"

#include <cmath>

#include "platform/base/date_time.h"
#include "platform/base/format.h"
#include "platform/base/locale_settings.h"

namespace qdx {
namespace {

// Time of day of a DATE as a fraction of a day, rounded to the millisecond. For dates
// before 1899 the fraction counts forwards from midnight as well (the DATE form stores
// -1.25 as 31 December 1899, 06:00).
double timeOfDay(DATE value) {
  const double fraction = std::fabs(value - std::trunc(value));
  return std::round(fraction * 86400000.0) / 86400000.0;
}

DateParts partsOf(DATE value) {
  DateParts parts;
  if (!splitDate(value, &parts)) throw EConvertError("Invalid argument to date encode");
  return parts;
}

}  // namespace

const vcl::TClassInfo& TFaxDeliveryInfo::staticClass() {
  static const vcl::TClassInfo info("TFaxDeliveryInfo", &vcl::TPersistent::staticClass(),
                                    vcl::createInstance<TFaxDeliveryInfo>);
  return info;
}

TFaxDeliveryInfo::TFaxDeliveryInfo() {
  const DATE now = dateFromTime(localTimeNow());
  DeliveryDate = std::trunc(now);
  DeliveryTime = timeOfDay(now);
}

void TFaxDeliveryInfo::assign(const vcl::TPersistent& source) {
  const auto* other = dynamic_cast<const TFaxDeliveryInfo*>(&source);
  if (other == nullptr) return vcl::TPersistent::assign(source);
  BillingCode = other->BillingCode;
  ClientID = other->ClientID;
  Delivery = other->Delivery;
  DeliveryDate = other->DeliveryDate;
  DeliveryTime = other->DeliveryTime;
  Keywords = other->Keywords;
  Number = other->Number;
  Priority = other->Priority;
  SendSecure = other->SendSecure;
  SendBy = other->SendBy;
  To_ = other->To_;
}

DATE TFaxDeliveryInfo::ConCatDateTime(DATE dateValue, DATE timeValue) {
  const DATE day = std::trunc(dateValue);
  // DATE counts the time away from zero on both sides of 30 December 1899.
  return day < 0 ? day - timeOfDay(timeValue) : day + timeOfDay(timeValue);
}

WideString TFaxDeliveryInfo::DeliveryDateToString(DATE value) {
  const DateParts p = partsOf(value);
  const WideString separator(1, currentFormatSettings()->DateSeparator);
  return WideFormat(u"%.2d%s%.2d%s%.2d", {p.month, separator, p.day, separator, p.year % 100});
}

WideString TFaxDeliveryInfo::DeliveryTimeToString(DATE value) {
  const DateParts p = partsOf(value);
  const WideString separator(1, currentFormatSettings()->TimeSeparator);
  return WideFormat(u"%.2d%s%.2d%s%.2d", {p.hour, separator, p.minute, separator, p.second});
}

}  // namespace qdx
