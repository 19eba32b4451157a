#include "ui/templates/edit_id.h"

namespace qdx {

TFormEditID::TFormEditID(QWidget* parent)
    : QDialog(parent), m_lblTable(nullptr), m_edtDisplayName(nullptr),
      m_edtFieldIdentifier(nullptr), m_caseMenu(nullptr) {}
void TFormEditID::SetIdentifier(WideStringView) {}
WideString TFormEditID::GetIdentifier() const {
  return {};
}
void TFormEditID::lblTableClick() {}
void TFormEditID::mnuUppercaseClick() {}
void TFormEditID::mnuLowercaseClick() {}
void TFormEditID::mnuFirstCapitalClick() {}
void TFormEditID::edtDisplayNameChange() {}
void TFormEditID::btnOKClick() {}
bool TFormEditID::eventFilter(QObject* watched, QEvent* event) {
  return QDialog::eventFilter(watched, event);
}

}  // namespace qdx
