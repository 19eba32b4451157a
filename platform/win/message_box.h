// Message boxes, beeps and file prompts go through one hook. With a QApplication on the
// calling thread they are real Qt dialogs; otherwise, or when answers are scripted, a
// scripted answer is given and the prompt recorded, so tests and headless hosts never
// block on a dialog. Any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/window.h"

class QWidget;

// MessageBoxW types: buttons, icons, default button.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_TASKMODAL = 0x00002000;
// A Help button that asks for the box's help context and leaves the box open.
constexpr UINT MB_HELP = 0x00004000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFMASK = 0x00000F00;

// MessageBoxW results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// type: MB_OK or an icon flag; 0xFFFFFFFF for the simple beep.
BOOL MessageBeep(UINT type);

namespace qdx {

// SelectFolder: caption is the dialog's text, text its window title, initialFolder
// the folder selected at first; the answer's fileName is the chosen folder.
// ModalForm: form is a QDialog shown modally; its modal result is the answer.
// AddressBook: caption is the window title, text the wells' label; the user fills
// the wells from the address entries; the answer's wells hold each well's entries.
enum class PromptKind {
  MessageBox,
  Beep,
  OpenFile,
  SaveFile,
  SelectFolder,
  ModalForm,
  AddressBook
};

struct AddressBookEntry {
  std::u16string name;
  std::u16string address;  // may be empty
  bool operator==(const AddressBookEntry&) const = default;
};
struct AddressBookWell {
  std::u16string title;
  LONG recipientType = 1;                 // MAPI_TO, MAPI_CC or MAPI_BCC
  std::vector<AddressBookEntry> entries;  // the well's entries when it opens
};

// File prompt options.
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;

struct Prompt {
  PromptKind kind = PromptKind::MessageBox;
  HWND owner = nullptr;
  std::u16string text;     // message text
  std::u16string caption;  // box caption or file dialog title
  UINT type = 0;           // MessageBox and Beep
  int helpContext = 0;     // MessageBox with MB_HELP: the context its Help button asks for
  // File prompts: "Description|*.ext|All files (*.*)|*.*", as the platform writes it.
  std::u16string filter;
  std::u16string defaultExtension;
  std::u16string fileName;
  std::u16string initialFolder;
  DWORD options = 0;
  std::u16string acceptLabel;                    // file prompts: the accept button's text
  QWidget* form = nullptr;                       // ModalForm
  std::vector<AddressBookEntry> addressEntries;  // AddressBook
  std::vector<AddressBookWell> wells;            // AddressBook
};

struct PromptAnswer {
  PromptAnswer() = default;
  PromptAnswer(int result_, std::u16string fileName_ = {})
      : result(result_), fileName(std::move(fileName_)) {}
  int result = IDCANCEL;    // MessageBox: IDOK...; file prompts: IDOK or IDCANCEL
  std::u16string fileName;  // the chosen file (or folder) when IDOK
  // AddressBook with IDOK: each well's entries, in the prompt's order of wells.
  std::vector<std::vector<AddressBookEntry>> wells;
  // ModalForm and AddressBook: works the shown form (finding its controls by object
  // name) in place of a user and returns its modal result; without one the form is
  // cancelled. An address book's answer is then read from its dialog.
  std::function<int(QWidget& form)> workForm;
};

// What a message box's Help button does: the application's help for the context (the
// user-interface library sets it with its help handler). Returns the previous one.
using HelpRequestHandler = std::function<void(int helpContext)>;
HelpRequestHandler setHelpRequestHandler(HelpRequestHandler handler);
// Asks that help for the context; false when none is set.
bool requestHelp(int helpContext);

// Shows a prompt through the hook.
PromptAnswer showPrompt(const Prompt& prompt);
// Convenience for file prompts: the chosen file, or empty when cancelled.
std::u16string promptForFile(const Prompt& prompt);

// A handler replaces the whole hook (a host with its own dialogs); nullptr restores
// the default. Returns the previous handler.
using PromptHandler = std::function<PromptAnswer(const Prompt&)>;
PromptHandler setPromptHandler(PromptHandler handler);

// Scripted answers. Queued answers are used first, in order, even when a QApplication
// exists; with scripting forced on (or QDX_PROMPTS=scripted in the environment) an
// unscripted prompt gets the default answer: the box's default button, or cancel for
// file prompts and forms. A scripted form is shown (not modally) while its answer's
// workForm runs and hidden afterwards. Every scripted prompt is recorded (the most recent 1000).
namespace prompt_script {
void force(bool on);
void pushAnswer(PromptAnswer answer);
void pushAnswer(int result);
std::vector<Prompt> recorded();
void clear();
}  // namespace prompt_script

}  // namespace qdx
