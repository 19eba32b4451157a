#include "host/client/gui_window_text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTreeView>
#include <QWidget>

namespace qdx::host {
namespace {

// A list or tree shows its first rows only; past these the rest are counted.
constexpr int kMaxRows = 200;

QString quoted(QString text) {
  text.replace(u'\\', QStringLiteral("\\\\"))
      .replace(u'"', QStringLiteral("\\\""))
      .replace(u'\n', QStringLiteral("\\n"))
      .replace(u'\r', QStringLiteral("\\r"))
      .replace(u'\t', QStringLiteral("\\t"));
  return u'"' + text + u'"';
}

// The widget's class and object name ("-" for none, or one of Qt's own).
QString heading(const QWidget& w) {
  const QString name = w.objectName();
  return QString::fromLatin1(w.metaObject()->className()) + u' ' +
         (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) ? QStringLiteral("-") : name);
}

QString labelText(const QLabel& label) {
  const QString text = label.text();
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (rich) return QTextDocumentFragment::fromHtml(text).toPlainText();
  if (text.isEmpty() && !label.pixmap().isNull()) return QStringLiteral("(picture)");
  return text;
}

QString checkWord(Qt::CheckState state) {
  switch (state) {
    case Qt::Checked:
      return QStringLiteral(" checked");
    case Qt::PartiallyChecked:
      return QStringLiteral(" partly-checked");
    default:
      return QStringLiteral(" unchecked");
  }
}

bool columnHidden(const QAbstractItemView& view, int column) {
  if (auto* tree = qobject_cast<const QTreeView*>(&view)) return tree->isColumnHidden(column);
  if (auto* table = qobject_cast<const QTableView*>(&view)) return table->isColumnHidden(column);
  if (auto* list = qobject_cast<const QListView*>(&view)) return column != list->modelColumn();
  return false;
}

QHeaderView* headerOf(const QAbstractItemView& view) {
  if (auto* tree = qobject_cast<const QTreeView*>(&view)) return tree->header();
  if (auto* table = qobject_cast<const QTableView*>(&view)) return table->horizontalHeader();
  return nullptr;
}

// The rows under parent, depth-first, the children of a tree's expanded rows only.
void listRows(const QAbstractItemView& view, const QModelIndex& parent, int depth,
              QStringList& lines, int& rows) {
  const QAbstractItemModel& model = *view.model();
  auto* tree = qobject_cast<const QTreeView*>(&view);
  auto* table = qobject_cast<const QTableView*>(&view);
  for (int r = 0; r < model.rowCount(parent); ++r) {
    if (tree && tree->isRowHidden(r, parent)) continue;
    if (table && table->isRowHidden(r)) continue;
    if (++rows > kMaxRows) continue;  // counted only
    QStringList cells;
    QString state;
    for (int c = 0; c < model.columnCount(parent); ++c) {
      if (columnHidden(view, c)) continue;
      const QModelIndex cell = model.index(r, c, parent);
      cells.push_back(cell.data(Qt::DisplayRole).toString());
      const QVariant check = cell.data(Qt::CheckStateRole);
      if (check.isValid()) state += checkWord(static_cast<Qt::CheckState>(check.toInt()));
      if (view.selectionModel() && view.selectionModel()->isSelected(cell) &&
          !state.contains(QStringLiteral(" selected")))
        state += QStringLiteral(" selected");
    }
    const QModelIndex row = model.index(r, 0, parent);
    if (view.currentIndex().isValid() && view.currentIndex().siblingAtColumn(0) == row)
      state += QStringLiteral(" current");
    if (!(model.flags(row) & Qt::ItemIsEnabled)) state += QStringLiteral(" disabled");
    lines.push_back(QString(2 * (depth + 1), u' ') + QStringLiteral("row ") +
                    quoted(cells.join(QStringLiteral(" | "))) + state);
    if (tree && model.hasChildren(row) && tree->isExpanded(row))
      listRows(view, row, depth + 1, lines, rows);
  }
}

QString viewLines(const QAbstractItemView& view) {
  QStringList lines;
  if (QHeaderView* header = headerOf(view); header && header->isVisible()) {
    QStringList titles;
    for (int c = 0; c < header->count(); ++c)
      if (!header->isSectionHidden(c))
        titles.push_back(view.model()->headerData(c, Qt::Horizontal).toString());
    lines.push_back(QStringLiteral("  header ") + quoted(titles.join(QStringLiteral(" | "))));
  }
  int rows = 0;
  if (view.model()) listRows(view, view.rootIndex(), 0, lines, rows);
  if (rows > kMaxRows) lines.push_back(QStringLiteral("  ... %1 more rows").arg(rows - kMaxRows));
  return lines.isEmpty() ? QString() : u'\n' + lines.join(u'\n');
}

QString tabsOf(const QTabBar& bar) {
  QStringList tabs;
  for (int i = 0; i < bar.count(); ++i) {
    if (!bar.isTabVisible(i)) continue;
    QString tab = bar.tabText(i);
    if (i == bar.currentIndex()) tab = u'*' + tab;
    if (!bar.isTabEnabled(i)) tab += QStringLiteral(" (disabled)");
    tabs.push_back(tab);
  }
  return quoted(tabs.join(QStringLiteral(" | ")));
}

// What one widget shows after its heading, or a null string for a widget that shows
// nothing of its own (a container without a name, a scroll bar, a view's parts).
QString shown(const QWidget& w) {
  if (auto* label = qobject_cast<const QLabel*>(&w)) return u' ' + quoted(labelText(*label));
  if (auto* button = qobject_cast<const QAbstractButton*>(&w)) {
    QString text = u' ' + quoted(button->text());
    if (button->isCheckable())
      text += button->isChecked() ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
    return text;
  }
  if (auto* edit = qobject_cast<const QLineEdit*>(&w)) {
    // An editable list's or a spin box's own line is shown by its owner.
    if (qobject_cast<const QComboBox*>(w.parentWidget()) ||
        qobject_cast<const QAbstractSpinBox*>(w.parentWidget()))
      return {};
    if (edit->echoMode() != QLineEdit::Normal) return QStringLiteral(" (hidden text)");
    return u' ' + quoted(edit->text()) +
           (edit->isReadOnly() ? QStringLiteral(" read-only") : QString());
  }
  if (auto* combo = qobject_cast<const QComboBox*>(&w)) return u' ' + quoted(combo->currentText());
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(&w)) return u' ' + quoted(spin->text());
  if (auto* text = qobject_cast<const QTextEdit*>(&w)) return u' ' + quoted(text->toPlainText());
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(&w))
    return u' ' + quoted(plain->toPlainText());
  if (auto* group = qobject_cast<const QGroupBox*>(&w)) {
    QString text = u' ' + quoted(group->title());
    if (group->isCheckable())
      text += group->isChecked() ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
    return text;
  }
  if (auto* bar = qobject_cast<const QTabBar*>(&w)) return u' ' + tabsOf(*bar);
  if (auto* progress = qobject_cast<const QProgressBar*>(&w))
    return u' ' + quoted(progress->text());
  if (auto* view = qobject_cast<const QAbstractItemView*>(&w)) return viewLines(*view);
  if (qobject_cast<const QScrollBar*>(&w) || qobject_cast<const QHeaderView*>(&w)) return {};
  const QString name = w.objectName();
  if (name.isEmpty() || name.startsWith(QStringLiteral("qt_"))) return {};
  return QStringLiteral("");  // named: shown by its name and state
}

bool insideView(const QWidget& w, const QWidget& window) {
  for (const QWidget* p = w.parentWidget(); p && p != &window; p = p->parentWidget())
    if (qobject_cast<const QAbstractItemView*>(p)) return true;
  return false;
}

}  // namespace

QString windowText(QWidget& window) {
  QString text =
      QStringLiteral("window ") + heading(window) + u' ' + quoted(window.windowTitle()) + u'\n';
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window) || insideView(*w, window)) continue;
    const QString what = shown(*w);
    if (what.isNull()) continue;
    // The state words go on the widget's own line, before a view's rows.
    const qsizetype rows = what.indexOf(u'\n');
    QString line = heading(*w) + what.left(rows < 0 ? what.size() : rows);
    if (!w->isEnabled()) line += QStringLiteral(" disabled");
    text += line + (rows < 0 ? QString() : what.mid(rows)) + u'\n';
  }
  return text;
}

QString windowTextFile(const QString& pictureFile) {
  if (pictureFile.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
    return pictureFile.left(pictureFile.size() - 4) + QStringLiteral(".txt");
  return pictureFile + QStringLiteral(".txt");
}

}  // namespace qdx::host
