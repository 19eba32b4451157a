#include "ui/templates/sql_editor.h"

#include "shared/merge_field_util.h"

namespace qdx {

TFormSQLEditor::TFormSQLEditor(QWidget* parent)
    : QDialog(parent), m_memo(nullptr), m_insertButton(nullptr), m_undo(nullptr), m_cut(nullptr),
      m_copy(nullptr), m_paste(nullptr), m_delete(nullptr), m_selectAll(nullptr) {}
void TFormSQLEditor::SetSQL(WideStringView) {}
WideString TFormSQLEditor::GetSQL() const {
  return {};
}
void TFormSQLEditor::SetMainTable(WideStringView mainTable) {
  m_mainTable = WideString(mainTable);
}
void TFormSQLEditor::InsertParameter(WideStringView) {}
void TFormSQLEditor::UpdateActions() {}
void TFormSQLEditor::HelpClick() {}
bool TFormSQLEditor::eventFilter(QObject* watched, QEvent* event) {
  return QDialog::eventFilter(watched, event);
}

}  // namespace qdx
