// TFaxOptions: the options of one fax job (billing code, send time, delivery mode,
// keywords, priority, sending device) and the one place where their XML text is
// written and read. Everyone else treats that text as opaque. Made for one
// conversion; one thread.
//
// Layout, without declaration or white space:
//   <Options><Option name="FaxBillingCode"><![CDATA[...]]></Option> ... </Options>
// with all six options in the order of the fields below. A value holding "]]>" is
// split over two CDATA sections; FaxDate is the shortest decimal form of the date
// (days since 30 December 1899) with at most 15 significant digits and a point.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace qdx::fax {

class TFaxOptions {
 public:
  WideString FaxBillingCode;
  double FaxDate = 0;   // for delivery 1; 0 means "now"
  int FaxDelivery = 0;  // 0 now, 1 at FaxDate, 2 off-peak, 3 hold
  WideString FaxKeywords;
  int FaxPriority = 1;  // 0 high, 1 normal, 2 low
  WideString FaxSendBy;

  void Clear() { *this = TFaxOptions(); }
  WideString GetXML() const;
  // Replaces every value from text; an empty text or another root element leaves the
  // defaults. EFaxError 518 when the text cannot be read.
  void SetXML(WideStringView text);
};

}  // namespace qdx::fax
