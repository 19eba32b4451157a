#include "ui/frontend/dialog/pages/fax_page.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <optional>
#include <utility>

#include "platform/ado/recordset.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/guid.h"
#include "platform/com/runtime.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/dialogs/edit_message.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/mail_merge_messages.h"
#include "ui/frontend/dialog/merge_choices.h"
#include "ui/frontend/dialog/pages/page_context.h"

namespace qdx {
namespace {

using namespace mail_merge_msg;

// The older class ids of the two providers stand for today's.
constexpr GUID kOldFaxServiceProvider = makeGuid("{DAF9FB11-C42F-419A-B910-A9CC1AEFEC9C}");
constexpr GUID kOldWinFaxProvider = makeGuid("{E8CDDCD2-0D8D-4C25-A743-16CAF3431C5B}");
constexpr GUID kFaxServiceProvider = makeGuid("{E0CBB0DC-5568-41C8-86E7-392441DAA199}");
constexpr GUID kWinFaxProvider = makeGuid("{078DD899-3083-435B-9FAE-802431BE52C1}");

constexpr char16_t kFaxProviderSQL[] =
    u"SELECT OPTIONVALUE FROM USEROPTIONS WHERE (USERID = ?) AND (NAME = 'FaxProvider') AND "
    u"(CATEGORY = 'General')";

}  // namespace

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

// --- Building ---------------------------------------------------------------------------

TFaxPage::TFaxPage(TPageContext& context) : m_context(context) {
  Build();
  Connect();
}

void TFaxPage::Build() {
  setObjectName(QStringLiteral("TabSheetFax"));
  auto* layout = new QGridLayout(this);
  m_coverPage = NewNamed<QComboBox>("ComboBoxFaxCoverPage");
  m_faxSubject = NewEdit("EditFaxSubject");
  m_faxSubject->setReadOnly(true);
  m_faxMessage = NewNamedButton(QStringLiteral("Message:"), QStringLiteral("BTN_FAX_MESSAGE"));
  m_faxText = NewNamed<QPlainTextEdit>("MemoFaxCoverPageText");
  m_faxText->setMaximumHeight(60);
  m_faxSchedule =
      NewNamedButton(QStringLiteral("Delivery Options..."), QStringLiteral("BTN_FAX_SCHEDULE"));
  layout->addWidget(new QLabel(QStringLiteral("Cover Page:")), 0, 0);
  layout->addWidget(m_coverPage, 0, 1);
  layout->addWidget(new QLabel(QStringLiteral("Subject:")), 1, 0);
  layout->addWidget(m_faxSubject, 1, 1);
  layout->addWidget(m_faxMessage, 2, 0, Qt::AlignTop);
  layout->addWidget(m_faxText, 2, 1);
  layout->addWidget(m_faxSchedule, 3, 1, Qt::AlignRight);
}

void TFaxPage::Connect() {
  for (QPushButton* button : {m_faxMessage, m_faxSchedule}) button->setAutoDefault(false);
  m_coverPageMenu = NewNamed<QMenu>("PopupMenuFaxCoverPage", this);
  QAction* open = NewMenuItem(m_coverPageMenu, "ITM_OPEN_COVER_PAGE", QStringLiteral("Open"));
  m_coverPage->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_coverPage, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenuFaxCoverPagePopup();
    m_coverPageMenu->popup(m_coverPage->mapToGlobal(at));
  });
  connect(open, &QAction::triggered, this,
          [this] { Reported([this] { ITM_OPEN_COVER_PAGEClick(); }); });
  connect(m_coverPage, &QComboBox::currentIndexChanged, this,
          [this] { ComboBoxFaxCoverPageChange(); });
  connect(m_faxMessage, &QPushButton::clicked, this,
          [this] { Reported([this] { BTN_FAX_MESSAGEClick(); }); });
  connect(m_faxSchedule, &QPushButton::clicked, this,
          [this] { Reported([this] { BTN_FAX_SCHEDULEClick(); }); });
  m_faxText->installEventFilter(this);
  m_faxText->viewport()->installEventFilter(this);
  m_faxMessage->setEnabled(false);
  m_faxText->setEnabled(false);
  m_faxSchedule->setEnabled(false);
}

// F2 or a double-click in the message opens its editor.
bool TFaxPage::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == m_faxText || watched == m_faxText->viewport()) && m_faxText->isEnabled()) {
    const bool f2 =
        event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2;
    if (f2 || event->type() == QEvent::MouseButtonDblClick) {
      Reported([this] { BTN_FAX_MESSAGEClick(); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFaxPage::ApplyTemplate(const WideString& subject) {
  m_faxSubject->setText(qs(subject));
  m_faxSubject->setModified(true);
}

void TFaxPage::Gather(TMergeChoices& c) const {
  c.FaxBillingCode = m_faxDelivery.BillingCode;
  c.FaxClientCode = m_faxDelivery.ClientID;
  c.FaxCoverPage = GetSelectedCoverPageID();
  c.FaxDate = m_faxDelivery.DeliveryDate;
  c.FaxDelivery = m_faxDelivery.Delivery;
  c.FaxKeywords = m_faxDelivery.Keywords;
  c.FaxMessage = ws(m_faxText->toPlainText());
  c.FaxPriority = m_faxDelivery.Priority;
  c.FaxSendBy = m_faxDelivery.SendBy;
  c.FaxSendSecure = m_faxDelivery.SendSecure;
  c.FaxSubject = ws(m_faxSubject->text());
  c.FaxJobOptions = m_faxJobOptions;
}

// --- Provider ----------------------------------------------------------------------------

GUID TFaxPage::GetFaxProviderCLSID() {
  const ado::RecordsetPtr rs =
      m_context.Session.RunQuery({kFaxProviderSQL, {m_context.Session.UserID}});
  if (!HasRows(rs)) return kFaxServiceProvider;
  rs->MoveFirst();
  // A row names the provider: an empty or NULL value is no choice the engine takes.
  return FaxProviderClassIDOf(GetFieldAsWide(rs->field(0L)));
}

faxw::IFaxProvider* TFaxPage::GetFaxProvider(Failure failure) {
  if (m_faxProvider) return m_faxProvider.get();
  if (!m_faxProviderError) {
    try {
      m_faxProviderClassID = GetFaxProviderCLSID();
      m_faxProvider =
          CreateFaxProvider(m_faxProviderClassID, CLSCTX_INPROC_SERVER, TFailureText::Sentence);
      m_faxSchedule->setEnabled(FaxProviderSupports(*m_faxProvider, faxw::foShowJobOptions));
      return m_faxProvider.get();
    } catch (const std::exception& E) {
      m_faxProvider = nullptr;
      m_faxProviderError = ExceptionMessageText(E);
    }
  }
  if (failure == Failure::Shown && !m_faxProviderErrorShown) {
    m_faxProviderErrorShown = true;
    ShowErrorMessage(*m_faxProviderError);
  }
  return nullptr;
}

bool TFaxPage::FaxProviderReady(Failure failure) {
  faxw::IFaxProvider* provider = GetFaxProvider(failure);
  if (!provider) return false;
  try {
    return qdx::FaxProviderReady(*provider);
  } catch (const std::exception& E) {
    if (failure == Failure::Shown) ShowErrorMessage(ExceptionMessageText(E));
    return false;
  }
}

void TFaxPage::ShowPage() {
  try {
    if (FaxProviderReady()) {
      m_context.Merge.setEnabled(true);
      if (m_coverPage->count() == 0) LoadFaxCoverPages();
      if (m_context.Form.isVisible()) m_faxSubject->setFocus();
    } else {
      DisablePage();
    }
  } catch (const std::exception& E) {
    if (m_coverPage->count() == 0) SetNoCoverPageOnly();
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

void TFaxPage::DisablePage() {
  for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    DisableControlEditing(control);
  m_context.Merge.setEnabled(false);
  if (m_context.Applying) return;
  // Without a provider there is nothing installed to configure.
  bool installed = false;
  if (m_faxProvider) Reported([&] { installed = FaxProviderInstalled(*m_faxProvider); });
  ShowWarning(m_context.Form, installed ? kFaxNotConfigured : kFaxNotInstalled);
}

void TFaxPage::EnablePage() {
  // No provider or an unready one keeps the page closed (ShowPage says why, when the
  // user turns to it).
  if (!FaxProviderReady(Failure::Quiet)) return;
  setEnabled(true);
  EnableControlEditing(m_coverPage, EditMode::ReadWrite, ReadOnlyLook::Plain);
  EnableControlEditing(m_faxSubject, EditMode::ReadOnly, ReadOnlyLook::Plain);
  bool jobOptions = false;
  Reported([&] { jobOptions = FaxProviderSupports(*m_faxProvider, faxw::foShowJobOptions); });
  m_faxSchedule->setEnabled(jobOptions);
  // A provider without cover pages keeps its single-entry list closed.
  if (m_coverPage->count() == 1) DisableControlEditing(m_coverPage);
  m_context.Merge.setEnabled(true);
}

void TFaxPage::SetNoCoverPageOnly() {
  m_coverPage->clear();
  m_coverPages.clear();
  m_coverPage->addItem(tx(fax_provider_msg::kNoCoverPage));
  m_coverPage->setCurrentIndex(0);
  DisableControlEditing(m_coverPage);
}

void TFaxPage::LoadFaxCoverPages() {
  faxw::IFaxProvider& provider = *m_faxProvider;
  if (!FaxProviderSupports(provider, faxw::foCoverPages)) {
    SetNoCoverPageOnly();
    ComboBoxFaxCoverPageChange();
    return;
  }
  TWaitScope wait(m_context.Wait, fax_provider_msg::kLoadingCoverPages);
  m_coverPage->clear();
  m_coverPages.clear();
  std::vector<TCoverPageEntry> entries = ReadCoverPages(provider);
  m_coverPage->addItem(tx(fax_provider_msg::kNoCoverPage));
  for (TCoverPageEntry& entry : entries) {
    m_coverPage->addItem(qs(entry.Title), static_cast<int>(m_coverPages.size()));
    m_coverPages.push_back(std::move(entry.Info));
  }
  m_coverPage->setCurrentIndex(0);
  ComboBoxFaxCoverPageChange();
}

const TCoverPageInfo* TFaxPage::CoverPageOf(int index) const {
  if (index <= 0 || index >= m_coverPage->count()) return nullptr;
  const QVariant record = m_coverPage->itemData(index);
  if (!record.isValid()) return nullptr;
  const auto at = static_cast<std::size_t>(record.toInt());
  return at < m_coverPages.size() ? &m_coverPages[at] : nullptr;
}

WideString TFaxPage::GetSelectedCoverPageID() const {
  const TCoverPageInfo* info = CoverPageOf(m_coverPage->currentIndex());
  return info ? info->Identifier : WideString();
}

void TFaxPage::ComboBoxFaxCoverPageChange() {
  if (m_coverPage->currentIndex() <= 0) {
    m_faxMessage->setEnabled(false);
    DisableControlEditing(m_faxText);
    return;
  }
  m_faxMessage->setEnabled(true);
  EnableControlEditing(m_faxText, EditMode::ReadWrite, ReadOnlyLook::Plain);
  if (m_context.Form.isVisible()) m_faxText->setFocus();
}

void TFaxPage::PopupMenuFaxCoverPagePopup() {
  const TCoverPageInfo* info = CoverPageOf(m_coverPage->currentIndex());
  m_coverPageMenu->findChild<QAction*>(QStringLiteral("ITM_OPEN_COVER_PAGE"))
      ->setEnabled(info && info->Editable);
}

void TFaxPage::ITM_OPEN_COVER_PAGEClick() {
  if (!m_faxProvider || !FaxProviderSupports(*m_faxProvider, faxw::foEditCoverPage)) return;
  const TCoverPageInfo* info = CoverPageOf(m_coverPage->currentIndex());
  if (!info) return;
  if (!info->Editable) {
    MessageDlgCentered(qtWindowHandle(&m_context.Form), true, mrOk, 0, {mbOK}, mtInformation,
                       TranslateToWide(fax_provider_msg::kNotEditable), u"");
    return;
  }
  ComPtr<faxw::IFaxUI> ui;
  throwIfFailed(m_faxProvider->get_UI(ui.put()));
  Bstr fileName(info->FileName);
  throwIfFailed(ui->EditCoverPage(fileName.get()));
}

void TFaxPage::BTN_FAX_MESSAGEClick() {
  TFormEditMessage editor;
  editor.Memo()->setPlainText(m_faxText->toPlainText());
  if (ShowModalFix(editor) == mrOk) m_faxText->setPlainText(editor.Memo()->toPlainText());
  m_faxText->setFocus();
}

void TFaxPage::BTN_FAX_SCHEDULEClick() {
  if (!m_faxProvider || !FaxProviderSupports(*m_faxProvider, faxw::foShowJobOptions)) return;
  ComPtr<faxw::IFaxUI> ui;
  throwIfFailed(m_faxProvider->get_UI(ui.put()));
  BSTR options = NewBstr(m_faxJobOptions);
  LONG result = 0;
  const HRESULT hr =
      ui->ShowJobOptions(HandleToLong(qtWindowHandle(&m_context.Form)), &options, &result);
  // The provider's dialog may have replaced the text in place, whatever it answers.
  m_faxJobOptions = BstrText(options);
  SysFreeString(options);
  throwIfFailed(hr);
}

}  // namespace qdx
