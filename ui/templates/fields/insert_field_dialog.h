// TFrmInsertMMField: the user picks a table of the schema tree (the main table, its
// address table or the user table, with every table they join) and one of its
// fields with a value format, and the dialog either inserts the merge field into the
// template's Word document or hands its description to the menu customiser. Local
// joins the user adds live in the fields inserted through them and are put back
// into the tree from the document. GUI thread only.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "ui/templates/fields/schema_tree.h"

struct IDispatch;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabBar;

namespace qdx {

// What the dialog hands over in add-to-menu mode.
struct TAddMenuFieldData {
  WideString Calculated;  // "true" or "false"
  WideString DisplayName;
  int Reserved = 0;
  WideString FieldName;   // the schema name, "@" in front of a calculated one
  WideString FormatType;  // decimal
  WideString FormatString;
  // The join nearest the main table; empty for a field of the main table.
  WideString FromTable;
  WideString FromField;
  WideString ToTable;
  WideString ToField;
  WideString JoinType;
  // From the selected node up to the main table; none for the main table.
  std::vector<TQDDBJoinData> Joins;
  WideString MergeFieldName;  // the display text between double quotes
  WideString FieldCode;       // what insert mode would insert
};

class TFrmInsertMMField : public QDialog {
 public:
  explicit TFrmInsertMMField(QWidget* parent = nullptr);
  ~TFrmInsertMMField() override;

  // Set up in this order: UserFolder, ShowAllJoins, MainTable, AddressTable, Document,
  // then one of the modes (each loads the schema), then OnAddToMenu.
  WideString UserFolder;
  void SetShowAllJoins(bool value);
  bool ShowAllJoins() const { return m_showAllJoins; }
  void SetMainTable(WideStringView table);
  const WideString& MainTable() const { return m_mainTable; }
  WideString AddressTable;
  ComPtr<IDispatch> Document;
  void SetInsertMode();
  void SetAddToMenuMode();
  bool InsertMode() const { return m_insertMode; }
  std::function<void(const TAddMenuFieldData&)> OnAddToMenu;

  void ReloadSchema();
  void RestoreLocalJoins();
  // The "CreateLocalJoin" pop-up item.
  void CreateLocalJoinClick();
  // The Insert (or Add to Menu) button and a double click on a row.
  void btnInsertClick();
  // Contact_Account_Name: the tables from the root down, then the field.
  WideString DisplayText() const;
  const std::filesystem::path& SchemaFileName() const { return m_schemaFile; }
  TQDDBTreeView& Tree() const { return *m_tree; }

 private:
  void tabTablesChange(int index);
  void treeChange();
  void fieldsChange();
  void formatTypeChange(int index);
  // What the Insert button does, failures passed on.
  void insertSelectedField();
  const TMergeField* selectedField() const;
  // The field's XML with the chosen format, on one line.
  WideString fieldXML(const TMergeField& field) const;

  QTabBar* m_tabs;
  TQDDBTreeView* m_tree;
  QListWidget* m_fields;
  QAction* m_createLocalJoin;
  QComboBox* m_formatType;
  QLineEdit* m_formatString;
  QLabel* m_displayAsLabel;
  QLineEdit* m_displayAs;
  QPushButton* m_insert;
  QCheckBox* m_showAllJoinsBox;

  WideString m_mainTable;
  WideString m_rootTable;
  bool m_showAllJoins = false;
  bool m_insertMode = true;
  bool m_firstLoadDone = false;
  std::filesystem::path m_schemaFile;
};

}  // namespace qdx
