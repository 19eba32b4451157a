// The column editor's grid: one row a column of a table field, a model over the
// editor's column list and the in-place editors of its cells. The model hands every
// accepted edit to its owner, which checks and stores it. GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

#include "shared/table_columns.h"

namespace qdx {

enum TColumnGridColumn {
  gcMarker = 0,
  gcCaption,
  gcColumn,
  gcWidth,
  gcAlignment,
  gcFormatType,
  gcFormatString,
  gcCount
};

// The captions of the alignment and format lists, translated, in the order of their
// records.
QStringList ColumnAlignmentCaptions();
QStringList ColumnFormatCaptions();
// The index of the caption in the list, ignoring case; -1 when absent.
int FindColumnCaption(const QStringList& captions, const QString& text);

// The grid's rows: row i shows item i of the column list, with a changed flag that
// draws it in bold.
class TColumnGridModel : public QAbstractTableModel {
 public:
  // Checks and stores an edit of a cell; the list may be changed or left as it was.
  using TEdited = std::function<void(int row, int column, const WideString& text)>;

  // owner: the window whose font and colours the cells take, and the model's parent.
  TColumnGridModel(QWidget& owner, TTableColumns& columns, TEdited onEdited);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The end of an edit: the owner checks the text and stores it; the row counts as
  // changed when its cell shows something else afterwards.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  bool isChanged(int row) const;
  void setChanged(int row);
  void removeChanged(int row);
  void clearChanged() { m_changed.clear(); }
  // The list changed under the grid: show it again.
  void refresh();

 private:
  QString cellText(int row, int column) const;

  QWidget& m_owner;
  TTableColumns& m_columns;
  TEdited m_onEdited;
  std::vector<bool> m_changed;
  bool m_storing = false;
};

// The in-place editors of the grid: a text edit, a drop-down list or a number edit
// with two decimals, by the cell's kind. Enter, Up and Down end an edit; leaving the
// control ends it too.
class TGridEditLink : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  // The marker column is a raised button with an arrow on the focused row.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  // A tool tip shows a text the cell cuts.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Closes the open editor without storing its text.
  void cancel();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The view hides an editor it has released.
  void close(QWidget* editor);

  mutable QPointer<QWidget> m_editor;
};

}  // namespace qdx
