#include "ui/frontend/fax/fax_options.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/ole_error.h"
#include "platform/com/runtime.h"
#include "platform/win/qt_window.h"
#include "shared/form_translator.h"
#include "shared/translator.h"
#include "ui/dialogs/edit_message.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/owner_window.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

using namespace fax_provider_msg;

// The hourglass and the please-wait panel over a form while a longer step runs.
class TPleaseWait {
 public:
  explicit TPleaseWait(QWidget* form) : m_panel(form) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_panel.SetCaption(QStringLiteral(" Mail Merge"));
    m_panel.SetMessageText(tx(kLoadingCoverPages));
    m_panel.Center(32);
    m_panel.show();
    m_panel.raise();
  }
  ~TPleaseWait() { QApplication::restoreOverrideCursor(); }
  TPleaseWait(const TPleaseWait&) = delete;
  TPleaseWait& operator=(const TPleaseWait&) = delete;

 private:
  TFakeWindow m_panel;
};

}  // namespace

TFormFaxOptions::TFormFaxOptions() {
  setObjectName(QStringLiteral("FormFaxOptions"));
  setWindowTitle(QStringLiteral("Mail Merge"));
  setProperty("helpContext", 845);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  auto* layout = new QVBoxLayout(this);
  auto* pages = NewNamed<QTabWidget>("PageControlFaxOptions");
  auto* page = NewNamed<QWidget>("TabSheetFaxOptions");
  pages->addTab(page, QStringLiteral("Fax Options"));
  layout->addWidget(pages);

  auto* grid = new QGridLayout(page);
  auto* subjectLabel = new QLabel(QStringLiteral("Subject:"));
  m_subject = NewEdit("EditFaxSubject");
  subjectLabel->setBuddy(m_subject);
  auto* coverLabel = new QLabel(QStringLiteral("Cover Page:"));
  m_coverPage = NewNamed<QComboBox>("ComboBoxFaxCoverPage");
  coverLabel->setBuddy(m_coverPage);
  m_messageButton = NewNamedButton(QStringLiteral("Message:"), QStringLiteral("BTN_FAX_MESSAGE"));
  m_messageButton->setAutoDefault(false);
  m_message = NewNamed<QPlainTextEdit>("MemoFaxCoverPageText");
  m_message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_scheduleButton =
      NewNamedButton(QStringLiteral("Delivery Options..."), QStringLiteral("BTN_FAX_SCHEDULE"));
  m_scheduleButton->setAutoDefault(false);
  grid->addWidget(subjectLabel, 0, 0);
  grid->addWidget(m_subject, 0, 1);
  grid->addWidget(coverLabel, 1, 0);
  grid->addWidget(m_coverPage, 1, 1);
  grid->addWidget(m_messageButton, 2, 0, Qt::AlignTop);
  grid->addWidget(m_message, 2, 1);
  grid->addWidget(m_scheduleButton, 3, 0);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);

  auto* send = NewNamedButton(QStringLiteral("&Send"), QStringLiteral("cmdOk"));
  send->setDefault(true);
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("cmdCancel"));
  cancel->setAutoDefault(false);
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("cmdHelp"));
  help->setAutoDefault(false);
  ConnectHelpButton(help, this);
  layout->addLayout(NewButtonRow({send, cancel, help}));
  resize(420, 330);

  m_coverPageMenu = NewNamed<QMenu>("PopupMenuCoverPage", this);
  QAction* edit =
      NewMenuItem(m_coverPageMenu, "ITM_EDITCOVERPAGE", QStringLiteral("&Edit Cover Page..."));
  m_coverPage->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_coverPage, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenuCoverPagePopup();
    m_coverPageMenu->popup(m_coverPage->mapToGlobal(at));
  });
  connect(edit, &QAction::triggered, this,
          [this] { Reported([this] { ITM_EDITCOVERPAGEClick(); }); });
  connect(m_coverPage, &QComboBox::currentIndexChanged, this,
          [this] { ComboBoxFaxCoverPageChange(); });
  connect(m_messageButton, &QPushButton::clicked, this,
          [this] { Reported([this] { BTN_FAX_MESSAGEClick(); }); });
  connect(m_scheduleButton, &QPushButton::clicked, this,
          [this] { Reported([this] { BTN_FAX_SCHEDULEClick(); }); });
  // A modeless window is closed by both as well.
  connect(send, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

  m_messageButton->setEnabled(false);
  m_message->setEnabled(false);
  m_scheduleButton->setEnabled(false);
  DisableControlEditing(m_coverPage);
  TQDXTranslatorBase(this).TranslateForm();
}

TFormFaxOptions::~TFormFaxOptions() = default;

faxw::IFaxProvider& TFormFaxOptions::GetFaxProvider() {
  if (m_provider) return *m_provider;
  m_provider = CreateFaxProvider(FaxProviderClassID, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                 TFailureText::AsGiven);
  if (ProviderSupports(faxw::foShowJobOptions)) m_scheduleButton->setEnabled(true);
  return *m_provider;
}

bool TFormFaxOptions::ProviderSupports(faxw::FaxOption option) {
  return FaxProviderSupports(GetFaxProvider(), option);
}

void TFormFaxOptions::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  LoadCoverPages();
}

void TFormFaxOptions::SetNoCoverPageOnly() {
  m_coverPage->clear();
  m_coverPages.clear();
  m_coverPage->addItem(tx(kNoCoverPage));
  m_coverPage->setCurrentIndex(0);
  DisableControlEditing(m_coverPage);
}

void TFormFaxOptions::LoadCoverPages() {
  if (m_coverPage->count() > 0) return;
  try {
    if (!FaxProviderReady(GetFaxProvider())) return;
    {
      TPleaseWait wait(this);
      LoadCoverPageList();
    }
    if (isVisible()) m_subject->setFocus();
  } catch (const std::exception& e) {
    if (m_coverPage->count() == 0) SetNoCoverPageOnly();
    ShowErrorMessage(ExceptionMessageText(e));
  }
}

void TFormFaxOptions::LoadCoverPageList() {
  if (!ProviderSupports(faxw::foCoverPages)) {
    SetNoCoverPageOnly();
    return;
  }
  EnableControlEditing(m_coverPage, EditMode::ReadWrite, ReadOnlyLook::Plain);
  m_coverPage->clear();
  m_coverPages.clear();
  std::vector<TCoverPageEntry> entries = ReadCoverPages(GetFaxProvider());
  m_coverPage->addItem(tx(kNoCoverPage));
  for (TCoverPageEntry& entry : entries) {
    m_coverPage->addItem(qs(entry.Title), static_cast<int>(m_coverPages.size()));
    m_coverPages.push_back(std::move(entry.Info));
  }
  m_coverPage->setCurrentIndex(0);
  ComboBoxFaxCoverPageChange();
}

const TCoverPageInfo* TFormFaxOptions::CoverPageOf(int index) const {
  if (index <= 0 || index >= m_coverPage->count()) return nullptr;
  const QVariant record = m_coverPage->itemData(index);
  if (!record.isValid()) return nullptr;
  const auto at = static_cast<std::size_t>(record.toInt());
  return at < m_coverPages.size() ? &m_coverPages[at] : nullptr;
}

WideString TFormFaxOptions::SelectedCoverPageIdentifier() const {
  const TCoverPageInfo* info = CoverPageOf(m_coverPage->currentIndex());
  return info ? info->Identifier : WideString();
}

void TFormFaxOptions::SetCoverPageText(const QString& title) {
  // As a drop-down list takes a text: the entry of that title, ignoring case.
  const int index = m_coverPage->findText(title, Qt::MatchFixedString);
  if (index >= 0) m_coverPage->setCurrentIndex(index);
}

void TFormFaxOptions::ComboBoxFaxCoverPageChange() {
  if (m_coverPage->currentIndex() <= 0) {
    m_messageButton->setEnabled(false);
    DisableControlEditing(m_message);
  } else {
    m_messageButton->setEnabled(true);
    EnableControlEditing(m_message, EditMode::ReadWrite, ReadOnlyLook::Plain);
  }
}

void TFormFaxOptions::BTN_FAX_MESSAGEClick() {
  TFormEditMessage editor;
  // Over this window, which covers the owner window.
  editor.setParent(this, editor.windowFlags());
  editor.Memo()->setPlainText(m_message->toPlainText());
  if (ShowModalFix(editor) == mrOk) m_message->setPlainText(editor.Memo()->toPlainText());
  m_message->setFocus();
}

void TFormFaxOptions::BTN_FAX_SCHEDULEClick() {
  if (!ProviderSupports(faxw::foShowJobOptions)) return;
  ComPtr<faxw::IFaxUI> ui;
  throwIfFailed(GetFaxProvider().get_UI(ui.put()));
  BSTR options = NewBstr(JobOptions);
  LONG result = 0;
  const HRESULT hr = ui->ShowJobOptions(HandleToLong(qtWindowHandle(this)), &options, &result);
  JobOptions = BstrText(options);
  SysFreeString(options);
  throwIfFailed(hr);
}

void TFormFaxOptions::PopupMenuCoverPagePopup() {
  const TCoverPageInfo* info = CoverPageOf(m_coverPage->currentIndex());
  m_coverPageMenu->findChild<QAction*>(QStringLiteral("ITM_EDITCOVERPAGE"))
      ->setEnabled(info && info->Editable);
}

void TFormFaxOptions::ITM_EDITCOVERPAGEClick() {
  if (!ProviderSupports(faxw::foEditCoverPage)) return;
  const TCoverPageInfo* info = CoverPageOf(m_coverPage->currentIndex());
  if (!info) return;
  if (!info->Editable) {
    MessageDlgCentered(qtWindowHandle(this), false, mrOk, 0, {mbOK}, mtInformation,
                       TranslateToWide(kNotEditable), TranslateToWide("Information"));
    return;
  }
  ComPtr<faxw::IFaxUI> ui;
  throwIfFailed(GetFaxProvider().get_UI(ui.put()));
  Bstr fileName(info->FileName);
  throwIfFailed(ui->EditCoverPage(fileName.get()));
}

// ---- TfFaxOptions ----------------------------------------------------------------

const TQuendrelComClass& TfFaxOptions::Class() {
  return ComClassOf<TfFaxOptions>("TfFaxOptions");
}

const com::DispatchMap<TfFaxOptions>& TfFaxOptions::dispatchMap() {
  using T = TfFaxOptions;
  static const com::DispatchMap<T> map{
      QDX_DISP_METHOD(T, Show),
      QDX_DISP_METHOD(T, ShowModal),
      QDX_DISP_METHOD(T, CreateWindow),
      QDX_DISP_GET(T, OwnerWnd),
      QDX_DISP_PUT(T, OwnerWnd),
      QDX_DISP_METHOD(T, DestroyWindow),
      QDX_DISP_GET(T, Subject),
      QDX_DISP_PUT(T, Subject),
      QDX_DISP_GET(T, MessageText),
      QDX_DISP_PUT(T, MessageText),
      QDX_DISP_GET(T, CoverPage),
      QDX_DISP_PUT(T, CoverPage),
      QDX_DISP_GET(T, FaxDeliveryInfo),
      QDX_DISP_PUT(T, FaxDeliveryInfo),
      QDX_FAX_DELIVERY_DISPATCH(T),
      QDX_DISP_METHOD(T, ConCatDateTime),
      QDX_DISP_METHOD(T, DeliveryDateToString),
      QDX_DISP_METHOD(T, DeliveryTimeToString),
      QDX_DISP_GET(T, UserID),
      QDX_DISP_PUT(T, UserID),
      QDX_DISP_GET(T, FaxProvider),
      QDX_DISP_PUT(T, FaxProvider),
      QDX_DISP_GET(T, FaxJobOptions),
  };
  return map;
}

HRESULT TfFaxOptions::Show() {
  return guarded([&] { m_form.Get().show(); });
}

HRESULT TfFaxOptions::ShowModal(guiw::ModalResult* result) {
  return guarded([&] {
    if (!result) throw ComError(E_POINTER);
    *result = ShowModalResult(m_form.Get());
  });
}

HRESULT TfFaxOptions::CreateWindow() {
  return guarded([&] {
    if (m_form.Exists()) return;
    TakeHostWindowAsLibraryOwner();
    m_form.Create();  // parented to the owner window when it is one
  });
}

HRESULT TfFaxOptions::get_OwnerWnd(LONG* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = HandleToLong(LibraryOwnerWnd());
  });
}

HRESULT TfFaxOptions::put_OwnerWnd(LONG value) {
  return guarded([&] { SetLibraryOwnerWnd(LongToHandle(value)); });
}

HRESULT TfFaxOptions::DestroyWindow() {
  return guarded([&] { m_form.Destroy(); });
}

HRESULT TfFaxOptions::get_Subject(BSTR* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = NewBstr(m_form.Get().EditFaxSubject()->text().toStdU16String());
  });
}

HRESULT TfFaxOptions::put_Subject(BSTR value) {
  return guarded([&] { m_form.Get().EditFaxSubject()->setText(qs(BstrText(value))); });
}

HRESULT TfFaxOptions::get_MessageText(BSTR* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = NewBstr(m_form.Get().MemoFaxCoverPageText()->toPlainText().toStdU16String());
  });
}

HRESULT TfFaxOptions::put_MessageText(BSTR value) {
  return guarded([&] { m_form.Get().MemoFaxCoverPageText()->setPlainText(qs(BstrText(value))); });
}

HRESULT TfFaxOptions::get_CoverPage(BSTR* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = NewBstr(m_form.Get().SelectedCoverPageIdentifier());
  });
}

HRESULT TfFaxOptions::put_CoverPage(BSTR value) {
  return guarded([&] { m_form.Get().SetCoverPageText(qs(BstrText(value))); });
}

HRESULT TfFaxOptions::get_FaxDeliveryInfo(guiw::IIFaxDeliveryInfo** value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    m_form.Get();
    *value = nullptr;  // the values are reached property by property
  });
}

HRESULT TfFaxOptions::put_FaxDeliveryInfo(guiw::IIFaxDeliveryInfo*) {
  return guarded([&] { m_form.Get(); });
}

HRESULT TfFaxOptions::ConCatDateTime(DATE deliveryDate, DATE deliveryTime, DATE* result) {
  return guarded([&] {
    if (!result) throw ComError(E_POINTER);
    m_form.Get();
    *result = TFaxDeliveryInfo::ConCatDateTime(deliveryDate, deliveryTime);
  });
}

HRESULT TfFaxOptions::DeliveryDateToString(DATE deliveryDate, BSTR* result) {
  return guarded([&] {
    if (!result) throw ComError(E_POINTER);
    m_form.Get();
    *result = NewBstr(TFaxDeliveryInfo::DeliveryDateToString(deliveryDate));
  });
}

HRESULT TfFaxOptions::DeliveryTimeToString(DATE deliveryTime, BSTR* result) {
  return guarded([&] {
    if (!result) throw ComError(E_POINTER);
    m_form.Get();
    *result = NewBstr(TFaxDeliveryInfo::DeliveryTimeToString(deliveryTime));
  });
}

HRESULT TfFaxOptions::get_UserID(BSTR* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = NewBstr(m_form.Get().UserID);
  });
}

HRESULT TfFaxOptions::put_UserID(BSTR value) {
  return guarded([&] { m_form.Get().UserID = BstrText(value); });
}

HRESULT TfFaxOptions::get_FaxProvider(BSTR* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = NewBstr(guidToString(m_form.Get().FaxProviderClassID));
  });
}

HRESULT TfFaxOptions::put_FaxProvider(BSTR value) {
  return guarded([&] {
    TFormFaxOptions& form = m_form.Get();
    form.FaxProviderClassID = parseGuid(BstrText(value)).value_or(GUID_NULL);
  });
}

HRESULT TfFaxOptions::get_FaxJobOptions(BSTR* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = NewBstr(m_form.Get().JobOptions);
  });
}

}  // namespace qdx
