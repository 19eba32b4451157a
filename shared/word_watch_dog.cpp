#include "shared/word_watch_dog.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/base/case_map.h"
#include "platform/base/unicode.h"
#include "platform/win/message.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

namespace fs = std::filesystem;

constexpr char16_t kWordClass[] = u"OpusApp";
constexpr UINT_PTR kTimerId = 1;
constexpr int kMaxText = 255;

BOOL collectWordWindow(HWND window, LPARAM list) {
  if (SameText(windowClassName(window), kWordClass)) {
    TWordWindow record;
    record.Window = window;
    record.ThreadId = GetWindowThreadProcessId(window, &record.ProcessId);
    reinterpret_cast<TWordWindowList*>(list)->push_back(record);
  }
  return TRUE;
}

BOOL takeFirstWindow(HWND window, LPARAM found) {
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;  // the newest comes first
}

// The popup the window most recently activated: the newest window it owns, or the
// window itself when it owns none.
HWND lastActivePopup(HWND window) {
  HWND popup = nullptr;
  EnumChildWindows(window, takeFirstWindow, reinterpret_cast<LPARAM>(&popup));
  return popup ? popup : window;
}

WideString limited(WideString text) {
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

WideString processPath(DWORD processId) {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(processId) + "/exe", error);
  return error ? WideString() : wideFromPath(exe);
}

}  // namespace

TWordWatchDog::TWordWatchDog(bool timerEnabled) {
  if (!timerEnabled) return;
  m_timerWindow = std::make_unique<MessageWindow>(
      u"TimerWordWatchDog", u"", [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_TIMER && wParam == kTimerId) {
          CheckWordDialogs();
          return LRESULT{0};
        }
        return DefWindowProcW(window, message, wParam, lParam);
      });
  SetTimer(m_timerWindow->handle(), kTimerId, kInterval, nullptr);
}

TWordWatchDog::~TWordWatchDog() {
  if (m_timerWindow) KillTimer(m_timerWindow->handle(), kTimerId);
}

void TWordWatchDog::CheckWordDialogs() {
  m_wordWindows.clear();
  EnumWindows(collectWordWindow, reinterpret_cast<LPARAM>(&m_wordWindows));
  for (const TWordWindow& word : m_wordWindows) {
    if (!IsWindow(word.Window)) continue;  // closed since the enumeration
    const HWND popup = lastActivePopup(word.Window);
    if (!popup || popup == word.Window || IsWindowEnabled(word.Window)) continue;
    const TWordDialogEvent& handler = IsWindowVisible(popup) ? m_onVisibleDialog : m_onHiddenDialog;
    if (!handler) continue;
    TWordDialogInfo info;
    info.WordWindow = word.Window;
    info.WordCaption = limited(windowText(word.Window));
    info.PopupWindow = popup;
    info.PopupCaption = limited(windowText(popup));
    info.PopupClass = limited(windowClassName(popup));
    info.ExePath = processPath(word.ProcessId);
    info.ProcessId = word.ProcessId;
    info.ThreadId = word.ThreadId;
    handler(this, info);
  }
}

int TWordWatchDog::GetWordProcessCount() {
  // Every job asks, and a system runs hundreds of processes: the list is read with one
  // open folder and a link read per process, nothing built for each.
  DIR* proc = ::opendir("/proc");
  if (!proc) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(proc)) {
    const char* name = entry->d_name;
    if (!*name || std::strspn(name, "0123456789") != std::strlen(name)) continue;
    char link[NAME_MAX + 8];
    std::snprintf(link, sizeof link, "%s/exe", name);
    // Other users' processes cannot be read; they are skipped.
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(::dirfd(proc), link, target, sizeof target);
    if (length <= 0) continue;
    // The name is matched by its bytes, ASCII letters without case, whatever the locale.
    const std::string upper = UpperCase(std::string_view(target, static_cast<std::size_t>(length)));
    if (upper.find("WINWORD.EXE") != std::string::npos) ++count;
  }
  ::closedir(proc);
  return count;
}

TCustomWordWatchDogThread::TCustomWordWatchDogThread() = default;
TCustomWordWatchDogThread::~TCustomWordWatchDogThread() = default;

void TCustomWordWatchDogThread::DoNotify() {
  const int value = m_pending.exchange(0);
  if (OnNotify && value != 0)
    OnNotify(this, value);
  else if (value != 0)
    m_pending = value;
}

bool ForceForegroundWindow(HWND window) {
  // The window table has no z-order to change: a window that exists is as far to
  // the front as it can be.
  return IsWindow(window) != FALSE;
}

bool IsWordPrintingCaption(WideStringView caption) {
  for (const char16_t* printing : {u"Printing", u"Impression en cours", u"Gedruckt wird"})
    if (WideCompareText(caption, printing) == 0) return true;
  return false;
}

}  // namespace qdx
