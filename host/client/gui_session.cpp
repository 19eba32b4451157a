#include "host/client/gui_session.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "host/client/gui_window_text.h"
#include "host/client/host_command.h"
#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "platform/browser/page_view.h"
#include "platform/win/address_book_dialog.h"
#include "platform/win/message_box.h"
#include "platform/win/qt_application.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"

namespace qdx::host {
namespace {

// The window's text beside its picture (gui_window_text.h).
bool saveWindowText(QWidget& window, const QString& file) {
  QFile out(file);
  return out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) &&
         out.write(windowText(window).toUtf8()) >= 0 && out.flush();
}

void pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

std::deque<std::string> splitNames(const std::string& list) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    const std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    if (!name.empty()) names.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

// Qt needs argc and argv that outlive the application.
int g_argc = 1;
char g_name[] = "qdxhost";
char* g_argv[] = {g_name, nullptr};

// The libraries keep Qt objects until they unload, after main returns: the
// application outlives them.
void startApplication() {
  if (QApplication::instance()) return;
  // The web dialog's browser needs its settings before the application exists.
  PrepareBrowserApplication();
  PrepareQtApplication();
  new QApplication(g_argc, g_argv);
}

}  // namespace

std::vector<GuiCommand>& guiCommandTable() {
  static std::vector<GuiCommand> table;
  return table;
}

namespace {

// The options of every windowed command, taken before the command reads its own.
constexpr CommandOption kSessionOptions[] = {
    {"--db", "FILE", "the sample database file (default: the data folder's crm/crm.db)"},
    {"--screenshot", "FILE",
     "save the first window as a PNG (what it shows as text beside it, .txt), then cancel it"},
    {"--press", "NAME,...",
     "press these buttons (object names, or a message box's button "
     "text) in the windows, in turn"},
};

bool isPressable(const std::string& name);

}  // namespace

GuiOptions takeGuiOptions(std::vector<std::string>& args) {
  GuiOptions options;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto session = std::find_if(std::begin(kSessionOptions), std::end(kSessionOptions),
                                      [&](const CommandOption& o) { return args[i] == o.name; });
    if (session == std::end(kSessionOptions)) {
      rest.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) throw UsageError{args[i] + " needs a value (" + session->value + ")"};
    const std::string& value = args[++i];
    if (args[i - 1] == "--db")
      options.db = value;
    else if (args[i - 1] == "--screenshot")
      options.screenshot = value;
    else
      options.press = splitNames(value);
  }
  args = std::move(rest);
  return options;
}

GuiSession::GuiSession(GuiOptions options) : m_options(std::move(options)) {
  startApplication();
  // A name no window can have is a mistake in the script, told before anything acts
  // on it: a Merge pressed before it would deliver and then fail the run.
  for (const std::string& name : m_options.press)
    if (!isPressable(name))
      throw UsageError{"--press: no window has a button or command '" + printable(name) + "'"};
  m_main = std::make_unique<QWidget>();
  if (FAILED(m_apartment.result())) throw std::runtime_error("COM could not be initialised");
  if (!m_options.db.empty()) {
    if (!std::filesystem::exists(m_options.db))
      throw std::runtime_error("no database " + m_options.db + " (qdxhost db init makes one)");
    m_connection = crmdb::connectionStringFor(m_options.db);
  }
  m_main->setWindowTitle(QStringLiteral("CRM"));
  auto* layout = new QVBoxLayout(m_main.get());
  m_signIn = new QLabel(m_main.get());
  m_signIn->setObjectName(QStringLiteral("HostSignIn"));
  layout->addWidget(m_signIn);
  if (!m_connection.empty()) {
    EngineLogin login;
    login.connection = login.database = m_connection;
    login.user = utf8ToUtf16(crmdb::kAdminUserId);
    showSignIn(login);
  }
  m_main->resize(480, 320);
  showLaidOut(*m_main);
  // The libraries look for the host's main window once, when they load.
  registerQtWindow(m_main.get(), u"TmdiMain");

  setPromptHandler([this](const Prompt& prompt) -> PromptAnswer {
    auto* form =
        prompt.kind == PromptKind::ModalForm ? qobject_cast<QDialog*>(prompt.form) : nullptr;
    if (form && wantsShot()) {
      showLaidOut(*form);
      form->raise();
      shoot(form);
      form->hide();
      return PromptAnswer(IDCANCEL);
    }
    if (form && !m_options.press.empty()) {
      // Modal as exec() would show it: a form that closes itself by done() only when
      // modal (the template manager's OK) must see itself so.
      form->setModal(true);
      m_handling = form;
      showLaidOut(*form);
      m_handling = nullptr;
      if (pressScripted(*form)) {
        form->setResult(0);
        QEventLoop loop;
        QObject::connect(form, &QDialog::finished, &loop, &QEventLoop::quit);
        // Also when a failed run gives up on the form (hides it without its close).
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
          if (!form->isVisible()) loop.quit();
        });
        poll.start(100);
        loop.exec();
        form->hide();
        return PromptAnswer(form->result());
      }
      form->hide();
    }
    // The address book is the platform's own dialog, shot and pressed as the forms are.
    if (prompt.kind == PromptKind::AddressBook && (wantsShot() || !m_options.press.empty())) {
      AddressBookDialog dialog(prompt, m_main.get());
      showLaidOut(dialog);
      dialog.raise();
      if (wantsShot()) {
        shoot(&dialog);
        return PromptAnswer(IDCANCEL);
      }
      if (pressScripted(dialog)) {
        QEventLoop loop;
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return dialog.answer();
      }
      dialog.hide();
    }
    // Every other prompt as the platform shows it (a message box is pressed or shot
    // when it shows, below).
    PromptHandler mine = setPromptHandler(nullptr);
    PromptAnswer answer = showPrompt(prompt);
    setPromptHandler(std::move(mine));
    return answer;
  });
  if (scripted()) {
    qApp->installEventFilter(this);
    m_idle.start();
    QObject::connect(&m_watchdog, &QTimer::timeout, [this] { watch(); });
    m_watchdog.start(kWatchInterval);
  }
}

void GuiSession::showSignIn(const EngineLogin& login) {
  m_signIn->setText(QString::fromStdU16String(describeSignIn(login)));
}

GuiSession::~GuiSession() {
  m_watchdog.stop();
  if (qApp) qApp->removeEventFilter(this);
  setPromptHandler(nullptr);
  // The libraries unload while the application they hooked still runs.
  CoFreeUnusedLibraries();
}

QWidget* GuiSession::openWindow() const {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == m_main.get() || !w->isVisible()) continue;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Window || type == Qt::Dialog) return w;
  }
  return nullptr;
}

void GuiSession::serveOpenWindows() {
  while (QWidget* window = openWindow()) {
    if (wantsShot()) {
      window->raise();
      if (shoot(window) && !window->close()) window->hide();
      continue;
    }
    pressScripted(*window);
    // Until the user (or a scripted press) closes it.
    const QPointer<QWidget> watched(window);
    m_served = window;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (!watched || !watched->isVisible()) loop.quit();
    });
    poll.start(100);
    loop.exec();
    m_served = nullptr;
  }
}

namespace {

// How long a scripted press waits for its button: 100 tries, 50 ms apart.
constexpr int kPressTries = 100;

// Presses queued and not yet made; a window waiting on one of them is not idle.
int g_pendingPresses = 0;
// Bumped when a run fails: the presses it had queued are dropped, not made.
int g_pressRound = 0;

void activate(QAbstractButton& button) {
  button.click();
}
void activate(QAction& action) {
  action.trigger();
}
QWidget* windowOf(QAbstractButton& button) {
  return button.window();
}
QWidget* windowOf(QAction& action) {
  auto* widget = qobject_cast<QWidget*>(action.parent());
  return widget ? widget->window() : QApplication::activeModalWidget();
}

// A user cannot press a disabled button; a script waits for the window to enable it
// (a choice made just before may still be loading, with the event loop turning). One
// that stays disabled ends the script: its window is closed, so nothing waits for ever.
template <class Control>
void pressWhenEnabled(QPointer<Control> control, int round, int triesLeft,
                      const std::function<void(const std::string&, QWidget*)>& fail) {
  if (!control || round != g_pressRound) {
    --g_pendingPresses;
    return;
  }
  if (control->isEnabled()) {
    // Counted as made before it runs: what the press opens may wait on the next one.
    --g_pendingPresses;
    activate(*control);
    return;
  }
  if (triesLeft <= 0) {
    --g_pendingPresses;
    fail("'" + control->objectName().toStdString() + "' stayed disabled", windowOf(*control));
    return;
  }
  QTimer::singleShot(50, control, [control, round, triesLeft, fail] {
    pressWhenEnabled(control, round, triesLeft - 1, fail);
  });
}

// A message box's buttons have no names: they are pressed by their text ("Yes", "OK").
QAbstractButton* messageBoxButton(QWidget& window, const QString& name) {
  auto* box = qobject_cast<QMessageBox*>(&window);
  if (!box) return nullptr;
  for (QAbstractButton* button : box->buttons())
    if (button->text().remove(u'&').compare(name, Qt::CaseInsensitive) == 0) return button;
  return nullptr;
}

// Whether name is the text of a button the platform's message boxes offer.
bool isMessageBoxButton(const QString& name) {
  QMessageBox box;
  for (const QMessageBox::StandardButton button :
       {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Retry,
        QMessageBox::Ignore, QMessageBox::Yes, QMessageBox::No, QMessageBox::Help})
    box.addButton(button);
  return messageBoxButton(box, name) != nullptr;
}

// Whether a window can have a button or command of that name: a message box's button
// text, or a name the windows' sources give, alone, numbered ("BTN_WELL" + n) or
// joined to another of two letters or more ("ebOther" + "Button").
bool isPressable(const std::string& name) {
  static const std::unordered_set<std::string_view> kNames = [] {
    static constexpr const char* kSourceNames[] = {
#include "control_names.inc"
    };
    return std::unordered_set<std::string_view>(std::begin(kSourceNames), std::end(kSourceNames));
  }();
  const std::string_view text = name;
  if (kNames.contains(text) || isMessageBoxButton(QString::fromStdString(name))) return true;
  const std::size_t digits = text.find_last_not_of("0123456789");
  if (digits != std::string_view::npos && digits + 1 < text.size() &&
      kNames.contains(text.substr(0, digits + 1)))
    return true;
  for (std::size_t cut = 2; cut + 2 <= text.size(); ++cut)
    if (kNames.contains(text.substr(0, cut)) && kNames.contains(text.substr(cut))) return true;
  return false;
}

QString describe(const QWidget& window) {
  const QString title = window.windowTitle();
  return title.isEmpty() ? window.objectName() : title;
}

// Ends a window nobody will answer: a dialog is rejected, any other window closed.
// From the event loop, not from the caller: closing may ask a question of its own (an
// editor keeping unsaved changes), whose box the watchdog must be free to answer.
void closeWindow(QWidget* window) {
  if (!window) return;
  QTimer::singleShot(0, window, [window] {
    // done() rather than reject(): a dialog without a Cancel ignores reject (Esc).
    if (auto* dialog = qobject_cast<QDialog*>(window))
      dialog->done(QDialog::Rejected);
    else if (!window->close())
      window->hide();
  });
}

}  // namespace

bool GuiSession::wantsShot() const {
  return !m_options.screenshot.empty() && !m_shot;
}

bool GuiSession::shoot(QWidget* window) {
  m_shot = true;
  const QPointer<QWidget> shown(window);
  // A desktop's window manager activates a window it shows, and what the window does on
  // taking the focus (a tree choosing its current node, commands greyed until a choice)
  // is part of what the user sees; Xvfb without one and the offscreen platform do not.
  window->activateWindow();
  // Long enough for the window's layout and its first data to settle.
  pause(500);
  if (!shown) return false;
  const QString picture = QString::fromStdString(m_options.screenshot);
  if (shown->grab().save(picture) && saveWindowText(*shown, windowTextFile(picture))) {
    std::printf("saved %s\n", m_options.screenshot.c_str());
  } else {
    // The picture was what the run was for: its loss fails the run.
    std::fprintf(stderr, "qdxhost gui: could not save %s\n", m_options.screenshot.c_str());
    m_failed = true;
  }
  return true;
}

bool GuiSession::scripted() const {
  return !m_options.press.empty() || !m_options.screenshot.empty();
}

void GuiSession::fail(const std::string& message, QWidget* window) {
  std::fprintf(stderr, "qdxhost gui: %s\n", message.c_str());
  m_failed = true;
  // The rest of the script was written for what this window would have done.
  m_options.press.clear();
  ++g_pressRound;
  closeWindow(window);
}

bool GuiSession::scriptCompleted() {
  if (!m_options.press.empty()) {
    std::string names;
    for (const std::string& name : m_options.press) names += (names.empty() ? "" : ",") + name;
    std::fprintf(stderr, "qdxhost gui: never pressed, no window had them: %s\n", names.c_str());
    m_options.press.clear();
    m_failed = true;
  }
  return !m_failed;
}

QWidget* GuiSession::awaitedWindow() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return m_served;
}

void GuiSession::watch() {
  QWidget* waiting = awaitedWindow();
  // A failed script answers nothing more: what is left open is closed at once. A
  // window that stays open when closed (an editor keeping changes it could not save)
  // is not asked again and again: it is hidden, and the run ends with its failure.
  if (m_failed && waiting) {
    std::erase_if(m_closedAfterFailure, [](const QPointer<QWidget>& w) { return !w; });
    if (std::find(m_closedAfterFailure.begin(), m_closedAfterFailure.end(), waiting) !=
        m_closedAfterFailure.end()) {
      std::fprintf(stderr, "qdxhost gui: the window '%s' stays open when closed; left\n",
                   describe(*waiting).toStdString().c_str());
      waiting->hide();
      return;
    }
    m_closedAfterFailure.emplace_back(waiting);
    closeWindow(waiting);
    return;
  }
  if (g_pendingPresses > 0 || !waiting || waiting != m_lastWaiting) {
    m_lastWaiting = waiting;
    m_idle.restart();
    return;
  }
  // A window that opened another gets the next names once that one is gone.
  if (pressScripted(*waiting)) {
    m_idle.restart();
    return;
  }
  if (m_idle.elapsed() < kIdleLimit) return;
  const std::string title = describe(*waiting).toStdString();
  if (m_options.press.empty())
    fail("the window '" + title + "' waits, and no press is left", waiting);
  else
    fail("no button or command '" + m_options.press.front() + "' in the window '" + title + "'",
         waiting);
}

bool GuiSession::eventFilter(QObject* watched, QEvent* event) {
  // Windows that open without the prompt hook (message boxes, windows opened by other
  // windows) are shot or pressed when they show.
  if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
  auto* window = static_cast<QWidget*>(watched);
  if (!window->isWindow() || window == m_main.get() || window == m_handling) return false;
  const Qt::WindowType type = window->windowType();
  if (type != Qt::Window && type != Qt::Dialog) return false;  // no menus or tips
  const QPointer<QWidget> shown(window);
  QTimer::singleShot(0, window, [this, shown] {
    if (!shown || !shown->isVisible()) return;
    if (wantsShot()) {
      if (shoot(shown)) closeWindow(shown);
      return;
    }
    pressScripted(*shown);
  });
  return false;
}

bool GuiSession::pressScripted(QWidget& window) {
  bool pressed = false;
  const auto fail = [this](const std::string& message, QWidget* in) { this->fail(message, in); };
  // Every next name the window has a button of is pressed there, in order.
  while (!m_options.press.empty()) {
    const QString name = QString::fromStdString(m_options.press.front());
    QAbstractButton* button = window.findChild<QAbstractButton*>(name);
    if (!button) button = messageBoxButton(window, name);
    if (button) {
      ++g_pendingPresses;
      QTimer::singleShot(0, button, [button, round = g_pressRound, fail] {
        pressWhenEnabled(QPointer<QAbstractButton>(button), round, kPressTries, fail);
      });
    } else if (auto* action = window.findChild<QAction*>(name)) {
      ++g_pendingPresses;
      QTimer::singleShot(0, action, [action, round = g_pressRound, fail] {
        pressWhenEnabled(QPointer<QAction>(action), round, kPressTries, fail);
      });
    } else {
      break;
    }
    m_options.press.pop_front();
    pressed = true;
  }
  return pressed;
}

namespace {

constexpr char kGuiOptions[] = "[--db FILE] [--screenshot FILE] [--press NAME,...]";

void printGuiUsage(FILE* out) {
  printCommandHelp(out, "qdxhost gui", (std::string("COMMAND ") + kGuiOptions + " [ARGS]").c_str(),
                   "a library window on the sample database, as ADMIN", kSessionOptions);
  std::fprintf(out, "commands:\n");
  for (const GuiCommand& c : guiCommandTable())
    std::fprintf(out, "  gui %s %s  %s\n", c.name, c.usage, c.summary);
  std::fprintf(out, "qdxhost gui COMMAND --help describes each command and its options.\n");
}

std::string commandUsage(const GuiCommand& c) {
  return std::string(kGuiOptions) + (*c.usage ? " " : "") + c.usage;
}

// The command's options, then the session's.
void printCommandHelp(const GuiCommand& c) {
  std::vector<CommandOption> options(c.options.begin(), c.options.end());
  options.insert(options.end(), std::begin(kSessionOptions), std::end(kSessionOptions));
  printCommandHelp(stdout, std::string("qdxhost gui ") + c.name, commandUsage(c).c_str(), c.summary,
                   options);
}

}  // namespace

int RunGuiCommand(std::span<const std::string> all) {
  // --help before a command's name (or with none) asks for gui's own usage.
  const bool named = !all.empty() && !all.front().starts_with("-");
  if (all.empty() || (!named && asksHelp(all))) {
    printGuiUsage(all.empty() ? stderr : stdout);
    return all.empty() ? 2 : 0;
  }
  const std::string name = all.front();
  for (const GuiCommand& c : guiCommandTable()) {
    if (name != c.name) continue;
    std::vector<std::string> args(all.begin() + 1, all.end());
    if (asksHelp(args)) {
      printCommandHelp(c);
      return 0;
    }
    try {
      GuiOptions options = takeGuiOptions(args);
      if (options.db.empty()) options.db = crmdb::defaultDatabaseFile().string();
      // A wrong option is told before any window opens.
      parseArgs(args, c.options);
      GuiSession session(std::move(options));
      int status = c.run(session, args);
      session.serveOpenWindows();
      if (!session.screenshotTaken()) {
        std::fprintf(stderr, "qdxhost gui %s: no window was shown to shoot\n", c.name);
        return 1;
      }
      if (!session.scriptCompleted()) return kExitFailed;
      // A run made for a picture cancels the window it shot: that cancel is how the
      // run ends, not a failure of it.
      if (session.screenshotSaved() && status == kExitCanceled) return 0;
      return status;
    } catch (const UsageError& e) {
      std::fprintf(stderr,
                   "qdxhost gui %s: %s\nusage: qdxhost gui %s %s\n(qdxhost gui %s --help "
                   "describes every option)\n",
                   c.name, e.message.c_str(), c.name, commandUsage(c).c_str(), c.name);
      return 2;
    }
  }
  std::fprintf(stderr, "qdxhost gui: unknown command '%s'\n", name.c_str());
  printGuiUsage(stderr);
  return 2;
}

}  // namespace qdx::host
