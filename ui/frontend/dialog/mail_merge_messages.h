// The main mail-merge dialog's messages and captions, in English; they are translated
// where they are shown.
#pragma once

#include "ui/dialogs/merge_with.h"
#include "ui/framework/messages.h"
#include "ui/templates/storage/template_attachments.h"

namespace qdx {

namespace mail_merge_msg {
inline constexpr char kLeadersFailed[] = "Unable to get Leaders information.";
inline constexpr char kTooLong[] = "You cannot enter more than 64 characters into this field.";
inline constexpr char kNoRecord[] = "No %s";
inline constexpr char kEntityDataError[] = "Error getting %s data on ID assignment:";
inline constexpr const auto& kLookupDataError = merge_with_msg::kLookupDataError;
inline constexpr char kCountNoRecords[] =
    "Unable to run Mail Merge Count. No %s exist in the selected Group.";
inline constexpr char kHistoryRecord[] = "Add History record for each %s (may slow merge)";
inline constexpr char kInvalidFaxProvider[] = "Invalid Fax Provider.";
inline constexpr const auto& kFaxProviderUndefined = ui_msg::kFaxProviderUndefined;
inline constexpr const auto& kFaxProviderCannotCreate = ui_msg::kFaxProviderCannotCreate;
inline constexpr const auto& kFaxProviderCannotCreatePlain = ui_msg::kFaxProviderCannotCreatePlain;
inline constexpr const auto& kFaxProviderInvalid = ui_msg::kFaxProviderInvalid;
inline constexpr char kEmailNotConfigured[] =
    "E-mail has not been configured.  Please configure E-mail to enable this feature.";
inline constexpr char kInitializingAddressBook[] = "Initializing address book...";
inline constexpr char kAddressBookDisconnected[] =
    "Unable to display the Ombrex CRM address book. The Mail Merge events are currently "
    "disconnected.";
inline constexpr char kAddressBookUnknownError[] =
    "An unknown error occurred when trying to display the Ombrex CRM address book.";
inline constexpr char kTagNotSet[] = "Tag Not Set!";
inline constexpr const auto& kInsertFile = ui_msg::kInsertFile;
inline constexpr const auto& kGettingLibraryData = ui_msg::kGettingLibraryData;
// The one filter of every window's Insert File.
inline constexpr const char* kAttachFilter = kAttachmentFileFilter;
inline constexpr char kFaxNotConfigured[] =
    "The Fax Provider has not been correctly configured.  Please configure the Fax Provider "
    "correctly to enable this feature.";
inline constexpr char kFaxNotInstalled[] =
    "The Fax Provider has not been installed.  Please install the Fax Provider to enable this "
    "feature.";
inline constexpr char kNoPrinterInstalled[] =
    "No printer has been installed.  Please install a printer to enable this feature.";
inline constexpr char kGettingPrinters[] = "Getting printer information...";
inline constexpr char kBrowseForFolder[] = "Browse For Folder";
inline constexpr char kSelectOutputDirectory[] = "Select an output directory:";
inline constexpr char kSlowAttachments[] =
    "Dependent upon your connection speed, attaching a document to each %s may be unusually "
    "slow and could cause errors. Would you like to continue?";
inline constexpr char kProductCaption[] = "Ombrex CRM";
inline constexpr char kNoPickListName[] = "Unable to locate the picklist name.";
inline constexpr char kConfirmFollowUp[] =
    "This will create an activity for every %s included in the merge.";
inline constexpr char kConfirmFollowUpCaption[] = "Follow-Up Activity Confirmation";
inline constexpr char kAlarmLeadFailed[] = "Unable to get alarm lead information.";
inline constexpr char kAlarmLeadDisconnected[] =
    "Unable to get alarm lead information. The Mail Merge events are currently disconnected.";
inline constexpr char kMergeNoRecords[] =
    "Unable to run Mail Merge. No %s exist in selected Group.";
inline constexpr char kNoLabelType[] =
    "You have chosen to print address labels but have not selected the label type to print. "
    "Please select the label type you want to print.";
inline constexpr char kRebuildingSchema[] = "Rebuilding XML schema for editing template...";
inline constexpr char kSchemaSaveError[] =
    "There was an error saving the XML Schema file \"%s\". %s.";
inline constexpr char kPreviewNoFileName[] =
    "The OnMergePreview event did not pass back a file name.";
inline constexpr char kPreviewEmptyFileName[] = "The file name was not defined in OnMergePreview.";
inline constexpr const auto& kPreviewFileNotFound = ui_msg::kFileNotFound;
// Single-document mode: what the host named and the database does not hold.
inline constexpr char kSingleTemplateNotFound[] =
    "The template \"%s\" could not be found. Please choose a template.";
inline constexpr char kSingleRecordNotFound[] =
    "The %s \"%s\" could not be found. Please choose whom to merge with.";
}  // namespace mail_merge_msg

}  // namespace qdx
