#include "ui/framework/show_modal_fix.h"

#include <QDialog>
#include <vector>

#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "platform/win/qt_window.h"
#include "shared/browser_window.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

struct Disabled {
  DWORD process = 0;
  HWND form = nullptr;
  std::vector<HWND> windows;
};

BOOL disableOne(HWND window, LPARAM data) {
  auto& state = *reinterpret_cast<Disabled*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == state.process && window != state.form && IsWindowVisible(window) &&
      IsWindowEnabled(window)) {
    state.windows.push_back(window);
    EnableWindow(window, FALSE);
  }
  return TRUE;  // always look at every window
}

// Enables the listed windows again when the scope ends, however it ends.
class ReEnable {
 public:
  explicit ReEnable(Disabled& state) : m_state(state) {}
  ~ReEnable() {
    for (HWND window : m_state.windows)
      if (IsWindow(window)) EnableWindow(window, TRUE);
  }
  ReEnable(const ReEnable&) = delete;
  ReEnable& operator=(const ReEnable&) = delete;

 private:
  Disabled& m_state;
};

}  // namespace

int ShowModalFix(QDialog& form) {
  Disabled state;
  const int scodef = ScodefProcessId();
  state.process = scodef > 0 ? static_cast<DWORD>(scodef) : GetCurrentProcessId();
  state.form = qtWindowHandle(&form);
  ReEnable guard(state);
  EnumWindows(disableOne, reinterpret_cast<LPARAM>(&state));
  // Qt disables a disabled widget's child windows too; a form owned by one of the
  // windows just disabled must stay usable.
  form.setEnabled(true);
  Prompt prompt;
  prompt.kind = PromptKind::ModalForm;
  prompt.form = &form;
  prompt.caption = ws(form.windowTitle());
  return showPrompt(prompt).result;
}

}  // namespace qdx
