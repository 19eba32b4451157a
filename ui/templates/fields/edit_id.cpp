#include "ui/templates/fields/edit_id.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/form_translator.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {

namespace {

// Field identifiers are at most this long, the underscore included.
constexpr int kMaxIdentifierLength = 40;
constexpr char kQuoteRefused[] = "The %s cannot be used in field identifiers.";
constexpr char kNoDisplayName[] = "You must enter a Display Name.";

}  // namespace

TFormEditID::TFormEditID(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormEditID"));
  setWindowTitle(QStringLiteral("Edit Field Identifier"));

  m_lblTable = NewLabel("lblTable", QString(), this);
  m_lblTable->setCursor(Qt::PointingHandCursor);
  QFont underlined = m_lblTable->font();
  underlined.setUnderline(true);
  m_lblTable->setFont(underlined);
  QPalette link = m_lblTable->palette();
  link.setColor(QPalette::WindowText, link.color(QPalette::Link));
  m_lblTable->setPalette(link);
  m_lblTable->installEventFilter(this);
  m_edtDisplayName = NewEdit("edtDisplayName", 0, this);
  m_edtFieldIdentifier = NewEdit("edtFieldIdentifier", 0, this);
  m_edtFieldIdentifier->setReadOnly(true);
  QdxWideSetBestFonts({m_edtDisplayName, m_edtFieldIdentifier});

  m_caseMenu = NewNamed<QMenu>("pmnCase", this);
  QAction* upper = NewMenuItem(m_caseMenu, "mnuUppercase", QStringLiteral("&Uppercase"));
  QAction* lower = NewMenuItem(m_caseMenu, "mnuLowercase", QStringLiteral("&Lowercase"));
  QAction* first = NewMenuItem(m_caseMenu, "mnuFirstCapital", QStringLiteral("&First capital"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Table:"), m_lblTable);
  form->addRow(QStringLiteral("Display Name:"), m_edtDisplayName);
  form->addRow(QStringLiteral("Field Identifier:"), m_edtFieldIdentifier);
  auto* ok = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("btnOK"));
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("btnCancel"));
  ok->setDefault(true);
  auto* buttons = NewButtonRow({ok, cancel});
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  TQDXTranslatorBase(this).TranslateForm();
  setFixedSize(380, sizeHint().height());

  connect(upper, &QAction::triggered, this, [this] { mnuUppercaseClick(); });
  connect(lower, &QAction::triggered, this, [this] { mnuLowercaseClick(); });
  connect(first, &QAction::triggered, this, [this] { mnuFirstCapitalClick(); });
  connect(m_edtDisplayName, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Typed or pasted: a quote is refused and the text before it comes back.
    for (const QChar quote : {QChar(u'"'), QChar(u'\'')}) {
      if (!text.contains(quote)) continue;
      const int caret = m_edtDisplayName->cursorPosition() - 1;
      SetEditText(m_edtDisplayName, m_lastDisplayName);
      m_edtDisplayName->setCursorPosition(std::max(0, caret));
      WideMessageDlg(
          TranslateFmtToWide(kQuoteRefused,
                             {TranslateToWide(quote == u'"' ? "double quote character"
                                                            : "single quote character")}),
          mtError, {mbOK});
      return;
    }
  });
  connect(m_edtDisplayName, &QLineEdit::textChanged, this, [this] { edtDisplayNameChange(); });
  connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormEditID::SetIdentifier(WideStringView identifier) {
  const std::size_t underscore = identifier.find(u'_');
  if (underscore != WideStringView::npos) {
    m_table = WideString(identifier.substr(0, underscore));
    m_hasTable = true;
    LimitTypedText(m_edtDisplayName,
                   std::max(0, kMaxIdentifierLength - 1 - static_cast<int>(m_table.size())));
    SetEditText(m_edtDisplayName, qs(identifier.substr(underscore + 1)));
  } else {
    // No table part: the whole identifier is the name, kept without an underscore.
    m_table.clear();
    m_hasTable = false;
    LimitTypedText(m_edtDisplayName, kMaxIdentifierLength);
    SetEditText(m_edtDisplayName, qs(identifier));
  }
  refresh();
}

WideString TFormEditID::GetIdentifier() const {
  return ws(m_edtFieldIdentifier->text());
}

void TFormEditID::lblTableClick() {
  m_caseMenu->popup(m_lblTable->mapToGlobal(QPoint(0, m_lblTable->height())));
}

void TFormEditID::mnuUppercaseClick() {
  m_table = WideUpperCase(m_table);
  refresh();
}

void TFormEditID::mnuLowercaseClick() {
  m_table = WideLowerCase(m_table);
  refresh();
}

void TFormEditID::mnuFirstCapitalClick() {
  if (m_table.empty()) return;
  m_table = WideLowerCase(m_table);
  m_table = WideUpperCase(WideStringView(m_table).substr(0, 1)) + m_table.substr(1);
  refresh();
}

void TFormEditID::edtDisplayNameChange() {
  m_lastDisplayName = m_edtDisplayName->text();
  const WideString name = WideTrim(ws(m_lastDisplayName));
  m_edtFieldIdentifier->setText(qs(m_hasTable ? m_table + u"_" + name : name));
}

void TFormEditID::btnOKClick() {
  if (WideTrim(ws(m_edtDisplayName->text())).empty()) {
    WideMessageDlg(TranslateToWide(kNoDisplayName), mtError, {mbOK});
    m_edtDisplayName->setFocus();
    return;
  }
  accept();
}

bool TFormEditID::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_lblTable && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    lblTableClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormEditID::refresh() {
  m_lblTable->setText(qs(m_table));
  edtDisplayNameChange();
}

}  // namespace qdx
