#include "ui/frontend/dialog/form_mail_merge.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

#include "platform/base/case_map.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/base/locale_settings.h"
#include "platform/com/com_error.h"
#include "platform/com/guid.h"
#include "platform/com/ole_error.h"
#include "platform/com/runtime.h"
#include "shared/group_info.h"
#include "shared/host_request.h"
#include "shared/mapi_loader.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/address_labels.h"
#include "ui/dialogs/lookup_info.h"
#include "ui/dialogs/multidimensional_array.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/mapi_address_book.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/library/sales_library.h"

// The output pictures live in a static library, whose resources are linked only
// when named.
static void initOutputToResources() {
  Q_INIT_RESOURCE(output_to);
}

namespace qdx {
namespace {

using namespace mail_merge_msg;

constexpr UINT kOwnerShown = 0x8002;
constexpr int kEditLimit = 64;
constexpr int kMergeHelpContext = 855;
constexpr int kHistoryHelpContext = 856;
constexpr int kWaitWindowRaise = 32;

// The older class ids of the two providers stand for today's.
constexpr GUID kOldFaxServiceProvider = makeGuid("{DAF9FB11-C42F-419A-B910-A9CC1AEFEC9C}");
constexpr GUID kOldWinFaxProvider = makeGuid("{E8CDDCD2-0D8D-4C25-A743-16CAF3431C5B}");
constexpr GUID kFaxServiceProvider = makeGuid("{E0CBB0DC-5568-41C8-86E7-392441DAA199}");
constexpr GUID kWinFaxProvider = makeGuid("{078DD899-3083-435B-9FAE-802431BE52C1}");

constexpr const char* kOutputs[] = {"E-mail", "Fax", "File", "Printer"};
constexpr const char* kOutputImages[] = {":/output_to/BITMAP_OPTEMAIL", ":/output_to/BITMAP_OPTFAX",
                                         ":/output_to/BITMAP_OPTFILE",
                                         ":/output_to/BITMAP_OPTPRINT"};
constexpr const char* kEditAfterCaptions[] = {
    "Edit individual e-mails prior to sending", "Edit individual faxes prior to sending",
    "Edit individual files prior to saving", "Edit individual letters prior to sending"};
constexpr const char* kHistoryAttachmentCaptions[] = {
    "Attach e-mail to each %s (may slow merge)", "Attach fax to each %s (may slow merge)",
    "Attach file to each %s (may slow merge)", "Attach letter to each %s (may slow merge)"};
constexpr const char* kDurationUnits[] = {"minute(s)", "hour(s)", "day(s)"};

constexpr char16_t kAccountNameSQL[] = u"SELECT ACCOUNT FROM ACCOUNT WHERE ACCOUNTID = ?";
constexpr char16_t kOpportunityNameSQL[] =
    u"SELECT DESCRIPTION FROM OPPORTUNITY WHERE OPPORTUNITYID = ?";
constexpr char16_t kFaxProviderSQL[] =
    u"SELECT OPTIONVALUE FROM USEROPTIONS WHERE (USERID = ?) AND (NAME = 'FaxProvider') AND "
    u"(CATEGORY = 'General')";

// The main dialog's way with main-table names: compared through UPPER, names read too.
const TMergeWithStyle kStyle{.UpperCaseNames = true, .NameFields = true, .SkipIgnoringCase = true};

QString trq(const char* text) {
  return qs(TranslateToWide(text));
}

bool hasRows(const ado::RecordsetPtr& rs) {
  return rs && rs->State() == ado::adStateOpen && rs->RecordCount() > 0;
}

template <typename F>
void reported(F&& action) {
  try {
    action();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

}  // namespace

bool CutToEditLimit(WideString& text) {
  if (text.size() <= static_cast<size_t>(kEditLimit)) return false;
  text.resize(kEditLimit);
  return true;
}

GUID FaxProviderClassIDOf(WideStringView option) {
  // The engine refuses a stored option that is no class id when the job starts; the
  // user hears of it here, while choosing, instead of after Merge.
  const std::optional<GUID> parsed =
      option.size() == 38 && option.front() == u'{' && option.back() == u'}' ? parseGuid(option)
                                                                             : std::nullopt;
  if (!parsed) throw Exception(Translate(kInvalidFaxProvider));
  const GUID id = *parsed;
  if (id == kOldFaxServiceProvider) return kFaxServiceProvider;
  if (id == kOldWinFaxProvider) return kWinFaxProvider;
  return id;
}

// --- FormCreate ----------------------------------------------------------------------

TFormMailMerge::TFormMailMerge()
    : m_owner(this, u"TFormMailMerge",
              [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
                return FormMessage(window, message, wParam, lParam);
              }) {
  initOutputToResources();
  setObjectName(QStringLiteral("TFormMailMerge"));
  setWindowTitle(QStringLiteral("Mail Merge"));
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  m_pages = new QTabWidget;
  m_pages->setObjectName(QStringLiteral("PageControlMain"));
  auto* mergePage = new QWidget;
  mergePage->setObjectName(QStringLiteral("TabSheetMerge"));
  mergePage->setProperty("helpContext", kMergeHelpContext);
  auto* historyPage = new QWidget;
  historyPage->setObjectName(QStringLiteral("TabSheetHistory"));
  historyPage->setProperty("helpContext", kHistoryHelpContext);
  m_pages->addTab(mergePage, QStringLiteral("Merge Options"));
  m_pages->addTab(historyPage, QStringLiteral("History Options"));
  m_pages->tabBar()->installEventFilter(this);
  layout->addWidget(m_pages);

  // Merge Options: template, Merge With, Output To.
  auto* mergeLayout = new QVBoxLayout(mergePage);
  auto* templateRow = new QHBoxLayout;
  templateRow->addWidget(new QLabel(QStringLiteral("Template:")));
  m_template = new TButtonEdit;
  m_template->setObjectName(QStringLiteral("EditTemplate"));
  m_template->SetButtonGlyphType(gtOpen);
  m_template->setReadOnly(true);
  templateRow->addWidget(m_template, 1);
  mergeLayout->addLayout(templateRow);

  m_box = new TMergeWithBox(QStringLiteral("Current Group (No group)"));
  m_currentContact = m_box->CurrentRecordButton();
  m_currentGroup = m_box->CurrentGroupButton();
  m_specificGroup = m_box->SpecificGroupButton();
  m_specific = m_box->SpecificButton();
  m_specificGroups = m_box->SpecificGroups();
  m_lookupTables = m_box->LookupTables();
  m_extEntity = m_box->ExtEntityEdit();
  m_count = m_box->CountButton();
  mergeLayout->addWidget(m_box);

  auto* outputBox = new QGroupBox(QStringLiteral("Output To"));
  outputBox->setObjectName(QStringLiteral("GroupBoxOutputTo"));
  auto* outputLayout = new QGridLayout(outputBox);
  m_outputTo = new QComboBox;
  m_outputTo->setObjectName(QStringLiteral("ComboBoxOutputTo"));
  m_outputImage = new QLabel;
  m_outputImage->setObjectName(QStringLiteral("ImageOutputTo"));
  m_outputImage->setFixedSize(32, 32);
  m_outputPages = new QStackedWidget;
  m_outputPages->setObjectName(QStringLiteral("PageControlOutputTo"));
  outputLayout->addWidget(m_outputImage, 0, 0);
  outputLayout->addWidget(m_outputTo, 0, 1);
  outputLayout->addWidget(m_outputPages, 1, 0, 1, 3);

  // E-mail page.
  auto* emailPage = new QWidget;
  emailPage->setObjectName(QStringLiteral("TabSheetEmail"));
  auto* emailLayout = new QGridLayout(emailPage);
  auto buttonEdit = [](const char* name, TGlyphType glyph) {
    auto* edit = new TButtonEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetButtonGlyphType(glyph);
    edit->setReadOnly(true);
    return edit;
  };
  m_emailFrom = buttonEdit("EditEmailFrom", gtEmail);
  m_emailCC = buttonEdit("EditEmailCC", gtEmail);
  m_emailBCC = buttonEdit("EditEmailBCC", gtEmail);
  m_emailSubject = new QLineEdit;
  m_emailSubject->setObjectName(QStringLiteral("EditEmailSubject"));
  m_emailAttach = buttonEdit("EditEmailAttach", gtOpen);
  m_emailFormatList = new QComboBox;
  m_emailFormatList->setObjectName(QStringLiteral("ComboBoxEmailFormat"));
  m_emailFormatList->addItems(
      {QStringLiteral("HTML"), QStringLiteral("Plain Text"), QStringLiteral("Rich Text")});
  m_saveCopy = new QCheckBox(QStringLiteral("Save copy in \"Sent Items\""));
  m_saveCopy->setObjectName(QStringLiteral("CheckBoxSaveCopy"));
  m_saveCopy->setChecked(true);
  int row = 0;
  for (auto [caption, control] : {std::pair{"From:", static_cast<QWidget*>(m_emailFrom)},
                                  std::pair{"CC:", static_cast<QWidget*>(m_emailCC)},
                                  std::pair{"BCC:", static_cast<QWidget*>(m_emailBCC)},
                                  std::pair{"Subject:", static_cast<QWidget*>(m_emailSubject)},
                                  std::pair{"Attach:", static_cast<QWidget*>(m_emailAttach)},
                                  std::pair{"Format:", static_cast<QWidget*>(m_emailFormatList)}}) {
    emailLayout->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
    emailLayout->addWidget(control, row++, 1);
  }
  emailLayout->addWidget(m_saveCopy, row, 1);
  m_outputPages->addWidget(emailPage);

  // Fax page.
  auto* faxPage = new QWidget;
  faxPage->setObjectName(QStringLiteral("TabSheetFax"));
  auto* faxLayout = new QGridLayout(faxPage);
  auto* coverPage = new QComboBox;
  coverPage->setObjectName(QStringLiteral("ComboBoxFaxCoverPage"));
  auto* faxSubject = new QLineEdit;
  faxSubject->setObjectName(QStringLiteral("EditFaxSubject"));
  faxSubject->setReadOnly(true);
  auto* faxMessage = NewNamedButton(QStringLiteral("Message:"), QStringLiteral("BTN_FAX_MESSAGE"));
  auto* faxText = new QPlainTextEdit;
  faxText->setObjectName(QStringLiteral("MemoFaxCoverPageText"));
  faxText->setMaximumHeight(60);
  auto* faxSchedule =
      NewNamedButton(QStringLiteral("Delivery Options..."), QStringLiteral("BTN_FAX_SCHEDULE"));
  faxLayout->addWidget(new QLabel(QStringLiteral("Cover Page:")), 0, 0);
  faxLayout->addWidget(coverPage, 0, 1);
  faxLayout->addWidget(new QLabel(QStringLiteral("Subject:")), 1, 0);
  faxLayout->addWidget(faxSubject, 1, 1);
  faxLayout->addWidget(faxMessage, 2, 0, Qt::AlignTop);
  faxLayout->addWidget(faxText, 2, 1);
  faxLayout->addWidget(faxSchedule, 3, 1, Qt::AlignRight);
  m_outputPages->addWidget(faxPage);

  // File page.
  auto* filePage = new QWidget;
  filePage->setObjectName(QStringLiteral("TabSheetFile"));
  auto* fileLayout = new QGridLayout(filePage);
  fileLayout->addWidget(new QLabel(QStringLiteral("Directory:")), 0, 0);
  fileLayout->addWidget(buttonEdit("EditFileDirectory", gtOpen), 0, 1);
  fileLayout->setRowStretch(1, 1);
  m_outputPages->addWidget(filePage);

  // Printer page.
  auto* printerPage = new QWidget;
  printerPage->setObjectName(QStringLiteral("TabSheetPrinter"));
  auto* printerLayout = new QGridLayout(printerPage);
  auto* printers = new QComboBox;
  printers->setObjectName(QStringLiteral("ComboBoxPrinters"));
  auto* addressLabels = new QCheckBox(QStringLiteral("Create Address Labels"));
  addressLabels->setObjectName(QStringLiteral("CheckBoxAddressLabels"));
  auto* configureLabels =
      NewNamedButton(QStringLiteral("Configure Labels..."), QStringLiteral("BTN_CONFIGURE_LABELS"));
  configureLabels->setEnabled(false);
  printerLayout->addWidget(new QLabel(QStringLiteral("Printer:")), 0, 0);
  printerLayout->addWidget(printers, 0, 1);
  printerLayout->addWidget(NewNamedButton(QStringLiteral("Printer Properties..."),
                                          QStringLiteral("BTN_PRINTER_PROPERTIES")),
                           1, 1, Qt::AlignRight);
  printerLayout->addWidget(addressLabels, 2, 1);
  printerLayout->addWidget(configureLabels, 3, 1, Qt::AlignRight);
  m_outputPages->addWidget(printerPage);

  m_editAfter = new QCheckBox(QStringLiteral("Edit individual e-mails prior to sending"));
  m_editAfter->setObjectName(QStringLiteral("CheckBoxEditAfter"));
  m_editBefore = new QCheckBox(QStringLiteral("Edit template for all records"));
  m_editBefore->setObjectName(QStringLiteral("CheckBoxEditBefore"));
  m_solicit = new QCheckBox(QStringLiteral("Do NOT send to contacts marked \"Do Not Solicit\""));
  m_solicit->setObjectName(QStringLiteral("CheckBoxSolicit"));
  m_solicit->setChecked(true);
  outputLayout->addWidget(m_editAfter, 2, 0, 1, 3);
  outputLayout->addWidget(m_editBefore, 3, 0, 1, 3);
  outputLayout->addWidget(m_solicit, 4, 0, 1, 3);
  outputLayout->setColumnStretch(2, 1);
  mergeLayout->addWidget(outputBox);

  // History Options.
  auto* historyLayout = new QGridLayout(historyPage);
  m_historyAttachment =
      new QCheckBox(QStringLiteral("Attach e-mail to each record (may slow merge)"));
  m_historyAttachment->setObjectName(QStringLiteral("CheckBoxHistoryAttachment"));
  m_historyRecord =
      new QCheckBox(QStringLiteral("Add History record for each contact (may slow merge)"));
  m_historyRecord->setObjectName(QStringLiteral("CheckBoxHistoryRecord"));
  m_historyRecord->setChecked(true);
  historyLayout->addWidget(m_historyAttachment, 0, 0, 1, 4);
  historyLayout->addWidget(m_historyRecord, 1, 0, 1, 4);
  auto limited = [&](const char* name, TGlyphType glyph) {
    auto* edit = buttonEdit(name, glyph);
    edit->setReadOnly(false);
    m_limitedEdits.push_back(edit);
    return edit;
  };
  m_historyResult = limited("EditHistoryResult", gtElipses);
  row = 2;
  // Labels are named after their edits, so that they are enabled with them.
  auto label = [](const char* caption, QWidget* buddy) {
    auto* text = new QLabel(QString::fromLatin1(caption));
    text->setObjectName(QStringLiteral("Label") + buddy->objectName().mid(4));
    text->setBuddy(buddy);
    return text;
  };
  for (auto [caption, edit] : {std::pair{"Result:", m_historyResult},
                               std::pair{"Regarding:", limited("EditHistoryRegarding", gtElipses)},
                               std::pair{"Category:", limited("EditHistoryCategory", gtElipses)}}) {
    historyLayout->addWidget(label(caption, edit), row, 0);
    historyLayout->addWidget(edit, row++, 1, 1, 3);
  }
  historyLayout->addWidget(
      NewNamedButton(QStringLiteral("&Notes:"), QStringLiteral("BTN_HISTORY_NOTES")), row, 0,
      Qt::AlignTop);
  auto* historyNotes = new QPlainTextEdit;
  historyNotes->setObjectName(QStringLiteral("MemoHistoryNotes"));
  historyNotes->setMaximumHeight(50);
  historyLayout->addWidget(historyNotes, row++, 1, 1, 3);

  m_followUp = new QCheckBox(QStringLiteral("Schedule a &Follow-Up"));
  m_followUp->setObjectName(QStringLiteral("CheckBoxFollowUp"));
  auto* followUpType = new QComboBox;
  followUpType->setObjectName(QStringLiteral("ComboBoxFollowUpType"));
  followUpType->addItems(
      {QStringLiteral("Meeting"), QStringLiteral("Phone Call"), QStringLiteral("To-Do")});
  auto* carryOver = new QCheckBox(QStringLiteral("Carry O&ver Notes"));
  carryOver->setObjectName(QStringLiteral("CheckBoxCarryOverNotes"));
  carryOver->setChecked(true);
  historyLayout->addWidget(m_followUp, row, 0, 1, 2);
  historyLayout->addWidget(followUpType, row, 2);
  historyLayout->addWidget(carryOver, row++, 3);
  m_activityDate = buttonEdit("EditActivityDate", gtCalendar);
  auto* timeless = new QCheckBox(QStringLiteral("&Timeless"));
  timeless->setObjectName(QStringLiteral("CheckBoxActivityTimeless"));
  timeless->setChecked(true);
  historyLayout->addWidget(label("Start:", m_activityDate), row, 0);
  historyLayout->addWidget(m_activityDate, row, 1, 1, 2);
  historyLayout->addWidget(timeless, row++, 3);
  auto spin = [](const char* name, int value) {
    auto* box = new QSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(1, 240);
    box->setSingleStep(5);
    box->setValue(value);
    return box;
  };
  m_duration = new QComboBox;
  m_duration->setObjectName(QStringLiteral("ComboBoxDuration"));
  m_alarm = new QComboBox;
  m_alarm->setObjectName(QStringLiteral("ComboBoxAlarm"));
  auto* reminder = new QCheckBox(QStringLiteral("R&eminder"));
  reminder->setObjectName(QStringLiteral("CheckBoxReminder"));
  auto* duration = spin("EditDuration", 15);
  historyLayout->addWidget(label("Duration:", duration), row, 0);
  historyLayout->addWidget(duration, row, 1);
  historyLayout->addWidget(m_duration, row++, 2);
  historyLayout->addWidget(reminder, row, 0);
  historyLayout->addWidget(spin("EditAlarmLead", 15), row, 1);
  historyLayout->addWidget(m_alarm, row++, 2);
  for (auto [caption, edit] : {std::pair{"Regarding:", limited("EditFollowUpRegarding", gtElipses)},
                               std::pair{"Priority:", limited("EditPriority", gtElipses)},
                               std::pair{"Category:", limited("EditFollowUpCategory", gtElipses)},
                               std::pair{"Leader:", buttonEdit("EditFollowUpLeader", gtLookup)}}) {
    historyLayout->addWidget(label(caption, edit), row, 0);
    historyLayout->addWidget(edit, row++, 1, 1, 3);
  }
  historyLayout->addWidget(
      NewNamedButton(QStringLiteral("N&otes:"), QStringLiteral("BTN_FOLLOWUP_NOTES")), row, 0,
      Qt::AlignTop);
  auto* followUpNotes = new QPlainTextEdit;
  followUpNotes->setObjectName(QStringLiteral("MemoFollowUpNotes"));
  followUpNotes->setMaximumHeight(50);
  historyLayout->addWidget(followUpNotes, row++, 1, 1, 3);
  historyLayout->setRowStretch(row, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_merge = NewNamedButton(QStringLiteral("&Merge"), QStringLiteral("BTN_MERGE"));
  m_merge->setDefault(true);
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("BTN_CANCEL"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("BTN_HELP"));
  buttons->addWidget(m_merge);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  layout->addLayout(buttons);

  for (const char* output : kOutputs) m_outputTo->addItem(trq(output));
  m_currentEntityName = TranslateFmtToWide(kNoRecord, {TranslateWide(u"contact")});

  m_waitWindow = new TFakeWindow(this);
  m_waitWindow->setObjectName(QStringLiteral("FakeWindow"));
  m_waitWindow->SetCaption(QStringLiteral(" Mail Merge"));
  m_waitWindow->setCursor(Qt::WaitCursor);
  m_waitWindow->hide();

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
  connect(m_outputTo, &QComboBox::activated, this, [this] { ComboBoxOutputToChange(); });
  for (QLineEdit* edit : m_limitedEdits)
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { CheckEditLength(edit); });
  connect(m_merge, &QPushButton::clicked, this, [this] { BTN_MERGEClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { BTN_HELPClick(); });

  ConnectEmailPage();

  m_binding.HTTPTransport().OnException = [this](void*, const std::exception& E) {
    HTTPDataTransportMainException(E);
  };
  ConnectDeliveryPages();
  ConnectHistoryPage();
  TQDXTranslatorBase(this).TranslateForm();
}

TFormMailMerge::~TFormMailMerge() = default;

// --- Host context ----------------------------------------------------------------------

void TFormMailMerge::UpdateCurrentRecordCaption() {
  m_box->ShowCurrentRecord(m_currentEntityType, m_currentEntityName);
}

void TFormMailMerge::UpdateCurrentGroupCaption() {
  m_box->ShowCurrentGroup(m_currentGroupType, m_currentGroupName);
}

void TFormMailMerge::SetCurrentEntityName(WideStringView name) {
  if (m_currentEntityType.empty()) m_currentEntityType = u"Contact";
  if (name == m_currentEntityName) return;
  m_currentEntityName = WideString(name);
  UpdateCurrentRecordCaption();
}

void TFormMailMerge::SetCurrentEntityType(WideStringView type) {
  if (type == m_currentEntityType) return;
  m_currentEntityType = WideString(type);
  UpdateCurrentRecordCaption();
}

void TFormMailMerge::SetCurrentGroupName(WideStringView name) {
  if (m_currentGroupType.empty()) m_currentGroupType = u"Contact";
  if (name == m_currentGroupName) return;
  m_currentGroupName = WideString(name);
  UpdateCurrentGroupCaption();
}

void TFormMailMerge::SetCurrentGroupType(WideStringView type) {
  if (type == m_currentGroupType) return;
  m_currentGroupType = WideString(type);
  UpdateCurrentGroupCaption();
}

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
    if (!hasRows(rs)) {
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

ado::RecordsetPtr TFormMailMerge::RunQuery(const TLoaderQuery& query) {
  return RunWindowQuery(m_binding, m_queryMain, query, Cookies, UserID, Password);
}

TLoaderRunner TFormMailMerge::Runner() {
  return [this](const TLoaderQuery& query) { return RunQuery(query); };
}

TMergeWithConnection TFormMailMerge::Connection() const {
  return {TransportType(), ConnectionString(), &Cookies, UserID, UserName, Password};
}

TMergeWithData TFormMailMerge::MergeWithData() {
  TMergeWithData data;
  static_cast<TMergeWithConnection&>(data) = Connection();
  data.Sinks = EventSinkProvider;
  data.DatabaseKind = m_databaseKind;
  data.MainTable = m_mainTable;
  data.ExcludeDoNotSolicit = m_solicit->isChecked();
  data.DeliveryKind = m_outputIndex;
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
  reported([&] {
    DetectDatabaseKind();
    LoadGroups();
  });
  if (EventSinkProvider) reported([&] { RequestLeaders(); });
}

void TFormMailMerge::RequestLeaders() {
  // Made by class id, as the host makes its own, so that the host can read it back.
  ComPtr<IDispatch> leaders =
      createInstance<IDispatch>(guiw::CLSID_MultidimensionalArray, CLSCTX_INPROC_SERVER);
  const EventAnswers answers = ExchangeParams(
      [this](DISPID id, std::vector<Variant> args) {
        ComPtr<IDispatch> sink = EventSinkProvider(u"OnRequestLeaders");
        if (!sink) return;
        std::vector<DispArg> dispArgs;
        for (Variant& arg : args) dispArgs.push_back(DispArg::of(std::move(arg)));
        DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
      },
      guiw::kOnRequestLeaders, {Variant(UserID), Variant(leaders.get())}, WithOutcome({}));
  m_leaders.Leaders().Clear();
  if (answers.Succeeded()) {
    ComPtr<guiw::IMultidimensionalArray> table;
    throwIfFailed(leaders->QueryInterface(guiw::IMultidimensionalArray::iid, table.putVoid()));
    LONG rows = 0;
    throwIfFailed(table->get_RowCount(&rows));
    for (LONG r = 0; r < rows; ++r) {
      auto cell = [&](LONG column) {
        Variant value;
        throwIfFailed(table->GetValue(r, column, &value));
        return value.vt == VT_EMPTY || value.vt == VT_NULL ? WideString() : value.toString();
      };
      TLeader& leader = m_leaders.Leaders().Add();
      leader.Name = cell(0);
      leader.Title = cell(1);
      leader.ID = cell(2);
    }
    return;
  }
  const Variant& error = answers[u"Error"];
  if (error.vt == VT_EMPTY) return;
  const WideString message = error.vt == VT_NULL ? WideString() : error.toString();
  ShowErrorMessage(message.empty() ? TranslateToWide(kLeadersFailed) : message);
}

// --- FormShow ----------------------------------------------------------------------------

void TFormMailMerge::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  if (event->spontaneous()) return;
  FormShow();
}

void TFormMailMerge::FormShow() {
  m_applying = true;
  reported([&] {
    LoadUIOptions();
    InitializeControls();
  });
  m_applying = false;
  raise();
  activateWindow();
}

void TFormMailMerge::LoadUIOptions() {
  TMailMergeUIOptions options(UserID);
  m_editAfter->setChecked(options.GetEditAfter());
  m_editBefore->setChecked(options.GetEditBefore());
  m_saveCopy->setChecked(options.GetEmailSaveCopy());
  m_labelPluginID = options.GetLabelPluginID();
  m_labelPrinter = options.GetLabelPrinter();
}

void TFormMailMerge::InitializeControls() {
  m_pages->setTabText(0, trq("Merge Options"));
  m_pages->setTabText(1, trq("History Options"));
  m_historyResult->setText(trq("Complete"));

  if (m_outputTo->count() > 0) {
    int output = outFile;
    if (m_emailSystem != 0)
      output = outEmail;
    else if (FaxProviderReady())
      output = outFax;
    m_outputTo->setCurrentIndex(output);
    ComboBoxOutputToChange();
  }

  for (QComboBox* units : {m_alarm, m_duration}) {
    units->clear();
    for (const char* unit : kDurationUnits) units->addItem(trq(unit));
    units->setCurrentIndex(0);
  }
  m_followUp->setChecked(false);
  CheckBoxFollowUpClick();
  m_emailFrom->setText(qs(UserName));
  m_emailFrom->setModified(false);

  m_pages->setCurrentIndex(0);

  m_merge->setEnabled(false);
  m_box->DisableAll();
  for (QWidget* control : {static_cast<QWidget*>(m_outputTo), static_cast<QWidget*>(m_editAfter),
                           static_cast<QWidget*>(m_editBefore), static_cast<QWidget*>(m_solicit)})
    DisableControlEditing(control);
  for (int page = 0; page < m_outputPages->count(); ++page)
    m_outputPages->widget(page)->setEnabled(false);

  m_activityDate->setText(qs(formatDateTime(u"c", nowAsDate(), *currentFormatSettings())));
  m_template->setFocus();
  if (SingleDocumentMode) ApplySingleDocumentSettings();
}

// --- Tabs, limits, messages -------------------------------------------------------------

bool TFormMailMerge::eventFilter(QObject* watched, QEvent* event) {
  // The History tab opens once a template is chosen.
  if (watched == m_pages->tabBar() && !m_templateChosen &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
    return true;
  if (watched == m_template && event->type() == QEvent::MouseButtonDblClick) {
    EditTemplateButtonClick();
    return true;
  }
  if (DeliveryEventFilter(watched, event)) return true;
  if (HistoryEventFilter(watched, event)) return true;
  return TQdxDialog::eventFilter(watched, event);
}

void TFormMailMerge::CheckEditLength(QLineEdit* edit) {
  WideString value = ws(edit->text());
  if (!CutToEditLimit(value)) return;
  MessageDlgCentered(qtWindowHandle(this), true, mrOk, 0, {mbOK}, mtInformation,
                     TranslateToWide(kTooLong), u"");
  edit->setText(qs(value));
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

void TFormMailMerge::HTTPDataTransportMainException(const std::exception& E) {
  ShowHTTPError(E, m_binding.URL());
}

// --- Output ------------------------------------------------------------------------------

void TFormMailMerge::SetEmailSystem(int system) {
  m_emailFormatList->clear();
  m_emailSystem = system;
  if (system == 1 || system == 3) {
    m_emailFormatList->addItem(trq("Plain Text"));
    m_emailFormat = 1;
  } else if (system == 2) {
    if (GetOutlookMajorVersion() >= 9 && IsOutlookInstalled()) {
      m_emailFormatList->addItem(trq("HTML"));
      m_emailFormatList->addItem(trq("Plain Text"));
      m_emailFormat = 0;
    } else {
      m_emailSystem = 0;
    }
  }
  if (m_emailFormatList->count() > 0) m_emailFormatList->setCurrentIndex(0);
}

void TFormMailMerge::ComboBoxOutputToChange() {
  const int k = m_outputTo->currentIndex();
  if (k < 0) return;
  m_outputPages->setCurrentIndex(k);
  m_outputIndex = k;
  m_outputImage->setPixmap(QPixmap(QString::fromLatin1(kOutputImages[k])));
  m_editAfter->setText(trq(kEditAfterCaptions[k]));
  m_historyAttachment->setText(
      qs(TranslateFmtToWide(kHistoryAttachmentCaptions[k], {m_mainTable.EntityNameSingular})));
  ShowOutputPage(k);
}

GUID TFormMailMerge::GetFaxProviderCLSID() {
  const ado::RecordsetPtr rs = RunQuery({kFaxProviderSQL, {UserID}});
  if (!hasRows(rs)) return kFaxServiceProvider;
  rs->MoveFirst();
  // A row names the provider: an empty or NULL value is no choice the engine takes.
  return FaxProviderClassIDOf(GetFieldAsWide(rs->field(0L)));
}

faxw::IFaxProvider* TFormMailMerge::GetFaxProvider() {
  if (m_faxProvider) return m_faxProvider.get();
  if (m_faxProviderFailed) return nullptr;
  try {
    m_faxProviderClassID = GetFaxProviderCLSID();
    m_faxProvider =
        CreateFaxProvider(m_faxProviderClassID, CLSCTX_INPROC_SERVER, TFailureText::Sentence);
    m_faxSchedule->setEnabled(FaxProviderSupports(*m_faxProvider, faxw::foShowJobOptions));
  } catch (const std::exception& E) {
    m_faxProvider = nullptr;
    m_faxProviderFailed = true;
    ShowErrorMessage(ExceptionMessageText(E));
    return nullptr;
  }
  return m_faxProvider.get();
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
  reported([&] {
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
  EnableControlEditing(m_followUp, EditMode::ReadWrite, ReadOnlyLook::Plain);
  m_historyRecord->setText(
      qs(TranslateFmtToWide(kHistoryRecord, {m_mainTable.EntityNameSingular})));
}

WideString TFormMailMerge::LookUpName(const char16_t* sql, const WideString& id) {
  const ado::RecordsetPtr rs = RunQuery({sql, {id}});
  if (!hasRows(rs)) return {};
  rs->MoveFirst();
  return GetFieldAsWide(rs->field(0L));
}

// A preset only names the lookup entry and its record: the Merge With choice the
// host's context gave stays ticked, so the merge covers what the user sees chosen.
void TFormMailMerge::PresetExtEntity(const char16_t* tableName, const WideString& id,
                                     const WideString& name) {
  if (SelectLookupEntry(tableName)) SetExtEntity(id, name);
}

bool TFormMailMerge::SelectLookupEntry(const char16_t* tableName) {
  return m_box->SelectLookupEntry(TranslateWide(tableName));
}

void TFormMailMerge::PresetAccount() {
  if (TransportType() == ttHTTP && !CurrentAccountID.empty() && CurrentAccountName.empty())
    CurrentAccountName = LookUpName(kAccountNameSQL, CurrentAccountID);
  if (CurrentAccountID.empty() || CurrentAccountName.empty() || !ExtEntityID().empty()) return;
  PresetExtEntity(u"Account", CurrentAccountID, CurrentAccountName);
}

void TFormMailMerge::PresetOpportunity() {
  if (TransportType() == ttHTTP && !CurrentOpportunityID.empty() && CurrentOpportunityName.empty())
    CurrentOpportunityName = LookUpName(kOpportunityNameSQL, CurrentOpportunityID);
  if (CurrentOpportunityID.empty() || CurrentOpportunityName.empty() || !ExtEntityID().empty())
    return;
  PresetExtEntity(u"Opportunity", CurrentOpportunityID, CurrentOpportunityName);
}

void TFormMailMerge::SetExtEntity(WideStringView id, WideStringView name) {
  m_box->SetExtEntity(id, name);
}

void TFormMailMerge::LookupTableChosen(int mergeWith) {
  if (mergeWith == 3 && !CurrentAccountID.empty()) {
    if (CurrentAccountName.empty())
      CurrentAccountName = LookUpName(kAccountNameSQL, CurrentAccountID);
    SetExtEntity(CurrentAccountID, CurrentAccountName);
  } else if (mergeWith == 4 && !CurrentOpportunityID.empty()) {
    if (CurrentOpportunityName.empty())
      CurrentOpportunityName = LookUpName(kOpportunityNameSQL, CurrentOpportunityID);
    SetExtEntity(CurrentOpportunityID, CurrentOpportunityName);
  }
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

}  // namespace qdx
