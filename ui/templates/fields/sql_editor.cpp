#include "ui/templates/fields/sql_editor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/unicode.h"
#include "shared/form_translator.h"
#include "shared/merge_field_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"

namespace qdx {

namespace {

constexpr int kHelpContext = 902;

// The record-id parameters the merge engine fills in, with their shortcut letters.
struct ParameterItem {
  const char* text;
  const char* objectName;
  char key;
};
constexpr ParameterItem kParameterItems[] = {
    {":AccountID", "actAccountID", 'A'},
    {":AccountManagerID", "actAccountManagerID", 'M'},
    {":AddressID", "actAddressID", 'D'},
    {":ContactID", "actContactID", 'C'},
    {":OpportunityID", "actOpportunityID", 'O'},
    {":UserID", "actUserID", 'U'},
    {":LeadID", "actLeadID", 'L'},
};
constexpr std::size_t kContact = 3;
constexpr std::size_t kLead = 6;

}  // namespace

TFormSQLEditor::TFormSQLEditor(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormSQLEditor"));
  setWindowTitle(QStringLiteral("Edit SQL"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setProperty("helpContext", kHelpContext);

  m_memo = NewNamed<QPlainTextEdit>("memSQL", this);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  m_memo->setFont(font);
  m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_memo->setContextMenuPolicy(Qt::CustomContextMenu);
  m_memo->installEventFilter(this);
  m_memo->viewport()->installEventFilter(this);

  buildActions();

  auto* menuBar = NewNamed<QMenuBar>("MainMenu1", this);
  auto* editMenu = NewNamed<QMenu>("mnuEdit", menuBar);
  editMenu->setTitle(QStringLiteral("&Edit"));
  menuBar->addMenu(editMenu);
  fillEditMenu(*editMenu);
  m_popup = NewNamed<QMenu>("pmnMemo", this);
  fillEditMenu(*m_popup);

  auto* tools = NewNamed<QToolBar>("ToolBar1", this);
  tools->setIconSize(QSize(16, 16));
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  tools->addAction(m_cut);
  tools->addAction(m_copy);
  tools->addAction(m_paste);
  tools->addAction(m_delete);
  m_insertButton =
      NewToolButton(tools, "tbInsertParameter", QStringLiteral("Insert Parameter"), nullptr);
  m_insertButton->setPopupMode(QToolButton::MenuButtonPopup);
  m_buttonMenu = NewNamed<QMenu>("pmnParameters", m_insertButton);
  m_parameterMenus.push_back(m_buttonMenu);
  m_insertButton->setMenu(m_buttonMenu);
  tools->addAction(m_undo);

  auto* ok = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("btnOK"));
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("btnCancel"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("btnHelp"));
  auto* buttons = NewButtonRow({ok, cancel, help});
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar);
  layout->setSpacing(4);
  layout->addWidget(tools);
  layout->addWidget(m_memo, 1);
  layout->addLayout(buttons);
  TQDXTranslatorBase(this).TranslateForm();
  resize(560, 380);

  SetMainTable(u"");

  connect(m_insertButton, &QToolButton::clicked, this, [this] {
    InsertParameter(utf8ToUtf16(kParameterItems[isLead() ? kLead : kContact].text));
  });
  connect(m_memo, &QPlainTextEdit::textChanged, this, [this] { UpdateActions(); });
  connect(m_memo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdateActions();
    m_popup->popup(m_memo->mapToGlobal(at));
  });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { HelpClick(); });
  UpdateActions();
}

void TFormSQLEditor::buildActions() {
  auto make = [this](const QString& caption, const char* name, const QKeySequence& keys) {
    QAction* action = NewAction(this, name, caption);
    action->setShortcut(keys);
    // On the dialog itself, so that its shortcut works whether or not a menu shows it.
    addAction(action);
    return action;
  };
  m_undo = make(QStringLiteral("&Undo"), "actUndo", QKeySequence(Qt::CTRL | Qt::Key_Z));
  m_cut = make(QStringLiteral("Cu&t"), "actCut", QKeySequence(Qt::CTRL | Qt::Key_X));
  m_copy = make(QStringLiteral("&Copy"), "actCopy", QKeySequence(Qt::CTRL | Qt::Key_C));
  m_paste = make(QStringLiteral("&Paste"), "actPaste", QKeySequence(Qt::CTRL | Qt::Key_V));
  m_delete = make(QStringLiteral("&Delete"), "actDelete", QKeySequence());
  m_selectAll =
      make(QStringLiteral("Select &All"), "actSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A));
  connect(m_undo, &QAction::triggered, m_memo, &QPlainTextEdit::undo);
  connect(m_cut, &QAction::triggered, m_memo, &QPlainTextEdit::cut);
  connect(m_copy, &QAction::triggered, m_memo, &QPlainTextEdit::copy);
  connect(m_paste, &QAction::triggered, m_memo, &QPlainTextEdit::paste);
  connect(m_delete, &QAction::triggered, this,
          [this] { m_memo->textCursor().removeSelectedText(); });
  connect(m_selectAll, &QAction::triggered, m_memo, &QPlainTextEdit::selectAll);
  // The memo answers the edit keys itself while it has the focus; the actions take
  // them elsewhere in the dialog.
  for (QAction* action : {m_undo, m_cut, m_copy, m_paste, m_selectAll})
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  for (const ParameterItem& item : kParameterItems) {
    QAction* action = make(QString::fromLatin1(item.text), item.objectName,
                           QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(item.key)));
    const WideString text = utf8ToUtf16(item.text);
    connect(action, &QAction::triggered, this, [this, text] { InsertParameter(text); });
    m_parameters.push_back(action);
  }
}

void TFormSQLEditor::fillEditMenu(QMenu& menu) {
  menu.addAction(m_undo);
  menu.addSeparator();
  menu.addAction(m_cut);
  menu.addAction(m_copy);
  menu.addAction(m_paste);
  menu.addAction(m_delete);
  menu.addSeparator();
  menu.addAction(m_selectAll);
  menu.addSeparator();
  auto* parameters = NewNamed<QMenu>(
      menu.objectName() == QLatin1String("mnuEdit") ? "mnuInsertParameter" : "pmnInsertParameter",
      &menu);
  parameters->setTitle(QStringLiteral("Insert Parameter"));
  menu.addMenu(parameters);
  m_parameterMenus.push_back(parameters);
}

bool TFormSQLEditor::isLead() const {
  return WideCompareText(m_mainTable, u"LEAD") == 0;
}

void TFormSQLEditor::SetSQL(WideStringView sql) {
  // The memo separates its lines by LF alone.
  m_memo->setPlainText(qs(WideStringReplace(ExpandLineBreaks(sql), u"\r\n", u"\n", rfReplaceAll)));
  UpdateActions();
}

WideString TFormSQLEditor::GetSQL() const {
  const WideString text = ws(m_memo->toPlainText());
  return CompressLineBreaks(WideStringReplace(text, u"\n", u"\r\n", rfReplaceAll));
}

void TFormSQLEditor::SetMainTable(WideStringView mainTable) {
  m_mainTable = WideString(mainTable);
  // For leads the contact item of each menu inserts the lead parameter; the lead item
  // is on no menu otherwise.
  QAction* contactItem = m_parameters[isLead() ? kLead : kContact];
  for (QMenu* menu : m_parameterMenus) {
    menu->clear();
    for (std::size_t i = 0; i < kLead; ++i)
      menu->addAction(i == kContact ? contactItem : m_parameters[i]);
  }
  m_buttonMenu->setDefaultAction(contactItem);
}

void TFormSQLEditor::InsertParameter(WideStringView parameter) {
  QTextCursor cursor = m_memo->textCursor();
  cursor.clearSelection();
  cursor.insertText(qs(parameter));
  m_memo->setTextCursor(cursor);
  m_memo->setFocus();
}

void TFormSQLEditor::UpdateActions() {
  const bool selection = m_memo->textCursor().hasSelection();
  const QClipboard* clipboard = QApplication::clipboard();
  m_copy->setEnabled(selection);
  m_cut->setEnabled(selection);
  m_delete->setEnabled(selection);
  m_paste->setEnabled(clipboard && !clipboard->text().isEmpty());
  m_undo->setEnabled(m_memo->document()->isUndoAvailable());
  m_selectAll->setEnabled(!m_memo->document()->isEmpty());
}

void TFormSQLEditor::HelpClick() {
  if (!ShowHelpFor(this, kHelpContext))
    WideMessageDlg(TranslateToWide("Unable to display Help."), mtError, {mbOK});
}

bool TFormSQLEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_memo || watched == m_memo->viewport()) {
    switch (event->type()) {
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        // After the memo has handled the event, so that the selection is current.
        QMetaObject::invokeMethod(
            this, [this] { UpdateActions(); }, Qt::QueuedConnection);
        break;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qdx
