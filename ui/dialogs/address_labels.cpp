#include "ui/dialogs/address_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/case_map.h"
#include "platform/base/unicode.h"
#include "platform/win/printers.h"
#include "shared/browser_window.h"
#include "shared/form_translator.h"
#include "shared/host_request.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/lookup_info.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/progress_window.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {
namespace {

using namespace address_labels_msg;

constexpr int kHelpContext = 847;

bool isLead(WideStringView entityType) {
  return SameText(entityType, u"LEAD");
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

// --- The form ----------------------------------------------------------------------------

TFormAddressLabels::TFormAddressLabels() : m_owner(this, u"TFormAddressLabels") {
  setObjectName(QStringLiteral("TFormAddressLabels"));
  setWindowTitle(QStringLiteral("Address Labels"));
  setProperty("helpContext", kHelpContext);
  auto* layout = new QVBoxLayout(this);
  // The window takes the size of what it shows: a collapsed panel shrinks it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  m_pages = NewNamed<QTabWidget>("PageControlMain");
  auto* page = NewNamed<QWidget>("TabSheetMain");
  m_pages->addTab(page, QStringLiteral("Merge Options"));
  auto* pageLayout = new QVBoxLayout(page);

  m_panelMergeWith = NewNamed<QWidget>("PanelMergeWith");
  auto* panelLayout = new QVBoxLayout(m_panelMergeWith);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  m_box = new TMergeWithBox(QStringLiteral("Current Group (All Contacts)"));
  m_box->RestartLookupOnSpecific = false;
  panelLayout->addWidget(m_box);
  m_box->CountButton()->setProperty("helpContext", kHelpContext);
  m_doNotSolicit =
      NewCheckBox("CheckBoxDoNotSolicit",
                  QStringLiteral("Do NOT create for records marked \"Do Not Solicit\""));
  m_doNotSolicit->setChecked(true);
  m_box->AddOption(m_doNotSolicit);
  pageLayout->addWidget(m_panelMergeWith);

  m_labels = NewNamed<QComboBox>("ComboBoxLabels");
  m_labels->setMinimumWidth(300);
  auto* labelLayout = new QVBoxLayout;
  labelLayout->addWidget(m_labels);
  m_groupLabelType = NewGroup("GroupBoxLabelType", QStringLiteral("Label Type"), labelLayout);
  pageLayout->addWidget(m_groupLabelType);

  m_printers = NewNamed<QComboBox>("ComboBoxPrinters");
  auto* printerLayout = new QVBoxLayout;
  printerLayout->addWidget(m_printers);
  m_groupPrinter =
      NewGroup("GroupBoxSelectPrinter", QStringLiteral("Select Printer"), printerLayout);
  pageLayout->addWidget(m_groupPrinter);
  pageLayout->addStretch(1);
  layout->addWidget(m_pages);

  m_print = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("BTN_PRINT"));
  m_print->setEnabled(false);
  m_print->setDefault(true);
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("BTN_CANCEL"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("BTN_HELP"));
  help->setProperty("helpContext", kHelpContext);
  layout->addLayout(NewButtonRow({m_print, cancel, help}));

  m_progress = NewNamed<TProgressWindow>("ProgressWindow", this);
  m_progress->setCursor(Qt::WaitCursor);
  m_progress->SetCaption(QString(kProgressCaption));
  m_progress->hide();

  m_box->CurrentRecordID = [this] { return m_currentEntityID; };
  m_box->CurrentGroupID = [this] { return CurrentGroupID; };
  m_box->Data = [this] { return MergeWithData(); };
  m_box->OnChoiceChanged = [this] { ResolveMainTable(); };
  m_box->ShowProgress = [this](const QString& text) { ShowProgress(text); };
  m_box->HideProgress = [this] { m_progress->hide(); };
  connect(m_doNotSolicit, &QCheckBox::clicked, this,
          [this] { m_excludeDoNotSolicit = m_doNotSolicit->isChecked(); });
  connect(m_labels, &QComboBox::activated, this, [this] { ComboBoxLabelsChange(); });
  connect(m_print, &QPushButton::clicked, this, [this] {
    if (m_okButton)
      BTN_OKClick();
    else
      BTN_PRINTClick();
  });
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
  m_box->ShowCurrentRecord(m_currentEntityType, m_currentEntityName);
}

void TFormAddressLabels::SetCurrentEntityType(WideStringView type) {
  if (type == m_currentEntityType) return;
  m_currentEntityType = WideString(type);
  m_box->ShowCurrentRecord(m_currentEntityType, m_currentEntityName);
}

void TFormAddressLabels::SetCurrentGroupName(WideStringView name) {
  if (m_currentGroupType.empty()) m_currentGroupType = u" ";
  if (name == m_currentGroupName) return;
  m_currentGroupName = WideString(name);
  m_box->ShowCurrentGroup(m_currentGroupType, m_currentGroupName);
}

void TFormAddressLabels::SetCurrentGroupType(WideStringView type) {
  if (type == m_currentGroupType) return;
  m_currentGroupType = WideString(type);
  m_box->ShowCurrentGroup(m_currentGroupType, m_currentGroupName);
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

ado::RecordsetPtr TFormAddressLabels::RunQuery(const TLoaderQuery& query) {
  return RunWindowQuery(m_binding, m_queryMain, query, Cookies, UserID, Password);
}

TLoaderRunner TFormAddressLabels::Runner() {
  return [this](const TLoaderQuery& query) { return RunQuery(query); };
}

TDataMgrSettings TFormAddressLabels::Connection() const {
  return m_binding.Settings(Cookies, UserID, UserName, Password);
}

TMergeWithData TFormAddressLabels::MergeWithData() {
  TMergeWithData data;
  static_cast<TDataMgrSettings&>(data) = Connection();
  data.Sinks = EventSinkProvider;
  data.DatabaseKind = m_databaseKind;
  data.MainTable = GetMainTableInfo();
  data.ExcludeDoNotSolicit = m_excludeDoNotSolicit;
  data.DeliveryKind = DeliveryKind;
  data.NoRecordsToCount = kNoFirstRecord;
  return data;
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
  std::vector<std::unique_ptr<TLookupInfo>> tables;
  if (!isLead(m_currentEntityType))
    tables = LoadLookupTables(Runner(), GetMainTableInfo().MainTableName, TMergeWithStyle{});
  m_box->SetLookupTables(std::move(tables));
}

void TFormAddressLabels::ResolveMainTable() {
  WideString name;
  switch (m_box->CheckedChoice()) {
    case TMergeWithBox::chCurrentRecord:
      name = m_currentEntityType;
      break;
    case TMergeWithBox::chCurrentGroup:
      name = m_currentGroupType;
      break;
    case TMergeWithBox::chSpecificGroup: {
      const WideString entry = m_box->ChosenGroupText();
      name = WideTrim(entry.substr(0, entry.find(u':')));
      break;
    }
    case TMergeWithBox::chSpecific:
      name = m_box->ChosenLookupText();
      break;
    default:
      break;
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
  m_box->ClearSpecificGroups();
  TMailMergeKnownPluginHelper helper;
  SetHelperAnswers(helper);
  // Replaced, not appended to: a window shown again lists each group once.
  m_groupEntries = LoadGroups(Runner(), helper, m_currentEntityType);
}

void TFormAddressLabels::LoadSpecificGroups() {
  TGroupEntries groups;
  try {
    auto manager = NewDataMgr();
    groups = qdx::LoadSpecificGroups(DataMgrRunner(*manager), GetMainTableInfo(), m_groupEntries,
                                     TMergeWithStyle{});
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
  m_box->SetSpecificGroups(groups);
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
  m_box->DisableAll();
  for (QGroupBox* box : {m_groupLabelType, m_groupPrinter})
    forEachControl(box, [](QWidget* control) { DisableControlEditing(control); });
}

void TFormAddressLabels::EnableSelectionControls() {
  m_box->EnableChoices(!isLead(m_currentEntityType));
  EnableControlEditing(m_doNotSolicit, EditMode::ReadWrite, ReadOnlyLook::Plain);
  if (!m_currentEntityID.empty())
    m_box->CheckAndClick(m_box->CurrentRecordButton());
  else if (!CurrentGroupID.empty())
    m_box->CheckAndClick(m_box->CurrentGroupButton());
  else if (m_box->CheckedChoice() != TMergeWithBox::chSpecific)
    m_box->CheckAndClick(m_box->SpecificGroupButton());
  for (QGroupBox* box : {m_groupLabelType, m_groupPrinter})
    forEachControl(box, [](QWidget* control) {
      EnableControlEditing(control, EditMode::ReadWrite, ReadOnlyLook::Plain);
    });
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

// --- Printing --------------------------------------------------------------------------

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

}  // namespace qdx
