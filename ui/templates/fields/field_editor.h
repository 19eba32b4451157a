// TFormFieldEditor: the modal dialog in which the user reviews and changes the merge
// fields of the template open in the template editor. Its creator fills the field
// collection from the Word document, completes their parameters and fills the list;
// the dialog shows the selected field on a page for its type, applies changes to the
// field model and writes them into Word only on OK. Cancel deletes the fields that
// were inserted for this use of the dialog. Also inserts new special fields for the
// template editor. GUI thread only; the Word objects belong to the same thread.
//
// Object names: the list "lvFields", "btnRemove", the page stack "pcFieldTypes"
// (pages in TMergeFieldType order, then "tsBlank"), "btnOK", "btnCancel", "btnApply",
// "btnHelp"; the page controls are named by its pages (field_editor_pages.h).
#pragma once

#include <QDialog>
#include <memory>

#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "shared/qdx_merge_fields.h"

struct IDispatch;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qdx {

class TFieldEditorPages;

class TFormFieldEditor : public QDialog {
 public:
  explicit TFormFieldEditor(QWidget* owner = nullptr);
  ~TFormFieldEditor() override;

  // New special fields at the end of the selection of the document's application
  // (type 59, formatting not preserved); each returns the new Word field.
  static ComPtr<IDispatch> InsertOppProductTableField(const ComPtr<IDispatch>& document);
  // formatAs: 0 bulleted list, 1 image, 2 numbered list, 3 table, 4 text.
  static ComPtr<IDispatch> InsertSQLField(const ComPtr<IDispatch>& document, int formatAs);
  static ComPtr<IDispatch> InsertCustomField(const ComPtr<IDispatch>& document);

  // The collection the creator adds the document's fields to (owned).
  TQDXMergeFields& MergeFields() { return m_fields; }
  // Fills the list from the collection and shows the current row's field.
  void FillListView();
  // Handed to the SQL editor.
  WideString MainTable;

  TQDXMergeField* CurrentField() const { return m_current; }
  bool ChangePending() const { return m_pending; }
  // Saves the current page into the current field; false (after telling the user
  // why, where there is something to tell) when the field cannot take it.
  bool ApplyChanges();

  // The buttons, the list's commands and the dump shortcut.
  void btnOKClick();
  void btnCancelClick();
  void btnApplyClick();
  void btnRemoveClick();
  void btnHelpClick();
  void lvFieldsDblClick();
  void SaveFieldsXMLClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildList(QWidget* panel);
  void userChange();
  void setPending(bool on);

  void selectionChanging(QTreeWidgetItem* next, QTreeWidgetItem* previous);
  bool allowSelectionChange();
  void showField(TQDXMergeField* field);
  void showPageOf(const TQDXMergeField* field);
  void sortList();
  void headerClicked(int column);

  TQDXMergeFields m_fields;
  TQDXMergeField* m_current = nullptr;
  bool m_pending = false;
  bool m_applying = false;
  bool m_refuseNext = false;
  bool m_firstSelection = false;
  bool m_closing = false;
  bool m_anySelected = false;
  int m_sortColumn = 2;
  bool m_sortAscending = true;

  QToolButton* m_remove;
  QTreeWidget* m_list;
  QStackedWidget* m_pages;
  QPushButton* m_ok;
  QPushButton* m_cancel;
  QPushButton* m_apply;
  QPushButton* m_help;
  std::unique_ptr<TFieldEditorPages> m_fieldPages;
};

}  // namespace qdx
