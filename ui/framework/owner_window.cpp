#include "ui/framework/owner_window.h"

#include <utility>

#include "platform/win/qt_window.h"
#include "ui/framework/forms_util.h"

namespace qdx {

QWidget* OwnerParentWidget() {
  const HWND owner = LibraryOwnerWnd();
  return IsWindow(owner) ? qtWindowWidget(owner) : nullptr;
}

TOwnerWindowScope::TOwnerWindowScope(QWidget* form, std::u16string_view className)
    : m_previous(LibraryOwnerWnd()), m_handle(registerQtWindow(form, className)) {
  SetLibraryOwnerWnd(m_handle);
}

TOwnerWindowScope::TOwnerWindowScope(QWidget* form, std::u16string_view className,
                                     WindowProcedure procedure)
    : m_previous(LibraryOwnerWnd()),
      m_handle(registerQtWindow(form, className, std::move(procedure))) {
  SetLibraryOwnerWnd(m_handle);
}

TOwnerWindowScope::~TOwnerWindowScope() {
  // Only the scope that holds the role hands it back: a dialog freed out of order
  // must not take it from the one opened after it.
  if (LibraryOwnerWnd() == m_handle) SetLibraryOwnerWnd(m_previous);
}

TQdxDialog::TQdxDialog() : QDialog(OwnerParentWidget()) {}

TQdxDialog::TQdxDialog(QWidget* parent) : QDialog(parent) {}

void TQdxDialog::reject() {
  done(mrCancel);
}

}  // namespace qdx
