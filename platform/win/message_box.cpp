#include "platform/win/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/base/unicode.h"
#include "platform/win/address_book_dialog.h"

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

QString toQString(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

// The answer a box gives when nobody is there to press a button: its default button.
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

bool qtDialogsAvailable() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

QString qtFilter(const std::u16string& filter) {
  // "Text files (*.txt)|*.txt|All files (*.*)|*.*" -> "Text files (*.txt);;All files (*.*)"
  const QStringList parts = toQString(filter).split(u'|');
  QStringList entries;
  for (int i = 0; i + 1 < parts.size(); i += 2) entries << parts[i];
  return entries.join(QStringLiteral(";;"));
}

qdx::PromptAnswer showQtDialog(const qdx::Prompt& prompt) {
  QWidget* parent = qdx::qtWindowWidget(prompt.owner);
  qdx::PromptAnswer answer;
  switch (prompt.kind) {
    case qdx::PromptKind::Beep:
      QApplication::beep();
      answer.result = IDOK;
      return answer;
    case qdx::PromptKind::OpenFile:
    case qdx::PromptKind::SaveFile: {
      QFileDialog dialog(parent, toQString(prompt.caption), toQString(prompt.initialFolder),
                         qtFilter(prompt.filter));
      const bool save = prompt.kind == qdx::PromptKind::SaveFile;
      dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
      dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
      dialog.setDefaultSuffix(toQString(prompt.defaultExtension));
      dialog.selectFile(toQString(prompt.fileName));
      if (!prompt.acceptLabel.empty())
        dialog.setLabelText(QFileDialog::Accept, toQString(prompt.acceptLabel));
      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        answer.result = IDOK;
        answer.fileName = dialog.selectedFiles().first().toStdU16String();
      }
      return answer;
    }
    case qdx::PromptKind::SelectFolder: {
      QFileDialog dialog(parent, toQString(prompt.text.empty() ? prompt.caption : prompt.text),
                         toQString(prompt.initialFolder));
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      if (!prompt.caption.empty())
        dialog.setLabelText(QFileDialog::LookIn, toQString(prompt.caption));
      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        answer.result = IDOK;
        answer.fileName = dialog.selectedFiles().first().toStdU16String();
      }
      return answer;
    }
    case qdx::PromptKind::ModalForm:
      if (auto* dialog = qobject_cast<QDialog*>(prompt.form)) answer.result = dialog->exec();
      return answer;
    case qdx::PromptKind::AddressBook: {
      qdx::AddressBookDialog dialog(prompt, parent);
      dialog.exec();
      return dialog.answer();
    }
    case qdx::PromptKind::MessageBox:
      break;
  }
  QMessageBox box(parent);
  box.setWindowTitle(toQString(prompt.caption));
  box.setText(toQString(prompt.text));
  switch (prompt.type & MB_ICONMASK) {
    case MB_ICONHAND:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONEXCLAMATION:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONASTERISK:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  struct Button {
    QMessageBox::StandardButton qt;
    int id;
  };
  std::vector<Button> buttons;
  switch (prompt.type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{QMessageBox::Abort, IDABORT},
                 {QMessageBox::Retry, IDRETRY},
                 {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      buttons = {
          {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
      break;
    case MB_RETRYCANCEL:
      buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    default:
      buttons = {{QMessageBox::Ok, IDOK}};
      break;
  }
  for (auto& b : buttons) box.addButton(b.qt);
  const bool offersHelp = (prompt.type & MB_HELP) != 0;
  if (offersHelp) box.addButton(QMessageBox::Help);
  const int wanted = defaultButton(prompt.type);
  for (auto& b : buttons)
    if (b.id == wanted) box.setDefaultButton(b.qt);
  int pressed = box.exec();
  // Help answers nothing: the help is shown and the question asked again.
  while (offersHelp && pressed == QMessageBox::Help) {
    qdx::requestHelp(prompt.helpContext);
    pressed = box.exec();
  }
  answer.result = IDCANCEL;
  for (auto& b : buttons)
    if (pressed == b.qt) answer.result = b.id;
  return answer;
}

}  // namespace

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
  if (!scripted && qtDialogsAvailable()) return showQtDialog(prompt);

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
          answer.result = defaultButton(prompt.type);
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
    AddressBookDialog dialog(prompt, qtWindowWidget(prompt.owner));
    dialog.show();
    const int result = answer.workForm(dialog);
    dialog.hide();
    dialog.setResult(result == IDOK ? QDialog::Accepted : QDialog::Rejected);
    return dialog.answer();
  }
  if (prompt.kind == PromptKind::ModalForm && prompt.form) {
    answer.result = IDCANCEL;
    if (answer.workForm) {
      prompt.form->show();
      struct Hide {
        QWidget* form;
        ~Hide() { form->hide(); }
      } hide{prompt.form};
      answer.result = answer.workForm(*prompt.form);
    }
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
