// E-mail drafts from page script: a draft to one contact or lead read from the CRM
// database, or to the rows of a recipients table (first name, last name, address,
// type), built in Outlook and shown for the user to finish; and the process-wide
// probe of Outlook's availability and major version, run at most once per library
// load. Failures end in an error box, never towards the host. Host's apartment
// thread; the probe cache is not locked (one thread uses it).
#pragma once

#include "platform/base/exception.h"
#include "platform/base/types.h"
#include "platform/com/variant.h"

namespace qdx {

class TMMDataMgr;

class EEmailRecipientsError : public Exception {
 public:
  using Exception::Exception;
};

namespace email_drafts_msg {
inline constexpr char kNoMainTable[] = "The MainTable was not passed to the WriteEmail method.";
inline constexpr char kBadMainTable[] =
    "The MainTable value passed to the WriteEmail method is invalid. Valid values are CONTACT or "
    "LEAD.";
inline constexpr char kNoEntityID[] = "The EntityID was not passed to the WriteEmail method.";
inline constexpr char kNotLocated[] = "The e-mail information could not be located.";
inline constexpr char kWriteEmailError[] = "There was an unexpected error in WriteEmail. %s";
inline constexpr char kWriteEmailExError[] = "There was an unexpected error in WriteEmailEx. %s";
inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kNotATable[] =
    "The recipients parameter type is IDispatch but it is invalid. An instance of "
    "QDXMMGUIW.MultidimensionalArray was expected.";
inline constexpr char kWrongColumns[] = "The recipients parameter has the wrong number of columns.";
inline constexpr char kBadType[] =
    "The recipients parameter type of %s is invalid. An instance of "
    "QDXMMGUIW.MultidimensionalArray was expected.";
inline constexpr char16_t kTypeOutOfRange[] =
    u"The \"type\" column value of %d is invalid. The exepcted value is either 1 (To:), 2 (CC:), "
    u"or 3 (BCC:). Using the default.";
inline constexpr char16_t kTypeNotInteger[] =
    u"The \"type\" column value of %s is invalid. Exepcted an integer. Using the default.";
}  // namespace email_drafts_msg

// The recipient's display text: "First Last" (or "Last, First" for name order 1),
// the one name given, then " <address>" when there is an address; the bare address
// without a name.
WideString FormatRecipientName(WideStringView firstName, WideStringView lastName,
                               WideStringView address, LONG nameOrder);

// A draft to the CONTACT or LEAD row whose id is entityID, its address read from
// EMAIL (or SECONDARYEMAIL or EMAIL3 when emailField names one) through dataMgr.
void WriteEmail(TMMDataMgr& dataMgr, WideStringView mainTable, WideStringView entityID,
                WideStringView subject, WideStringView body, LONG nameOrder,
                WideStringView emailField);
// A draft to the rows of a MultidimensionalArray of four columns; empty or null
// recipients give a draft without recipients.
void WriteEmailEx(const VARIANT& recipients, WideStringView subject, WideStringView body,
                  LONG nameOrder);

// Whether Outlook could be created and probed; probed once, the outcome kept.
bool OutlookIsAvailable();
// Outlook's major version from the probe, -1 while Outlook was never found.
LONG OutlookVersion();
// The probe cache as at library load (for tests).
void ResetOutlookProbe();

// The default MAPI profile's name; empty when there is none or on any error.
WideString DefaultMapiProfileName();

}  // namespace qdx
