#include "platform/win/message_box.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/win/widget_backend.h"

namespace {

struct PromptState {
  std::mutex mutex;
  qdx::PromptHandler handler;
  qdx::HelpRequestHandler help;
  bool forced = false;
  std::deque<qdx::PromptAnswer> answers;
  std::deque<qdx::Prompt> recorded;
};

PromptState& state() {
  static PromptState* s = new PromptState;
  return *s;
}

constexpr std::size_t kRecordLimit = 1000;

bool qtDialogsAvailable() {
  return qdx::win_detail::widgetApplicationExists() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

namespace qdx::win_detail {

int defaultButton(UINT type) {
  static const int buttons[][3] = {
      {IDOK, IDOK, IDOK},             // MB_OK
      {IDOK, IDCANCEL, IDCANCEL},     // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},   // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},        // MB_YESNOCANCEL
      {IDYES, IDNO, IDNO},            // MB_YESNO
      {IDRETRY, IDCANCEL, IDCANCEL},  // MB_RETRYCANCEL
  };
  const UINT kind = type & MB_TYPEMASK;
  if (kind >= std::size(buttons)) return IDOK;
  const UINT index = std::min<UINT>((type & MB_DEFMASK) >> 8, 2);
  return buttons[kind][index];
}

}  // namespace qdx::win_detail

namespace qdx {

PromptAnswer showPrompt(const Prompt& prompt) {
  PromptHandler handler;
  bool scripted;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    handler = s.handler;
    static const bool fromEnvironment = [] {
      const char* mode = std::getenv("QDX_PROMPTS");
      return mode && std::string_view(mode) == "scripted";
    }();
    scripted = s.forced || fromEnvironment || !s.answers.empty();
  }
  if (handler) return handler(prompt);
  if (!scripted && qtDialogsAvailable()) return win_detail::widgetBackend()->showDialog(prompt);

  PromptAnswer answer;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.recorded.push_back(prompt);
    if (s.recorded.size() > kRecordLimit) s.recorded.pop_front();
    if (!s.answers.empty()) {
      answer = s.answers.front();
      s.answers.pop_front();
    } else {
      switch (prompt.kind) {
        case PromptKind::MessageBox:
          answer.result = win_detail::defaultButton(prompt.type);
          break;
        case PromptKind::Beep:
          answer.result = IDOK;
          break;
        default:
          answer.result = IDCANCEL;
          break;
      }
    }
  }
  // Outside the lock: working a form may raise prompts of its own.
  if (prompt.kind == PromptKind::AddressBook) {
    if (!answer.workForm || !qtDialogsAvailable()) {
      if (answer.result != IDOK) answer.wells.clear();
      return answer;
    }
    return win_detail::widgetBackend()->workScriptedForm(prompt, answer);
  }
  if (prompt.kind == PromptKind::ModalForm && prompt.form) {
    answer.result = IDCANCEL;
    // A form means a QApplication, so the backend is there or loads.
    if (answer.workForm) answer = win_detail::widgetBackend()->workScriptedForm(prompt, answer);
  }
  return answer;
}

std::u16string promptForFile(const Prompt& prompt) {
  PromptAnswer answer = showPrompt(prompt);
  return answer.result == IDOK ? answer.fileName : std::u16string();
}

PromptHandler setPromptHandler(PromptHandler handler) {
  std::lock_guard lock(state().mutex);
  return std::exchange(state().handler, std::move(handler));
}

HelpRequestHandler setHelpRequestHandler(HelpRequestHandler handler) {
  std::lock_guard lock(state().mutex);
  return std::exchange(state().help, std::move(handler));
}

bool requestHelp(int helpContext) {
  HelpRequestHandler help;
  {
    std::lock_guard lock(state().mutex);
    help = state().help;
  }
  if (!help) return false;
  help(helpContext);
  return true;
}

namespace prompt_script {

void force(bool on) {
  std::lock_guard lock(state().mutex);
  state().forced = on;
}

void pushAnswer(PromptAnswer answer) {
  std::lock_guard lock(state().mutex);
  state().answers.push_back(std::move(answer));
}

void pushAnswer(int result) {
  pushAnswer(PromptAnswer{result});
}

std::vector<Prompt> recorded() {
  std::lock_guard lock(state().mutex);
  return {state().recorded.begin(), state().recorded.end()};
}

void clear() {
  std::lock_guard lock(state().mutex);
  state().answers.clear();
  state().recorded.clear();
}

}  // namespace prompt_script

}  // namespace qdx

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  qdx::Prompt prompt;
  prompt.kind = qdx::PromptKind::MessageBox;
  prompt.owner = owner;
  prompt.text = text ? text : u"";
  prompt.caption = caption ? caption : u"Error";
  prompt.type = type;
  return qdx::showPrompt(prompt).result;
}

BOOL MessageBeep(UINT type) {
  qdx::Prompt prompt;
  prompt.kind = qdx::PromptKind::Beep;
  prompt.type = type;
  qdx::showPrompt(prompt);
  return TRUE;
}
