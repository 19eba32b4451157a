#include "ui/framework/mm_help.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QTabWidget>
#include <QUrl>
#include <memory>

#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

constexpr char kSystemHelpFolder[] = "/usr/share/help/";

struct HelpState {
  bool enabled = false;
  std::filesystem::path directory;
  std::string helpFile;
  std::unique_ptr<THelpHandler> handler;
};

// Never destroyed: the library's unload step (HelpShutdown) may run after the
// process's exit-time destructors, and must not find the handler freed twice.
HelpState& state() {
  static HelpState& s = *new HelpState;
  return s;
}

std::filesystem::path withSlash(std::filesystem::path folder) {
  folder /= "";
  return folder;
}

int contextOf(const QObject* object) {
  return object->property("helpContext").toInt();
}

}  // namespace

std::filesystem::path ComputeHelpDirectory(const std::filesystem::path& libraryFolder) {
  std::error_code ec;
  if (std::filesystem::exists(libraryFolder / kHelpFileName, ec)) return withSlash(libraryFolder);
  RegKey key;
  if (key.open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\HTML Help", KEY_READ) ==
      ERROR_SUCCESS) {
    if (auto registered = key.readString(utf8ToUtf16(kHelpFileName))) {
      const std::filesystem::path path = pathFromWide(*registered);
      if (!registered->empty() && std::filesystem::exists(path, ec))
        return withSlash(path.parent_path());
    }
  }
  return kSystemHelpFolder;
}

int HelpContextFor(QWidget* form, int given) {
  if (!form) return given;
  for (QWidget* w = form->focusWidget(); w && w != form; w = w->parentWidget())
    if (const int context = contextOf(w)) return context;
  if (given) return given;
  for (QObject* child : form->children()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(child)) {
      if (QWidget* page = tabs->currentWidget())
        if (const int context = contextOf(page)) return context;
      break;
    }
  }
  return contextOf(form);
}

bool ShowHelpFor(QWidget* window, int context) {
  return requestHelp(HelpContextFor(window, context));
}

void ConnectHelpButton(QAbstractButton* button, QWidget* window, int context) {
  QObject::connect(button, &QAbstractButton::clicked, window,
                   [window, context] { ShowHelpFor(window, context); });
}

void HelpStartup(const std::filesystem::path& libraryFolder) {
  HelpState& s = state();
  s.enabled = true;
  s.directory.clear();
  // Without an application object there is no help.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  s.directory = ComputeHelpDirectory(libraryFolder);
  OutputDebugStringA(("HelpFileDirectory: " + s.directory.string()).c_str());
}

void HelpShutdown() {
  HelpState& s = state();
  s.enabled = false;
  s.handler.reset();
}

const std::filesystem::path& HelpDirectory() {
  return state().directory;
}

void SetHelpFile(const std::string& name) {
  state().helpFile = name;
}

namespace {
constexpr char kNoApplication[] = "No application available to hook to!";
}  // namespace

THelpHandler* SetHelpHandler() {
  HelpState& s = state();
  if (!s.handler && s.enabled) {
    // A host without a Qt application is the usual case, not a failure: say so without
    // raising, since every raise in the library is reported, debug information and all.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
      OutputDebugStringA((std::string("Error in SetHelpHandler: ") + kNoApplication).c_str());
      return nullptr;
    }
    try {
      s.handler = std::make_unique<THelpHandler>();
    } catch (const Exception& e) {
      OutputDebugStringA((std::string("Error in SetHelpHandler: ") + e.what()).c_str());
    }
  }
  return s.handler.get();
}

THelpHandler::THelpHandler() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) throw Exception(kNoApplication);
  app->installEventFilter(this);
  // A message box's Help button names its own context: no form's context replaces it.
  setHelpRequestHandler([this](int context) { ShowPage(context); });
}

THelpHandler::~THelpHandler() {
  setHelpRequestHandler(nullptr);
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

std::filesystem::path THelpHandler::GetHelpFile() const {
  const QString own = qApp ? qApp->property("helpFile").toString() : QString();
  if (!own.isEmpty()) return own.toStdString();
  return HelpDirectory() / state().helpFile;
}

bool THelpHandler::OnHelp(UINT command, int data) {
  QWidget* form = QApplication::activeWindow();
  if ((command == HELP_CONTEXT || command == HELP_CONTEXTPOPUP) && form)
    ShowHelpFor(form, data);
  else
    requestHelp(data);
  return false;
}

void THelpHandler::ShowPage(int context) {
  const std::filesystem::path page =
      GetHelpFile() / (context ? std::to_string(context) + ".html" : std::string("index.html"));
  std::error_code ec;
  const bool shown = std::filesystem::exists(page, ec) &&
                     QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
  if (!shown)
    MessageBoxW(nullptr, u"MS Html Help is not installed on this PC.",
                ws(QApplication::applicationDisplayName()).c_str(), MB_OK | MB_ICONERROR);
}

bool THelpHandler::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
      watched->isWidgetType()) {
    // The window the key was pressed in, which need not be the active one.
    ShowHelpFor(static_cast<QWidget*>(watched)->window());
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qdx
