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
// "btnHelp"; the page controls are named in field_editor_pages.cpp.
#pragma once

#include <QDialog>
#include <memory>

#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "shared/qdx_merge_fields.h"

struct IDispatch;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qdx {

class TButtonEdit;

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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Pages;

  void buildList(QWidget* panel);
  void buildPages();
  void connectChanges();
  void userChange();
  void setPending(bool on);

  void selectionChanging(QTreeWidgetItem* next, QTreeWidgetItem* previous);
  bool allowSelectionChange();
  void showField(TQDXMergeField* field);
  void showPageOf(const TQDXMergeField* field);
  void loadField(TQDXMergeField& field);
  bool saveField(TQDXMergeField& field);
  bool CheckIdentifier(QLineEdit* edit, int page);
  void sortList();
  void headerClicked(int column);

  void editIdentifier();
  void editSql(QLineEdit* view, WideString& stored);
  void editColumns(bool sqlPage, bool multiCurrency);
  void formatAsChanged(int row);
  void tableFormatChanged(QComboBox* format, QListWidget* options);
  void autoFitChanged(QCheckBox* box, QComboBox* behaviour);
  void refuseStarPair(QLineEdit* edit);
  void refuseQuotes(QLineEdit* edit, const QString& before);
  void loadHyperlink(const TQDXMergeField& field, int formatAs);
  void saveHyperlink(TQDXMergeField& field, int formatAs);
  QMenu* parameterMenu(QLineEdit* edit);

  TQDXMergeFields m_fields;
  TQDXMergeField* m_current = nullptr;
  bool m_pending = false;
  bool m_loading = false;
  bool m_applying = false;
  bool m_refuseNext = false;
  bool m_firstSelection = false;
  bool m_closing = false;
  bool m_anySelected = false;
  WideString m_storedSql;
  int m_sortColumn = 2;
  bool m_sortAscending = true;
  bool m_multiCurrencyColumns = false;
  QLineEdit* m_parameterEdit = nullptr;

  QToolButton* m_remove;
  QTreeWidget* m_list;
  QStackedWidget* m_pages;
  QPushButton* m_ok;
  QPushButton* m_cancel;
  QPushButton* m_apply;
  QPushButton* m_help;
  std::unique_ptr<Pages> m_ui;
};

}  // namespace qdx
