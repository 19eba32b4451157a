// TFaxDeliveryInfo: the delivery settings of one fax job, which the fax dialogs fill
// and IFaxDeliveryInfo exposes property by property, with its date-time text routines.
// Assignable from another TFaxDeliveryInfo only. One thread at a time per object.
#pragma once

#include "platform/base/types.h"
#include "platform/com/oleauto.h"
#include "platform/vcl/classes.h"

namespace qdx {

class TFaxDeliveryInfo : public vcl::TPersistent {
  QDX_VCL_CLASS(TFaxDeliveryInfo)
 public:
  // Delivery: 0 as soon as possible, 1 at DeliveryDate/DeliveryTime, 2 off-peak, 3 hold.
  // Priority: 0 high, 1 normal, 2 low.
  // DeliveryDate starts as today (date only), DeliveryTime as now (time only).
  TFaxDeliveryInfo();

  WideString BillingCode;
  WideString ClientID;
  BYTE Delivery = 0;
  DATE DeliveryDate = 0;
  DATE DeliveryTime = 0;
  WideString Keywords;
  WideString Number;
  BYTE Priority = 1;
  bool SendSecure = false;
  WideString SendBy;
  WideString To_;

  // Copies every field from another TFaxDeliveryInfo; any other source fails with the
  // platform's assignment error.
  void assign(const vcl::TPersistent& source) override;

  // The calendar date of dateValue plus the time of day of timeValue.
  static DATE ConCatDateTime(DATE dateValue, DATE timeValue);
  // "mm/dd/yy" with the locale's date separator for '/'.
  static WideString DeliveryDateToString(DATE value);
  // "hh:nn:ss", 24-hour, with the locale's time separator for ':'.
  static WideString DeliveryTimeToString(DATE value);
};

}  // namespace qdx
