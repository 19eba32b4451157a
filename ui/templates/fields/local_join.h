// The local-join dialog: the user joins a field of the selected table to a field of
// any table of the schema file, for one template, and its small error box. GUI
// thread only.
#pragma once

#include <QDialog>
#include <filesystem>
#include <pugixml.hpp>

#include "platform/base/types.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace qdx {

// A modal box with one bold message and an OK button, stay-on-top.
class TdlgShowMessage : public QDialog {
 public:
  explicit TdlgShowMessage(QWidget* parent = nullptr);
  QLabel* Label() const { return m_label; }
  // Shows the message captioned "Error", modally.
  static void ShowError(QWidget* owner, WideStringView message);

 private:
  QLabel* m_label;
};

class TfrmLocalJoin : public QDialog {
 public:
  explicit TfrmLocalJoin(QWidget* parent = nullptr);

  void SetFromTable(WideStringView table);
  void SetFromField(WideStringView field);
  const WideString& FromTable() const { return m_fromTable; }
  const WideString& FromField() const { return m_fromField; }
  const WideString& ToTable() const { return m_toTable; }
  const WideString& ToField() const { return m_toField; }
  const WideString& JoinType() const { return m_joinType; }
  std::filesystem::path SchemaFile;

  void cboToTableChange();
  void lbToFieldClick();
  void btnOKClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void loadTables();

  QLineEdit* m_edtFromTable;
  QLineEdit* m_edtFromField;
  QComboBox* m_cboToTable;
  QListWidget* m_lbToField;
  WideString m_fromTable;
  WideString m_fromField;
  WideString m_toTable;
  WideString m_toField;
  WideString m_joinType = u"inner";
  bool m_shownNotActivated = false;
  pugi::xml_document m_schema;
};

}  // namespace qdx
