// TFormAddressLabels: whom address labels are for (the current record, the current
// group, a group of the main table, or the main-table records of one related record
// such as an account), whether records marked "Do Not Solicit" are left out, and the
// label layout. In configuration mode the main mail-merge dialog shows it only to pick
// the layout and printer of a merge: the merge-with panel is collapsed and the saved
// layout chosen. Its lists come from the CRM database over the window's transport
// (main tables, related tables, groups with their owners, layouts); the choice is
// remembered per user. While it lives its window is the library's owner window.
// The Merge With box is the one the main dialog shows too (merge_with.h); the lists
// load through merge_with_loaders.h, the layouts and formulas are label_selection.h's,
// the group requests and the selection are in address_labels_selection.cpp. GUI
// thread only.
#pragma once

#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ado/ado_query.h"
#include "platform/base/types.h"
#include "platform/com/dispatch.h"
#include "shared/cookies.h"
#include "ui/dialogs/group_request.h"
#include "ui/dialogs/label_selection.h"
#include "ui/dialogs/main_table_info.h"
#include "ui/dialogs/merge_with.h"
#include "ui/dialogs/merge_with_loaders.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/messages.h"
#include "ui/framework/owner_window.h"
#include "ui/templates/storage/known_plugin_records.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTabWidget;

namespace qdx {

class TGroupInfo;
class TMMDataMgr;
class TProgressWindow;

namespace address_labels_msg {
inline constexpr char kNoPrinters[] = "<<No_Printers_Available>>";
inline constexpr char kNoLabels[] = "No Labels";
inline constexpr char kNoPrinterChosen[] = "A printer has not been selected.";
inline constexpr char kNoLabelChosen[] = "An address label has not been selected.";
inline constexpr char kMainTableError[] = "Error Getting Main Table information: ";
inline constexpr char kProgressCaption[] = " Address Labels";
// Translated.
inline constexpr char kPrintDisconnected[] =
    "Unable to print labels. The Mail Merge events are currently disconnected.";
inline constexpr char kNoGroupToPrint[] = "Unable to print labels. The Group ID is not available.";
inline constexpr char kEventsDisconnected[] =
    "Unable to Print. The Address Labels events are currently disconnected.";
inline constexpr char kNoReport[] = "Unable to get report for printing.";
inline constexpr char kNoFirstRecord[] =
    "Unable to run Mail Merge Count. No %s exist in selected Group.";
inline constexpr const auto& kCalculatingCount = ui_msg::kCalculatingCount;
inline constexpr const auto& kNoGroupToCount = ui_msg::kCountNoGroupID;
inline constexpr const auto& kCountFailed = ui_msg::kCountFailed;
// Shown as they stand, never translated.
inline constexpr char kNoCurrentRecord[] = "Unable to preview labels. A record is not available.";
inline constexpr char kNoSpecificRecord[] =
    "Unable to print labels.  A specific %s has not been selected.";
inline constexpr char kNoRecords[] = "There are no records in the selected %s";
inline constexpr char kPrinting[] = "Printing...";
inline constexpr char kPrintFailed[] = "Unable to print labels. ";
}  // namespace address_labels_msg

class TFormAddressLabels : public TQdxDialog {
 public:
  using TEventSinkProvider = qdx::TEventSinkProvider;
  // What the host's report engine prints: the formula that selects the records and the
  // report's sort fields (Empty, or rows of field and "1" descending / "0" ascending).
  struct TSelection {
    WideString Formula;
    Variant SortFields;
  };

  TFormAddressLabels();
  ~TFormAddressLabels() override;

  // Connection and user.
  TTransportType TransportType() const { return m_binding.TransportType; }
  void SetTransportType(TTransportType type) { m_binding.TransportType = type; }
  const WideString& ConnectionString() const { return m_binding.ConnectionString(); }
  void SetConnectionString(WideStringView text) { m_binding.SetConnectionString(text); }
  TCookies Cookies;
  WideString UserID;
  WideString UserName;
  WideString Password;

  // Host context.
  const WideString& CurrentEntityID() const { return m_currentEntityID; }
  void SetCurrentEntityID(WideStringView id) { m_currentEntityID = WideString(id); }
  const WideString& CurrentEntityName() const { return m_currentEntityName; }
  void SetCurrentEntityName(WideStringView name);
  const WideString& CurrentEntityType() const { return m_currentEntityType; }
  void SetCurrentEntityType(WideStringView type);
  WideString CurrentGroupID;
  const WideString& CurrentGroupName() const { return m_currentGroupName; }
  void SetCurrentGroupName(WideStringView name);
  const WideString& CurrentGroupType() const { return m_currentGroupType; }
  void SetCurrentGroupType(WideStringView type);

  // Choices.
  const QVariant& ShowMergeWith() const { return m_showMergeWith; }
  void SetShowMergeWith(const QVariant& show);
  int MergeWith() const { return m_box->MergeWith(); }
  bool ExcludeDoNotSolicit() const { return m_excludeDoNotSolicit; }
  void SetExcludeDoNotSolicit(bool exclude);
  int DeliveryKind = 2;
  int DatabaseKind() const { return m_databaseKind; }
  bool ConfigureMode = false;
  TEventSinkProvider EventSinkProvider;
  const WideString& SelectedLookupID() const { return m_box->ExtEntityID(); }
  const WideString& SelectedLookupName() const { return m_box->ExtEntityName(); }

  // Main tables.
  const std::vector<TMainTableInfo>& MainTables() const { return m_mainTables; }
  const TRelatedTableMap& RelatedTableMap() const { return m_relatedTableMap; }
  void SetMainTableInfo(const TMainTableInfo& table) { m_currentMainTable = table; }
  TMainTableInfo GetMainTableInfo();
  void ResolveMainTable();

  // Groups, owners and layouts.
  const TGroupEntries& GroupEntries() const { return m_groupEntries; }
  TSecCodes& SecurityCodes() { return m_securityCodes; }
  void LoadUsersAndGroups();
  void LoadSpecificGroups();
  void LoadLayoutsAndEnable();
  WideString GetSelectedLabelPluginID() const;
  WideString GetSelectedPrinter() const;

  // Configuration mode: OK keeps the choice instead of printing.
  void UseOKButton();

  // Asks the host for the group's query and fills group from a successful answer;
  // false after the message it has shown. An answer that cannot be read raises.
  bool RequestGroupInfo(WideStringView groupID, bool useTableAliases, TGroupInfo& group);
  // The first record of the current choice; empty when there is none.
  WideString GetFirstRecordID();
  // The selection of the current choice; false after the message it has shown (none
  // for a choice that prints nothing). A group answer that cannot be read raises.
  bool BuildSelection(TSelection& selection);
  // Hands the layout and the selection to the host, which prints; reports a failure.
  void PrintLabels(WideStringView reportID);
  // One query on QueryMain; its record set, or none after a failure it has shown.
  ado::RecordsetPtr RunQuery(const TLoaderQuery& query);
  // Tests shorten the HTTP wait.
  TDataDialogBinding& Binding() { return m_binding; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void DisableSelectionControls();
  void EnableSelectionControls();
  void LoadPrinters();
  void LoadMainTables();
  void LoadRelatedTables();
  void DetectDatabaseKind();
  void LoadLabelLayouts();
  void RestoreLabelOptions();
  void SaveLabelOptions();
  void SelectLabelByID(const WideString& pluginID);
  void ComboBoxLabelsChange();
  bool CheckChoice();
  void BTN_PRINTClick();
  void BTN_OKClick();
  void ShowProgress(const QString& message);
  std::shared_ptr<TMMDataMgr> NewDataMgr() const { return Connection().NewDataMgr(); }
  TDataMgrSettings Connection() const;
  // What the merge-with box's look-ups and count need of the window.
  TMergeWithData MergeWithData();
  void BTN_HELPClick();
  void HTTPDataTransportException(const std::exception& E);
  void SetHelperAnswers(TMailMergeKnownPluginHelper& helper);
  TLoaderRunner Runner();

  TOwnerWindowScope m_owner;
  TDataDialogBinding m_binding;
  TADOQuery m_queryMain;

  WideString m_currentEntityID;
  WideString m_currentEntityName = u"No record";
  WideString m_currentEntityType;
  WideString m_currentGroupName;
  WideString m_currentGroupType;
  QVariant m_showMergeWith = true;
  bool m_excludeDoNotSolicit = true;
  int m_databaseKind = 0;
  std::vector<TMainTableInfo> m_mainTables;
  TMainTableInfo m_currentMainTable;
  TRelatedTableMap m_relatedTableMap;
  TGroupEntries m_groupEntries;
  TSecCodes m_securityCodes;
  bool m_okButton = false;

  QTabWidget* m_pages;
  QWidget* m_panelMergeWith;
  TMergeWithBox* m_box;
  QCheckBox* m_doNotSolicit;
  QGroupBox* m_groupLabelType;
  QComboBox* m_labels;
  QGroupBox* m_groupPrinter;
  QComboBox* m_printers;
  QPushButton* m_print;
  TProgressWindow* m_progress;
};

}  // namespace qdx
