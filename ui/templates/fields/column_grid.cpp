#include "ui/templates/fields/column_grid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOption>
#include <QToolTip>

#include "shared/mail_merge_const.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/text.h"

namespace qdx {

namespace {

// How a cell is edited.
enum CellKind { ckNone = 0, ckText = 1, ckList = 2, ckNumber = 3 };

constexpr CellKind kCellKinds[gcCount] = {ckNone, ckText, ckNone, ckNumber, ckList, ckList, ckText};
constexpr const char* kHeaders[gcCount] = {"",           " Caption",    "Column ",      "Width ",
                                           " Alignment", "Format Type", "Format String"};

QString alignmentCaption(TColumnAlignment value) {
  const QStringList captions = ColumnAlignmentCaptions();
  for (std::size_t i = 0; i < std::size(kAlignments); ++i)
    if (kAlignments[i].Value == value) return captions[static_cast<int>(i)];
  return {};
}
QString formatCaption(TFormatType value) {
  const QStringList captions = ColumnFormatCaptions();
  for (std::size_t i = 0; i < std::size(kFormats); ++i)
    if (kFormats[i].Value == value) return captions[static_cast<int>(i)];
  return {};
}

}  // namespace

QStringList ColumnAlignmentCaptions() {
  QStringList list;
  for (const TAlignmentRecord& record : kAlignments) list << tx(record.Caption);
  return list;
}

QStringList ColumnFormatCaptions() {
  QStringList list;
  for (const TFormatRecord& record : kFormats) list << tx(record.Caption);
  return list;
}

int FindColumnCaption(const QStringList& captions, const QString& text) {
  for (int i = 0; i < captions.size(); ++i)
    if (captions[i].compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// --- TColumnGridModel ---------------------------------------------------------------

TColumnGridModel::TColumnGridModel(QWidget& owner, TTableColumns& columns, TEdited onEdited)
    : QAbstractTableModel(&owner),
      m_owner(owner),
      m_columns(columns),
      m_onEdited(std::move(onEdited)) {}

int TColumnGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_columns.Count();
}

int TColumnGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : gcCount;
}

QString TColumnGridModel::cellText(int row, int column) const {
  const TTableColumn& item = m_columns.GetItem(row);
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

QVariant TColumnGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return cellText(index.row(), column);
    case Qt::FontRole:
      if (isChanged(index.row())) {
        QFont bold = m_owner.font();
        bold.setBold(true);
        return bold;
      }
      return {};
    case Qt::BackgroundRole:
      if (column == gcMarker) return {};
      return m_owner.palette().brush(column % 2 ? QPalette::ToolTipBase : QPalette::Light);
    case Qt::ForegroundRole:
      if (column == gcMarker) return {};
      return m_owner.palette().brush(column % 2 ? QPalette::ToolTipText : QPalette::Text);
    case Qt::TextAlignmentRole:
      if (column == gcColumn || column == gcWidth)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant TColumnGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= gcCount) return {};
  if (role == Qt::DisplayRole) return tx(kHeaders[section]);
  if (role == Qt::TextAlignmentRole) {
    const bool right = section == gcColumn || section == gcWidth;
    return QVariant::fromValue((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  return {};
}

Qt::ItemFlags TColumnGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.column() == gcMarker) return Qt::ItemIsEnabled;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (kCellKinds[index.column()] != ckNone) flags |= Qt::ItemIsEditable;
  return flags;
}

bool TColumnGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || kCellKinds[index.column()] == ckNone)
    return false;
  const int row = index.row();
  const QString before = cellText(row, index.column());
  const QString text = value.toString();
  // A message box of the check takes the focus from the editor, which commits again.
  if (text == before || m_storing) return false;
  m_storing = true;
  m_onEdited(row, index.column(), ws(text));
  m_storing = false;
  if (row >= rowCount() || cellText(row, index.column()) == before) return false;
  setChanged(row);
  return true;
}

bool TColumnGridModel::isChanged(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < m_changed.size() &&
         m_changed[static_cast<std::size_t>(row)];
}

void TColumnGridModel::setChanged(int row) {
  if (row < 0) return;
  if (static_cast<std::size_t>(row) >= m_changed.size())
    m_changed.resize(static_cast<std::size_t>(row) + 1);
  m_changed[static_cast<std::size_t>(row)] = true;
  emit dataChanged(index(row, 0), index(row, gcCount - 1));
}

void TColumnGridModel::removeChanged(int row) {
  if (row >= 0 && static_cast<std::size_t>(row) < m_changed.size())
    m_changed.erase(m_changed.begin() + row);
}

void TColumnGridModel::refresh() {
  beginResetModel();
  m_changed.resize(static_cast<std::size_t>(m_columns.Count()));
  endResetModel();
}

// --- TGridEditLink ------------------------------------------------------------------

QWidget* TGridEditLink::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                     const QModelIndex& index) const {
  QWidget* editor = nullptr;
  switch (kCellKinds[index.column()]) {
    case ckText:
      editor = NewEdit("edtCell", 0, parent);
      break;
    case ckList: {
      auto* list = NewNamed<QComboBox>("cboCell", parent);
      list->addItems(index.column() == gcAlignment ? ColumnAlignmentCaptions()
                                                   : ColumnFormatCaptions());
      editor = list;
      break;
    }
    case ckNumber: {
      auto* number = NewNamed<QDoubleSpinBox>("speCell", parent);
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

void TGridEditLink::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const QString text = index.data(Qt::EditRole).toString();
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    edit->setText(text);
  } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    list->setCurrentIndex(FindColumnCaption(items, text));
  } else if (auto* number = qobject_cast<QDoubleSpinBox*>(editor)) {
    number->setValue(StrToFloatDot(ws(text)));
  }
}

void TGridEditLink::setModelData(QWidget* editor, QAbstractItemModel* model,
                                 const QModelIndex& index) const {
  QString text;
  if (auto* edit = qobject_cast<QLineEdit*>(editor))
    text = edit->text();
  else if (auto* list = qobject_cast<QComboBox*>(editor))
    text = list->currentText();
  else if (auto* number = qobject_cast<QDoubleSpinBox*>(editor))
    text = qs(FormatWidth(number->value()));
  model->setData(index, text, Qt::EditRole);
}

void TGridEditLink::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const {
  editor->setGeometry(option.rect);
}

void TGridEditLink::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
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

bool TGridEditLink::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                              const QStyleOptionViewItem& option, const QModelIndex& index) {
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

void TGridEditLink::cancel() {
  close(m_editor.data());
  m_editor.clear();
}

bool TGridEditLink::eventFilter(QObject* watched, QEvent* event) {
  auto* editor = qobject_cast<QWidget*>(watched);
  if (editor && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down) {
      emit commitData(editor);
      // Storing may have shown a message box, whose focus change closed the editor.
      close(editor);
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(watched, event);
}

void TGridEditLink::close(QWidget* editor) {
  if (editor && !editor->isHidden()) emit closeEditor(editor, NoHint);
}

}  // namespace qdx
