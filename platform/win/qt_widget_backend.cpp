// The widgets library's backend: what the window table and the message boxes of the
// platform library do with Qt Widgets. Installed as the library loads.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLayout>
#include <QMessageBox>
#include <QWidget>

#include "platform/win/address_book_dialog.h"
#include "platform/win/qt_window.h"
#include "platform/win/widget_backend.h"

namespace {

using qdx::win_detail::defaultButton;

QString toQString(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

QString qtFilter(const std::u16string& filter) {
  // "Text files (*.txt)|*.txt|All files (*.*)|*.*" -> "Text files (*.txt);;All files (*.*)"
  const QStringList parts = toQString(filter).split(u'|');
  QStringList entries;
  for (int i = 0; i + 1 < parts.size(); i += 2) entries << parts[i];
  return entries.join(QStringLiteral(";;"));
}

// The answer of a file or folder dialog: the first file chosen, when one was.
qdx::PromptAnswer chosenFile(QFileDialog& dialog, qdx::PromptAnswer answer) {
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    answer.result = IDOK;
    answer.fileName = dialog.selectedFiles().first().toStdU16String();
  }
  return answer;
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
      return chosenFile(dialog, answer);
    }
    case qdx::PromptKind::SelectFolder: {
      QFileDialog dialog(parent, toQString(prompt.text.empty() ? prompt.caption : prompt.text),
                         toQString(prompt.initialFolder));
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      if (!prompt.caption.empty())
        dialog.setLabelText(QFileDialog::LookIn, toQString(prompt.caption));
      return chosenFile(dialog, answer);
    }
    case qdx::PromptKind::ModalForm:
      if (auto* dialog = qobject_cast<QDialog*>(prompt.form)) {
        if (QLayout* layout = dialog->layout()) layout->activate();  // see showLaidOut
        answer.result = dialog->exec();
      }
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

qdx::PromptAnswer runScriptedForm(const qdx::Prompt& prompt, qdx::PromptAnswer answer) {
  if (prompt.kind == qdx::PromptKind::AddressBook) {
    qdx::AddressBookDialog dialog(prompt, qdx::qtWindowWidget(prompt.owner));
    qdx::showLaidOut(dialog);
    const int result = answer.workForm(dialog);
    dialog.hide();
    dialog.setResult(result == IDOK ? QDialog::Accepted : QDialog::Rejected);
    return dialog.answer();
  }
  qdx::showLaidOut(*prompt.form);
  struct Hide {
    QWidget* form;
    ~Hide() { form->hide(); }
  } hide{prompt.form};
  answer.result = answer.workForm(*prompt.form);
  return answer;
}

class QtWidgetBackend final : public qdx::win_detail::WidgetBackend {
 public:
  void setVisible(QObject* widget, bool visible) override {
    static_cast<QWidget*>(widget)->setVisible(visible);
  }
  void setEnabled(QObject* widget, bool enabled) override {
    static_cast<QWidget*>(widget)->setEnabled(enabled);
  }
  void setTitle(QObject* widget, const std::u16string& title) override {
    static_cast<QWidget*>(widget)->setWindowTitle(toQString(title));
  }
  HWND activeWindow() override {
    QWidget* active = QApplication::activeWindow();
    return active ? qdx::qtWindowHandle(active) : nullptr;
  }
  qdx::PromptAnswer showDialog(const qdx::Prompt& prompt) override { return showQtDialog(prompt); }
  qdx::PromptAnswer workScriptedForm(const qdx::Prompt& prompt,
                                     const qdx::PromptAnswer& answer) override {
    return runScriptedForm(prompt, answer);
  }
};

QtWidgetBackend g_backend;

// Programs that link the library get the backend as they start; others load the
// library on demand, which runs this too.
const bool g_installed = [] {
  qdx::win_detail::installWidgetBackend(&g_backend);
  return true;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) qdx::win_detail::WidgetBackend*
QdxWidgetBackend() {
  return &g_backend;
}
