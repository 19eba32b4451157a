// TFormMailMerge: the main mail-merge dialog. The user picks a template, whose records
// the merge covers ("Merge With": the host's current record or group, a group of the
// main table, or the records of one account, opportunity or other related record),
// how the documents go out and what is recorded as history. The MailMerge object
// creates it hidden, hands it the connection, user and host context, and shows it;
// every show starts the choices over and keeps the context. While it lives its window
// is the library's owner window. Requests to the host go out as the MailMerge object's
// events through the bound sink getter. The form builds the template row and the
// buttons and places the shared Merge With box (ui/dialogs/merge_with.h), whose
// handlers, look-ups and count it forwards to; the host context (host_context.h),
// Output To with its output pages and the History tab are units of their own (pages/),
// which the form hands what they need and calls. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "typelibs/qdxfaxw.h"
#include "ui/dialogs/group_request.h"
#include "ui/dialogs/main_table_info.h"
#include "ui/dialogs/merge_with.h"
#include "ui/dialogs/merge_with_loaders.h"
#include "ui/framework/leaders_store.h"
#include "ui/framework/owner_window.h"
#include "ui/frontend/dialog/host_context.h"
#include "ui/frontend/dialog/mail_merge_messages.h"
#include "ui/frontend/dialog/mail_merge_session.h"
#include "ui/frontend/dialog/merge_choices.h"
#include "ui/frontend/dialog/pages/email_page.h"
#include "ui/frontend/dialog/pages/fax_page.h"
#include "ui/frontend/dialog/pages/file_page.h"
#include "ui/frontend/dialog/pages/history_page.h"
#include "ui/frontend/dialog/pages/output_box.h"
#include "ui/frontend/dialog/pages/page_context.h"
#include "ui/frontend/dialog/pages/printer_page.h"
#include "ui/frontend/dialog/template_rows.h"
#include "ui/templates/storage/known_plugin_records.h"

class QComboBox;
class QPushButton;
class QTabWidget;

namespace qdx {

class TButtonEdit;
class TFakeWindow;
struct TTemplateWindowSettings;
class TLookupInfo;

// The session (who merges, over which connection) and the host context are the
// dialog's: the MailMerge object writes them, the pages read the session.
class TFormMailMerge : public TQdxDialog, public TMailMergeSession, public THostContext {
 public:
  using enum TOutputToBox::TOutput;
  using enum THistoryPage::TActivityType;
  using enum THistoryPage::TPickListField;

  TFormMailMerge();
  ~TFormMailMerge() override;

  int EmailSystem() const { return m_output->Email().EmailSystem(); }
  void SetEmailSystem(int system) { m_output->Email().SetEmailSystem(system); }
  int EmailFormat() const { return m_output->Email().EmailFormat(); }

  // Host context (host_context.h); over HTTP the record's name is read for its id.
  void SetCurrentEntityID(WideStringView id);

  // Single-document mode and its inputs, stored by CreateDocument.
  bool SingleDocumentMode = false;
  WideString SingleEntityID;
  WideString SingleEntityIDType;
  WideString SingleTemplate;
  WideString SingleType;
  WideString SingleRegarding;
  bool SingleRecordHistory = false;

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
  void BTN_COUNTClick();

  // Output To: the output list and its pages.
  int OutputIndex() const { return m_output->OutputIndex(); }
  void ComboBoxOutputToChange() { m_output->ComboBoxOutputToChange(); }
  void ShowOutputPage(int k) { m_output->ShowOutputPage(k); }
  // Unlocks the merge controls once a template is chosen.
  void EnableMergeControls();

  // The e-mail page (pages/email_page.h).
  void ComboBoxEmailFormatChange() { m_output->Email().ComboBoxEmailFormatChange(); }
  void EditEmailFromButtonClick() { m_output->Email().EditEmailFromButtonClick(); }
  void EditEmailCCButtonClick() { m_output->Email().EditEmailCCButtonClick(); }
  void EditEmailBCCButtonClick() { m_output->Email().EditEmailBCCButtonClick(); }
  bool AttachFile() { return m_output->Email().AttachFile(); }
  void ITM_ATTACH_FILEClick() { m_output->Email().ITM_ATTACH_FILEClick(); }
  void ITEM_ATTACH_LIBRARY_FILEClick() { m_output->Email().ITEM_ATTACH_LIBRARY_FILEClick(); }
  void ITM_ATTACH_CLEARALLClick() { m_output->Email().ITM_ATTACH_CLEARALLClick(); }
  void EditEmailAttachButtonClick() { m_output->Email().EditEmailAttachButtonClick(); }
  // What goes out with every message; the attachments edit shows it.
  TTemplateAttachments& Attachments() { return m_output->Email().Attachments(); }
  const TWideStringList& EmailCCList() const { return m_output->Email().EmailCCList(); }

  // The fax page (pages/fax_page.h).
  faxw::IFaxProvider* GetFaxProvider() { return m_output->Fax().GetFaxProvider(); }
  GUID FaxProviderClassID() const { return m_output->Fax().FaxProviderClassID(); }
  WideString GetSelectedCoverPageID() const { return m_output->Fax().GetSelectedCoverPageID(); }
  const WideString& FaxJobOptions() const { return m_output->Fax().FaxJobOptions(); }

  // The printer page (pages/printer_page.h).
  bool PrintersAvailable() const { return m_output->Printer().PrintersAvailable(); }
  const WideString& LabelPluginID() const { return m_output->Printer().LabelPluginID(); }
  const WideString& LabelPrinter() const { return m_output->Printer().LabelPrinter(); }

  // The History tab (pages/history_page.h).
  void EditPriorityButtonClick() { m_history->EditPriorityButtonClick(); }
  void ComboBoxFollowUpTypeChange() { m_history->ComboBoxFollowUpTypeChange(); }
  void EditFollowUpLeaderButtonClick() { m_history->EditFollowUpLeaderButtonClick(); }
  int FollowUpActivityType() const { return m_history->FollowUpActivityType(); }
  // The user the follow-up is for; empty until the History tab is shown or one is chosen.
  const WideString& FollowUpLeaderID() const { return m_history->FollowUpLeaderID(); }

  // The template window. The template button shows it modally with the dialog's
  // settings; a template chosen with OK, or with a merge from its editor, is applied.
  // While it runs, its preview, leader and schema requests go to the host as the
  // MailMerge object's events.
  void EditTemplateButtonClick();
  // The template window's preview: the host merges templateFile for the current
  // record; text gets the host's "Error", mergedFileName its "MergedFileName".
  void RequestMergePreview(const WideString& templateFile, Variant& mergedFileName, bool& show,
                           WideString& text);
  // What the template window is set up with, before it shows; a test may look at it.
  std::function<void(const TTemplateWindowSettings&)> OnTemplateWindowSettings;

  // Template choice and single-document mode.
  // Runs at the end of every show in single-document mode: the template, record,
  // opportunity or group and output the host named. What is not found stays as the
  // show set it.
  void ApplySingleDocumentSettings();
  bool SelectTemplateByID(WideStringView pluginID);
  // "family:name", split at the first colon; both parts required.
  bool SelectTemplateByName(WideStringView familyAndName);
  // Applies the template whose PLUGINID is stored in TemplatePluginID.
  void ApplyTemplate();
  void ApplyTemplateDefaults(const WideString& from, const WideString& subject, int outputType,
                             const WideString& emailFormat);
  bool TemplateChosen() const { return m_templateChosen; }

  // Merge: the checks, then the job written into a merge document for the host's
  // OnMerge.
  void BTN_MERGEClick();
  TMergeChoices GatherMergeChoices() const;
  void SaveUIOptions();
  // Brings the editor's schema up to date when the template is to be edited for all
  // records.
  void PrepareSchemaForEditBefore();

  TFakeWindow* WaitWindow() const { return m_waitWindow; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildMergeOptions();
  void Connect();
  void FormShow();
  void LoadUIOptions();
  void InitializeControls();
  void DetectDatabaseKind();
  void LoadGroups();
  // The Merge With box's own steps.
  void RefreshMergeWithChoice() { m_box->RefreshChoice(); }
  const TLookupInfo* ChosenLookupInfo() const { return m_box->ChosenLookupInfo(); }
  TMergeWithData MergeWithData();
  void BTN_HELPClick();
  LRESULT FormMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  TOwnerWindowScope m_owner;

  int m_databaseKind = 0;
  TMainTableInfo m_mainTable;
  TSecCodes m_securityCodes;
  TGroupEntries m_groupEntries;
  TLeadersStore m_leaders;
  bool m_templateChosen = false;
  // The record the open template window previews; empty while none is open.
  WideString m_previewEntityID;

  TFakeWindow* m_waitWindow;
  QPushButton* m_merge;
  // What the pages are given; Applying is set while a show or a template sets
  // controls, so that the pages hold back their warnings.
  TPageContext m_context;

  QTabWidget* m_pages;
  TButtonEdit* m_template;
  // The Merge With box and, for the steps that reach them directly, its lists.
  TMergeWithBox* m_box;
  QComboBox* m_specificGroups;
  QComboBox* m_lookupTables;
  TOutputToBox* m_output;
  THistoryPage* m_history;
};

}  // namespace qdx
