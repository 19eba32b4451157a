#include "ui/framework/owner_window.h"

#include <utility>

#include "platform/win/qt_window.h"
#include "ui/framework/forms_util.h"

namespace qdx {
namespace {

HWND g_ownerWnd = nullptr;

}  // namespace

HWND LibraryOwnerWnd() {
  return g_ownerWnd;
}

void SetLibraryOwnerWnd(HWND window) {
  g_ownerWnd = window;
}

QWidget* OwnerParentWidget() {
  return IsWindow(g_ownerWnd) ? qtWindowWidget(g_ownerWnd) : nullptr;
}

TOwnerWindowScope::TOwnerWindowScope(QWidget* form, std::u16string_view className)
    : m_previous(g_ownerWnd), m_handle(registerQtWindow(form, className)) {
  g_ownerWnd = m_handle;
}

TOwnerWindowScope::TOwnerWindowScope(QWidget* form, std::u16string_view className,
                                     WindowProcedure procedure)
    : m_previous(g_ownerWnd), m_handle(registerQtWindow(form, className, std::move(procedure))) {
  g_ownerWnd = m_handle;
}

TOwnerWindowScope::~TOwnerWindowScope() {
  // Only the scope that holds the role hands it back: a dialog freed out of order
  // must not take it from the one opened after it.
  if (g_ownerWnd == m_handle) g_ownerWnd = m_previous;
}

TQdxDialog::TQdxDialog() : QDialog(OwnerParentWidget()) {}

void TQdxDialog::reject() {
  done(mrCancel);
}

}  // namespace qdx
