#include "shared/debug_viewer.h"

#include <QProcess>
#include <QString>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/files.h"
#include "platform/win/message.h"

namespace qdx {

namespace {

constexpr char16_t kViewerClass[] = u"TfmDebug";
constexpr char16_t kDebugKey[] = u"Software\\Quendrel\\MailMerge\\Debug";
constexpr char kViewerProgram[] = "QDXMMDebug.exe";
constexpr auto kViewerStartWait = std::chrono::milliseconds(3000);
constexpr std::string_view kLevel = "    ";

thread_local std::string t_indentation;

bool isBlank(std::u16string_view text) {
  return text.find_first_not_of(u" \t") == std::u16string_view::npos;
}

}  // namespace

const std::string& DebugIndentation() {
  return t_indentation;
}

std::string DebugViewerProgram() {
  RegKey key;
  if (key.open(HKEY_CURRENT_USER, kDebugKey, KEY_READ) == static_cast<LSTATUS>(ERROR_SUCCESS)) {
    try {
      if (auto value = key.readString(u"FilePath"); value && !isBlank(*value))
        return utf16ToUtf8(*value);
    } catch (const RegistryError&) {
      // A value of another type counts as missing.
    }
  }
  static const int anchor = 0;
  return (modulePath(&anchor).parent_path() / kViewerProgram).string();
}

HWND StartDebugViewer() {
  t_indentation.clear();
  const std::string program = DebugViewerProgram();
  std::error_code ec;
  if (program.find_first_not_of(' ') == std::string::npos ||
      !std::filesystem::is_regular_file(program, ec))
    return nullptr;
  // Started directly, never through a shell; no arguments.
  if (!QProcess::startDetached(QString::fromStdString(program), {})) return nullptr;
  const auto end = std::chrono::steady_clock::now() + kViewerStartWait;
  for (;;) {
    if (HWND viewer = FindWindowW(kViewerClass, nullptr)) return viewer;
    if (std::chrono::steady_clock::now() >= end) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::vector<BYTE> DebugMessagePayload(std::string_view indentedText, BYTE messageType) {
  std::vector<BYTE> payload;
  payload.reserve(indentedText.size() + 4);
  payload.push_back(0x01);
  payload.push_back(static_cast<BYTE>(messageType + 1));
  payload.insert(payload.end(), indentedText.begin(), indentedText.end());
  payload.push_back(0x00);  // end marker
  payload.push_back(0x00);  // the string's terminator
  return payload;
}

void SendDebugEx(std::string_view text, BYTE messageType) {
  HWND viewer = FindWindowW(kViewerClass, nullptr);
  if (!viewer) viewer = StartDebugViewer();
  if (!viewer) return;
  std::vector<BYTE> payload = DebugMessagePayload(t_indentation + std::string(text), messageType);
  COPYDATASTRUCT data;
  data.dwData = 0;
  data.cbData = static_cast<DWORD>(payload.size());
  data.lpData = payload.data();
  // wParam names the sender's application window, which these libraries do not have.
  SendMessageW(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

void SendDebug(std::string_view text) {
  SendDebugEx(text, 2);
}

void SendMethodEnter(std::string_view methodName) {
  t_indentation += kLevel;
  SendDebugEx("Entering " + std::string(methodName), 2);
}

void SendMethodExit(std::string_view methodName) {
  SendDebugEx("Exiting " + std::string(methodName), 2);
  t_indentation.erase(0, std::min(t_indentation.size(), kLevel.size()));
}

}  // namespace qdx
