// What the window table and the message boxes need of Qt Widgets, reached through an
// interface so that the platform library itself links Qt Core only. The widgets
// library (kWidgetsLibrary, beside the platform library) installs the one backend when
// it loads. A Qt window or form exists only where a QApplication does, so the backend
// is loaded on demand there and is never needed elsewhere. Not for use outside this
// folder. The backend's calls run on the GUI thread; finding it, on any thread.
#pragma once

#include <string>

#include "platform/win/message_box.h"

class QObject;

namespace qdx {

inline constexpr char kWidgetsLibrary[] = "libqdxwidgets.so";

namespace win_detail {

class WidgetBackend {
 public:
  // A registered window's widget (the table keeps it as a QObject).
  virtual void setVisible(QObject* widget, bool visible) = 0;
  virtual void setEnabled(QObject* widget, bool enabled) = 0;
  virtual void setTitle(QObject* widget, const std::u16string& title) = 0;
  // The registered window that is active in this process, else none.
  virtual HWND activeWindow() = 0;
  // The prompt as a real Qt dialog.
  virtual PromptAnswer showDialog(const Prompt& prompt) = 0;
  // A scripted ModalForm or AddressBook prompt whose answer has a workForm: the form is
  // shown while workForm runs it; gives the answer with the form's result.
  virtual PromptAnswer workScriptedForm(const Prompt& prompt, const PromptAnswer& answer) = 0;

 protected:
  ~WidgetBackend() = default;
};

// Called by the widgets library as it loads.
void installWidgetBackend(WidgetBackend* backend);
// The backend; with a QApplication it loads the widgets library first if need be (a
// ComError names it when that fails). Null without a QApplication and no backend.
WidgetBackend* widgetBackend();
// The backend when one is installed, without loading anything.
WidgetBackend* installedWidgetBackend();
// Whether the process's application is a QApplication (widgets may exist).
bool widgetApplicationExists();

// The answer a message box of this type gives when nobody is there to press a button:
// its default button.
int defaultButton(UINT type);

// The widgets library's entry point, with C linkage so that it is found by name.
using WidgetBackendFn = WidgetBackend* (*)();
inline constexpr char kWidgetBackendEntry[] = "QdxWidgetBackend";

}  // namespace win_detail
}  // namespace qdx
