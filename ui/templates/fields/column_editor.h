// TFormColumnEditor: the modal grid in which the merge-field editor changes the
// columns of a table field (caption, width, alignment, format), and for SQL tables
// adds, removes and reorders them. It edits its own copy of the list; the caller reads
// Columns and Modified after an OK. GUI thread only.
#pragma once

#include <QDialog>

#include "shared/table_columns.h"

class QAction;
class QTableView;

namespace qdx {

class TColumnGridModel;
class TGridEditLink;

class TFormColumnEditor : public QDialog {
 public:
  explicit TFormColumnEditor(QWidget* parent = nullptr);
  ~TFormColumnEditor() override;

  // The dialog's own list; row i of the grid shows item i.
  TTableColumns Columns;
  // Set by every change the user makes.
  bool Modified = false;
  // Set by the creator before SetColumns: hide the format cells, or the width cells.
  bool HideFormatColumns = false;
  bool AutoFit = false;

  // Copies the list (ordered by Position) and shows one row per column.
  void SetColumns(const TTableColumns& columns);
  // Enables or disables adding, removing and moving columns.
  void SetEditable(bool editable);

  void AddColumnClick();
  void RemoveColumnClick();
  void MoveColumnUpClick();
  void MoveColumnDownClick();
  void HelpClick();

 protected:
  // Closing cancels an edit in progress.
  void done(int result) override;

 private:
  // The end of a cell edit, handed over by the grid's model: checks the text and
  // stores it in the column.
  void GridEdited(int row, int column, const WideString& text);
  void moveColumn(int step);
  void cancelEdit();
  void focusRow(int row);
  int focusedRow() const;

  QTableView* m_grid;
  TColumnGridModel* m_model;
  TGridEditLink* m_delegate;
  QAction* m_add;
  QAction* m_remove;
  QAction* m_moveUp;
  QAction* m_moveDown;
};

}  // namespace qdx
