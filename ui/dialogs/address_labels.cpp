#include "ui/dialogs/address_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/win/printers.h"
#include "shared/browser_window.h"
#include "shared/group_info.h"
#include "shared/host_request.h"
#include "shared/report_formula.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/count.h"
#include "ui/dialogs/lookup.h"
#include "ui/dialogs/lookup_info.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/progress_window.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {
namespace {

using namespace address_labels_msg;

constexpr int kHelpContext = 847;
// The radio buttons' tags.
constexpr int kTagCurrentRecord = 0;
constexpr int kTagCurrentGroup = 1;
constexpr int kTagSpecificGroup = 2;
constexpr int kTagSpecific = 3;

constexpr char16_t kMainTablesSQL[] =
    u"SELECT MM_MAINTABLEID, ENTITYNAME_PLURAL, ENTITYNAME_SINGULAR, MAINTABLE_NAME, "
    u"MAINTABLE_BINDFIELD, ADDRESSTABLE_NAME, ADDRESSTABLE_BINDFIELD, ADDRESSTABLE_PICKLISTID, "
    u"ADDRESSTABLE_SUPPMULTIADDR FROM MM_MAINTABLE";
constexpr char16_t kRelatedTableMapSQL[] =
    u"SELECT A1.MAINTABLE_NAME, A2.TABLENAME FROM MM_MAINTABLE A1 LEFT JOIN MM_MAINTABLE_REL A2 "
    u"ON (A1.MM_MAINTABLEID = A2.MM_MAINTABLEID)";
constexpr char16_t kRelatedTablesSQL[] =
    u"SELECT A1.MM_MAINTABLEID, A1.TABLENAME, A1.DATA FROM MM_MAINTABLE_REL A1 INNER JOIN "
    u"MM_MAINTABLE A2 ON A1.MM_MAINTABLEID = A2.MM_MAINTABLEID WHERE A2.MAINTABLE_NAME = ? ORDER "
    u"BY 1 ";

bool hasRows(const ado::RecordsetPtr& rs) {
  return rs && rs->State() == ado::adStateOpen && rs->RecordCount() > 0;
}

WideString text(const ado::RecordsetPtr& rs, const char16_t* column) {
  return GetFieldAsWide(rs->field(column));
}

bool isLead(WideStringView entityType) {
  return SameText(entityType, u"LEAD");
}

// A radio button of an exclusive group unchecked: Qt keeps one checked otherwise.
void uncheck(QRadioButton* button) {
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

// The hour-glass while a handler works; the cursor before it comes back after.
struct HourGlass {
  HourGlass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~HourGlass() { QGuiApplication::restoreOverrideCursor(); }
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;
};

void forEachControl(QWidget* box, const std::function<void(QWidget*)>& action) {
  for (QWidget* control : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) action(control);
}

}  // namespace

// --- Main tables and the pure rules ----------------------------------------------------

std::vector<TMainTableInfo> LoadMainTables(const TLoaderRunner& run) {
  std::vector<TMainTableInfo> tables;
  if (const ado::RecordsetPtr rs = run({kMainTablesSQL}); hasRows(rs)) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      TMainTableInfo& t = tables.emplace_back();
      t.MainTableID = text(rs, u"MM_MAINTABLEID");
      t.EntityNamePlural = text(rs, u"ENTITYNAME_PLURAL");
      t.EntityNameSingular = text(rs, u"ENTITYNAME_SINGULAR");
      t.MainTableName = text(rs, u"MAINTABLE_NAME");
      t.MainTableBindField = text(rs, u"MAINTABLE_BINDFIELD");
      t.AddressTableName = text(rs, u"ADDRESSTABLE_NAME");
      t.AddressTableBindField = text(rs, u"ADDRESSTABLE_BINDFIELD");
      t.AddressTablePickListID = text(rs, u"ADDRESSTABLE_PICKLISTID");
      t.AddressTableSuppMultiAddr = text(rs, u"ADDRESSTABLE_SUPPMULTIADDR") == u"T";
    }
  }
  for (TMainTableInfo& t : tables) LoadContactEquivalents(run, t, TMergeWithStyle{});
  return tables;
}

TRelatedTableMap LoadRelatedTableMap(const TLoaderRunner& run) {
  TRelatedTableMap map;
  if (const ado::RecordsetPtr rs = run({kRelatedTableMapSQL}); hasRows(rs)) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      const WideString table = text(rs, u"TABLENAME");
      if (!table.empty()) map.emplace_back(table, text(rs, u"MAINTABLE_NAME"));
    }
  }
  return map;
}

int FindMainTable(const std::vector<TMainTableInfo>& tables, const TRelatedTableMap& map,
                  WideStringView name) {
  const WideString upper = WideUpperCase(name);
  WideString mapped;
  for (const auto& [related, mainTable] : map)
    if (WideCompareText(related, name) == 0) {
      mapped = mainTable;
      break;
    }
  for (size_t i = 0; i < tables.size(); ++i)
    if (tables[i].MainTableName == upper || (!mapped.empty() && tables[i].MainTableName == mapped))
      return static_cast<int>(i);
  return -1;
}

TLoaderQuery RelatedTablesQuery(WideStringView mainTableName) {
  return {kRelatedTablesSQL, {WideString(mainTableName)}};
}

std::vector<TLabelLayout> LoadLabelLayouts(const TLoaderRunner& run,
                                           TMailMergeKnownPluginHelper& helper,
                                           WideStringView entityType) {
  const std::vector<WideString> families = {u"LABELS"};
  const std::vector<WideString> dataCodes = {isLead(entityType) ? u"LEAD" : u"CONTACT"};
  TKnownPluginRecords records;
  records.SetHelper(&helper);
  struct Unlink {
    TMailMergeKnownPluginHelper& helper;
    ~Unlink() { helper.Records = nullptr; }
  } unlink{helper};
  TKnownPluginLoadContract contract;
  const WideString sql =
      records.PrepareLoad(ptCRWReports, contract, ltAll, &families, &dataCodes, true, {});
  std::vector<TLabelLayout> layouts;
  const ado::RecordsetPtr rs = run({sql, contract.Values});
  if (!hasRows(rs)) return layouts;
  TADOQuery query;
  query.SetRecordset(rs);
  records.Load(query, contract);
  for (int i = 0; i < records.Count(); ++i)
    layouts.push_back(
        {TranslateWide(records.GetItem(i).ExtendedDisplayName), records.GetItem(i).PluginId});
  return layouts;
}

int MergeWithOfLookupTable(WideStringView tableText) {
  const WideString table = WideUpperCase(tableText);
  if (table == u"ACCOUNT") return 3;
  if (table == u"OPPORTUNITY") return 4;
  return 6;
}

WideString CurrentRecordCaption(WideStringView type, WideStringView name) {
  return TranslateFmtToWide(kCurrentRecord, {MakeInitialCapital(TranslateWide(type)), name});
}

WideString CurrentGroupCaption(WideStringView type, WideStringView name) {
  return TranslateFmtToWide(kCurrentGroup,
                            {MakeInitialCapital(TranslateWide(type)), TranslateWide(name)});
}

WideString CurrentRecordFormula(const TMainTableInfo& table, WideStringView id,
                                bool excludeDoNotSolicit) {
  const WideString& T = table.MainTableName;
  // A report string like every other id, so that a quote in it cannot end the string.
  const WideString formula =
      WideFormat(u"{%s.%s} = %s", {T, table.MainTableBindField, ReportFormulaString(id)});
  if (!excludeDoNotSolicit) return formula;
  const WideString& S = table.DoNotSolicitField;
  const WideString& M = table.DoNotMailField;
  return WideFormat(
      u"(%s) and (({%s.%s} = \"F\" or IsNull({%s.%s})) and ({%s.%s} = \"F\" or "
      u"IsNull({%s.%s}) or {%s.%s} = \"\"))",
      {formula, T, S, T, S, T, M, T, M, T, M});
}

WideString RelatedRecordFormula(const TMainTableInfo& table, const std::vector<WideString>& ids,
                                bool excludeDoNotSolicit) {
  const WideString& T = table.MainTableName;
  const WideString formula = RecordIdsFormula(T, table.MainTableBindField, ids);
  if (!excludeDoNotSolicit || formula.empty()) return formula;
  const WideString& S = table.DoNotSolicitField;
  const WideString& M = table.DoNotMailField;
  return WideFormat(
      u"(({%s.%s} = \"F\" or IsNull({%s.%s})) and ({%s.%s} = \"F\" or IsNull({%s.%s}))) and %s",
      {T, S, T, S, T, M, T, M, formula});
}

WideString DoNotSolicitGroupWhere(const TMainTableInfo& table, WideStringView whereSQL) {
  const WideString& S = table.DoNotSolicitField;
  const WideString& M = table.DoNotMailField;
  const WideString condition = WideFormat(
      u"(((A1.%s = 'F') OR (A1.%s IS NULL)) AND ((A1.%s = 'F') OR (A1.%s IS NULL) OR "
      u"(A1.%s = '')))",
      {S, S, M, M, M});
  if (whereSQL.empty()) return condition;
  return WideString(whereSQL) + u" AND " + condition;
}

// --- The form ----------------------------------------------------------------------------

TFormAddressLabels::TFormAddressLabels() : m_owner(this, u"TFormAddressLabels") {
  setObjectName(QStringLiteral("TFormAddressLabels"));
  setWindowTitle(QStringLiteral("Address Labels"));
  setProperty("helpContext", kHelpContext);
  auto* layout = new QVBoxLayout(this);
  // The window takes the size of what it shows: a collapsed panel shrinks it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  m_pages = new QTabWidget;
  m_pages->setObjectName(QStringLiteral("PageControlMain"));
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetMain"));
  m_pages->addTab(page, QStringLiteral("Merge Options"));
  auto* pageLayout = new QVBoxLayout(page);

  m_panelMergeWith = new QWidget;
  m_panelMergeWith->setObjectName(QStringLiteral("PanelMergeWith"));
  auto* panelLayout = new QVBoxLayout(m_panelMergeWith);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  m_groupMergeWith = new QGroupBox(QStringLiteral("Merge With"));
  m_groupMergeWith->setObjectName(QStringLiteral("GroupBoxMergeWith"));
  panelLayout->addWidget(m_groupMergeWith);
  auto* grid = new QGridLayout(m_groupMergeWith);
  auto radio = [](const char* name, const QString& caption, int tag) {
    auto* button = new QRadioButton(caption);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("tag", tag);
    return button;
  };
  m_currentContact = radio("RadioButtonCurrentContact",
                           QStringLiteral("Current Contact (No contact)"), kTagCurrentRecord);
  m_currentGroup = radio("RadioButtonCurrentGroup", QStringLiteral("Current Group (All Contacts)"),
                         kTagCurrentGroup);
  m_specificGroup =
      radio("RadioButtonSpecificGroup", QStringLiteral("Specific Group"), kTagSpecificGroup);
  m_specific = radio("RadioButtonSpecific", QStringLiteral("Specific"), kTagSpecific);
  m_specificGroups = new QComboBox;
  m_specificGroups->setObjectName(QStringLiteral("ComboBoxSpecificGroup"));
  m_specificGroups->setMinimumWidth(300);
  m_lookupTables = new QComboBox;
  m_lookupTables->setObjectName(QStringLiteral("ComboBoxLookupTable"));
  m_extEntity = new TButtonEdit;
  m_extEntity->setObjectName(QStringLiteral("EditExtEntity"));
  m_extEntity->SetButtonGlyphType(gtLookup);
  m_extEntity->setReadOnly(true);
  m_extEntity->installEventFilter(this);
  m_count = NewNamedButton(QStringLiteral("Co&unt..."), QStringLiteral("BTN_COUNT"));
  m_count->setProperty("helpContext", kHelpContext);
  m_doNotSolicit =
      new QCheckBox(QStringLiteral("Do NOT create for records marked \"Do Not Solicit\""));
  m_doNotSolicit->setObjectName(QStringLiteral("CheckBoxDoNotSolicit"));
  m_doNotSolicit->setChecked(true);
  grid->addWidget(m_currentContact, 0, 0, 1, 3);
  grid->addWidget(m_currentGroup, 1, 0, 1, 3);
  grid->addWidget(m_specificGroup, 2, 0);
  grid->addWidget(m_specificGroups, 2, 1, 1, 2);
  grid->addWidget(m_specific, 3, 0);
  grid->addWidget(m_lookupTables, 3, 1);
  grid->addWidget(m_extEntity, 3, 2);
  grid->addWidget(m_doNotSolicit, 4, 0, 1, 2);
  grid->addWidget(m_count, 4, 2, Qt::AlignRight);
  grid->setColumnStretch(2, 1);
  pageLayout->addWidget(m_panelMergeWith);

  m_groupLabelType = new QGroupBox(QStringLiteral("Label Type"));
  m_groupLabelType->setObjectName(QStringLiteral("GroupBoxLabelType"));
  auto* labelLayout = new QVBoxLayout(m_groupLabelType);
  m_labels = new QComboBox;
  m_labels->setObjectName(QStringLiteral("ComboBoxLabels"));
  m_labels->setMinimumWidth(300);
  labelLayout->addWidget(m_labels);
  pageLayout->addWidget(m_groupLabelType);

  m_groupPrinter = new QGroupBox(QStringLiteral("Select Printer"));
  m_groupPrinter->setObjectName(QStringLiteral("GroupBoxSelectPrinter"));
  auto* printerLayout = new QVBoxLayout(m_groupPrinter);
  m_printers = new QComboBox;
  m_printers->setObjectName(QStringLiteral("ComboBoxPrinters"));
  printerLayout->addWidget(m_printers);
  pageLayout->addWidget(m_groupPrinter);
  pageLayout->addStretch(1);
  layout->addWidget(m_pages);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_print = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("BTN_PRINT"));
  m_print->setEnabled(false);
  m_print->setDefault(true);
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("BTN_CANCEL"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("BTN_HELP"));
  help->setProperty("helpContext", kHelpContext);
  buttons->addWidget(m_print);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  layout->addLayout(buttons);

  m_progress = new TProgressWindow(this);
  m_progress->setObjectName(QStringLiteral("ProgressWindow"));
  m_progress->setCursor(Qt::WaitCursor);
  m_progress->SetCaption(QString(kProgressCaption));
  m_progress->hide();

  for (QRadioButton* button : {m_currentContact, m_currentGroup, m_specificGroup, m_specific})
    connect(button, &QRadioButton::clicked, this,
            [this, button] { HandleMergeWithRadioGroupChange(button); });
  connect(m_specificGroups, &QComboBox::activated, this, [this] { ComboBoxSpecificGroupChange(); });
  connect(m_lookupTables, &QComboBox::activated, this, [this] { ComboBoxLookupTableChange(); });
  m_extEntity->OnButtonClick = [this](TButtonEdit*) { EditExtEntityButtonClick(); };
  connect(m_extEntity, &QLineEdit::textChanged, this, [this] { EditExtEntityChange(); });
  connect(m_doNotSolicit, &QCheckBox::clicked, this,
          [this] { m_excludeDoNotSolicit = m_doNotSolicit->isChecked(); });
  connect(m_labels, &QComboBox::activated, this, [this] { ComboBoxLabelsChange(); });
  connect(m_print, &QPushButton::clicked, this, [this] {
    if (m_okButton)
      BTN_OKClick();
    else
      BTN_PRINTClick();
  });
  connect(m_count, &QPushButton::clicked, this, [this] { BTN_COUNTClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { BTN_HELPClick(); });

  m_binding.HTTPTransport().OnException = [this](void*, const std::exception& E) {
    HTTPDataTransportException(E);
  };
  TQDXTranslatorBase(this).TranslateForm();
}

TFormAddressLabels::~TFormAddressLabels() = default;

// --- Setters -----------------------------------------------------------------------------

void TFormAddressLabels::SetCurrentEntityName(WideStringView name) {
  if (m_currentEntityType.empty()) m_currentEntityType = u"Contact";
  if (name == m_currentEntityName) return;
  m_currentEntityName = WideString(name);
  m_currentContact->setText(qs(CurrentRecordCaption(m_currentEntityType, m_currentEntityName)));
}

void TFormAddressLabels::SetCurrentEntityType(WideStringView type) {
  if (type == m_currentEntityType) return;
  m_currentEntityType = WideString(type);
  m_currentContact->setText(qs(CurrentRecordCaption(m_currentEntityType, m_currentEntityName)));
}

void TFormAddressLabels::SetCurrentGroupName(WideStringView name) {
  if (m_currentGroupType.empty()) m_currentGroupType = u" ";
  if (name == m_currentGroupName) return;
  m_currentGroupName = WideString(name);
  m_currentGroup->setText(qs(CurrentGroupCaption(m_currentGroupType, m_currentGroupName)));
}

void TFormAddressLabels::SetCurrentGroupType(WideStringView type) {
  if (type == m_currentGroupType) return;
  m_currentGroupType = WideString(type);
  m_currentGroup->setText(qs(CurrentGroupCaption(m_currentGroupType, m_currentGroupName)));
}

void TFormAddressLabels::SetShowMergeWith(const QVariant& show) {
  m_showMergeWith = show;
  const bool visible = !show.isValid() || show.toBool();
  m_panelMergeWith->setVisible(visible);
  m_panelMergeWith->setEnabled(visible);
}

void TFormAddressLabels::SetExcludeDoNotSolicit(bool exclude) {
  m_excludeDoNotSolicit = exclude;
  m_doNotSolicit->setChecked(exclude);
}

void TFormAddressLabels::UseOKButton() {
  m_okButton = true;
  m_print->setText(tx("&OK"));
}

// --- Data --------------------------------------------------------------------------------

bool TFormAddressLabels::RequestGroupInfo(WideStringView groupID, bool useTableAliases,
                                          TGroupInfo& group) {
  const std::optional<EventAnswers> answers =
      RequestGroupAnswers(EventSinkProvider, groupID, useTableAliases);
  if (!answers) return false;
  FillGroupInfo(*answers, groupID, UserID, m_databaseKind, group);
  return true;
}

ado::RecordsetPtr TFormAddressLabels::RunQuery(const TLoaderQuery& query) {
  m_queryMain.Close();
  m_queryMain.SetRecordset(nullptr);
  PrepareQuery(m_queryMain, query);
  for (TDataTransport* t : std::initializer_list<TDataTransport*>{&m_binding.HTTPTransport(),
                                                                  &m_binding.NativeTransport()}) {
    t->Password = Password;
    t->UserID = UserID;
  }
  if (!m_binding.RunQuery(m_queryMain, Cookies)) return nullptr;
  return m_queryMain.Recordset();
}

TLoaderRunner TFormAddressLabels::Runner() {
  return [this](const TLoaderQuery& query) { return RunQuery(query); };
}

namespace {

// A data manager set up with the window's connection values.
std::shared_ptr<TMMDataMgr> newDataMgr(TTransportType type, const WideString& connection,
                                       const TCookies& cookies, const WideString& userID,
                                       const WideString& userName, const WideString& password) {
  auto manager = std::make_shared<TMMDataMgr>();
  manager->SetTransportType(type);
  manager->SetConnectionStr(connection);
  manager->SetCookies(&cookies);
  manager->SetUserID(userID);
  manager->UserName = userName;
  manager->SetPassword(password);
  return manager;
}

}  // namespace

std::shared_ptr<TMMDataMgr> TFormAddressLabels::NewDataMgr() const {
  return newDataMgr(TransportType(), ConnectionString(), Cookies, UserID, UserName, Password);
}

void TFormAddressLabels::LoadMainTables() {
  try {
    auto manager = NewDataMgr();
    const TLoaderRunner run = DataMgrRunner(*manager);
    m_mainTables = qdx::LoadMainTables(run);
    m_relatedTableMap = LoadRelatedTableMap(run);
  } catch (const std::exception& E) {
    ShowErrorMessage(TranslateToWide(kMainTableError) + ExceptionMessageText(E));
  }
}

void TFormAddressLabels::LoadRelatedTables() {
  m_lookupTables->clear();
  m_lookupInfos.clear();
  m_extEntity->clear();
  if (!isLead(m_currentEntityType)) {
    const ado::RecordsetPtr rs = RunQuery(RelatedTablesQuery(GetMainTableInfo().MainTableName));
    if (hasRows(rs)) {
      for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
        auto info = std::make_unique<TLookupInfo>(text(rs, u"DATA"));
        if (!info->GetShowLookup()) continue;
        m_lookupTables->addItem(qs(TranslateWide(info->GetTableDisplayName())));
        m_lookupInfos.push_back(std::move(info));
      }
    }
  }
  if (m_lookupTables->count() == 0) {
    DisableControlsEditing({m_specific, m_lookupTables, m_extEntity});
    return;
  }
  m_lookupTables->setCurrentIndex(0);
  EnableControlEditing(m_specific, EditMode::ReadWrite, ReadOnlyLook::Plain);
  if (m_specific->isChecked()) {
    EnableControlEditing(m_lookupTables, EditMode::ReadWrite, ReadOnlyLook::Plain);
    EnableControlEditing(m_extEntity, EditMode::ReadOnly, ReadOnlyLook::Plain);
  }
}

const TLookupInfo* TFormAddressLabels::ChosenLookupInfo() const {
  const int index = m_lookupTables->currentIndex();
  if (index < 0 || index >= static_cast<int>(m_lookupInfos.size())) return nullptr;
  return m_lookupInfos[static_cast<size_t>(index)].get();
}

void TFormAddressLabels::ResolveMainTable() {
  WideString name;
  if (m_currentContact->isChecked()) {
    name = m_currentEntityType;
  } else if (m_currentGroup->isChecked()) {
    name = m_currentGroupType;
  } else if (m_specificGroup->isChecked()) {
    const WideString entry = ws(m_specificGroups->currentText());
    name = WideTrim(entry.substr(0, entry.find(u':')));
  } else if (m_specific->isChecked()) {
    name = ws(m_lookupTables->currentText());
  }
  if (name.empty()) name = u"CONTACT";
  const int found = FindMainTable(m_mainTables, m_relatedTableMap, name);
  if (found >= 0) m_currentMainTable = m_mainTables[static_cast<size_t>(found)];
}

TMainTableInfo TFormAddressLabels::GetMainTableInfo() {
  if (m_currentMainTable.MainTableName.empty()) ResolveMainTable();
  return m_currentMainTable;
}

void TFormAddressLabels::SetHelperAnswers(TMailMergeKnownPluginHelper& helper) {
  AnswerPluginQuestions(helper, UserID, m_databaseKind, m_securityCodes);
}

void TFormAddressLabels::DetectDatabaseKind() {
  m_databaseKind = qdx::DetectDatabaseKind(Runner(), TransportType() == ttHTTP, m_databaseKind);
}

void TFormAddressLabels::LoadUsersAndGroups() {
  DetectDatabaseKind();
  LoadSecurityCodes(Runner(), m_securityCodes);
  m_specificGroups->clear();
  TMailMergeKnownPluginHelper helper;
  SetHelperAnswers(helper);
  // Replaced, not appended to: a window shown again lists each group once.
  m_groupEntries = LoadGroups(Runner(), helper, m_currentEntityType);
}

void TFormAddressLabels::LoadSpecificGroups() {
  m_specificGroups->clear();
  TGroupEntries groups;
  try {
    auto manager = NewDataMgr();
    groups = qdx::LoadSpecificGroups(DataMgrRunner(*manager), GetMainTableInfo(), m_groupEntries,
                                     TMergeWithStyle{});
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
  for (const TGroupEntry& group : groups)
    m_specificGroups->addItem(qs(group.Text), QString::fromStdString(group.PluginID));
  if (groups.empty()) {
    DisableControlsEditing({m_specificGroups, m_specificGroup});
    uncheck(m_specificGroup);
    return;
  }
  m_specificGroups->setCurrentIndex(0);
  if (m_specificGroup->isChecked()) ComboBoxSpecificGroupChange();
}

void TFormAddressLabels::LoadLabelLayouts() {
  TMailMergeKnownPluginHelper helper;
  SetHelperAnswers(helper);
  const std::vector<TLabelLayout> layouts =
      qdx::LoadLabelLayouts(Runner(), helper, m_currentEntityType);
  m_labels->setUpdatesEnabled(false);
  m_labels->clear();
  m_labels->addItem(qs(TranslateToWide(kNoLabels)));
  for (const TLabelLayout& layout : layouts)
    m_labels->addItem(qs(layout.Text), QString::fromStdString(layout.PluginID));
  m_labels->setCurrentIndex(0);
  m_labels->setUpdatesEnabled(true);
}

void TFormAddressLabels::LoadLayoutsAndEnable() {
  try {
    if (m_binding.BoundToHTTP()) ShowProgress(qs(TranslateToWide(data_dialog_msg::kRequesting)));
    struct HideProgress {
      TProgressWindow* progress;
      ~HideProgress() { progress->hide(); }
    } hide{m_progress};
    LoadLabelLayouts();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
    return;
  }
  try {
    EnableSelectionControls();
    RestoreLabelOptions();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

void TFormAddressLabels::ShowProgress(const QString& message) {
  m_progress->SetProgressMessage(message);
  m_progress->adjustSize();
  const QRect page = m_pages->geometry();
  m_progress->move(page.center() - QPoint(m_progress->width() / 2, m_progress->height() / 2));
  m_progress->raise();
  m_progress->show();
  m_progress->repaint();
}

void TFormAddressLabels::LoadPrinters() {
  const HourGlass hourGlass;
  try {
    m_printers->clear();
    const std::vector<std::u16string> printers = installedPrinters();
    if (printers.empty()) {
      m_printers->addItem(qs(TranslateToWide(kNoPrinters)));
      m_printers->setCurrentIndex(0);
      return;
    }
    for (const std::u16string& printer : printers) m_printers->addItem(qs(printer));
    const auto current = std::find(printers.begin(), printers.end(), defaultPrinterName());
    m_printers->setCurrentIndex(
        current == printers.end() ? 0 : static_cast<int>(current - printers.begin()));
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

WideString TFormAddressLabels::GetSelectedLabelPluginID() const {
  if (m_labels->currentIndex() <= 0) return {};
  return ws(m_labels->currentData().toString());
}

WideString TFormAddressLabels::GetSelectedPrinter() const {
  if (m_printers->currentIndex() < 0) return {};
  return ws(m_printers->currentText());
}

// The merge-with panel collapsed (configuration mode) keeps the layout of a merge;
// shown, the layout of labels printed on their own.
void TFormAddressLabels::RestoreLabelOptions() {
  TMailMergeUIOptions options(UserID);
  const bool forMerge = m_panelMergeWith->isHidden();
  const WideString printer = forMerge ? options.GetLabelPrinter() : options.GetPrintLabelPrinter();
  for (int i = 0; i < m_printers->count(); ++i)
    if (WideCompareText(ws(m_printers->itemText(i)), printer) == 0) {
      m_printers->setCurrentIndex(i);
      break;
    }
  if (ConfigureMode)
    SelectLabelByID(forMerge ? options.GetLabelPluginID() : options.GetPrintLabelPluginID());
  else
    m_labels->setCurrentIndex(0);  // the user picks a layout every time
  m_pages->setFocus();
}

void TFormAddressLabels::SelectLabelByID(const WideString& pluginID) {
  for (int i = 1; i < m_labels->count(); ++i)
    if (WideCompareText(ws(m_labels->itemData(i).toString()), pluginID) == 0) {
      m_labels->setCurrentIndex(i);
      ComboBoxLabelsChange();
      return;
    }
}

void TFormAddressLabels::SaveLabelOptions() {
  TMailMergeUIOptions options(UserID);
  if (m_panelMergeWith->isHidden()) {
    options.SetLabelPluginID(GetSelectedLabelPluginID());
    options.SetLabelPrinter(GetSelectedPrinter());
  } else {
    options.SetPrintLabelPluginID(GetSelectedLabelPluginID());
    options.SetPrintLabelPrinter(GetSelectedPrinter());
  }
}

// --- Showing -----------------------------------------------------------------------------

void TFormAddressLabels::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  if (event->spontaneous()) return;
  try {
    FormShow();
  } catch (const std::exception& E) {
    // Nothing may leave a window event; a definition that cannot be read ends here.
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

void TFormAddressLabels::FormShow() {
  DisableSelectionControls();
  LoadPrinters();
  LoadMainTables();
  LoadRelatedTables();
  LoadLayoutsAndEnable();
  // The web client's labels print through the host, which owns the printer.
  if (IsWebClient) m_groupPrinter->hide();
  if (!ConfigureMode) LoadSpecificGroups();
}

void TFormAddressLabels::DisableSelectionControls() {
  for (QGroupBox* box : {m_groupMergeWith, m_groupLabelType, m_groupPrinter})
    forEachControl(box, [](QWidget* control) { DisableControlEditing(control); });
}

void TFormAddressLabels::EnableSelectionControls() {
  for (QRadioButton* button : {m_currentContact, m_currentGroup, m_specificGroup, m_specific}) {
    if (button == m_currentContact && m_currentEntityID.empty()) continue;
    if (button == m_currentGroup && CurrentGroupID.empty()) continue;
    if (button == m_specific && isLead(m_currentEntityType)) continue;
    EnableControlEditing(button, EditMode::ReadWrite, ReadOnlyLook::Plain);
  }
  EnableControlEditing(m_doNotSolicit, EditMode::ReadWrite, ReadOnlyLook::Plain);
  if (!m_currentEntityID.empty())
    CheckAndClick(m_currentContact);
  else if (!CurrentGroupID.empty())
    CheckAndClick(m_currentGroup);
  else if (!m_specific->isChecked())
    CheckAndClick(m_specificGroup);
  for (QGroupBox* box : {m_groupLabelType, m_groupPrinter})
    forEachControl(box, [](QWidget* control) {
      EnableControlEditing(control, EditMode::ReadWrite, ReadOnlyLook::Plain);
    });
}

// Runs the choice's handler also when the button was checked already, so that a second
// showing sets the controls up again.
void TFormAddressLabels::CheckAndClick(QRadioButton* button) {
  button->setChecked(true);
  HandleMergeWithRadioGroupChange(button);
}

// --- Handlers ----------------------------------------------------------------------------

bool TFormAddressLabels::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_extEntity && event->type() == QEvent::MouseButtonDblClick &&
      m_extEntity->isEnabled()) {
    EditExtEntityButtonClick();
    return true;
  }
  return TQdxDialog::eventFilter(watched, event);
}

void TFormAddressLabels::HandleMergeWithRadioGroupChange(QRadioButton* button) {
  switch (button->property("tag").toInt()) {
    case kTagCurrentRecord:
      DisableControlsEditing({m_specificGroups, m_extEntity, m_lookupTables});
      m_mergeWith = 0;
      m_count->setEnabled(!m_currentEntityID.empty());
      break;
    case kTagCurrentGroup:
      DisableControlsEditing({m_specificGroups, m_extEntity, m_lookupTables});
      m_mergeWith = 1;
      m_count->setEnabled(!CurrentGroupID.empty());
      break;
    case kTagSpecificGroup:
      DisableControlsEditing({m_extEntity, m_lookupTables});
      EnableControlEditing(m_specificGroups, EditMode::ReadWrite, ReadOnlyLook::Plain);
      m_mergeWith = 2;
      m_count->setEnabled(m_specificGroups->currentIndex() >= 0);
      break;
    case kTagSpecific:
      DisableControlEditing(m_specificGroups);
      EnableControlEditing(m_lookupTables, EditMode::ReadWrite, ReadOnlyLook::Plain);
      // The name shown is only ever the one the lookup chose.
      EnableControlEditing(m_extEntity, EditMode::ReadOnly, ReadOnlyLook::Plain);
      m_mergeWith = MergeWithOfLookupTable(ws(m_lookupTables->currentText()));
      m_count->setEnabled(!m_selectedLookupID.empty());
      break;
    default:
      break;
  }
  ResolveMainTable();
}

void TFormAddressLabels::ComboBoxSpecificGroupChange() {
  m_count->setEnabled(m_specificGroups->currentIndex() >= 0);
  ResolveMainTable();
}

void TFormAddressLabels::ComboBoxLookupTableChange() {
  m_selectedLookupID.clear();
  m_selectedLookupName.clear();
  m_extEntity->clear();
  m_count->setEnabled(false);
  m_mergeWith = MergeWithOfLookupTable(ws(m_lookupTables->currentText()));
  ResolveMainTable();
}

void TFormAddressLabels::EditExtEntityButtonClick() {
  const TLookupInfo* info = ChosenLookupInfo();
  if (!info) return;
  TFormLookup lookup;
  lookup.SetLookupInfo(*info);
  lookup.SetTransportType(TransportType());
  lookup.SetConnectionString(ConnectionString());
  lookup.Cookies = Cookies;
  lookup.Password = Password;
  lookup.UserID = UserID;
  if (ShowModalFix(lookup) == mrOk) {
    m_selectedLookupID = lookup.SelectedID();
    m_selectedLookupName = lookup.SelectedName();
    m_extEntity->setText(qs(m_selectedLookupName));
  }
  m_extEntity->setFocus();
}

void TFormAddressLabels::EditExtEntityChange() {
  m_count->setEnabled(!m_selectedLookupID.empty());
}

void TFormAddressLabels::ComboBoxLabelsChange() {
  m_excludeDoNotSolicit = m_doNotSolicit->isChecked();
  m_print->setEnabled(m_labels->currentIndex() > 0);
}

bool TFormAddressLabels::CheckChoice() {
  if (m_printers->currentIndex() < 0) {
    ShowErrorMessage(TranslateToWide(kNoPrinterChosen));
    return false;
  }
  if (m_labels->currentIndex() <= 0) {
    ShowErrorMessage(TranslateToWide(kNoLabelChosen));
    return false;
  }
  return true;
}

void TFormAddressLabels::BTN_PRINTClick() {
  try {
    if (!CheckChoice()) return;
    const WideString layout = GetSelectedLabelPluginID();
    SaveLabelOptions();
    PrintLabels(layout);
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
    return;
  }
  // Closed whatever the host answered: a failure has been reported.
  close();
}

void TFormAddressLabels::BTN_OKClick() {
  try {
    if (!CheckChoice()) return;
    SaveLabelOptions();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
    return;
  }
  done(mrOk);
}

void TFormAddressLabels::BTN_HELPClick() {
  ShowHelpFor(this, kHelpContext);
}

void TFormAddressLabels::HTTPDataTransportException(const std::exception& E) {
  m_progress->hide();
  ShowHTTPError(E, m_binding.URL());
}

// --- First records, selection, printing and counting ---------------------------------------

namespace {

// The first column of every row, as text.
std::vector<WideString> firstColumn(const ado::RecordsetPtr& rs) {
  std::vector<WideString> values;
  if (!hasRows(rs)) return values;
  for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext())
    values.push_back(GetFieldAsWide(rs->field(0L)));
  return values;
}

}  // namespace

WideString TFormAddressLabels::ChosenGroupID() const {
  if (m_specificGroups->currentIndex() < 0) return {};
  return ws(m_specificGroups->currentData().toString());
}

bool TFormAddressLabels::RequestGroupFirstRecord(WideStringView groupID, WideString& firstID) {
  firstID.clear();
  if (groupID.empty()) return false;
  const std::optional<EventAnswers> answers = RequestGroupAnswers(EventSinkProvider, groupID, true);
  if (!answers) return false;
  TGroupInfo group;
  try {
    FillGroupInfo(*answers, groupID, UserID, m_databaseKind, group);
  } catch (const std::exception&) {
    // The description is used as far as it could be read; the query says the rest.
  }
  SizeGroupParameters(group.Parameters(), Runner());
  auto manager = NewDataMgr();
  manager->DoGroupQuery(group.GetContactsSQL(), &group);
  const std::vector<WideString> ids = firstColumn(manager->ADOQuery().Recordset());
  if (!ids.empty()) firstID = ids.front();
  return true;
}

bool TFormAddressLabels::LookupFirstRecord(WideStringView recordID, WideString& firstID) {
  firstID.clear();
  const TLookupInfo* info = ChosenLookupInfo();
  if (!info) return false;
  try {
    auto manager = NewDataMgr();
    const ado::RecordsetPtr rs =
        DataMgrRunner(*manager)(EntityIDQuery(info->GetEntityIDSQL(), recordID));
    if (!hasRows(rs)) return false;
    rs->MoveFirst();
    firstID = GetFieldAsWide(rs->field(0L));
    return true;
  } catch (const std::exception&) {
    // No first record: the caller reports that there is nothing to count.
    firstID.clear();
    return false;
  }
}

WideString TFormAddressLabels::GetFirstRecordID() {
  WideString firstID;
  switch (m_mergeWith) {
    case 0:
      return m_currentEntityID;
    case 1:
      RequestGroupFirstRecord(CurrentGroupID, firstID);
      break;
    case 2:
      RequestGroupFirstRecord(ChosenGroupID(), firstID);
      break;
    case 3:
    case 4:
    case 6:
      if (!m_selectedLookupID.empty()) LookupFirstRecord(m_selectedLookupID, firstID);
      break;
    default:
      break;
  }
  return firstID;
}

bool TFormAddressLabels::BuildSelection(TSelection& selection) {
  selection = {};
  const TMainTableInfo table = GetMainTableInfo();
  switch (m_mergeWith) {
    case 0:
      if (m_currentEntityID.empty()) {
        ShowErrorMessage(utf8ToUtf16(kNoCurrentRecord));
        return false;
      }
      selection.Formula = CurrentRecordFormula(table, m_currentEntityID, m_excludeDoNotSolicit);
      return true;
    case 1:
    case 2: {
      const bool current = m_mergeWith == 1;
      const WideString groupID = current ? CurrentGroupID : ChosenGroupID();
      if (groupID.empty()) {
        ShowErrorMessage(TranslateToWide(kNoGroupToPrint));
        return false;
      }
      const std::optional<EventAnswers> answers =
          RequestGroupAnswers(EventSinkProvider, groupID, true, kPrintDisconnected);
      if (!answers) return false;
      TGroupInfo group;
      FillGroupInfo(*answers, groupID, UserID, m_databaseKind, group);
      if (group.Family == 0 && m_excludeDoNotSolicit)
        group.WhereSQL = DoNotSolicitGroupWhere(table, group.WhereSQL);
      else if (group.Family == TGroupInfo::kAccountFamily ||
               group.Family == TGroupInfo::kOpportunityFamily)
        group.DoNotSolicit = m_excludeDoNotSolicit;
      group.UseOJSyntax = true;
      if (group.Family == 0) {
        // The report sorts by the group's own columns, named without the query's aliases.
        // Whatever this second answer says, its sort order is taken as it stands.
        const EventAnswers unaliased =
            ExchangeGroupRequest(EventSinkProvider, groupID, false, &*answers);
        selection.SortFields = TGroupInfo::GetSortsArray(unaliased.Text(u"OrderBySQL"));
      }
      WideString sql = group.GetContactsSQL();
      // Through the byte-string step only when there is something to fill in: it
      // would lose characters of the group's own literals outside the code page.
      if (group.Parameters().Count() > 0) {
        WideString filled;
        group.Parameters().ApplyToSQL(sql, filled);
        sql = filled;
      }
      const ado::RecordsetPtr rs = RunQuery({sql});
      if (!rs) return false;
      const std::vector<WideString> ids = firstColumn(rs);
      // Nothing to select would hand the host an empty formula, and it prints every record.
      if (ids.empty()) {
        const WideString name = current ? m_currentGroupName : ws(m_specificGroups->currentText());
        ShowErrorMessage(WideFormat(utf8ToUtf16(kNoRecords), {name}));
        return false;
      }
      selection.Formula = RecordIdsFormula(table.MainTableName, table.MainTableBindField, ids);
      return true;
    }
    case 3:
    case 4:
    case 6: {
      const WideString tableText = ws(m_lookupTables->currentText());
      const TLookupInfo* info = ChosenLookupInfo();
      if (m_selectedLookupID.empty() || !info) {
        ShowErrorMessage(WideFormat(utf8ToUtf16(kNoSpecificRecord), {tableText}));
        return false;
      }
      const WideString sql = WideFormat(u"SELECT %s.%s FROM %s WHERE %s = ?",
                                        {info->GetCountTableAlias(), table.MainTableBindField,
                                         info->GetCountFromSQL(), info->GetCountIDField()});
      auto manager = NewDataMgr();
      const std::vector<WideString> ids =
          firstColumn(DataMgrRunner(*manager)({sql, {m_selectedLookupID}}));
      if (ids.empty()) {
        ShowErrorMessage(WideFormat(utf8ToUtf16(kNoRecords), {tableText}));
        return false;
      }
      selection.Formula = RelatedRecordFormula(table, ids, m_excludeDoNotSolicit);
      return true;
    }
    default:
      return false;
  }
}

void TFormAddressLabels::PrintLabels(WideStringView reportID) {
  if (!EventSinkProvider) {
    ShowErrorMessage(TranslateToWide(kEventsDisconnected));
    return;
  }
  struct HideProgress {
    TProgressWindow* progress;
    ~HideProgress() { progress->hide(); }
  } hide{m_progress};
  try {
    TSelection selection;
    if (!BuildSelection(selection)) return;
    m_print->setEnabled(false);
    struct EnableAgain {
      QPushButton* button;
      ~EnableAgain() { button->setEnabled(true); }
    } enable{m_print};
    const HourGlass hourGlass;
    ShowProgress(QString::fromLatin1(kPrinting));
    const EventAnswers answers = ExchangeParams(
        [this](DISPID id, std::vector<Variant> args) {
          ComPtr<IDispatch> sink = EventSinkProvider(u"OnPrint");
          if (!sink) return;
          std::vector<DispArg> dispArgs;
          dispArgs.push_back(DispArg::of(std::move(args[0])));
          dispArgs.push_back(DispArg::of(std::move(args[1])));
          for (size_t i = 2; i < args.size(); ++i)
            dispArgs.push_back(DispArg::variant(std::move(args[i])));
          DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
        },
        guiw::kOnPrint,
        {Variant(reportID), Variant(selection.Formula), selection.SortFields, Variant()},
        WithOutcome({}));
    m_progress->hide();
    if (!answers.Succeeded()) {
      const WideString error = answers.Text(u"Error");
      ShowErrorMessage(error.empty() ? TranslateToWide(kNoReport) : error);
    }
  } catch (const std::exception& E) {
    m_progress->hide();
    WideString message = ExceptionMessageText(E);
    if (message.empty() || message.back() != u'.') message += u'.';
    ShowErrorMessage(utf8ToUtf16(kPrintFailed) + message);
  }
}

void TFormAddressLabels::BTN_COUNTClick() {
  const HourGlass hourGlass;
  struct HideProgress {
    TProgressWindow* progress;
    ~HideProgress() { progress->hide(); }
  } hide{m_progress};
  try {
    const TMainTableInfo table = GetMainTableInfo();
    if (GetFirstRecordID().empty()) {
      ShowErrorMessage(
          TranslateWide(WideFormat(utf8ToUtf16(kNoFirstRecord), {table.EntityNamePlural})));
      return;
    }
    if (TransportType() == ttNative) ShowProgress(qs(TranslateToWide(kCalculatingCount)));
    TFormCount count;
    count.setParent(this, count.windowFlags());
    count.Cookies = Cookies;
    switch (m_mergeWith) {
      case 0:
        count.RecordID = m_currentEntityID;
        break;
      case 1:
      case 2:
        count.RecordID = m_mergeWith == 1 ? CurrentGroupID : ChosenGroupID();
        if (count.RecordID.empty()) {
          ShowErrorMessage(TranslateToWide(kNoGroupToCount));
          return;
        }
        if (!CountGroupSteps(count)) return;
        break;
      case 3:
      case 4:
      case 6:
        count.RecordID = m_selectedLookupID;
        if (const TLookupInfo* info = ChosenLookupInfo()) count.SetLookupInfo(*info);
        break;
      default:
        break;
    }
    count.SetMainTable(table);
    count.SetTransportType(TransportType());
    count.SetConnectionString(ConnectionString());
    count.Password = Password;
    count.SetUserID(UserID);
    count.SetExcludeDoNotSolicit(m_excludeDoNotSolicit);
    count.SetMergeWith(m_mergeWith);
    count.SetDeliveryKind(DeliveryKind);
    count.SetShowMissing(DeliveryKind < 2);
    count.Cookies = Cookies;
    ShowModalFix(count);
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

bool TFormAddressLabels::CountGroupSteps(TFormCount& count) {
  const std::optional<EventAnswers> answers =
      RequestGroupAnswers(EventSinkProvider, count.RecordID, true);
  if (!answers) return false;
  TGroupInfo group;
  try {
    FillGroupInfo(*answers, count.RecordID, UserID, m_databaseKind, group);
    group.UseOJSyntax = true;
    count.SetGroupSQL(group.GetContactsSQL());
    SizeGroupParameters(group.Parameters(), Runner());
    count.SetGroupInfo(group);
  } catch (const std::exception&) {
    // The count goes on with what could be read; its own queries report the rest.
  }
  const TMainTableInfo table = GetMainTableInfo();
  long total = 0;
  try {
    auto manager = NewDataMgr();
    manager->DoGroupQuery(GroupCountSQL(table, group), &group);
    const ado::RecordsetPtr& rs = manager->ADOQuery().Recordset();
    if (!hasRows(rs)) throw EDataMgrError(TranslateToWide(kCountFailed));
    rs->MoveFirst();
    total = rs->field(0L).Value().toInt32();
  } catch (const std::exception&) {
    count.SetTotalCount(0);
    ShowErrorMessage(TranslateToWide(kCountFailed));
    return true;
  }
  count.SetTotalCount(total);
  return true;
}

}  // namespace qdx
