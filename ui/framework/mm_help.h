// uMMHelp: the library's help. "MailMerge.chm" is a folder of pages named by help
// context ("845.html"; "index.html" for context 0) in the help folder; F1 anywhere in
// the application opens the page of the focused control's context with the desktop's
// browser. Controls carry their context as the property "helpContext". The help folder
// is computed once at library start; the handler is an event filter on the
// QApplication. GUI thread only.
#pragma once

#include <QObject>
#include <filesystem>
#include <string>

#include "platform/base/types.h"

class QAbstractButton;
class QWidget;

namespace qdx {

inline constexpr char kHelpFileName[] = "MailMerge.chm";
inline constexpr UINT HELP_CONTEXT = 1;
inline constexpr UINT HELP_CONTEXTPOPUP = 8;

// The help folder: the library's folder when "MailMerge.chm" lies there; else the
// folder of the path registered as "MailMerge.chm" under HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Windows\HTML Help" when that path exists; else the desktop's system help
// folder ("/usr/share/help/"). Always with a trailing '/'.
std::filesystem::path ComputeHelpDirectory(const std::filesystem::path& libraryFolder);

// The help context of a request: from the form's focused control up through its
// parents the first non-zero "helpContext"; else the context the request names (given);
// else that of the current page of the first tab widget among the form's own children;
// else the form's own.
int HelpContextFor(QWidget* form, int given = 0);

// What a window's Help button and F1 do: the application's help (the handler's page,
// or whatever help the host set) for HelpContextFor(window, context). False when no
// help is set to ask.
bool ShowHelpFor(QWidget* window, int context = 0);
// A window's Help button: a click shows the window's help.
void ConnectHelpButton(QAbstractButton* button, QWidget* window, int context = 0);

// Library start-up and unload of the help unit.
void HelpStartup(const std::filesystem::path& libraryFolder);
void HelpShutdown();
const std::filesystem::path& HelpDirectory();
void SetHelpFile(const std::string& name);

class THelpHandler : public QObject {
 public:
  // Raises "No application available to hook to!" without a QApplication.
  THelpHandler();
  ~THelpHandler() override;
  // The application's "helpFile" property when set, else HelpDirectory + HelpFile.
  std::filesystem::path GetHelpFile() const;
  // Opens the page; always false (no other help system runs).
  bool OnHelp(UINT command, int data);
  // Opens the page of exactly this context (0: the index), or says help cannot be shown.
  void ShowPage(int context);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Creates the handler once while help is enabled; failures go to the debugger output.
THelpHandler* SetHelpHandler();

}  // namespace qdx
