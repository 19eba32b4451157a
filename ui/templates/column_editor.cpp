#include "ui/templates/column_editor.h"

namespace qdx {

TFormColumnEditor::TFormColumnEditor(QWidget* parent)
    : QDialog(parent), m_grid(nullptr), m_model(nullptr), m_add(nullptr), m_remove(nullptr),
      m_moveUp(nullptr), m_moveDown(nullptr) {}
TFormColumnEditor::~TFormColumnEditor() = default;
void TFormColumnEditor::SetColumns(const TTableColumns& columns) {
  Columns = columns;
}
void TFormColumnEditor::SetEditable(bool) {}
void TFormColumnEditor::AddColumnClick() {}
void TFormColumnEditor::RemoveColumnClick() {}
void TFormColumnEditor::MoveColumnUpClick() {}
void TFormColumnEditor::MoveColumnDownClick() {}
void TFormColumnEditor::HelpClick() {}
void TFormColumnEditor::GridEdited(int, int, const WideString&) {}

}  // namespace qdx
