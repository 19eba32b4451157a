// What the windowed commands of qdxhost share: a Qt application whose visible main
// window is registered as "TmdiMain" before any library loads (so the libraries find
// it as the host window), the sample database, and scripted runs: --screenshot FILE
// shoots the first modal library window and cancels it; --press NAME,... presses the
// named buttons in the library windows in turn, each window those of the next names
// it has (a modal window when it opens, the progress window at a progress message).
// Main thread only.
#pragma once

#include <QWidget>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/com/runtime.h"

class QApplication;

namespace qdx::host {

struct GuiOptions {
  std::string db;          // the sample database file; QDX_ROOT/crm.db when not given
  std::string screenshot;  // a PNG file: the first modal library window
  std::deque<std::string> press;
};

// Takes --db, --screenshot and --press out of args; the rest stays for the command.
GuiOptions takeGuiOptions(std::vector<std::string>& args);

class GuiSession {
 public:
  explicit GuiSession(GuiOptions options);
  ~GuiSession();
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  // The database's connection string.
  const std::u16string& connection() const { return m_connection; }
  // Presses the next scripted buttons, as long as window has one of the next name, on
  // the next turns of the event loop (when the window's thread serves it); true when
  // it presses any.
  bool pressScripted(QWidget& window);
  // Serves the windows a command left open (the mail stand-in's compose window) until
  // they close; a scripted run shoots or presses them as it does the modal ones.
  void serveOpenWindows();
  // False when --screenshot was given but no window was shot.
  bool screenshotTaken() const { return m_options.screenshot.empty() || m_shot; }

 private:
  // A visible top-level window of the libraries, or none.
  QWidget* openWindow() const;

  GuiOptions m_options;
  std::unique_ptr<QWidget> m_main;
  ComApartment m_apartment;
  std::u16string m_connection;
  bool m_shot = false;
};

// A windowed command: `qdxhost gui NAME ARGS`, run inside a session.
struct GuiCommand {
  const char* name;
  const char* usage;
  int (*run)(GuiSession& session, std::span<const std::string> args);
};
std::vector<GuiCommand>& guiCommandTable();
struct GuiCommandRegistrar {
  explicit GuiCommandRegistrar(GuiCommand command) { guiCommandTable().push_back(command); }
};

}  // namespace qdx::host

#define QDX_GUI_COMMAND(id, name, usage, fn)                          \
  static const ::qdx::host::GuiCommandRegistrar qdx_gui_command_##id{ \
      ::qdx::host::GuiCommand{name, usage, fn}};
