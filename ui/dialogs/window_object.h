// The common ground of the COM objects that wrap a window: the window made once by
// CreateWindow and freed by DestroyWindow, the object's fixed text when a member
// needs a window there is none of, ShowModal's result as the type library's
// ModalResult, and the owner handle a window object takes at its first window
// creation. The objects derive from TQuendrelAutoClass (events, when they fire any,
// through TQuendrelAutoObjectWithEvents::GetEventSink). GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/base/exception.h"
#include "platform/win/window.h"
#include "typelibs/qdxmmguiw.h"

class QDialog;
class QWidget;

namespace qdx {

// Results 0 to 7 as the ModalResult of the same number, anything else resNone.
guiw::ModalResult ModalResultOf(int result);
// ShowModalFix's result as a ModalResult.
guiw::ModalResult ShowModalResult(QDialog& form);

// A window handle as the 32-bit number an OwnerWnd property carries, and back.
LONG HandleToLong(HWND window);
HWND LongToHandle(LONG value);

// Raises unless the process runs a QApplication: a window object's window needs one.
void RequireWidgetApplication();

// At a window's creation: the host window found at library load becomes the owner
// handle when it is a valid window; otherwise the handle stays.
void TakeHostWindowAsOwner(HWND& ownerHandle);
// The same for the library-wide owner window, as every window object does when it
// makes its window.
void TakeHostWindowAsLibraryOwner();
// The widget to parent a new window to: the owner handle's when it is a valid window.
QWidget* ParentWidgetOf(HWND ownerHandle);

// One window of a window object, or none. notCreated is the failure of every member
// that needs the window when there is none (E_FAIL, or a plain error).
template <class Form>
class TWindowHolder {
 public:
  enum class Failure { OleFail, Plain };
  explicit TWindowHolder(std::string notCreated, Failure failure = Failure::OleFail)
      : m_notCreated(std::move(notCreated)), m_failure(failure) {}

  bool Exists() const { return m_form != nullptr; }
  // The window; raises the object's text when there is none.
  Form& Get() const {
    if (!m_form) RaiseNotCreated();
    return *m_form;
  }
  // Makes the window when there is none; true when it was made now.
  template <class... Args>
  bool Create(Args&&... args) {
    if (m_form) return false;
    RequireWidgetApplication();
    m_form = std::make_unique<Form>(std::forward<Args>(args)...);
    return true;
  }
  void Destroy() { m_form.reset(); }

 private:
  [[noreturn]] void RaiseNotCreated() const;

  std::unique_ptr<Form> m_form;
  std::string m_notCreated;
  Failure m_failure;
};

[[noreturn]] void RaiseWindowNotCreated(const std::string& text, bool oleFail);

template <class Form>
void TWindowHolder<Form>::RaiseNotCreated() const {
  RaiseWindowNotCreated(m_notCreated, m_failure == Failure::OleFail);
}

}  // namespace qdx
