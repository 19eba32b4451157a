#include "ui/templates/fields/column_editor.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/unicode.h"
#include "shared/mail_merge_const.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"

namespace qdx {

namespace {

constexpr int kHelpContext = 901;
constexpr char kForbiddenMessage[] =
    "The following characters cannot be used: \"<\", \">\", \"[\", \"]\", and \"!\".";
constexpr char16_t kForbiddenChars[] = u"<>[]!";

enum GridColumn {
  gcMarker = 0,
  gcCaption,
  gcColumn,
  gcWidth,
  gcAlignment,
  gcFormatType,
  gcFormatString,
  gcCount
};
// How a cell is edited.
enum CellKind { ckNone = 0, ckText = 1, ckList = 2, ckNumber = 3 };

constexpr CellKind kCellKinds[gcCount] = {ckNone, ckText, ckNone, ckNumber, ckList, ckList, ckText};
constexpr const char* kHeaders[gcCount] = {"",           " Caption",    "Column ",      "Width ",
                                           " Alignment", "Format Type", "Format String"};

QStringList alignmentCaptions() {
  QStringList list;
  for (const TAlignmentRecord& record : kAlignments) list << tx(record.Caption);
  return list;
}
QStringList formatCaptions() {
  QStringList list;
  for (const TFormatRecord& record : kFormats) list << tx(record.Caption);
  return list;
}

QString alignmentCaption(TColumnAlignment value) {
  const QStringList captions = alignmentCaptions();
  for (std::size_t i = 0; i < std::size(kAlignments); ++i)
    if (kAlignments[i].Value == value) return captions[static_cast<int>(i)];
  return {};
}
QString formatCaption(TFormatType value) {
  const QStringList captions = formatCaptions();
  for (std::size_t i = 0; i < std::size(kFormats); ++i)
    if (kFormats[i].Value == value) return captions[static_cast<int>(i)];
  return {};
}

// The index of the caption in the list, ignoring case; -1 when absent.
int findCaption(const QStringList& captions, const QString& text) {
  for (int i = 0; i < captions.size(); ++i)
    if (captions[i].compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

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

// The grid's rows: row i shows item i of the form's Columns, with a changed flag that
// draws it in bold. Edits are handed to the form, which checks and stores them.
class TColumnGridModel : public QAbstractTableModel {
 public:
  explicit TColumnGridModel(TFormColumnEditor& form) : QAbstractTableModel(&form), m_form(form) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : m_form.Columns.Count();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : gcCount;
  }

  QString cellText(int row, int column) const {
    const TTableColumn& item = m_form.Columns.GetItem(row);
    switch (column) {
      case gcCaption:
        return qs(item.Caption);
      case gcColumn:
        return QString::number(item.Position + 1);
      case gcWidth:
        return qs(FormatWidth(item.Width));
      case gcAlignment:
        return alignmentCaption(item.Alignment);
      case gcFormatType:
        return formatCaption(item.FormatType);
      case gcFormatString:
        return qs(item.FormatString);
      default:
        return {};
    }
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int column = index.column();
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return cellText(index.row(), column);
      case Qt::FontRole:
        if (isChanged(index.row())) {
          QFont bold = m_form.font();
          bold.setBold(true);
          return bold;
        }
        return {};
      case Qt::BackgroundRole:
        if (column == gcMarker) return {};
        return m_form.palette().brush(column % 2 ? QPalette::ToolTipBase : QPalette::Light);
      case Qt::ForegroundRole:
        if (column == gcMarker) return {};
        return m_form.palette().brush(column % 2 ? QPalette::ToolTipText : QPalette::Text);
      case Qt::TextAlignmentRole:
        if (column == gcColumn || column == gcWidth)
          return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= gcCount) return {};
    if (role == Qt::DisplayRole) return tx(kHeaders[section]);
    if (role == Qt::TextAlignmentRole) {
      const bool right = section == gcColumn || section == gcWidth;
      return QVariant::fromValue((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid() || index.column() == gcMarker) return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (kCellKinds[index.column()] != ckNone) flags |= Qt::ItemIsEditable;
    return flags;
  }

  // The end of an edit: the form checks the text and stores it; the row counts as
  // changed when its cell shows something else afterwards.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole || !index.isValid() || kCellKinds[index.column()] == ckNone)
      return false;
    const int row = index.row();
    const QString before = cellText(row, index.column());
    const QString text = value.toString();
    // A message box of the check takes the focus from the editor, which commits again.
    if (text == before || m_storing) return false;
    m_storing = true;
    m_form.GridEdited(row, index.column(), ws(text));
    m_storing = false;
    if (row >= rowCount() || cellText(row, index.column()) == before) return false;
    setChanged(row);
    return true;
  }

  bool isChanged(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_changed.size() &&
           m_changed[static_cast<std::size_t>(row)];
  }
  void setChanged(int row) {
    if (row < 0) return;
    if (static_cast<std::size_t>(row) >= m_changed.size())
      m_changed.resize(static_cast<std::size_t>(row) + 1);
    m_changed[static_cast<std::size_t>(row)] = true;
    emit dataChanged(index(row, 0), index(row, gcCount - 1));
  }
  void removeChanged(int row) {
    if (row >= 0 && static_cast<std::size_t>(row) < m_changed.size())
      m_changed.erase(m_changed.begin() + row);
  }
  void clearChanged() { m_changed.clear(); }

  // The list changed under the grid: show it again.
  void refresh() {
    beginResetModel();
    m_changed.resize(static_cast<std::size_t>(m_form.Columns.Count()));
    endResetModel();
  }

 private:
  TFormColumnEditor& m_form;
  std::vector<bool> m_changed;
  bool m_storing = false;
};

// The in-place editors of the grid: a text edit, a drop-down list or a number edit
// with two decimals, by the cell's kind. Enter, Up and Down end an edit; leaving the
// control ends it too.
class TGridEditLink : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    QWidget* editor = nullptr;
    switch (kCellKinds[index.column()]) {
      case ckText: {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("edtCell"));
        editor = edit;
        break;
      }
      case ckList: {
        auto* list = new QComboBox(parent);
        list->setObjectName(QStringLiteral("cboCell"));
        list->addItems(index.column() == gcAlignment ? alignmentCaptions() : formatCaptions());
        editor = list;
        break;
      }
      case ckNumber: {
        auto* number = new QDoubleSpinBox(parent);
        number->setObjectName(QStringLiteral("speCell"));
        number->setDecimals(2);
        number->setRange(0.0, 99.99);
        number->setSingleStep(0.25);
        // Widths are written with a point whatever the user's locale.
        number->setLocale(QLocale::c());
        number->setButtonSymbols(QAbstractSpinBox::NoButtons);
        editor = number;
        break;
      }
      default:
        return nullptr;
    }
    editor->setAutoFillBackground(true);
    m_editor = editor;
    return editor;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      edit->setText(text);
    } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
      QStringList items;
      for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
      list->setCurrentIndex(findCaption(items, text));
    } else if (auto* number = qobject_cast<QDoubleSpinBox*>(editor)) {
      number->setValue(StrToFloatDot(ws(text)));
    }
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
      text = edit->text();
    else if (auto* list = qobject_cast<QComboBox*>(editor))
      text = list->currentText();
    else if (auto* number = qobject_cast<QDoubleSpinBox*>(editor))
      text = qs(FormatWidth(number->value()));
    model->setData(index, text, Qt::EditRole);
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex&) const override {
    editor->setGeometry(option.rect);
  }

  // The marker column is a raised button with an arrow on the focused row.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.column() != gcMarker) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    QStyleOptionButton button;
    button.rect = option.rect;
    button.palette = option.palette;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    style->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, painter, option.widget);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view && view->currentIndex().row() == index.row()) {
      QStyleOption arrow;
      arrow.rect = option.rect.adjusted(3, 4, -3, -4);
      arrow.palette = option.palette;
      arrow.state = QStyle::State_Enabled;
      style->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, painter, option.widget);
    }
  }

  // A tool tip shows a text the cell cuts.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() == QEvent::ToolTip && index.isValid()) {
      const QString text = index.data(Qt::DisplayRole).toString();
      const int room = option.rect.width() - 6;
      if (!text.isEmpty() && QFontMetrics(option.font).horizontalAdvance(text) > room) {
        QToolTip::showText(event->globalPos(), text, view);
        return true;
      }
      QToolTip::hideText();
      return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }

  // Closes the open editor without storing its text.
  void cancel() {
    close(m_editor.data());
    m_editor.clear();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* editor = qobject_cast<QWidget*>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up ||
          key == Qt::Key_Down) {
        emit commitData(editor);
        // Storing may have shown a message box, whose focus change closed the editor.
        close(editor);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
  }

 private:
  // The view hides an editor it has released.
  void close(QWidget* editor) {
    if (editor && !editor->isHidden()) emit closeEditor(editor, NoHint);
  }

  mutable QPointer<QWidget> m_editor;
};

TFormColumnEditor::TFormColumnEditor(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormColumnEditor"));
  setWindowTitle(QStringLiteral("Edit Columns"));
  setProperty("helpContext", kHelpContext);

  auto* tools = new QToolBar(this);
  tools->setObjectName(QStringLiteral("ToolBar1"));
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

  m_model = new TColumnGridModel(*this);
  m_grid = new QTableView(this);
  m_grid->setObjectName(QStringLiteral("vstColumns"));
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
      if (const int found = findCaption(alignmentCaptions(), qs(text)); found >= 0) {
        item.Alignment = kAlignments[found].Value;
        Modified = true;
      }
      break;
    case gcFormatType:
      if (const int found = findCaption(formatCaptions(), qs(text)); found >= 0) {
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
