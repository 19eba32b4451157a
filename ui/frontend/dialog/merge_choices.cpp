#include "ui/frontend/dialog/merge_choices.h"

#include <string>

#include "platform/base/convert.h"
#include "platform/base/date_text.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/win/process.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {
namespace {

using namespace merge_choices_msg;

constexpr int kDefaultDuration = 15;
constexpr int kMinutesPerHour = 60;
constexpr int kMinutesPerDay = 1440;

bool readInt(const WideString& text, int& value) {
  return TryStrToInt(utf16ToUtf8(text), value);
}

bool readDate(const WideString& text, DATE& value) {
  return strToDateTime(text, &value);
}

// The document's MailMergeInformation, fetched again for every write as the
// document's callers do: the property object may be a fresh one each time.
class TInfoWriter {
 public:
  explicit TInfoWriter(const LateBound& document) : m_document(document) {}
  void operator()(const char16_t* name, Variant value) const {
    m_document.object(u"MailMergeInformation").put(name, std::move(value));
  }

 private:
  const LateBound& m_document;
};

void writeMergeWith(const TInfoWriter& put, const TMergeChoices& c) {
  switch (c.MergeWith) {
    case 0:
      put(u"CurrentEntityID", Variant(c.CurrentEntityID));
      put(u"CurrentEntityName", Variant(c.CurrentEntityName));
      break;
    case 1:
      put(u"GroupID", Variant(c.GroupID));
      put(u"GroupName", Variant(c.GroupName));
      break;
    case 2:
      if (!c.SpecificGroupListed) break;
      put(u"GroupName", Variant(c.SpecificGroupName));
      if (!c.SpecificGroupID.empty()) put(u"GroupID", Variant(c.SpecificGroupID));
      break;
    case 3:
      put(u"AccountID", Variant(c.ExtEntityID));
      put(u"AccountName", Variant(c.ExtEntityName));
      break;
    case 4:
      put(u"OpportunityID", Variant(c.ExtEntityID));
      put(u"OpportunityName", Variant(c.ExtEntityName));
      break;
    case 6:
      put(u"CurrentEntityID", Variant(c.ExtEntityID));
      put(u"CurrentEntityName", Variant(c.ExtEntityName));
      if (!c.LookupTableName.empty())
        put(u"ExtEntityName", Variant(WideUpperCase(c.LookupTableName)));
      break;
    default:  // 5: the host's list of ids, never chosen here
      break;
  }
}

}  // namespace

DATE FollowUpStartDate(const TMergeChoices& c, DATE now) {
  DATE start = 0;
  return readDate(c.ActivityDateText, start) ? start : now;
}

DATE FollowUpAlarmTime(const TMergeChoices& c, DATE now) {
  int lead = 0;
  DATE start = 0;
  if (!readInt(c.AlarmLeadText, lead) || !readDate(c.ActivityDateText, start)) return now;
  double days = 0;
  switch (c.AlarmUnit) {
    case tuMinutes:
      days = lead * 60.0 / 86400.0;
      break;
    case tuHours:
      days = lead * 3600.0 / 86400.0;
      break;
    case tuDays:
      days = lead;
      break;
    default:
      break;
  }
  return start - days;
}

int FollowUpDurationMinutes(const TMergeChoices& c) {
  int number = 0;
  if (!readInt(c.DurationText, number)) return kDefaultDuration;
  switch (c.DurationUnit) {
    case tuHours:
      return number * kMinutesPerHour;
    case tuDays:
      return number * kMinutesPerDay;
    default:
      return number;
  }
}

bool WriteMergeDocument(IDispatch* document, const WideString& fileName, const TMergeChoices& c,
                        DATE now) {
  const LateBound doc{ComPtr<IDispatch>(document)};
  if (!doc.call(u"CreateNew", {Variant(fileName)}).toBool()) return false;
  const TInfoWriter put(doc);
  put(u"EmailClient", Variant(c.EmailClient));
  put(u"LibraryPath", Variant(c.LibraryPath));
  put(u"MergeSilently", Variant(false));
  put(u"Remote", c.Remote);
  put(u"SiteCode", Variant(c.SiteCode));
  put(u"TemplatePluginID", Variant(c.TemplatePluginID));
  put(u"TransportType", Variant(c.TransportType));
  put(u"UserID", Variant(c.UserID));
  if (c.OutputTo >= 0) put(u"OutputTo", Variant(c.OutputTo));
  if (c.OutputTo == 2) {
    put(u"OverrideAttachments", Variant(true));
    for (const TMergeAttachment& a : c.Attachments)
      doc.call(u"AddAttachment", {Variant(a.AttachmentType), Variant(a.FileID), Variant(a.FileName),
                                  Variant(a.FullPath), Variant(a.PLUGINATTACHID)});
  }
  put(u"AttachmentPath", Variant(c.AttachmentPath));
  put(u"BaseKeyCode", Variant(c.BaseKeyCode));
  put(u"BaseTable", Variant(c.BaseTable));
  put(u"ConnectionString", Variant(c.ConnectionString));
  put(u"DoAttachments", Variant(c.DoAttachments));
  put(u"DoHistory", Variant(c.DoHistory));
  put(u"DoNotSolicit", Variant(c.DoNotSolicit));
  put(u"DoPrintLabels", Variant(c.DoPrintLabels));
  put(u"DoScheduleFollowUp", Variant(c.FollowUpEnabled && c.FollowUpChecked));
  put(u"EditAfter", Variant(c.EditAfter));
  put(u"EditBefore", Variant(c.EditBefore));
  put(u"EmailBCC", Variant(c.EmailBCC));
  put(u"EmailCC", Variant(c.EmailCC));
  put(u"EmailFormat", Variant(c.EmailFormat));
  // Only a sender the template or the user named; otherwise the engine's own.
  if (c.EmailFromModified) put(u"EmailFrom", Variant(c.EmailFrom));
  put(u"EmailSaveCopy", Variant(c.EmailSaveCopy));
  put(u"EmailSubject", Variant(c.EmailSubject));
  put(u"FaxBillingCode", Variant(c.FaxBillingCode));
  put(u"FaxClientCode", Variant(c.FaxClientCode));
  put(u"FaxCoverPage", Variant(c.FaxCoverPage));
  put(u"FaxDate", Variant::fromDate(c.FaxDate));
  put(u"FaxDelivery", Variant(c.FaxDelivery));
  put(u"FaxKeywords", Variant(c.FaxKeywords));
  put(u"FaxMessage", Variant(c.FaxMessage));
  put(u"FaxPriority", Variant(c.FaxPriority));
  put(u"FaxSendBy", Variant(c.FaxSendBy));
  put(u"FaxSendSecure", Variant(c.FaxSendSecure));
  put(u"FaxSubject", Variant(c.FaxSubject));
  put(u"FileDirectory", Variant(c.FileDirectory));
  put(u"MergeWith", Variant(c.MergeWith));
  writeMergeWith(put, c);
  put(u"HistoryInfoCategory", Variant(c.HistoryCategory));
  put(u"HistoryInfoNotes", Variant(c.HistoryNotes));
  put(u"HistoryInfoRegarding", Variant(c.HistoryRegarding));
  put(u"HistoryInfoResult", Variant(c.HistoryResult));
  put(u"LabelID", Variant(c.LabelID));
  put(u"LabelPrinter", Variant(c.LabelPrinter));
  put(u"PrinterName", Variant(c.PrinterName));
  put(u"ScheduleFollowUpAlarmTime", Variant::fromDate(FollowUpAlarmTime(c, now)));
  put(u"ScheduleFollowUpCarryOverNotes", Variant(c.CarryOverNotes));
  put(u"ScheduleFollowUpCategory", Variant(c.FollowUpCategory));
  put(u"ScheduleFollowUpPriority", Variant(c.FollowUpPriority));
  put(u"ScheduleFollowUpDuration", Variant(FollowUpDurationMinutes(c)));
  put(u"ScheduleFollowUpNotes", Variant(c.FollowUpNotes));
  put(u"ScheduleFollowUpRegarding", Variant(c.FollowUpRegarding));
  put(u"ScheduleFollowUpSetAlarm", Variant(c.SetAlarm));
  put(u"ScheduleFollowUpStartDate", Variant::fromDate(FollowUpStartDate(c, now)));
  put(u"MAPIProfileName", Variant(c.MAPIProfileName));
  put(u"ScheduleFollowUpTimeless", Variant(c.Timeless));
  put(u"ScheduleFollowUpType", Variant(c.FollowUpTypeIndex < 0 ? 0 : c.FollowUpTypeIndex + 1));
  put(u"ScheduleFollowUpUserID", Variant(c.LeaderUserID.empty() ? c.UserID : c.LeaderUserID));
  put(u"TemplatePluginName", Variant(c.TemplateName));
  put(u"UserName", Variant(c.UserName));
  put(u"BaseCurrencySymbol", Variant(c.BaseCurrencySymbol));
  put(u"MultiCurrency", Variant(c.MultiCurrency));
  put(u"FaxJobOptions", Variant(c.FaxJobOptions));

  const LateBound summary = doc.object(u"SummaryInformation");
  summary.put(u"Author", Variant(u"Ombrex CRM"));
  summary.put(u"Title", Variant(u"Current Ombrex CRM Document Description"));
  doc.call(u"Commit");  // a failed commit shows in the engine's reading of the file
  return true;
}

THandOff HandOffMergeDocument(const TMergeChoices& c,
                              const std::function<ComPtr<IDispatch>()>& newDocument,
                              const std::function<void(IDispatch* document)>& onMerge,
                              WideString* fileNameOut) {
  WideString fileName;
  ComPtr<IDispatch> document;
  // The file goes once the document has let go of it.
  const auto discard = [&] {
    document = nullptr;
    if (!fileName.empty() && WideFileExists(fileName)) WideDeleteFile(fileName);
  };
  try {
    document = newDocument();
    fileName = NewTempQmdFileName(c.UserID);
    if (fileNameOut) *fileNameOut = fileName;
    if (WideFileExists(fileName) && !WideDeleteFile(fileName))
      ShowErrorMessage(TranslateFmtToWide(
          kCannotDelete, {fileName, WideSysErrorMessage(static_cast<DWORD>(GetLastError()))}));
    if (!WriteMergeDocument(document.get(), fileName, c, nowAsDate())) {
      ShowErrorMessage(TranslateToWide(kCannotCreate));
      discard();
      return THandOff::NotCreated;
    }
    onMerge(document.get());
    document = nullptr;
    return THandOff::Done;
  } catch (const std::exception& E) {
    discard();
    ShowErrorMessage(ExceptionMessageText(E));
    return THandOff::Failed;
  }
}

}  // namespace qdx
