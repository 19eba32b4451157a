// TMergeChoices: everything the main mail-merge dialog hands to a merge, gathered from
// its controls into one plain record when the user presses Merge, and the writer that
// turns it into a merge document for the host. The record holds the dialog's texts as
// the user left them; the writer reads the dates and numbers out of them, so that what
// a merge job carries can be checked without a dialog. GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace qdx {

namespace merge_choices_msg {
inline constexpr char kCannotCreate[] =
    "Unable to create Ombrex CRM Document Description for Mail Merge.";
inline constexpr char kCannotDelete[] =
    "Unable to run Mail Merge. The file %s could not be deleted. %s";
}  // namespace merge_choices_msg

// One entry of the dialog's attachment list, as the document's AddAttachment takes it.
struct TMergeAttachment {
  int AttachmentType = 0;
  WideString FileID;
  WideString FileName;
  WideString FullPath;
  WideString PLUGINATTACHID;
};

// The units of the follow-up duration and reminder lists, by entry index.
enum TTimeUnit { tuMinutes = 0, tuHours = 1, tuDays = 2 };

struct TMergeChoices {
  // Connection, user and library context.
  int EmailClient = 0;
  WideString LibraryPath;
  Variant Remote;  // as the host stored it
  WideString SiteCode;
  WideString TemplatePluginID;
  int TransportType = 1;
  WideString UserID;
  // OutputType: 0 printer, 1 file, 2 e-mail, 3 fax; -1 when no entry is chosen.
  int OutputTo = -1;
  std::vector<TMergeAttachment> Attachments;  // e-mail only
  WideString AttachmentPath;
  WideString BaseKeyCode;
  WideString BaseTable;
  WideString ConnectionString;
  // Check boxes.
  bool DoAttachments = false;
  bool DoHistory = false;
  bool DoNotSolicit = false;
  bool DoPrintLabels = false;
  bool FollowUpChecked = false;
  bool FollowUpEnabled = false;
  bool EditAfter = false;
  bool EditBefore = false;
  // E-mail page.
  WideString EmailBCC;
  WideString EmailCC;
  int EmailFormat = 0;
  WideString EmailFrom;
  bool EmailFromModified = false;  // a template's or an address-book sender
  bool EmailSaveCopy = false;
  WideString EmailSubject;
  // Fax page and its delivery settings.
  WideString FaxBillingCode;
  WideString FaxClientCode;
  WideString FaxCoverPage;
  DATE FaxDate = 0;
  int FaxDelivery = 0;
  WideString FaxKeywords;
  WideString FaxMessage;
  int FaxPriority = 1;
  WideString FaxSendBy;
  bool FaxSendSecure = false;
  WideString FaxSubject;
  WideString FaxJobOptions;
  // File page.
  WideString FileDirectory;
  // Merge With (0 to 6) and what each choice names.
  int MergeWith = 0;
  WideString CurrentEntityID;
  WideString CurrentEntityName;
  WideString GroupID;
  WideString GroupName;
  bool SpecificGroupListed = false;  // the Specific Group list has entries
  WideString SpecificGroupName;
  WideString SpecificGroupID;  // the chosen entry's PLUGINID, may be empty
  WideString ExtEntityID;
  WideString ExtEntityName;
  WideString LookupTableName;  // the chosen lookup definition's table; empty when none
  // History.
  WideString HistoryCategory;
  WideString HistoryNotes;
  WideString HistoryRegarding;
  WideString HistoryResult;
  // Printer page.
  WideString LabelID;
  WideString LabelPrinter;
  WideString PrinterName;
  // Follow-up, as the History tab shows it.
  WideString ActivityDateText;   // EditActivityDate
  WideString AlarmLeadText;      // EditAlarmLead
  int AlarmUnit = -1;            // ComboBoxAlarm's entry, -1 for none
  WideString DurationText;       // EditDuration
  int DurationUnit = tuMinutes;  // ComboBoxDuration's entry
  bool CarryOverNotes = false;
  WideString FollowUpCategory;
  WideString FollowUpPriority;
  WideString FollowUpNotes;
  WideString FollowUpRegarding;
  bool SetAlarm = false;
  bool Timeless = false;
  int FollowUpTypeIndex = -1;  // ComboBoxFollowUpType's entry
  WideString LeaderUserID;     // empty when no leader was chosen
  WideString MAPIProfileName;
  WideString TemplateName;
  WideString UserName;
  WideString BaseCurrencySymbol;
  bool MultiCurrency = false;
};

// The follow-up start: the text read as a date-time in the user's locale, else now.
DATE FollowUpStartDate(const TMergeChoices& c, DATE now);
// The reminder time: the start less the reminder lead; now when the lead or the start
// cannot be read.
DATE FollowUpAlarmTime(const TMergeChoices& c, DATE now);
// The duration in minutes (the engine's activities count in minutes); a text that is
// no whole number counts as 15 minutes.
int FollowUpDurationMinutes(const TMergeChoices& c);

// Writes the job into a document made by the caller: CreateNew on fileName, the
// MailMergeInformation values in their fixed order, the summary and Commit. False when
// CreateNew fails; a failing write raises.
bool WriteMergeDocument(IDispatch* document, const WideString& fileName, const TMergeChoices& c,
                        DATE now);

// How a hand-off ended.
enum class THandOff { Done, NotCreated, Failed };

// The whole hand-off after the dialog hid itself: a document made by newDocument on a
// new ".qmd" file of the user's temporary folder, written, and passed to onMerge.
// Errors are shown in an error box. On any failure the partly written file is deleted:
// it holds the connection string, and the host has not taken it over.
THandOff HandOffMergeDocument(const TMergeChoices& c,
                              const std::function<ComPtr<IDispatch>()>& newDocument,
                              const std::function<void(IDispatch* document)>& onMerge,
                              WideString* fileName = nullptr);

}  // namespace qdx
