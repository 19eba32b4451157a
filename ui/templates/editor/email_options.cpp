#include "ui/templates/editor/email_options.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/win/message_box.h"
#include "platform/win/qt_window.h"
#include "shared/form_translator.h"
#include "shared/mail_merge_const.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/mapi_address_book.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"

namespace qdx {

namespace {

// The reply-to choices by type: current user, account manager.
const TEmailReplyToRecord& replyToRecord(int type) {
  return kEmailReplyTos[type];
}

// Restores the cursor and hides the placeholder however the address book ends.
class BusyScope {
 public:
  explicit BusyScope(TFakeWindow& placeholder) : m_placeholder(placeholder) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyScope() {
    QApplication::restoreOverrideCursor();
    m_placeholder.hide();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  TFakeWindow& m_placeholder;
};

}  // namespace

TFormEmailOptions::TFormEmailOptions(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormEmailOptions"));
  setWindowTitle(QStringLiteral("Mail Merge"));
  setProperty("helpContext", kHelpContext);

  auto* pages = NewNamed<QTabWidget>("PageControl1", this);
  auto* page = NewNamed<QWidget>("TabSheetEmailOptions");
  pages->addTab(page, QStringLiteral("E-mail Options"));

  m_replyTo = NewButtonEdit("EditEmailReplyTo", gtWab);
  m_replyTo->setReadOnly(true);
  m_replyToMenu = NewNamed<QMenu>("PopupMenuReplyTo", this);
  auto addItem = [this](const char* name, const QString& caption,
                        void (TFormEmailOptions::*slot)()) {
    QAction* action = NewMenuItem(m_replyToMenu, name, caption);
    connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
  };
  addItem("ITM_CURRENTUSER", qs(replyToRecord(0).Caption),
          &TFormEmailOptions::ITM_CURRENTUSERClick);
  addItem("ITM_ACCOUNTMANAGER", qs(replyToRecord(1).Caption),
          &TFormEmailOptions::ITM_ACCOUNTMANAGERClick);
  m_replyToMenu->addSeparator();
  addItem("ITM_SPECIFICUSER", QStringLiteral("Specific User..."),
          &TFormEmailOptions::ITM_SPECIFICUSERClick);
  m_replyTo->SetDropDownMenu(m_replyToMenu);
  m_replyTo->SetShowDropDownButton(true);
  m_replyTo->OnButtonClick = [this](TButtonEdit*) { ITM_SPECIFICUSERClick(); };
  m_replyTo->installEventFilter(this);

  m_importance = NewNamed<QComboBox>("ComboBoxEmailImportance", page);
  for (const TEmailImportanceRecord& r : kEmailImportances) m_importance->addItem(tx(r.Caption));
  m_importance->setCurrentIndex(1);
  m_sensitivity = NewNamed<QComboBox>("ComboBoxEmailSensitivity", page);
  for (const TEmailSensitivityRecord& r : kEmailSensitivities)
    m_sensitivity->addItem(tx(r.Caption));
  m_sensitivity->setCurrentIndex(0);
  m_deliveryReceipt =
      NewCheckBox("CheckBoxEmailDeliveryReceipt",
                  QStringLiteral("Request a delivery receipt (delivered to sender)"));
  m_readReceipt = NewCheckBox("CheckBoxEmailReadReceipt",
                              QStringLiteral("Request a read receipt (delivered to sender)"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Reply To:"), m_replyTo);
  form->addRow(QStringLiteral("Importance:"), m_importance);
  form->addRow(QStringLiteral("Sensitivity:"), m_sensitivity);
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addLayout(form);
  pageLayout->addWidget(m_deliveryReceipt);
  pageLayout->addWidget(m_readReceipt);
  pageLayout->addStretch();

  auto* ok = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("BTN_OK"));
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("BTN_CANCEL"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("BTN_HELP"));
  ok->setDefault(true);
  auto* buttons = NewButtonRow({ok, cancel, help});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addLayout(buttons);

  TQDXTranslatorBase(this).TranslateForm();
  m_placeholder = NewNamed<TFakeWindow>("FakeWindow", this);
  m_placeholder->hide();
  resize(420, sizeHint().height());

  connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
  ConnectHelpButton(help, this, kHelpContext);
  setReplyTo(replyToRecord(0).Caption, 0);
}

void TFormEmailOptions::reject() {
  done(IDCANCEL);  // Esc and the close box give Cancel, as the Cancel button does
}

bool TFormEmailOptions::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_replyTo && event->type() == QEvent::MouseButtonDblClick &&
      m_replyTo->isEnabled()) {
    ITM_SPECIFICUSERClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool TFormEmailOptions::DeliveryReceipt() const {
  return m_deliveryReceipt->isChecked();
}
void TFormEmailOptions::SetDeliveryReceipt(bool value) {
  m_deliveryReceipt->setChecked(value);
}
bool TFormEmailOptions::ReadReceipt() const {
  return m_readReceipt->isChecked();
}
void TFormEmailOptions::SetReadReceipt(bool value) {
  m_readReceipt->setChecked(value);
}
int TFormEmailOptions::Importance() const {
  return m_importance->currentIndex();
}
void TFormEmailOptions::SetImportance(int index) {
  m_importance->setCurrentIndex(index);
}
int TFormEmailOptions::Sensitivity() const {
  return m_sensitivity->currentIndex();
}
void TFormEmailOptions::SetSensitivity(int index) {
  m_sensitivity->setCurrentIndex(index);
}
WideString TFormEmailOptions::ReplyToName() const {
  return ws(m_replyTo->text());
}
void TFormEmailOptions::SetReplyToName(const WideString& name) {
  m_replyTo->setText(qs(name));
}

void TFormEmailOptions::SetEmailSystem(int system) {
  m_emailSystem = system;
  if (system != guiw::emailQuendrel) return;
  // The CRM's own mail client sends as the current user and knows no delivery
  // receipts or sensitivity.
  setReplyTo(replyToRecord(0).Caption, 0);
  m_deliveryReceipt->setChecked(false);
  m_sensitivity->setCurrentIndex(0);
  for (QWidget* control :
       {static_cast<QWidget*>(m_replyTo), static_cast<QWidget*>(m_deliveryReceipt),
        static_cast<QWidget*>(m_sensitivity)})
    control->setEnabled(false);
}

void TFormEmailOptions::setReplyTo(const WideString& name, int type) {
  SetReplyToName(name);
  m_replyToType = type;
}

void TFormEmailOptions::ITM_CURRENTUSERClick() {
  setReplyTo(replyToRecord(0).Caption, 0);
}

void TFormEmailOptions::ITM_ACCOUNTMANAGERClick() {
  setReplyTo(replyToRecord(1).Caption, 1);
}

void TFormEmailOptions::ITM_SPECIFICUSERClick() {
  m_placeholder->SetCaption(tx(" Mail Merge"));
  m_placeholder->SetMessageText(tx("Initializating Address Book..."));
  m_placeholder->Center(0);
  m_placeholder->show();
  m_placeholder->raise();
  BusyScope busy(*m_placeholder);
  TMAPIAddressBook book(qtWindowHandle(this));
  book.OnBeforeDialog = [this](TMAPIAddressBook*) { m_placeholder->hide(); };
  book.Connect();
  if (!book.Connected()) return;
  TWideStringList to, cc, bcc;
  if (m_replyToType == 2) to.push_back(ReplyToName());
  bool canceled = false;
  if (!book.ShowAddressBook(to, cc, bcc, TMAPIAddressBook::kModeReplyTo, canceled)) return;
  WideString lines;
  for (const WideString& line : to) lines += (lines.empty() ? u"" : u"\r\n") + line;
  setReplyTo(RecipientsToText(lines), 2);
}

}  // namespace qdx
