#include "ui/frontend/dialog/form_mail_merge.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

#include "platform/base/case_map.h"
#include "platform/base/format.h"
#include "platform/com/runtime.h"
#include "shared/form_translator.h"
#include "shared/group_info.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxdocw.h"
#include "ui/dialogs/address_labels.h"
#include "ui/dialogs/lookup_info.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/framework/word_outlook_checks.h"
#include "ui/frontend/dialog/edit_before_schema.h"
#include "ui/frontend/dialog/mail_merge_events.h"
#include "ui/frontend/dialog/template_window_choice.h"

namespace qdx {
namespace {

using namespace mail_merge_msg;

constexpr UINT kOwnerShown = 0x8002;
constexpr int kMergeHelpContext = 855;
constexpr int kWaitWindowRaise = 32;
// The main dialog's way with main-table names: compared through UPPER, names read too.
const TMergeWithStyle kStyle{.UpperCaseNames = true, .NameFields = true, .SkipIgnoringCase = true};

}  // namespace

// --- FormCreate ----------------------------------------------------------------------

TFormMailMerge::TFormMailMerge()
    : THostContext(static_cast<TMailMergeSession&>(*this)),
      m_owner(this, u"TFormMailMerge",
              [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
                return FormMessage(window, message, wParam, lParam);
              }),
      m_waitWindow(NewNamed<TFakeWindow>("FakeWindow", this)),
      m_merge(NewNamedButton(QStringLiteral("&Merge"), QStringLiteral("BTN_MERGE"))),
      m_context{*this, *this, *m_waitWindow, *m_merge, m_mainTable} {
  setObjectName(QStringLiteral("TFormMailMerge"));
  setWindowTitle(QStringLiteral("Mail Merge"));
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  m_pages = NewNamed<QTabWidget>("PageControlMain");
  m_pages->addTab(BuildMergeOptions(), QStringLiteral("Merge Options"));
  m_history = new THistoryPage(m_context, m_leaders);
  m_pages->addTab(m_history, QStringLiteral("History Options"));
  m_pages->tabBar()->installEventFilter(this);
  layout->addWidget(m_pages);

  m_merge->setDefault(true);
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("BTN_CANCEL"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("BTN_HELP"));
  layout->addLayout(NewButtonRow({m_merge, cancel, help}));
  connect(m_merge, &QPushButton::clicked, this, [this] { BTN_MERGEClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { BTN_HELPClick(); });

  m_currentEntityName = TranslateFmtToWide(kNoRecord, {TranslateWide(u"contact")});
  m_waitWindow->SetCaption(QStringLiteral(" Mail Merge"));
  m_waitWindow->setCursor(Qt::WaitCursor);
  m_waitWindow->hide();
  // Made first for the pages' context; it covers the controls made since.
  m_waitWindow->raise();

  Connect();
  TQDXTranslatorBase(this).TranslateForm();
}

TFormMailMerge::~TFormMailMerge() = default;

// Merge Options: template, Merge With, Output To.
QWidget* TFormMailMerge::BuildMergeOptions() {
  auto* mergePage = NewNamed<QWidget>("TabSheetMerge");
  mergePage->setProperty("helpContext", kMergeHelpContext);
  auto* mergeLayout = new QVBoxLayout(mergePage);
  auto* templateRow = new QHBoxLayout;
  templateRow->addWidget(new QLabel(QStringLiteral("Template:")));
  m_template = NewButtonEdit("EditTemplate", gtOpen);
  m_template->setReadOnly(true);
  templateRow->addWidget(m_template, 1);
  mergeLayout->addLayout(templateRow);

  m_box = new TMergeWithBox(QStringLiteral("Current Group (No group)"));
  m_specificGroups = m_box->SpecificGroups();
  m_lookupTables = m_box->LookupTables();
  ShowOn(*m_box);
  mergeLayout->addWidget(m_box);

  m_output = new TOutputToBox(m_context);
  mergeLayout->addWidget(m_output);
  return mergePage;
}

void TFormMailMerge::Connect() {
  m_box->CurrentRecordID = [this] { return m_currentEntityID; };
  m_box->CurrentGroupID = [this] { return CurrentGroupID; };
  m_box->Data = [this] { return MergeWithData(); };
  m_box->OnLookupTableChosen = [this](int mergeWith) { LookupTableChosen(mergeWith); };
  m_box->ShowProgress = [this](const QString& text) {
    m_waitWindow->SetMessageText(text);
    m_waitWindow->Center(kWaitWindowRaise);
    m_waitWindow->show();
  };
  m_box->HideProgress = [this] { m_waitWindow->hide(); };
  m_template->OnButtonClick = [this](TButtonEdit*) { EditTemplateButtonClick(); };
  m_template->installEventFilter(this);
  connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
    if (m_pages->widget(index) == m_history) m_history->TabSheetHistoryShow();
  });
  m_output->OnOutputChanged = [this](int k) { m_history->ApplyOutput(k); };
  m_output->Printer().OnPrepareLabels = [this](TFormAddressLabels& labels) {
    labels.DeliveryKind = m_output->OutputIndex();
    labels.SetCurrentEntityID(GetFirstMergeEntityID());
    labels.SetMainTableInfo(m_mainTable);
    labels.SetExcludeDoNotSolicit(m_output->ExcludeDoNotSolicit());
  };
}

// --- Host context ----------------------------------------------------------------------

void TFormMailMerge::SetCurrentEntityID(WideStringView id) {
  m_currentEntityID = WideString(id);
  // Natively the host names the record itself.
  if (TransportType() != ttHTTP) return;
  const WideString noun = SameText(m_currentEntityType, u"LEAD") ? u"lead" : u"contact";
  const WideString noRecord = TranslateFmtToWide(kNoRecord, {TranslateWide(noun)});
  if (m_currentEntityID.empty()) {
    SetCurrentEntityName(noRecord);
    return;
  }
  try {
    if (m_currentEntityType.empty()) m_currentEntityType = u"CONTACT";
    LoadMainTableInfo(m_currentEntityType);
    const TMainTableInfo& t = m_mainTable;
    const WideString sql =
        WideFormat(u"SELECT %s, %s FROM %s WHERE %s = ?",
                   {PlainSQLName(t.FirstNameField), PlainSQLName(t.LastNameField),
                    PlainSQLName(t.MainTableName), PlainSQLName(t.MainTableBindField)});
    const ado::RecordsetPtr rs = RunQuery({sql, {m_currentEntityID}});
    if (!HasRows(rs)) {
      SetCurrentEntityName(noRecord);
      return;
    }
    rs->MoveFirst();
    SetCurrentEntityName(GetFieldAsWide(rs->field(0L)) + u" " + GetFieldAsWide(rs->field(1L)));
  } catch (const std::exception& E) {
    ShowErrorMessage(TranslateFmtToWide(kEntityDataError, {TranslateWide(noun)}) +
                     ExceptionMessageText(E));
  }
}

// --- Data --------------------------------------------------------------------------------

TMergeWithData TFormMailMerge::MergeWithData() {
  TMergeWithData data;
  static_cast<TDataMgrSettings&>(data) = Connection();
  data.Sinks = EventSinkProvider;
  data.DatabaseKind = m_databaseKind;
  data.MainTable = m_mainTable;
  data.ExcludeDoNotSolicit = m_output->ExcludeDoNotSolicit();
  data.DeliveryKind = m_output->OutputIndex();
  data.NoRecordsToCount = kCountNoRecords;
  return data;
}

void TFormMailMerge::DetectDatabaseKind() {
  // Over HTTP only the provider's name is asked for: the native connection
  // information holds credentials that have no business on the client.
  m_databaseKind = qdx::DetectDatabaseKind(Runner(), TransportType() == ttHTTP, m_databaseKind);
}

void TFormMailMerge::LoadGroups() {
  LoadSecurityCodes(Runner(), m_securityCodes);
  m_box->ClearSpecificGroups();
  TMailMergeKnownPluginHelper helper;
  AnswerPluginQuestions(helper, UserID, m_databaseKind, m_securityCodes);
  m_groupEntries = qdx::LoadGroups(Runner(), helper, m_currentEntityType);
}

// --- InitializeWindow --------------------------------------------------------------------

void TFormMailMerge::InitializeWindow() {
  Reported([&] {
    DetectDatabaseKind();
    LoadGroups();
  });
  if (EventSinkProvider) Reported([&] { RequestLeaders(EventSinkProvider, UserID, m_leaders); });
}

// --- FormShow ----------------------------------------------------------------------------

void TFormMailMerge::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  if (event->spontaneous()) return;
  FormShow();
}

void TFormMailMerge::FormShow() {
  m_context.Applying = true;
  Reported([&] {
    LoadUIOptions();
    InitializeControls();
  });
  m_context.Applying = false;
  raise();
  activateWindow();
}

void TFormMailMerge::LoadUIOptions() {
  m_output->LoadOptions(TMailMergeUIOptions(UserID));
}

void TFormMailMerge::InitializeControls() {
  m_pages->setTabText(0, tx("Merge Options"));
  m_pages->setTabText(1, tx("History Options"));
  m_output->SelectDefaultOutput();
  m_history->Reset();
  m_output->Email().Reset();

  m_pages->setCurrentIndex(0);

  m_merge->setEnabled(false);
  m_box->DisableAll();
  m_output->Lock();
  m_template->setFocus();
  if (SingleDocumentMode) ApplySingleDocumentSettings();
}

// --- Tabs and messages -----------------------------------------------------------------

bool TFormMailMerge::eventFilter(QObject* watched, QEvent* event) {
  // The History tab opens once a template is chosen.
  if (watched == m_pages->tabBar() && !m_templateChosen &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
    return true;
  if (watched == m_template && event->type() == QEvent::MouseButtonDblClick) {
    EditTemplateButtonClick();
    return true;
  }
  return TQdxDialog::eventFilter(watched, event);
}

LRESULT TFormMailMerge::FormMessage(HWND, UINT message, WPARAM, LPARAM) {
  if (message == kOwnerShown) {
    m_waitWindow->hide();
    update();
  }
  return 0;
}

void TFormMailMerge::BTN_HELPClick() {
  ShowHelpFor(this);
}

// --- Unlocking ---------------------------------------------------------------------------

void TFormMailMerge::EnableMergeControls() {
  setUpdatesEnabled(false);
  m_box->EnableChoices(true);
  m_output->Unlock();
  m_merge->setEnabled(true);
  setUpdatesEnabled(true);
}

// --- Main table --------------------------------------------------------------------------

void TFormMailMerge::LoadMainTableInfo(WideStringView tableName) {
  const WideString name = tableName.empty() ? WideString(u"CONTACT") : WideString(tableName);
  try {
    m_mainTable.MainTableName = name;
    LoadMainTable(Runner(), name, m_mainTable, kStyle);
  } catch (const std::exception& E) {
    ShowErrorMessage(TranslateToWide(address_labels_msg::kMainTableError) +
                     ExceptionMessageText(E));
  }
}

void TFormMailMerge::LoadLookupTables() {
  m_box->SetLookupTables(qdx::LoadLookupTables(Runner(), m_mainTable.MainTableName, kStyle));
}

void TFormMailMerge::LoadSpecificGroups() {
  TGroupEntries groups;
  Reported([&] {
    auto manager = NewDataMgr();
    groups = qdx::LoadSpecificGroups(DataMgrRunner(*manager), m_mainTable, m_groupEntries, kStyle);
  });
  m_box->SetSpecificGroups(groups);
}

void TFormMailMerge::ApplyMainTable(WideStringView tableName) {
  m_templateChosen = true;
  LoadMainTableInfo(tableName);
  LoadLookupTables();
  LoadSpecificGroups();
  const WideString singular = WideUpperCase(m_mainTable.EntityNameSingular);
  const bool recordUsable =
      WideUpperCase(m_currentEntityType) == singular && !m_currentEntityID.empty();
  const WideString groupType = WideUpperCase(m_currentGroupType);
  bool groupUsable = groupType == singular && !CurrentGroupID.empty();
  for (int i = 0; !groupUsable && i < m_lookupTables->count(); ++i)
    groupUsable = groupType == WideUpperCase(ws(m_lookupTables->itemText(i)));
  m_box->AllowCurrentChoices(recordUsable, groupUsable);
  m_box->CheckFirstEnabled();
  PresetAccount();
  PresetOpportunity();
  m_history->ApplyMainTable();
}

// --- First record and count --------------------------------------------------------------

WideString TFormMailMerge::GetFirstMergeEntityID() {
  return m_box->FirstRecordID();
}

bool TFormMailMerge::GetFirstGroupEntityID(WideStringView groupID, WideString& id) {
  return m_box->FirstGroupRecord(MergeWithData(), groupID, id);
}

bool TFormMailMerge::GetLookupEntityID(WideStringView externalID, WideString& id) {
  return m_box->FirstRelatedRecord(MergeWithData(), externalID, id);
}

void TFormMailMerge::BTN_COUNTClick() {
  m_box->BTN_COUNTClick();
}

// --- Merge button ------------------------------------------------------------------------

void TFormMailMerge::BTN_MERGEClick() {
  m_merge->setEnabled(false);
  const auto stopChecks = [this] { m_merge->setEnabled(true); };

  // A check that fails (the host's group request raising) stops like a check that says
  // no: the error shown, Merge enabled again for another try.
  WideString firstID;
  try {
    firstID = GetFirstMergeEntityID();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
    stopChecks();
    return;
  }
  if (firstID.empty()) {
    const WideString noun = SameText(m_mainTable.MainTableName, u"LEAD") ? u"leads" : u"contacts";
    ShowErrorMessage(TranslateFmtToWide(kMergeNoRecords, {TranslateWide(noun)}));
    stopChecks();
    return;
  }
  if (!EnsureWordIsFree()) {
    raise();
    activateWindow();
    stopChecks();
    return;
  }
  if (m_output->ListedOutput() == outPrinter && m_output->Printer().LabelTypeMissing()) {
    ShowErrorMessage(TranslateToWide(kNoLabelType));
    stopChecks();
    m_output->Printer().BTN_CONFIGURE_LABELSClick();
    return;
  }
  // The schema is only brought up to date for the editor; it never stops the merge.
  try {
    PrepareSchemaForEditBefore();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }

  // The button's modal result: a modal run ends with it once the handler returns.
  int result = mrOk;
  setResult(result);
  hide();
  try {
    SaveUIOptions();
    m_output->Printer().SavePrinterOption();
    if (EventSinkProvider) {
      const THandOff outcome = HandOffMergeDocument(
          GatherMergeChoices(),
          [] { return createInstance<IDispatch>(docw::CLSID_QDXDocument, CLSCTX_INPROC_SERVER); },
          [this](IDispatch* document) { RaiseOnMerge(EventSinkProvider, document); });
      // A job that never reached the host must not read as done to a CreateDocument
      // caller.
      if (outcome != THandOff::Done) result = mrAbort;
    }
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
    result = mrAbort;
  }
  // Ends a modal run (hiding alone does not tell those who wait for the dialog).
  done(result);
}

void TFormMailMerge::SaveUIOptions() {
  TMailMergeUIOptions options(UserID);
  m_output->SaveOptions(options);
}

TMergeChoices TFormMailMerge::GatherMergeChoices() const {
  TMergeChoices c;
  c.LibraryPath = LibraryPath;
  c.Remote = Variant(Remote.toBool());
  c.SiteCode = SiteCode;
  c.TemplatePluginID = TemplatePluginID;
  c.TransportType = static_cast<int>(TransportType());
  c.UserID = UserID;
  c.AttachmentPath = AttachmentPath;
  c.BaseKeyCode = BaseKeyCode;
  c.BaseTable = m_mainTable.MainTableName;
  c.ConnectionString = ConnectionString();
  c.MergeWith = MergeWith();
  c.CurrentEntityID = m_currentEntityID;
  c.CurrentEntityName = m_currentEntityName;
  c.GroupID = CurrentGroupID;
  c.GroupName = m_currentGroupName;
  c.SpecificGroupListed = m_specificGroups->count() > 0;
  c.SpecificGroupName = ws(m_specificGroups->currentText());
  c.SpecificGroupID = ws(m_specificGroups->currentData().toString());
  c.ExtEntityID = ExtEntityID();
  c.ExtEntityName = ExtEntityName();
  if (const TLookupInfo* info = ChosenLookupInfo()) c.LookupTableName = info->GetTableDBName();
  c.MAPIProfileName = MAPIProfileName;
  c.TemplateName = ws(m_template->text());
  c.UserName = UserName;
  c.BaseCurrencySymbol = BaseCurrencySymbol;
  c.MultiCurrency = MultiCurrency;
  m_output->Gather(c);
  m_history->Gather(c);
  return c;
}

void TFormMailMerge::PrepareSchemaForEditBefore() {
  if (m_output->EditBefore()) TEditBeforeSchema(*this, *m_waitWindow).Prepare();
}

// --- Single-document mode ----------------------------------------------------------------

void TFormMailMerge::ApplySingleDocumentSettings() {
  // A template, record or group the host named but the database does not hold leaves
  // the choice as the show set it; the user is told, or a merge would quietly cover
  // whatever that choice is.
  if (!SingleTemplate.empty()) {
    const bool found = SingleTemplate.find(u':') == WideString::npos
                           ? SelectTemplateByID(SingleTemplate)
                           : SelectTemplateByName(SingleTemplate);
    if (!found)
      ShowErrorMessage(WideFormat(TranslateToWide(kSingleTemplateNotFound), {SingleTemplate}));
  }
  m_history->ApplySingleDocument(SingleRecordHistory, SingleRegarding);
  if (!SingleEntityID.empty() && !SingleEntityIDType.empty()) {
    bool found = true;
    if (SameText(SingleEntityIDType, u"CONTACT") || SameText(SingleEntityIDType, u"LEAD"))
      found = SelectRecordByID(m_mainTable, SingleEntityID, SingleEntityIDType);
    else if (SameText(SingleEntityIDType, u"OPPORTUNITY"))
      found = SelectOpportunityByID(SingleEntityID);
    else if (SameText(SingleEntityIDType, u"GROUP"))
      found = SelectGroupByID(SingleEntityID);
    // Without a template there is no main table to look the record up in.
    if (!found && m_templateChosen)
      ShowErrorMessage(WideFormat(TranslateToWide(kSingleRecordNotFound),
                                  {WideLowerCase(SingleEntityIDType), SingleEntityID}));
  }
  const std::pair<const char16_t*, int> outputs[] = {
      {u"PRINTER", outPrinter}, {u"FAX", outFax}, {u"EMAIL", outEmail}};
  for (const auto& [name, output] : outputs) {
    if (!SameText(SingleType, name)) continue;
    m_output->SelectOutput(output);
    break;
  }
}

bool TFormMailMerge::SelectTemplateByID(WideStringView pluginID) {
  const WideString name = TemplateNameOf(*this, pluginID);
  if (name.empty()) return false;
  TemplatePluginID = WideString(pluginID);
  m_template->setText(qs(name));
  ApplyTemplate();
  return true;
}

bool TFormMailMerge::SelectTemplateByName(WideStringView familyAndName) {
  WideString name;
  const WideString pluginID = TemplateIDByName(*this, familyAndName, name);
  if (pluginID.empty()) return false;
  TemplatePluginID = pluginID;
  m_template->setText(qs(name));
  ApplyTemplate();
  return true;
}

// --- Applying a template -----------------------------------------------------------------

void TFormMailMerge::ApplyTemplate() {
  EnableMergeControls();
  const TTemplateDefaults defaults = LoadTemplateProperties(*this, TemplatePluginID);
  LoadTemplateAttachments(*this, TemplatePluginID, m_output->Email().Attachments());
  ApplyTemplateDefaults(defaults.From, defaults.Subject, defaults.OutputType, defaults.EmailFormat);
  m_templateChosen = true;
  ApplyMainTable(defaults.MainTable);
  m_pages->tabBar()->update();
}

void TFormMailMerge::ApplyTemplateDefaults(const WideString& from, const WideString& subject,
                                           int outputType, const WideString& emailFormat) {
  m_output->ApplyTemplate(from, subject, outputType, emailFormat);
}

// --- Template window ---------------------------------------------------------------------

void TFormMailMerge::EditTemplateButtonClick() {
  m_template->setFocus();
  const WideString previousMainTable = m_mainTable.MainTableName;
  try {
    TTemplateWindowSettings settings = TemplateWindowSettingsOf(*this);
    settings.CurrentEntityID = GetFirstMergeEntityID();
    settings.CurrentEntityName = TranslateFmtToWide(kNoRecord, {m_mainTable.EntityNameSingular});
    settings.CurrentEntityType = m_currentEntityType;
    settings.EmailSystem = EmailSystem();
    settings.OnPreview = [this](const WideString& entityID, const WideString& templateFile,
                                Variant& mergedFileName, bool& show, WideString& text) {
      m_previewEntityID = entityID;
      RequestMergePreview(templateFile, mergedFileName, show, text);
      m_previewEntityID.clear();
    };
    if (OnTemplateWindowSettings) OnTemplateWindowSettings(settings);
    const std::optional<TTemplateWindowChoice> chosen = ChooseTemplate(this, settings);
    if (!chosen) return;

    m_template->setText(qs(chosen->Name));
    TemplatePluginID = chosen->PluginID;
    LoadMainTableInfo(chosen->MainTable);
    m_context.Applying = true;
    // Every show locks the merge controls again while the chosen flag stays: a
    // template chosen after a new show unlocks them as the first one did.
    const bool relocked = m_templateChosen && !m_output->Unlocked();
    if (!m_templateChosen || relocked) EnableMergeControls();
    const bool mainTableChanged = !SameText(previousMainTable, m_mainTable.MainTableName);
    if (mainTableChanged || m_specificGroups->count() == 0)
      ApplyMainTable(chosen->MainTable);
    else if (relocked)
      RefreshMergeWithChoice();
    m_output->Email().CopyTemplateAttachments(chosen->Attachments);
    ApplyTemplateDefaults(chosen->From, chosen->Subject, chosen->OutputType, chosen->EmailFormat);
    m_context.Applying = false;
    m_templateChosen = true;
    m_pages->tabBar()->update();
    if (mainTableChanged) {
      PresetAccount();
      PresetOpportunity();
    }
  } catch (const std::exception& E) {
    m_context.Applying = false;
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

void TFormMailMerge::RequestMergePreview(const WideString& templateFile, Variant& mergedFileName,
                                         bool& show, WideString& text) {
  text.clear();
  mergedFileName = Variant(u"");
  if (!EventSinkProvider) return;
  const WideString entityID =
      m_previewEntityID.empty() ? GetFirstMergeEntityID() : m_previewEntityID;
  qdx::RequestMergePreview(EventSinkProvider, templateFile, entityID, mergedFileName, show, text);
}

}  // namespace qdx
