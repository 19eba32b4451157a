#include "host/client/gui_session.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "host/client/host_command.h"
#include "host/crmdb/crm_database.h"
#include "platform/win/address_book_dialog.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"

namespace qdx::host {
namespace {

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
  // The web dialog's browser shares its GL contexts with the application's windows,
  // which must be asked for before the application exists; the browser refuses to
  // start its sandbox as root.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  new QApplication(g_argc, g_argv);
}

}  // namespace

std::vector<GuiCommand>& guiCommandTable() {
  static std::vector<GuiCommand> table;
  return table;
}

GuiOptions takeGuiOptions(std::vector<std::string>& args) {
  GuiOptions options;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    if (a == "--db")
      options.db = value();
    else if (a == "--screenshot")
      options.screenshot = value();
    else if (a == "--press")
      options.press = splitNames(value());
    else
      rest.push_back(a);
  }
  args = std::move(rest);
  if (options.db.empty()) options.db = crmdb::defaultDatabaseFile().string();
  return options;
}

GuiSession::GuiSession(GuiOptions options) : m_options(std::move(options)) {
  startApplication();
  m_main = std::make_unique<QWidget>();
  if (FAILED(m_apartment.result())) throw std::runtime_error("COM could not be initialised");
  if (!std::filesystem::exists(m_options.db))
    throw std::runtime_error("no database " + m_options.db + " (qdxhost db init makes one)");
  m_connection = crmdb::connectionStringFor(m_options.db);
  m_main->setWindowTitle(QStringLiteral("CRM"));
  auto* layout = new QVBoxLayout(m_main.get());
  layout->addWidget(new QLabel(QStringLiteral("Sample database, signed in as ADMIN")));
  m_main->resize(480, 320);
  m_main->show();
  // The libraries look for the host's main window once, when they load.
  registerQtWindow(m_main.get(), u"TmdiMain");

  setPromptHandler([this](const Prompt& prompt) -> PromptAnswer {
    auto* form =
        prompt.kind == PromptKind::ModalForm ? qobject_cast<QDialog*>(prompt.form) : nullptr;
    if (form && !m_options.screenshot.empty() && !m_shot) {
      m_shot = true;
      form->show();
      form->raise();
      pause(500);
      const bool saved = form->grab().save(QString::fromStdString(m_options.screenshot));
      std::printf("%s %s\n", saved ? "saved" : "could not save", m_options.screenshot.c_str());
      form->hide();
      return PromptAnswer(IDCANCEL);
    }
    if (form && !m_options.press.empty()) {
      // Modal as exec() would show it: a form that closes itself by done() only when
      // modal (the template manager's OK) must see itself so.
      form->setModal(true);
      form->show();
      if (pressScripted(*form)) {
        form->setResult(0);
        QEventLoop loop;
        QObject::connect(form, &QDialog::finished, &loop, &QEventLoop::quit);
        loop.exec();
        form->hide();
        return PromptAnswer(form->result());
      }
      form->hide();
    }
    // The address book is the platform's own dialog, shot and pressed as the forms are.
    if (prompt.kind == PromptKind::AddressBook &&
        ((!m_options.screenshot.empty() && !m_shot) || !m_options.press.empty())) {
      AddressBookDialog dialog(prompt, m_main.get());
      dialog.show();
      dialog.raise();
      if (!m_options.screenshot.empty() && !m_shot) {
        m_shot = true;
        pause(500);
        const bool saved = dialog.grab().save(QString::fromStdString(m_options.screenshot));
        std::printf("%s %s\n", saved ? "saved" : "could not save", m_options.screenshot.c_str());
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
    // Every other prompt as the platform shows it.
    PromptHandler mine = setPromptHandler(nullptr);
    PromptAnswer answer = showPrompt(prompt);
    setPromptHandler(std::move(mine));
    return answer;
  });
}

GuiSession::~GuiSession() {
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
    if (!m_options.screenshot.empty() && !m_shot) {
      m_shot = true;
      window->raise();
      pause(500);
      const bool saved = window->grab().save(QString::fromStdString(m_options.screenshot));
      std::printf("%s %s\n", saved ? "saved" : "could not save", m_options.screenshot.c_str());
      if (!window->close()) window->hide();
      continue;
    }
    pressScripted(*window);
    // Until the user (or a scripted press) closes it.
    const QPointer<QWidget> watched(window);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (!watched || !watched->isVisible()) loop.quit();
    });
    poll.start(100);
    loop.exec();
  }
}

namespace {

// How long a scripted press waits for its button: 100 tries, 50 ms apart.
constexpr int kPressTries = 100;

// A user cannot press a disabled button; a script waits for the window to enable it
// (a choice made just before may still be loading, with the event loop turning). A
// press that comes to nothing would leave the modal window open for good.
void activate(QAbstractButton& button) {
  button.click();
}
void activate(QAction& action) {
  action.trigger();
}

// A button, or a command of a tool bar or menu (a QAction).
template <class Control>
void pressWhenEnabled(QPointer<Control> control, int triesLeft) {
  if (!control) return;
  if (control->isEnabled() || triesLeft <= 0) {
    if (!control->isEnabled())
      std::fprintf(stderr, "qdxhost gui: %s stayed disabled\n", qPrintable(control->objectName()));
    activate(*control);
    return;
  }
  QTimer::singleShot(50, control,
                     [control, triesLeft] { pressWhenEnabled(control, triesLeft - 1); });
}

}  // namespace

bool GuiSession::pressScripted(QWidget& window) {
  bool pressed = false;
  // Every next name the window has a button of is pressed there, in order.
  while (!m_options.press.empty()) {
    const QString name = QString::fromStdString(m_options.press.front());
    if (auto* button = window.findChild<QAbstractButton*>(name)) {
      QTimer::singleShot(0, button, [button] {
        pressWhenEnabled(QPointer<QAbstractButton>(button), kPressTries);
      });
    } else if (auto* action = window.findChild<QAction*>(name)) {
      QTimer::singleShot(0, action,
                         [action] { pressWhenEnabled(QPointer<QAction>(action), kPressTries); });
    } else {
      break;
    }
    m_options.press.pop_front();
    pressed = true;
  }
  return pressed;
}

namespace {

void printGuiUsage(FILE* out) {
  std::fprintf(out,
               "usage: qdxhost gui COMMAND [--db FILE] [--screenshot FILE] [--press NAME,...] "
               "[ARGS]\n");
  for (const GuiCommand& c : guiCommandTable()) std::fprintf(out, "  gui %s %s\n", c.name, c.usage);
}

int gui(std::span<const std::string> all) {
  if (all.empty()) {
    printGuiUsage(stderr);
    return 2;
  }
  const std::string name = all.front();
  for (const GuiCommand& c : guiCommandTable()) {
    if (name != c.name) continue;
    std::vector<std::string> args(all.begin() + 1, all.end());
    GuiOptions options = takeGuiOptions(args);
    GuiSession session(std::move(options));
    const int status = c.run(session, args);
    session.serveOpenWindows();
    if (!session.screenshotTaken()) {
      std::fprintf(stderr, "qdxhost gui %s: no window was shown to shoot\n", c.name);
      return 1;
    }
    return status;
  }
  std::fprintf(stderr, "qdxhost gui: unknown command '%s'\n", name.c_str());
  printGuiUsage(stderr);
  return 2;
}

}  // namespace
}  // namespace qdx::host

QDX_HOST_COMMAND(gui, "gui",
                 "COMMAND [--db FILE] [--screenshot FILE] [--press NAME,...] [ARGS]: a library "
                 "window on the sample database, as ADMIN (qdxhost gui alone lists them)",
                 qdx::host::gui)
