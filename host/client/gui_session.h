// What the windowed commands of qdxhost share: a Qt application whose visible main
// window is registered as "TmdiMain" before any library loads (so the libraries find
// it as the host window), the sample database, and scripted runs: --screenshot FILE
// shoots the first modal library window and cancels it; --press NAME,... presses the
// named buttons in the library windows in turn, each window those of the next names
// it has (a modal window when it opens, the progress window at a progress message).
// Main thread only.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/client/engine_login.h"
#include "host/client/host_command.h"
#include "platform/com/runtime.h"

class QApplication;
class QLabel;

namespace qdx::host {

struct GuiOptions {
  std::string db;          // the sample database file; none for merge --gui's windows
  std::string screenshot;  // a PNG file: the first modal library window
  std::deque<std::string> press;
};

// Takes --db, --screenshot and --press out of args; the rest stays for the command.
// Without --db the options name no database.
GuiOptions takeGuiOptions(std::vector<std::string>& args);

class GuiSession : public QObject {
 public:
  explicit GuiSession(GuiOptions options);
  ~GuiSession();
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  // The database's connection string; empty for a session given none.
  const std::u16string& connection() const { return m_connection; }
  // The host window says what the windows reach and as whom (a session with a
  // database says so for ADMIN on it from the start).
  void showSignIn(const EngineLogin& login);
  // Presses the next scripted buttons, as long as window has one of the next name, on
  // the next turns of the event loop (when the window's thread serves it); true when
  // it presses any.
  bool pressScripted(QWidget& window);
  // Serves the windows a command left open (the mail stand-in's compose window) until
  // they close; a scripted run shoots or presses them as it does the modal ones.
  void serveOpenWindows();
  // False when --screenshot was given but no window was shot.
  bool screenshotTaken() const { return m_options.screenshot.empty() || m_shot; }
  // True when --screenshot saved its picture (and so cancelled the window it shot).
  bool screenshotSaved() const { return !m_options.screenshot.empty() && m_shot && !m_failed; }
  // False when a scripted run went wrong (a name no window had, a button that stayed
  // disabled, a window left waiting); each said why on stderr.
  bool scriptCompleted();
  // Ends a run that cannot go on as asked (a choice the window does not offer): says
  // why on stderr, drops the presses left, those queued too, and closes window.
  void fail(const std::string& message, QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // How long a scripted run lets a window wait with no press to make: it is then
  // closed and the run fails, so that no run waits for ever.
  static constexpr int kIdleLimit = 5000;
  static constexpr int kWatchInterval = 200;

  bool scripted() const;
  // True while --screenshot waits for its window.
  bool wantsShot() const;
  // Saves window to the --screenshot file once it has settled and says so; false when
  // the window went away meanwhile.
  bool shoot(QWidget* window);
  // A visible top-level window of the libraries, or none.
  QWidget* openWindow() const;
  // The window the run waits on: the modal one on top, else the open window served.
  QWidget* awaitedWindow() const;
  void watch();

  GuiOptions m_options;
  std::unique_ptr<QWidget> m_main;
  QLabel* m_signIn = nullptr;  // in m_main
  ComApartment m_apartment;
  std::u16string m_connection;
  bool m_shot = false;
  bool m_failed = false;
  QWidget* m_handling = nullptr;  // the form the prompt hook is showing
  QWidget* m_served = nullptr;    // the open window serveOpenWindows waits on
  QPointer<QWidget> m_lastWaiting;
  // The windows a failed run has closed once: one still open is given up on.
  std::vector<QPointer<QWidget>> m_closedAfterFailure;
  QElapsedTimer m_idle;
  QTimer m_watchdog;
};

// A windowed command: `qdxhost gui NAME ARGS`, run inside a session.
struct GuiCommand {
  const char* name;
  const char* usage;                       // the arguments after the name, on one line
  const char* summary;                     // the window it opens, on one line
  std::span<const CommandOption> options;  // its own, beside the session's
  int (*run)(GuiSession& session, std::span<const std::string> args);
};
std::vector<GuiCommand>& guiCommandTable();
struct GuiCommandRegistrar {
  explicit GuiCommandRegistrar(GuiCommand command) { guiCommandTable().push_back(command); }
};

// `qdxhost gui ARGS`: the command args name run in a session of its own, or gui's usage;
// the exit status.
int RunGuiCommand(std::span<const std::string> args);

}  // namespace qdx::host

#define QDX_GUI_COMMAND(id, name, usage, summary, options, fn)        \
  static const ::qdx::host::GuiCommandRegistrar qdx_gui_command_##id{ \
      ::qdx::host::GuiCommand{name, usage, summary, options, fn}};
