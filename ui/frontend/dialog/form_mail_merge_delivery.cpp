// TFormMailMerge's fax, file and printer pages: the fax provider's cover pages, the
// cover-page message and the provider's delivery options; the output folder; the
// printer with its properties and the address labels printed with the letters.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/win/page_setup.h"
#include "platform/win/printers.h"
#include "platform/win/window.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/dialogs/address_labels.h"
#include "ui/dialogs/edit_message.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/form_mail_merge.h"

namespace qdx {
namespace {

using namespace mail_merge_msg;

constexpr int kWaitWindowRaise = 32;

QString trq(const char* text) {
  return qs(TranslateToWide(text));
}

template <class T>
T* named(const QWidget* form, const char* name) {
  return form->findChild<T*>(QString::fromLatin1(name));
}

// The hourglass and the dialog's wait window while a longer step runs.
class TWaiting {
 public:
  TWaiting(TFakeWindow* wait, const char* text) : m_wait(wait) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_wait->SetMessageText(trq(text));
    m_wait->Center(kWaitWindowRaise);
    m_wait->show();
    m_wait->raise();
  }
  ~TWaiting() {
    m_wait->hide();
    QApplication::restoreOverrideCursor();
  }
  TWaiting(const TWaiting&) = delete;
  TWaiting& operator=(const TWaiting&) = delete;

 private:
  TFakeWindow* m_wait;
};

template <typename F>
void reported(F&& action) {
  try {
    action();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

}  // namespace

void TFormMailMerge::ConnectDeliveryPages() {
  m_coverPage = named<QComboBox>(this, "ComboBoxFaxCoverPage");
  m_faxSubject = named<QLineEdit>(this, "EditFaxSubject");
  m_faxText = named<QPlainTextEdit>(this, "MemoFaxCoverPageText");
  m_faxMessage = named<QPushButton>(this, "BTN_FAX_MESSAGE");
  m_faxSchedule = named<QPushButton>(this, "BTN_FAX_SCHEDULE");
  m_fileDirectory = named<TButtonEdit>(this, "EditFileDirectory");
  m_printers = named<QComboBox>(this, "ComboBoxPrinters");
  m_printerProperties = named<QPushButton>(this, "BTN_PRINTER_PROPERTIES");
  m_addressLabels = named<QCheckBox>(this, "CheckBoxAddressLabels");
  m_configureLabels = named<QPushButton>(this, "BTN_CONFIGURE_LABELS");
  for (QPushButton* button : {m_faxMessage, m_faxSchedule, m_printerProperties, m_configureLabels})
    button->setAutoDefault(false);
  // The printer list takes the page's width; its controls keep to the top.
  if (auto* grid = qobject_cast<QGridLayout*>(m_outputPages->widget(outPrinter)->layout())) {
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(grid->rowCount(), 1);
  }

  m_coverPageMenu = new QMenu(this);
  m_coverPageMenu->setObjectName(QStringLiteral("PopupMenuFaxCoverPage"));
  QAction* open = m_coverPageMenu->addAction(QStringLiteral("Open"));
  open->setObjectName(QStringLiteral("ITM_OPEN_COVER_PAGE"));
  m_coverPage->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_coverPage, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenuFaxCoverPagePopup();
    m_coverPageMenu->popup(m_coverPage->mapToGlobal(at));
  });
  connect(open, &QAction::triggered, this,
          [this] { reported([this] { ITM_OPEN_COVER_PAGEClick(); }); });
  connect(m_coverPage, &QComboBox::currentIndexChanged, this,
          [this] { ComboBoxFaxCoverPageChange(); });
  connect(m_faxMessage, &QPushButton::clicked, this,
          [this] { reported([this] { BTN_FAX_MESSAGEClick(); }); });
  connect(m_faxSchedule, &QPushButton::clicked, this,
          [this] { reported([this] { BTN_FAX_SCHEDULEClick(); }); });
  m_faxText->installEventFilter(this);
  m_faxText->viewport()->installEventFilter(this);

  m_fileDirectory->OnButtonClick = [this](TButtonEdit*) { EditFileDirectoryButtonClick(); };
  m_fileDirectory->installEventFilter(this);

  m_printersMenu = new QMenu(this);
  m_printersMenu->setObjectName(QStringLiteral("PopupMenuPrinters"));
  QAction* refresh = m_printersMenu->addAction(QStringLiteral("Refresh Printers List"));
  refresh->setObjectName(QStringLiteral("ITM_REFRESH_PRINTERS"));
  m_printers->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_printers, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { m_printersMenu->popup(m_printers->mapToGlobal(at)); });
  connect(refresh, &QAction::triggered, this, [this] { RefreshPrinters(); });
  connect(m_printerProperties, &QPushButton::clicked, this,
          [this] { reported([this] { BTN_PRINTER_PROPERTIESClick(); }); });
  connect(m_addressLabels, &QCheckBox::clicked, this, [this] { CheckBoxAddressLabelsClick(); });
  connect(m_configureLabels, &QPushButton::clicked, this,
          [this] { reported([this] { BTN_CONFIGURE_LABELSClick(); }); });

  m_faxMessage->setEnabled(false);
  m_faxText->setEnabled(false);
  m_faxSchedule->setEnabled(false);
}

bool TFormMailMerge::DeliveryEventFilter(QObject* watched, QEvent* event) {
  // Events reach the filter while the form is still being built.
  if (!m_faxText) return false;
  if ((watched == m_faxText || watched == m_faxText->viewport()) && m_faxText->isEnabled()) {
    const bool f2 =
        event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2;
    if (f2 || event->type() == QEvent::MouseButtonDblClick) {
      reported([this] { BTN_FAX_MESSAGEClick(); });
      return true;
    }
  }
  if (watched == m_fileDirectory && event->type() == QEvent::MouseButtonDblClick &&
      m_fileDirectory->isEnabled()) {
    EditFileDirectoryButtonClick();
    return true;
  }
  return false;
}

void TFormMailMerge::ShowWarning(const char* text) {
  MessageDlgCentered(qtWindowHandle(this), true, mrOk, 0, {mbOK}, mtWarning, TranslateToWide(text),
                     u"");
}

void TFormMailMerge::ShowOutputPage(int k) {
  switch (k) {
    case outEmail:
      ShowEmailPage();
      break;
    case outFax:
      ShowFaxPage();
      break;
    case outFile:
      ShowFilePage();
      break;
    case outPrinter:
      ShowPrinterPage();
      break;
    default:
      break;
  }
}

void TFormMailMerge::EnableMergeControls() {
  setUpdatesEnabled(false);
  for (QRadioButton* button : {m_currentContact, m_currentGroup, m_specificGroup, m_specific}) {
    if (button == m_currentContact && m_currentEntityID.empty()) continue;
    if (button == m_currentGroup && CurrentGroupID.empty()) continue;
    EnableControlEditing(button, EditMode::ReadWrite, ReadOnlyLook::Plain);
  }
  for (QWidget* control : {static_cast<QWidget*>(m_outputTo), static_cast<QWidget*>(m_editAfter),
                           static_cast<QWidget*>(m_editBefore), static_cast<QWidget*>(m_solicit)})
    EnableControlEditing(control, EditMode::ReadWrite, ReadOnlyLook::Plain);
  m_outputPages->widget(outEmail)->setEnabled(true);
  EnableEmailPage();
  EnableFaxPage();
  EnableFilePage();
  EnablePrinterPage();
  m_merge->setEnabled(true);
  setUpdatesEnabled(true);
}

// --- Fax page ----------------------------------------------------------------------------

bool TFormMailMerge::FaxProviderReady() {
  faxw::IFaxProvider* provider = GetFaxProvider();
  if (!provider) return false;
  try {
    return qdx::FaxProviderReady(*provider);
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
    return false;
  }
}

void TFormMailMerge::ShowFaxPage() {
  try {
    if (FaxProviderReady()) {
      m_merge->setEnabled(true);
      if (m_coverPage->count() == 0) LoadFaxCoverPages();
      if (isVisible()) m_faxSubject->setFocus();
    } else {
      DisableFaxPage();
    }
  } catch (const std::exception& E) {
    if (m_coverPage->count() == 0) SetNoCoverPageOnly();
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

void TFormMailMerge::DisableFaxPage() {
  QWidget* page = m_outputPages->widget(outFax);
  for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    DisableControlEditing(control);
  m_merge->setEnabled(false);
  if (m_applying) return;
  // Without a provider there is nothing installed to configure.
  bool installed = false;
  if (m_faxProvider) reported([&] { installed = FaxProviderInstalled(*m_faxProvider); });
  ShowWarning(installed ? kFaxNotConfigured : kFaxNotInstalled);
}

void TFormMailMerge::EnableFaxPage() {
  // No provider or an unready one keeps the page closed (ShowFaxPage says why).
  if (!FaxProviderReady()) return;
  m_outputPages->widget(outFax)->setEnabled(true);
  EnableControlEditing(m_coverPage, EditMode::ReadWrite, ReadOnlyLook::Plain);
  EnableControlEditing(m_faxSubject, EditMode::ReadOnly, ReadOnlyLook::Plain);
  bool jobOptions = false;
  reported([&] { jobOptions = FaxProviderSupports(*m_faxProvider, faxw::foShowJobOptions); });
  m_faxSchedule->setEnabled(jobOptions);
  // A provider without cover pages keeps its single-entry list closed.
  if (m_coverPage->count() == 1) DisableControlEditing(m_coverPage);
  m_merge->setEnabled(true);
}

void TFormMailMerge::SetNoCoverPageOnly() {
  m_coverPage->clear();
  m_coverPages.clear();
  m_coverPage->addItem(qs(TranslateToWide(fax_provider_msg::kNoCoverPage)));
  m_coverPage->setCurrentIndex(0);
  DisableControlEditing(m_coverPage);
}

void TFormMailMerge::LoadFaxCoverPages() {
  faxw::IFaxProvider& provider = *m_faxProvider;
  if (!FaxProviderSupports(provider, faxw::foCoverPages)) {
    SetNoCoverPageOnly();
    ComboBoxFaxCoverPageChange();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  TWaiting wait(m_waitWindow, fax_provider_msg::kLoadingCoverPages);
  m_coverPage->clear();
  m_coverPages.clear();
  std::vector<TCoverPageEntry> entries = ReadCoverPages(provider);
  m_coverPage->addItem(qs(TranslateToWide(fax_provider_msg::kNoCoverPage)));
  for (TCoverPageEntry& entry : entries) {
    m_coverPage->addItem(qs(entry.Title), static_cast<int>(m_coverPages.size()));
    m_coverPages.push_back(std::move(entry.Info));
  }
  m_coverPage->setCurrentIndex(0);
  ComboBoxFaxCoverPageChange();
}

const TCoverPageInfo* TFormMailMerge::CoverPageOf(int index) const {
  if (index <= 0 || index >= m_coverPage->count()) return nullptr;
  const QVariant record = m_coverPage->itemData(index);
  if (!record.isValid()) return nullptr;
  const auto at = static_cast<std::size_t>(record.toInt());
  return at < m_coverPages.size() ? &m_coverPages[at] : nullptr;
}

WideString TFormMailMerge::GetSelectedCoverPageID() const {
  const TCoverPageInfo* info = CoverPageOf(m_coverPage->currentIndex());
  return info ? info->Identifier : WideString();
}

void TFormMailMerge::ComboBoxFaxCoverPageChange() {
  if (m_coverPage->currentIndex() <= 0) {
    m_faxMessage->setEnabled(false);
    DisableControlEditing(m_faxText);
    return;
  }
  m_faxMessage->setEnabled(true);
  EnableControlEditing(m_faxText, EditMode::ReadWrite, ReadOnlyLook::Plain);
  if (isVisible()) m_faxText->setFocus();
}

void TFormMailMerge::PopupMenuFaxCoverPagePopup() {
  const TCoverPageInfo* info = CoverPageOf(m_coverPage->currentIndex());
  m_coverPageMenu->findChild<QAction*>(QStringLiteral("ITM_OPEN_COVER_PAGE"))
      ->setEnabled(info && info->Editable);
}

void TFormMailMerge::ITM_OPEN_COVER_PAGEClick() {
  if (!m_faxProvider || !FaxProviderSupports(*m_faxProvider, faxw::foEditCoverPage)) return;
  const TCoverPageInfo* info = CoverPageOf(m_coverPage->currentIndex());
  if (!info) return;
  if (!info->Editable) {
    MessageDlgCentered(qtWindowHandle(this), true, mrOk, 0, {mbOK}, mtInformation,
                       TranslateToWide(fax_provider_msg::kNotEditable), u"");
    return;
  }
  ComPtr<faxw::IFaxUI> ui;
  throwIfFailed(m_faxProvider->get_UI(ui.put()));
  Bstr fileName(info->FileName);
  throwIfFailed(ui->EditCoverPage(fileName.get()));
}

void TFormMailMerge::BTN_FAX_MESSAGEClick() {
  TFormEditMessage editor;
  editor.Memo()->setPlainText(m_faxText->toPlainText());
  if (ShowModalFix(editor) == mrOk) m_faxText->setPlainText(editor.Memo()->toPlainText());
  m_faxText->setFocus();
}

void TFormMailMerge::BTN_FAX_SCHEDULEClick() {
  if (!m_faxProvider || !FaxProviderSupports(*m_faxProvider, faxw::foShowJobOptions)) return;
  ComPtr<faxw::IFaxUI> ui;
  throwIfFailed(m_faxProvider->get_UI(ui.put()));
  BSTR options = NewBstr(m_faxJobOptions);
  LONG result = 0;
  const HRESULT hr = ui->ShowJobOptions(HandleToLong(qtWindowHandle(this)), &options, &result);
  // The provider's dialog may have replaced the text in place, whatever it answers.
  m_faxJobOptions = BstrText(options);
  SysFreeString(options);
  throwIfFailed(hr);
}

// --- File page ---------------------------------------------------------------------------

void TFormMailMerge::ShowFilePage() {
  m_merge->setEnabled(true);
  // Without a user there is no stored folder: the documents folder stands in.
  WideString folder;
  if (UserID.empty())
    folder = GetSystemPathW(u"PersonalData");
  else
    reported([&] { folder = TMailMergeUIOptions(UserID).GetFileDirectory(); });
  m_fileDirectory->setText(qs(folder));
  if (isVisible()) m_fileDirectory->setFocus();
}

void TFormMailMerge::EnableFilePage() {
  m_outputPages->widget(outFile)->setEnabled(true);
  EnableControlEditing(m_fileDirectory, EditMode::ReadOnly, ReadOnlyLook::Plain);
  m_merge->setEnabled(true);
}

void TFormMailMerge::DisableFilePage() {
  for (QWidget* control :
       m_outputPages->widget(outFile)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    DisableControlEditing(control);
  m_merge->setEnabled(false);
}

void TFormMailMerge::EditFileDirectoryButtonClick() {
  WideString folder = m_lastDirectory;
  if (!WideSelectDirectory(qtWindowHandle(this), TranslateToWide(kBrowseForFolder),
                           TranslateToWide(kSelectOutputDirectory), folder))
    return;
  m_lastDirectory = folder;
  m_fileDirectory->setText(qs(folder));
}

// --- Printer page ------------------------------------------------------------------------

void TFormMailMerge::ShowPrinterPage() {
  m_merge->setEnabled(true);
  const bool refreshed = m_printers->count() == 0;
  if (refreshed) RefreshPrinters();
  if (m_printers->count() == 0 || !m_printersAvailable) {
    // A refresh that found none has already said so.
    if (!refreshed) DisablePrinterPage();
    return;
  }
  if (AddressLabelsEnabled) {
    if (!m_addressLabelsLoaded) {
      m_addressLabelsLoaded = true;
      if (!UserID.empty())
        reported([&] {
          m_addressLabels->setChecked(TMailMergeUIOptions(UserID).GetCreateAddressLabels());
        });
    }
    m_configureLabels->setEnabled(m_addressLabels->isChecked() && m_addressLabels->isEnabled());
  } else {
    m_addressLabels->setChecked(false);
    DisableControlEditing(m_addressLabels);
    m_configureLabels->setEnabled(false);
  }
  if (isVisible()) m_printers->setFocus();
}

void TFormMailMerge::RefreshPrinters() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  TWaiting wait(m_waitWindow, kGettingPrinters);
  EnablePrinterPage();
  m_printers->clear();
  const std::vector<std::u16string> printers = installedPrinters();
  for (const std::u16string& printer : printers) m_printers->addItem(qs(printer));
  if (printers.empty()) {
    m_printers->addItem(trq(address_labels_msg::kNoPrinters));
    m_printers->setCurrentIndex(0);
    m_printersAvailable = false;
    DisablePrinterPage();
    return;
  }
  const int current = m_printers->findText(qs(defaultPrinterName()), Qt::MatchExactly);
  m_printers->setCurrentIndex(current >= 0 ? current : 0);
  m_printersAvailable = true;
  if (!m_printerRestored) RestorePrinterOption();
}

void TFormMailMerge::RestorePrinterOption() {
  if (UserID.empty()) return;
  WideString saved;
  reported([&] { saved = TMailMergeUIOptions(UserID).GetPrinter(); });
  if (saved.empty()) return;
  const int index = m_printers->findText(qs(saved), Qt::MatchExactly);
  if (index < 0) return;
  m_printers->setCurrentIndex(index);
  m_printerRestored = true;
}

void TFormMailMerge::EnablePrinterPage() {
  m_outputPages->widget(outPrinter)->setEnabled(true);
  for (QWidget* control :
       {static_cast<QWidget*>(m_printers), static_cast<QWidget*>(m_printerProperties),
        static_cast<QWidget*>(m_addressLabels)})
    EnableControlEditing(control, EditMode::ReadWrite, ReadOnlyLook::Plain);
  m_configureLabels->setEnabled(m_addressLabels->isChecked());
  m_merge->setEnabled(true);
}

void TFormMailMerge::DisablePrinterPage() {
  m_outputPages->widget(outPrinter)->setEnabled(true);
  for (QWidget* control :
       {static_cast<QWidget*>(m_printerProperties), static_cast<QWidget*>(m_addressLabels),
        static_cast<QWidget*>(m_configureLabels)})
    DisableControlEditing(control);
  m_merge->setEnabled(false);
  if (!m_applying) ShowWarning(kNoPrinterInstalled);
}

void TFormMailMerge::ShowPrinterProperties() {
  if (m_printers->currentIndex() < 0 || !m_printersAvailable) return;
  // The chosen queue's page set-up; the system's default printer is left as it is.
  const std::unique_ptr<QDialog> dialog = CreatePageSetupDialog(m_printers->currentText(), this);
  dialog->setObjectName(QStringLiteral("PrinterProperties"));
  ShowModalFix(*dialog);
}

void TFormMailMerge::BTN_PRINTER_PROPERTIESClick() {
  ShowPrinterProperties();
}

void TFormMailMerge::CheckBoxAddressLabelsClick() {
  m_configureLabels->setEnabled(m_addressLabels->isChecked());
  if (m_addressLabels->isChecked() && isVisible()) m_configureLabels->setFocus();
}

void TFormMailMerge::BTN_CONFIGURE_LABELSClick() {
  TFormAddressLabels labels;
  labels.ConfigureMode = true;
  labels.UseOKButton();
  labels.SetShowMergeWith(false);
  labels.SetTransportType(TransportType());
  labels.SetConnectionString(ConnectionString());
  labels.Cookies = Cookies;
  labels.DeliveryKind = m_outputIndex;
  labels.SetCurrentEntityID(GetFirstMergeEntityID());
  labels.SetMainTableInfo(m_mainTable);
  labels.SetExcludeDoNotSolicit(m_solicit->isChecked());
  labels.UserName = UserName;
  labels.Password = Password;
  labels.UserID = UserID;
  if (ShowModalFix(labels) != mrOk) return;
  m_labelPrinter = labels.GetSelectedPrinter();
  m_labelPluginID = labels.GetSelectedLabelPluginID();
}

}  // namespace qdx
