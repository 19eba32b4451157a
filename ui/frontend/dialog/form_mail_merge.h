// TFormMailMerge: the main mail-merge dialog. The user picks a template, whose records
// the merge covers ("Merge With": the host's current record or group, a group of the
// main table, or the records of one account, opportunity or other related record),
// how the documents go out and what is recorded as history. The MailMerge object
// creates it hidden, hands it the connection, user and host context, and shows it;
// every show starts the choices over and keeps the context. While it lives its window
// is the library's owner window. Requests to the host go out as the MailMerge object's
// events through the bound sink getter. GUI thread only.
#pragma once

#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ado/ado_query.h"
#include "platform/base/date_time.h"
#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "shared/cookies.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxfaxw.h"
#include "ui/dialogs/group_request.h"
#include "ui/dialogs/main_table_info.h"
#include "ui/dialogs/merge_with.h"
#include "ui/dialogs/merge_with_loaders.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/fax_delivery_info.h"
#include "ui/framework/leaders_store.h"
#include "ui/framework/messages.h"
#include "ui/framework/owner_window.h"
#include "ui/frontend/dialog/merge_choices.h"
#include "ui/frontend/fax/fax_cover_pages.h"
#include "ui/templates/storage/known_plugin_records.h"
#include "ui/templates/storage/template_attachments.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;

namespace qdx {

enum class TSchemaColumns : std::uint8_t;

class TButtonEdit;
class TFakeWindow;
struct TTemplateWindowSettings;
class TLookupInfo;
class TFormSalesLibrary;
class TMAPIAddressBook;

namespace mail_merge_msg {
inline constexpr char kLeadersFailed[] = "Unable to get Leaders information.";
inline constexpr char kTooLong[] = "You cannot enter more than 64 characters into this field.";
inline constexpr char kNoRecord[] = "No %s";
inline constexpr char kEntityDataError[] = "Error getting %s data on ID assignment:";
inline constexpr const auto& kLookupDataError = merge_with_msg::kLookupDataError;
inline constexpr char kCountNoRecords[] =
    "Unable to run Mail Merge Count. No %s exist in the selected Group.";
inline constexpr const auto& kCountNoGroupID = ui_msg::kCountNoGroupID;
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

// The entry of a semicolon-separated edit text around the caret (0-based): from the
// character after the nearest semicolon before the caret (or the start) up to and
// including the next semicolon (or the end), as start and length.
std::pair<int, int> EntryAroundCaret(WideStringView text, int caret);
// How an attachment shows in the e-mail page's list: its name, a blank and its size
// in parentheses, "QDX:" before a library file's.
WideString AttachmentEntryText(const TTemplateAttachmentItem& item);

// The text cut to the history edits' limit of 64 characters; true when it was longer.
bool CutToEditLimit(WideString& text);
// A braced class id of a user's FaxProvider option as the provider's class id: the
// two older ids stand for today's. Any other text (empty included) raises "Invalid Fax
// Provider.", as the engine would refuse it at the merge.
GUID FaxProviderClassIDOf(WideStringView option);

// What a template row and the custom properties of its file give the dialog.
struct TTemplateDefaults {
  int OutputType = 2;  // 0 e-mail, 1 fax, 2 letter
  WideString MainTable = u"CONTACT";
  WideString EmailFormat;  // "HTML", "Rich Text", or empty for plain text
  WideString From;
  WideString Subject;
};

class TFormMailMerge : public TQdxDialog {
 public:
  // Output indexes of ComboBoxOutputTo and PageControlOutputTo.
  enum TOutput { outEmail = 0, outFax = 1, outFile = 2, outPrinter = 3 };

  TFormMailMerge();
  ~TFormMailMerge() override;

  // Connection and user, written by the MailMerge object.
  TTransportType TransportType() const { return m_binding.TransportType; }
  void SetTransportType(TTransportType type) { m_binding.TransportType = type; }
  const WideString& ConnectionString() const { return m_binding.ConnectionString(); }
  void SetConnectionString(WideStringView text) { m_binding.SetConnectionString(text); }
  TCookies Cookies;
  WideString Password;
  WideString UserID;
  WideString UserName;
  WideString UserNameLF;
  WideString UserEmailAddress;
  WideString SiteCode;
  WideString BaseKeyCode;
  QVariant Remote = false;
  WideString AttachmentPath;
  WideString LibraryPath;
  WideString MAPIProfileName;
  WideString TemplatePluginID;
  WideString BaseEMailPluginID;
  WideString BaseFAXPluginID;
  WideString BaseLetterPluginID;
  WideString BaseCurrencySymbol;
  bool MultiCurrency = false;
  bool AddressLabelsEnabled = true;
  int EmailSystem() const { return m_emailSystem; }
  void SetEmailSystem(int system);
  int EmailFormat() const { return m_emailFormat; }

  // Host context.
  const WideString& CurrentEntityID() const { return m_currentEntityID; }
  void SetCurrentEntityID(WideStringView id);
  const WideString& CurrentEntityName() const { return m_currentEntityName; }
  void SetCurrentEntityName(WideStringView name);
  const WideString& CurrentEntityType() const { return m_currentEntityType; }
  void SetCurrentEntityType(WideStringView type);
  WideString CurrentGroupID;
  const WideString& CurrentGroupName() const { return m_currentGroupName; }
  void SetCurrentGroupName(WideStringView name);
  const WideString& CurrentGroupType() const { return m_currentGroupType; }
  void SetCurrentGroupType(WideStringView type);
  WideString CurrentAccountID;
  WideString CurrentAccountName;
  WideString CurrentOpportunityID;
  WideString CurrentOpportunityName;

  // Single-document mode and its inputs, stored by CreateDocument.
  bool SingleDocumentMode = false;
  WideString SingleEntityID;
  WideString SingleEntityIDType;
  WideString SingleTemplate;
  WideString SingleType;
  WideString SingleRegarding;
  bool SingleRecordHistory = false;

  // The MailMerge object's sink getter; unbound until it shows the dialog.
  TEventSinkProvider EventSinkProvider;

  // Set-up, run before every show.
  void InitializeWindow();
  const TLeadersStore& LeadersStore() const { return m_leaders; }
  int DatabaseKind() const { return m_databaseKind; }
  const TGroupEntries& GroupEntries() const { return m_groupEntries; }

  // Merge With.
  void LoadMainTableInfo(WideStringView tableName);
  const TMainTableInfo& MainTableInfo() const { return m_mainTable; }
  void LoadLookupTables();
  void LoadSpecificGroups();
  // After a template is applied: the lists and radio buttons of its main table.
  void ApplyMainTable(WideStringView tableName);
  int MergeWith() const { return m_box->MergeWith(); }
  WideString GetFirstMergeEntityID();
  bool GetFirstGroupEntityID(WideStringView groupID, WideString& id);
  bool GetLookupEntityID(WideStringView externalID, WideString& id);
  const WideString& ExtEntityID() const { return m_box->ExtEntityID(); }
  const WideString& ExtEntityName() const { return m_box->ExtEntityName(); }
  void SetExtEntity(WideStringView id, WideStringView name);
  void BTN_COUNTClick();

  // Output.
  int OutputIndex() const { return m_outputIndex; }
  void ComboBoxOutputToChange();
  GUID GetFaxProviderCLSID();
  faxw::IFaxProvider* GetFaxProvider();
  GUID FaxProviderClassID() const { return m_faxProviderClassID; }
  // E-mail page.
  void ShowEmailPage();
  void EnableEmailPage();
  void DisableEmailPage();
  void ComboBoxEmailFormatChange();
  void EditEmailFromButtonClick();
  void EditEmailCCButtonClick();
  void EditEmailBCCButtonClick();
  void ShowMAPIAddressBook(int mode);
  void RequestAddressBook(int field);
  // Del in the CC, BCC or attachments edit, or "Remove" of its pop-up menu.
  void RemoveEntryAtCaret(TButtonEdit* edit);
  bool AttachFile();
  bool AttachLibraryFiles();
  void ITM_ATTACH_FILEClick();
  void ITEM_ATTACH_LIBRARY_FILEClick();
  void ITM_ATTACH_CLEARALLClick();
  void EditEmailAttachButtonClick();
  // What goes out with every message; the attachments edit shows it.
  TTemplateAttachments& Attachments() { return m_attachments; }
  const TWideStringList& EmailCCList() const { return m_emailCCList; }
  const TWideStringList& EmailBCCList() const { return m_emailBCCList; }
  // Shows output page k (the e-mail page is in form_mail_merge_email.cpp, the fax, file
  // and printer pages in form_mail_merge_delivery.cpp).
  void ShowOutputPage(int k);
  // Unlocks the merge controls once a template is chosen.
  void EnableMergeControls();

  // The template window (form_mail_merge_templates_window.cpp). The template button
  // shows it modally with the dialog's settings; a template chosen with OK, or with a
  // merge from its editor, is applied. While it runs, its preview, leader and schema
  // requests go to the host as the MailMerge object's events.
  void EditTemplateButtonClick();
  // The template window's preview: the host merges templateFile for the current
  // record; text gets the host's "Error", mergedFileName its "MergedFileName".
  void RequestMergePreview(const WideString& templateFile, Variant& mergedFileName, bool& show,
                           WideString& text);
  void RequestTemplateLeaders(WideStringView userID, IDispatch* leaders, IDispatch* params);
  void RequestTemplateSchemaRebuild(Variant& error, Variant& success);
  // Replaces the attachment list by the chosen template's attachments.
  void CopyTemplateAttachments(const TTemplateAttachments& source);
  // What the template window is set up with, before it shows; a test may look at it.
  std::function<void(const TTemplateWindowSettings&)> OnTemplateWindowSettings;

  // Template choice and single-document mode (form_mail_merge_template.cpp).
  // Runs at the end of every show in single-document mode: the template, record,
  // opportunity or group and output the host named. What is not found stays as the
  // show set it.
  void ApplySingleDocumentSettings();
  bool SelectTemplateByID(WideStringView pluginID);
  // "family:name", split at the first colon; both parts required.
  bool SelectTemplateByName(WideStringView familyAndName);
  bool SelectRecordByID(WideStringView id, WideStringView idType);
  bool SelectOpportunityByID(WideStringView id);
  // A PLUGINID, or "family:name" of the group.
  bool SelectGroupByID(WideStringView id);
  // The PLUGINID of "family:name" (names compared upper-cased); empty when none.
  WideString FindPluginIDByName(WideStringView familyAndName);
  // Applies the template whose PLUGINID is stored in TemplatePluginID.
  void ApplyTemplate();
  // The template's row and the custom properties of its local copy (the per-user
  // copy the template manager keeps is read when it is there).
  TTemplateDefaults LoadTemplateProperties(WideStringView pluginID);
  // Replaces the attachment list by the template's stored and library files.
  void LoadTemplateAttachments(WideStringView pluginID);
  void ApplyTemplateDefaults(const WideString& from, const WideString& subject, int outputType,
                             const WideString& emailFormat);
  // The attachment list as the attachments edit shows it.
  void ShowAttachmentList();
  bool TemplateChosen() const { return m_templateChosen; }
  // Fax page. A provider that cannot be made counts as not installed.
  bool FaxProviderReady();
  void ShowFaxPage();
  void EnableFaxPage();
  void DisableFaxPage();
  WideString GetSelectedCoverPageID() const;
  // The record of a cover-page entry; null for "No Cover Page".
  const TCoverPageInfo* CoverPageOf(int index) const;
  const WideString& FaxJobOptions() const { return m_faxJobOptions; }
  // File page.
  void ShowFilePage();
  void EnableFilePage();
  void DisableFilePage();
  // Printer page.
  void ShowPrinterPage();
  void RefreshPrinters();
  void RestorePrinterOption();
  void ShowPrinterProperties();
  void EnablePrinterPage();
  void DisablePrinterPage();
  bool PrintersAvailable() const { return m_printersAvailable; }
  const WideString& LabelPluginID() const { return m_labelPluginID; }
  const WideString& LabelPrinter() const { return m_labelPrinter; }

  // Merge: the checks, then the job written into a merge document for the host's
  // OnMerge (form_mail_merge_merge.cpp).
  void BTN_MERGEClick();
  bool CheckWordReady();
  TMergeChoices GatherMergeChoices() const;
  void SaveUIOptions();
  void SavePrinterOption();
  void PrepareSchemaForEditBefore();
  void RefreshLocalSchema();
  void RequestSchemaRebuild();

  // History edits: at most 64 characters.
  void CheckEditLength(QLineEdit* edit);

  // History tab (form_mail_merge_history.cpp).
  // Follow-up activity types; the history edits use the to-do lists.
  enum TActivityType { atNone = 0, atMeeting = 1, atPhoneCall = 2, atToDo = 3 };
  // The fields of the pick-list table.
  enum TPickListField { pfCategory = 0, pfRegarding = 1, pfResult = 2, pfPriority = 3 };
  void CheckBoxHistoryRecordClick();
  void CheckBoxHistoryAttachmentClick();
  void EnableHistory();
  void DisableHistory();
  // The pick list of (activity type, field) for the edit; the chosen row is kept in
  // the edit's "tag" and preselected next time. True when the user chose one.
  bool SelectPickListValue(QLineEdit* edit, int activityType, int field);
  void EditHistoryResultButtonClick();
  void EditHistoryRegardingButtonClick();
  void EditHistoryCategoryButtonClick();
  void EditFollowUpRegardingButtonClick();
  void EditPriorityButtonClick();
  void EditFollowUpCategoryButtonClick();
  void BTN_HISTORY_NOTESClick();
  void BTN_FOLLOWUP_NOTESClick();
  void CheckBoxFollowUpClick();
  bool ConfirmFollowUp();
  void EnableFollowUp();
  void DisableFollowUp();
  void ResetFollowUp();
  void ComboBoxFollowUpTypeChange();
  void RequestAlarmLeadInfo();
  void CheckBoxActivityTimelessClick();
  void CheckBoxReminderClick();
  void ComboBoxAlarmChange();
  void EditActivityDateButtonClick();
  void EditFollowUpLeaderButtonClick();
  void TabSheetHistoryShow();
  int FollowUpActivityType() const { return m_followUpType; }
  // The user the follow-up is for; empty until the History tab is shown or one is chosen.
  const WideString& FollowUpLeaderID() const { return m_leaderID; }

  // One query on QueryMain; its record set, or none after a failure it has shown.
  ado::RecordsetPtr RunQuery(const TLoaderQuery& query);
  TDataDialogBinding& Binding() { return m_binding; }
  TFakeWindow* WaitWindow() const { return m_waitWindow; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void LoadUIOptions();
  void InitializeControls();
  void RequestLeaders();
  void DetectDatabaseKind();
  void LoadGroups();
  void PresetAccount();
  void PresetOpportunity();
  // The Merge With box's own steps.
  void CheckAndClick(QRadioButton* button) { m_box->CheckAndClick(button); }
  void RefreshMergeWithChoice() { m_box->RefreshChoice(); }
  void HandleMergeWithRadioGroupChange(QRadioButton* button) {
    m_box->HandleMergeWithRadioGroupChange(button);
  }
  void ComboBoxSpecificGroupChange() { m_box->ComboBoxSpecificGroupChange(); }
  const TLookupInfo* ChosenLookupInfo() const { return m_box->ChosenLookupInfo(); }
  // Chooses the lookup entry of the table name, translated.
  bool SelectLookupEntry(const char16_t* tableName);
  // The host's own account or opportunity as the related record, when its entry is listed.
  void PresetExtEntity(const char16_t* tableName, const WideString& id, const WideString& name);
  // Presets the host's account or opportunity for a related table just chosen.
  void LookupTableChosen(int mergeWith);
  WideString LookUpName(const char16_t* sql, const WideString& id);
  TMergeWithConnection Connection() const;
  TMergeWithData MergeWithData();
  void BTN_HELPClick();
  // One select of the template and single-document steps, its values bound; row is
  // called per row until it answers false. False after a failure it has shown.
  bool SelectRows(const TLoaderQuery& query, const std::function<bool(ado::Recordset&)>& row);
  void HTTPDataTransportMainException(const std::exception& E);
  LRESULT FormMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  std::shared_ptr<TMMDataMgr> NewDataMgr() const { return Connection().NewDataMgr(); }
  TLoaderRunner Runner();
  void UpdateCurrentRecordCaption();
  void UpdateCurrentGroupCaption();
  void ConnectEmailPage();
  TWideStringList* RecipientListOf(TButtonEdit* edit);
  void RemoveRecipient(TButtonEdit* edit, const WideString& entry);
  void RemoveAttachment(const WideString& entry);
  // Fax, file and printer pages.
  void ConnectDeliveryPages();
  bool DeliveryEventFilter(QObject* watched, QEvent* event);
  void ShowWarning(const char* text);
  void LoadFaxCoverPages();
  void SetNoCoverPageOnly();
  void ComboBoxFaxCoverPageChange();
  void PopupMenuFaxCoverPagePopup();
  void ITM_OPEN_COVER_PAGEClick();
  void BTN_FAX_MESSAGEClick();
  void BTN_FAX_SCHEDULEClick();
  void EditFileDirectoryButtonClick();
  void BTN_PRINTER_PROPERTIESClick();
  void CheckBoxAddressLabelsClick();
  void BTN_CONFIGURE_LABELSClick();
  // History tab.
  void ConnectHistoryPage();
  bool HistoryEventFilter(QObject* watched, QEvent* event);
  void EditNotes(QPlainTextEdit* memo);
  // The start text as a date-time; now when it cannot be read.
  DATE ActivityStart() const;
  void RaiseOnMerge(IDispatch* document);
  // One column of the schema's PLUGIN row; none after a failed query (reported).
  ado::RecordsetPtr SchemaRow(TSchemaColumns column);

  TOwnerWindowScope m_owner;
  TDataDialogBinding m_binding;
  TADOQuery m_queryMain;

  int m_emailSystem = 0;
  int m_emailFormat = 0;
  WideString m_currentEntityID;
  WideString m_currentEntityName;
  WideString m_currentEntityType;
  WideString m_currentGroupName;
  WideString m_currentGroupType;
  int m_databaseKind = 0;
  int m_outputIndex = -1;
  TMainTableInfo m_mainTable;
  TSecCodes m_securityCodes;
  TGroupEntries m_groupEntries;
  TLeadersStore m_leaders;
  ComPtr<faxw::IFaxProvider> m_faxProvider;
  GUID m_faxProviderClassID{};
  // A provider that could not be made is reported once; the fax page then stays
  // as for a provider that is not installed.
  bool m_faxProviderFailed = false;
  bool m_templateChosen = false;
  bool m_applying = false;
  // The record the open template window previews; empty while none is open.
  WideString m_previewEntityID;
  // Fax, file and printer pages.
  std::vector<TCoverPageInfo> m_coverPages;  // an entry's data is its index here
  WideString m_faxJobOptions;
  WideString m_lastDirectory;
  bool m_printersAvailable = false;
  bool m_printerRestored = false;
  bool m_addressLabelsLoaded = false;
  WideString m_labelPluginID;
  WideString m_labelPrinter;
  // Fax delivery settings: made with the dialog and handed over as they are.
  TFaxDeliveryInfo m_faxDelivery;

  QTabWidget* m_pages;
  TButtonEdit* m_template;
  // The Merge With box and, for the steps that reach them directly, its controls.
  TMergeWithBox* m_box;
  QRadioButton* m_currentContact;
  QRadioButton* m_currentGroup;
  QRadioButton* m_specificGroup;
  QRadioButton* m_specific;
  QComboBox* m_specificGroups;
  QComboBox* m_lookupTables;
  TButtonEdit* m_extEntity;
  QPushButton* m_count;
  QComboBox* m_outputTo;
  QLabel* m_outputImage;
  QStackedWidget* m_outputPages;
  QCheckBox* m_editAfter;
  QCheckBox* m_editBefore;
  QCheckBox* m_solicit;
  QPushButton* m_merge;
  // E-mail page.
  TButtonEdit* m_emailFrom;
  TButtonEdit* m_emailCC;
  TButtonEdit* m_emailBCC;
  QLineEdit* m_emailSubject;
  TButtonEdit* m_emailAttach;
  QComboBox* m_emailFormatList;
  QCheckBox* m_saveCopy;
  QMenu* m_recipientMenu;
  QMenu* m_attachMenu;
  TWideStringList m_emailCCList;
  TWideStringList m_emailBCCList;
  TTemplateAttachments m_attachments;
  WideString m_lastAttachFolder;
  std::unique_ptr<TMAPIAddressBook> m_addressBook;
  std::unique_ptr<TFormSalesLibrary> m_salesLibrary;
  // History tab.
  QCheckBox* m_historyAttachment;
  QCheckBox* m_historyRecord;
  TButtonEdit* m_historyResult;
  QCheckBox* m_followUp;
  TButtonEdit* m_activityDate;
  QComboBox* m_duration;
  QComboBox* m_alarm;
  std::vector<QLineEdit*> m_limitedEdits;
  TFakeWindow* m_waitWindow;
  // Fax, file and printer pages; found once the form is built.
  QComboBox* m_coverPage = nullptr;
  QLineEdit* m_faxSubject = nullptr;
  QPlainTextEdit* m_faxText = nullptr;
  QPushButton* m_faxMessage = nullptr;
  QPushButton* m_faxSchedule = nullptr;
  QMenu* m_coverPageMenu = nullptr;
  TButtonEdit* m_fileDirectory = nullptr;
  QComboBox* m_printers = nullptr;
  QMenu* m_printersMenu = nullptr;
  QPushButton* m_printerProperties = nullptr;
  QCheckBox* m_addressLabels = nullptr;
  QPushButton* m_configureLabels = nullptr;
  // History tab; found once the form is built.
  int m_followUpType = atNone;
  WideString m_leaderID;
  QPlainTextEdit* m_historyNotes = nullptr;
  QPlainTextEdit* m_followUpNotes = nullptr;
  QComboBox* m_followUpTypeList = nullptr;
  QCheckBox* m_timeless = nullptr;
  QCheckBox* m_reminder = nullptr;
  QSpinBox* m_alarmLead = nullptr;
  TButtonEdit* m_leader = nullptr;
  std::vector<QWidget*> m_historyControls;   // enabled with the history record
  std::vector<QWidget*> m_followUpControls;  // enabled with the follow-up
  std::vector<QWidget*> m_durationControls;  // of a timed activity
  std::vector<QWidget*> m_alarmControls;     // of a reminder
};

}  // namespace qdx
