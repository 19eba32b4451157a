#include "ui/templates/fields/column_editor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/unicode.h"
#include "shared/form_translator.h"
#include "shared/mail_merge_const.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"
#include "ui/templates/fields/column_grid.h"

namespace qdx {

namespace {

constexpr int kHelpContext = 901;
constexpr char kForbiddenMessage[] =
    "The following characters cannot be used: \"<\", \">\", \"[\", \"]\", and \"!\".";
constexpr char16_t kForbiddenChars[] = u"<>[]!";

// Small tool-bar glyphs, drawn so that no image file is needed for a plus and a minus.
QIcon signIcon(bool plus) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QPen(QColor(0, 96, 0), 2));
  if (!plus) painter.setPen(QPen(QColor(160, 0, 0), 2));
  painter.drawLine(3, 8, 13, 8);
  if (plus) painter.drawLine(8, 3, 8, 13);
  return QIcon(pixmap);
}

}  // namespace

TFormColumnEditor::TFormColumnEditor(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormColumnEditor"));
  setWindowTitle(QStringLiteral("Edit Columns"));
  setProperty("helpContext", kHelpContext);

  auto* tools = NewNamed<QToolBar>("ToolBar1", this);
  tools->setIconSize(QSize(16, 16));
  tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
  auto addTool = [&](const char* caption, const char* name, const QIcon& icon) {
    QAction* action = NewAction(tools, name, QString::fromUtf8(caption));
    action->setIcon(icon);
    action->setToolTip(action->text());
    tools->addAction(action);
    return action;
  };
  m_add = addTool("Add Column", "actAddColumn", signIcon(true));
  m_remove = addTool("Remove Column", "actRemoveColumn", signIcon(false));
  tools->addSeparator();
  m_moveUp =
      addTool("Move Column Up", "actMoveColumnUp", style()->standardIcon(QStyle::SP_ArrowUp));
  m_moveDown =
      addTool("Move Column Down", "actMoveColumnDown", style()->standardIcon(QStyle::SP_ArrowDown));

  m_model = new TColumnGridModel(
      *this, Columns,
      [this](int row, int column, const WideString& text) { GridEdited(row, column, text); });
  m_grid = NewNamed<QTableView>("vstColumns", this);
  m_grid->setModel(m_model);
  m_delegate = new TGridEditLink(m_grid);
  m_grid->setItemDelegate(m_delegate);
  m_grid->verticalHeader()->hide();
  m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_grid->verticalHeader()->setDefaultSectionSize(19);
  QHeaderView* header = m_grid->horizontalHeader();
  header->setFixedHeight(20);
  header->setHighlightSections(false);
  header->setSectionsClickable(false);
  header->setMinimumSectionSize(16);
  const int widths[gcCount] = {16, 142, 50, 50, 100, 100, 100};
  for (int i = 0; i < gcCount; ++i) m_grid->setColumnWidth(i, widths[i]);
  header->setSectionResizeMode(gcMarker, QHeaderView::Fixed);
  header->setSectionResizeMode(gcColumn, QHeaderView::ResizeToContents);
  header->setStretchLastSection(true);
  m_grid->setShowGrid(true);
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  m_grid->setEditTriggers(QAbstractItemView::EditKeyPressed);
  m_grid->setTabKeyNavigation(true);
  m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_grid->setWordWrap(false);

  auto* ok = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("btnOK"));
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("btnCancel"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("btnHelp"));
  ok->setDefault(true);
  auto* buttons = NewButtonRow({ok, cancel, help});
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(4);
  layout->addWidget(tools);
  layout->addWidget(m_grid, 1);
  layout->addLayout(buttons);
  TQDXTranslatorBase(this).TranslateForm();
  setFixedSize(600, 320);

  connect(m_add, &QAction::triggered, this, [this] { AddColumnClick(); });
  connect(m_remove, &QAction::triggered, this, [this] { RemoveColumnClick(); });
  connect(m_moveUp, &QAction::triggered, this, [this] { MoveColumnUpClick(); });
  connect(m_moveDown, &QAction::triggered, this, [this] { MoveColumnDownClick(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { HelpClick(); });
  // A click on a cell starts its edit; the marker column hands the click to the caption.
  connect(m_grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (index.column() == gcMarker) {
      focusRow(index.row());
      return;
    }
    if (m_model->flags(index) & Qt::ItemIsEditable) m_grid->edit(index);
  });
  connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, m_grid->viewport(),
          qOverload<>(&QWidget::update));
}

TFormColumnEditor::~TFormColumnEditor() = default;

void TFormColumnEditor::done(int result) {
  cancelEdit();
  QDialog::done(result);
}

void TFormColumnEditor::SetColumns(const TTableColumns& columns) {
  m_grid->setColumnHidden(gcFormatType, HideFormatColumns);
  m_grid->setColumnHidden(gcFormatString, HideFormatColumns);
  m_grid->setColumnHidden(gcWidth, AutoFit);
  // Row i shows item i, so the copy is kept in output order.
  std::vector<const TTableColumn*> ordered;
  for (int i = 0; i < columns.Count(); ++i) ordered.push_back(&columns.GetItem(i));
  std::stable_sort(
      ordered.begin(), ordered.end(),
      [](const TTableColumn* a, const TTableColumn* b) { return a->Position < b->Position; });
  TTableColumns copy;
  copy.MultiCurrency = columns.MultiCurrency;
  for (const TTableColumn* item : ordered) copy.Add() = *item;
  Columns = copy;
  m_model->clearChanged();
  m_model->refresh();
  focusRow(0);
}

void TFormColumnEditor::SetEditable(bool editable) {
  for (QAction* action : {m_add, m_remove, m_moveUp, m_moveDown}) action->setEnabled(editable);
}

void TFormColumnEditor::AddColumnClick() {
  if (!m_add->isEnabled()) return;
  cancelEdit();
  Modified = true;
  const int count = Columns.Count();
  TTableColumn& column = Columns.Add();
  column.Caption = u"Column" + utf8ToUtf16(std::to_string(count + 1));
  column.Position = count;
  column.Width = 1.0;
  m_model->refresh();
  focusRow(count);
}

void TFormColumnEditor::RemoveColumnClick() {
  const int row = focusedRow();
  if (!m_remove->isEnabled() || row < 0) return;
  cancelEdit();
  Modified = true;
  Columns.Delete(row);
  m_model->removeChanged(row);
  for (int i = row; i < Columns.Count(); ++i) --Columns.GetItem(i).Position;
  m_model->refresh();
  focusRow(row > 0 ? row - 1 : 0);
}

void TFormColumnEditor::MoveColumnUpClick() {
  if (m_moveUp->isEnabled()) moveColumn(-1);
}

void TFormColumnEditor::MoveColumnDownClick() {
  if (m_moveDown->isEnabled()) moveColumn(1);
}

void TFormColumnEditor::moveColumn(int step) {
  const int row = focusedRow();
  if (row < 0) return;
  cancelEdit();
  // Pressing the button counts as a change even where nothing can move.
  Modified = true;
  const int target = row + step;
  if (target < 0 || target >= Columns.Count()) return;
  const int position = Columns.GetItem(row).Position;
  Columns.Exchange(row, target);
  Columns.GetItem(target).Position = position + step;
  Columns.GetItem(row).Position = position;
  m_model->setChanged(row);
  m_model->setChanged(target);
  m_model->refresh();
  focusRow(target);
}

void TFormColumnEditor::HelpClick() {
  if (!ShowHelpFor(this, kHelpContext))
    WideMessageDlg(TranslateToWide("Unable to display Help."), mtError, {mbOK});
}

void TFormColumnEditor::GridEdited(int row, int column, const WideString& text) {
  if (row < 0 || row >= Columns.Count()) return;
  TTableColumn& item = Columns.GetItem(row);
  switch (column) {
    case gcCaption:
    case gcFormatString:
      if (text.find_first_of(kForbiddenChars) != WideString::npos) {
        WideMessageDlg(TranslateToWide(kForbiddenMessage), mtError, {mbOK});
        break;
      }
      (column == gcCaption ? item.Caption : item.FormatString) = text;
      Modified = true;
      break;
    case gcWidth:
      item.Width = StrToFloatDot(text);
      Modified = true;
      break;
    case gcAlignment:
      if (const int found = FindColumnCaption(ColumnAlignmentCaptions(), qs(text)); found >= 0) {
        item.Alignment = kAlignments[found].Value;
        Modified = true;
      }
      break;
    case gcFormatType:
      if (const int found = FindColumnCaption(ColumnFormatCaptions(), qs(text)); found >= 0) {
        item.FormatType = kFormats[found].Value;
        Modified = true;
      }
      break;
    default:
      break;
  }
  // After the editor has gone.
  QTimer::singleShot(0, this, [this, row] {
    m_grid->setFocus();
    focusRow(row);
  });
}

void TFormColumnEditor::cancelEdit() {
  m_delegate->cancel();
}

void TFormColumnEditor::focusRow(int row) {
  if (row < 0 || row >= Columns.Count()) return;
  int column = m_grid->currentIndex().column();
  if (column <= gcMarker || m_grid->isColumnHidden(column)) column = gcCaption;
  m_grid->selectionModel()->setCurrentIndex(
      m_model->index(row, column), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TFormColumnEditor::focusedRow() const {
  const QModelIndex current = m_grid->currentIndex();
  return current.isValid() ? current.row() : -1;
}

}  // namespace qdx
