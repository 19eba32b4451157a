// The window table and the window calls.
#include "platform/win/window.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <algorithm>

#include "platform/com/hresult.h"
#include "platform/win/process.h"
#include "platform/win/widget_backend.h"
#include "platform/win/window_internal.h"

namespace qdx::win_detail {

WindowTable& table() {
  static WindowTable* t = new WindowTable;
  return *t;
}

std::shared_ptr<WindowRecord> findRecord(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == t.windows.end() ? nullptr : it->second;
}

HWND addWindow(std::shared_ptr<WindowRecord> record) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  // Handles are never reused, so a stale handle can only ever fail.
  const std::uintptr_t value = t.nextHandle;
  t.nextHandle += 2;
  record->hwnd = reinterpret_cast<HWND>(value);
  t.windows.emplace(value, record);
  return record->hwnd;
}

void removeWindow(HWND hwnd) {
  std::shared_ptr<WindowRecord> record;
  {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it == t.windows.end()) return;
    record = it->second;
    t.windows.erase(it);
  }
  if (auto queue = record->queue.lock()) {
    std::lock_guard lock(queue->mutex);
    std::erase_if(queue->timers, [hwnd](const Timer& timer) { return timer.hwnd == hwnd; });
  }
}

LRESULT callProcedure(const std::shared_ptr<WindowRecord>& record, UINT msg, WPARAM wParam,
                      LPARAM lParam) {
  if (record->procedure) return record->procedure(record->hwnd, msg, wParam, lParam);
  return DefWindowProcW(record->hwnd, msg, wParam, lParam);
}

}  // namespace qdx::win_detail

using namespace qdx::win_detail;

namespace {

QString toQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

bool sameName(std::u16string_view a, std::u16string_view b) {
  return toQString(a).compare(toQString(b), Qt::CaseInsensitive) == 0;
}

struct ClassEntry {
  HINSTANCE instance;
  std::u16string name;
  UINT style;
  WNDPROC proc;
};

struct ClassTable {
  std::mutex mutex;
  std::vector<ClassEntry> classes;
  ATOM nextAtom = 0xC000;
};

ClassTable& classTable() {
  static ClassTable* t = new ClassTable;
  return *t;
}

std::vector<ClassEntry>::iterator findClass(ClassTable& t, HINSTANCE instance,
                                            std::u16string_view name) {
  return std::find_if(t.classes.begin(), t.classes.end(), [&](const ClassEntry& e) {
    return e.instance == instance && sameName(e.name, name);
  });
}

// Windows in the platform's enumeration order: newest (topmost) first.
std::vector<std::shared_ptr<WindowRecord>> windowsUnder(HWND parent) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  std::vector<std::shared_ptr<WindowRecord>> result;
  for (auto it = t.windows.rbegin(); it != t.windows.rend(); ++it)
    if (it->second->parent == parent) result.push_back(it->second);
  return result;
}

bool matches(const WindowRecord& record, LPCWSTR className, LPCWSTR windowName) {
  std::lock_guard lock(table().mutex);  // title may change while we read it
  if (className && !sameName(record.className, className)) return false;
  if (windowName && !sameName(record.title, windowName)) return false;
  return true;
}

int copyOut(const std::u16string& text, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  const int n = std::min<int>(static_cast<int>(text.size()), maxCount - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = u'\0';
  return n;
}

std::shared_ptr<WindowRecord> recordOrError(HWND hWnd) {
  auto record = findRecord(hWnd);
  if (!record) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return record;
}

// Runs fn with the widgets backend on the widget's thread: directly when we are on it,
// else queued. A registered widget means its library, and so the backend, is loaded.
template <typename Fn>
void onWidgetThread(QObject* widget, Fn fn) {
  WidgetBackend* backend = installedWidgetBackend();
  if (!widget || !backend) return;
  if (widget->thread() == QThread::currentThread()) {
    fn(*backend, widget);
  } else {
    QPointer<QObject> guard(widget);
    QMetaObject::invokeMethod(
        widget,
        [guard, backend, fn] {
          if (guard) fn(*backend, guard.data());
        },
        Qt::QueuedConnection);
  }
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* wndClass) {
  if (!wndClass || !wndClass->lpszClassName || !*wndClass->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& t = classTable();
  std::lock_guard lock(t.mutex);
  if (findClass(t, wndClass->hInstance, wndClass->lpszClassName) != t.classes.end()) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  t.classes.push_back(
      {wndClass->hInstance, wndClass->lpszClassName, wndClass->style, wndClass->lpfnWndProc});
  return t.nextAtom++;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  if (!className) return FALSE;
  auto& t = classTable();
  std::lock_guard lock(t.mutex);
  auto it = findClass(t, instance, className);
  if (it == t.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  t.classes.erase(it);
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wndClass) {
  if (!className || !wndClass) return FALSE;
  auto& t = classTable();
  std::lock_guard lock(t.mutex);
  auto it = findClass(t, instance, className);
  if (it == t.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wndClass->style = it->style;
  wndClass->lpfnWndProc = it->proc;
  wndClass->hInstance = it->instance;
  wndClass->lpszClassName = className;
  return TRUE;
}

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR windowName, DWORD style, int, int, int, int,
                     HWND parent, void*, HINSTANCE instance, void*) {
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WNDPROC proc = nullptr;
  {
    auto& t = classTable();
    std::lock_guard lock(t.mutex);
    auto it = findClass(t, instance, className);
    if (it == t.classes.end()) {
      // The platform falls back to a class of any module with that name.
      it = std::find_if(t.classes.begin(), t.classes.end(),
                        [&](const ClassEntry& e) { return sameName(e.name, className); });
    }
    if (it == t.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    proc = it->proc;
  }
  if (parent && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  qdx::WindowProcedure procedure;
  if (proc) procedure = [proc](HWND h, UINT m, WPARAM w, LPARAM l) { return proc(h, m, w, l); };
  HWND hwnd = qdx::createMessageWindow(className, windowName ? windowName : u"",
                                       std::move(procedure), parent);
  auto record = findRecord(hwnd);
  std::lock_guard lock(table().mutex);  // the window is already findable from other threads
  record->visible = (style & WS_VISIBLE) != 0;
  record->enabled = (style & WS_DISABLED) == 0;
  return hwnd;
}

BOOL DestroyWindow(HWND hWnd) {
  auto record = recordOrError(hWnd);
  if (!record) return FALSE;
  if (record->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  for (auto& child : windowsUnder(hWnd)) DestroyWindow(child->hwnd);
  if (record->widget) {
    removeWindow(hWnd);
    if (WidgetBackend* backend = installedWidgetBackend())
      backend->setVisible(record->widget.data(), false);
    return TRUE;
  }
  callProcedure(record, WM_DESTROY, 0, 0);
  removeWindow(hWnd);
  return TRUE;
}

LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) DestroyWindow(hWnd);
  return 0;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  bool started = childAfter == nullptr;
  for (auto& record : windowsUnder(parent)) {
    if (!started) {
      started = record->hwnd == childAfter;
      continue;
    }
    if (matches(*record, className, windowName)) return record->hwnd;
  }
  return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  for (auto& record : windowsUnder(nullptr))
    if (IsWindow(record->hwnd) && !proc(record->hwnd, lParam)) break;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc || !parent) return FALSE;
  // Depth first, each child before its own children, as the platform walks them.
  std::function<bool(HWND)> walk = [&](HWND under) {
    for (auto& record : windowsUnder(under)) {
      if (!IsWindow(record->hwnd)) continue;
      if (!proc(record->hwnd, lParam)) return false;
      if (!walk(record->hwnd)) return false;
    }
    return true;
  };
  walk(parent);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) {
  return findRecord(hWnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  auto record = findRecord(hWnd);
  if (!record) return FALSE;
  std::lock_guard lock(table().mutex);
  return record->visible ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
  auto record = findRecord(hWnd);
  if (!record) return FALSE;
  std::lock_guard lock(table().mutex);
  return record->enabled ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL enable) {
  auto record = recordOrError(hWnd);
  if (!record) return FALSE;
  bool wasDisabled;
  {
    std::lock_guard lock(table().mutex);
    wasDisabled = !record->enabled;
    record->enabled = enable != FALSE;
  }
  onWidgetThread(record->widget.data(), [enable](WidgetBackend& backend, QObject* w) {
    backend.setEnabled(w, enable != FALSE);
  });
  return wasDisabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hWnd, int command) {
  auto record = recordOrError(hWnd);
  if (!record) return FALSE;
  const bool show = command != SW_HIDE;
  bool wasVisible;
  {
    std::lock_guard lock(table().mutex);
    wasVisible = record->visible;
    record->visible = show;
  }
  onWidgetThread(record->widget.data(),
                 [show](WidgetBackend& backend, QObject* w) { backend.setVisible(w, show); });
  return wasVisible ? TRUE : FALSE;
}

HWND GetParent(HWND hWnd) {
  auto record = findRecord(hWnd);
  return record ? record->parent : nullptr;
}

DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* processId) {
  auto record = recordOrError(hWnd);
  if (!record) return 0;
  if (processId) *processId = record->processId;
  return record->threadId;
}

int GetClassNameW(HWND hWnd, LPWSTR buffer, int maxCount) {
  auto record = recordOrError(hWnd);
  return record ? copyOut(record->className, buffer, maxCount) : 0;
}

int GetWindowTextW(HWND hWnd, LPWSTR buffer, int maxCount) {
  return copyOut(qdx::windowText(hWnd), buffer, maxCount);
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR text) {
  auto record = recordOrError(hWnd);
  if (!record) return FALSE;
  std::u16string title = text ? text : u"";
  {
    std::lock_guard lock(table().mutex);
    record->title = title;
  }
  onWidgetThread(record->widget.data(),
                 [title](WidgetBackend& backend, QObject* w) { backend.setTitle(w, title); });
  return TRUE;
}

HWND GetActiveWindow() {
  if (!widgetApplicationExists()) return nullptr;
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return nullptr;
  // Without the widgets library no window is registered, so none can be active.
  WidgetBackend* backend = installedWidgetBackend();
  return backend ? backend->activeWindow() : nullptr;
}

namespace qdx {

HWND createMessageWindow(std::u16string_view className, std::u16string_view title,
                         WindowProcedure procedure, HWND parent) {
  auto record = std::make_shared<WindowRecord>();
  record->className = className;
  record->title = title;
  record->parent = parent;
  record->threadId = GetCurrentThreadId();
  record->processId = GetCurrentProcessId();
  record->procedure = std::move(procedure);
  record->queue = currentQueue();
  return addWindow(std::move(record));
}

MessageWindow::MessageWindow(std::u16string_view className, std::u16string_view title,
                             WindowProcedure procedure)
    : m_handle(createMessageWindow(className, title, std::move(procedure))) {}

MessageWindow::~MessageWindow() {
  DestroyWindow(m_handle);
}

std::u16string windowClassName(HWND hWnd) {
  auto record = findRecord(hWnd);
  return record ? record->className : std::u16string();
}

std::u16string windowText(HWND hWnd) {
  auto record = findRecord(hWnd);
  if (!record) return {};
  std::lock_guard lock(table().mutex);
  return record->title;
}

}  // namespace qdx
