#include "ui/dialogs/window_object.h"

#include <QApplication>
#include <QDialog>
#include <cstdint>

#include "platform/com/ole_error.h"
#include "platform/win/qt_window.h"
#include "shared/browser_window.h"
#include "ui/framework/owner_window.h"
#include "ui/framework/show_modal_fix.h"

namespace qdx {

guiw::ModalResult ModalResultOf(int result) {
  return result >= guiw::resNone && result <= guiw::resNo ? static_cast<guiw::ModalResult>(result)
                                                          : guiw::resNone;
}

guiw::ModalResult ShowModalResult(QDialog& form) {
  return ModalResultOf(ShowModalFix(form));
}

LONG HandleToLong(HWND window) {
  return static_cast<LONG>(reinterpret_cast<std::uintptr_t>(window));
}

HWND LongToHandle(LONG value) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(static_cast<ULONG>(value)));
}

void RequireWidgetApplication() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw Exception("The window cannot be created: the host runs no widget application.");
}

void TakeHostWindowAsOwner(HWND& ownerHandle) {
  if (IsWebClient && IsWindow(OwnerWindow())) ownerHandle = OwnerWindow();
}

void TakeHostWindowAsLibraryOwner() {
  HWND owner = LibraryOwnerWnd();
  TakeHostWindowAsOwner(owner);
  SetLibraryOwnerWnd(owner);
}

QWidget* ParentWidgetOf(HWND ownerHandle) {
  return IsWindow(ownerHandle) ? qtWindowWidget(ownerHandle) : nullptr;
}

void RaiseWindowNotCreated(const std::string& text, bool oleFail) {
  if (oleFail) throw EOleSysError(text, E_FAIL);
  throw Exception(text);
}

}  // namespace qdx
