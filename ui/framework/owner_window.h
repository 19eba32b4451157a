// The library-wide owner window: one window handle for the whole process, none at
// load, read and written by the OwnerWnd properties of the library's COM objects.
// A form takes it as its parent when it is a valid window at the form's creation;
// a dialog that opens others makes its own window the owner while it lives, so
// that they are parented to it. TQdxDialog is the base of the library's dialogs.
// GUI thread only.
#pragma once

#include <QDialog>
#include <string_view>

#include "platform/win/window.h"

namespace qdx {

HWND LibraryOwnerWnd();
void SetLibraryOwnerWnd(HWND window);
// The widget of the owner window when that is a valid window, else none.
QWidget* OwnerParentWidget();

// Registers a form under its class name and makes it the owner window; the owner
// before it is the owner again when the scope ends.
class TOwnerWindowScope {
 public:
  TOwnerWindowScope(QWidget* form, std::u16string_view className);
  // The same, with the messages sent or posted to the form's handle going to procedure.
  TOwnerWindowScope(QWidget* form, std::u16string_view className, WindowProcedure procedure);
  ~TOwnerWindowScope();
  TOwnerWindowScope(const TOwnerWindowScope&) = delete;
  TOwnerWindowScope& operator=(const TOwnerWindowScope&) = delete;
  HWND handle() const { return m_handle; }

 private:
  HWND m_previous;
  HWND m_handle;
};

// A dialog parented to the owner window (when valid), or to the parent given, whose
// rejection (Esc, the close box, a cancel button) closes it with the platform's Cancel
// result.
class TQdxDialog : public QDialog {
 public:
  TQdxDialog();
  explicit TQdxDialog(QWidget* parent);
  void reject() override;
};

}  // namespace qdx
