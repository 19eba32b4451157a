#include "ui/framework/word_outlook_checks.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "shared/mapi_loader.h"
#include "shared/terminal_services.h"
#include "shared/wide_string_util.h"
#include "shared/word_watch_dog.h"
#include "ui/framework/owner_window.h"
#include "ui/framework/utils.h"

namespace qdx {
namespace {

constexpr char16_t kWordWindowClass[] = u"OpusApp";
constexpr char16_t kWordProgId[] = u"Word.Application";
constexpr char16_t kOutlookProgId[] = u"Outlook.Application";

constexpr char16_t kWarningCaption[] = u"Warning";
constexpr char16_t kQuitWord[] = u"You must quit Word before proceeding.";
constexpr char16_t kQuitWordHidden[] =
    u"You must quit Word before proceeding. Use the Task Manager to terminate WINWORD.EXE.";
constexpr char kHungWords[] =
    "There are %d instances of Microsoft Word running. One or more instances may be hung. "
    "Mail Merge cannot proceed until the hung instances have been terminated. You may need to "
    "use Task Manager to terminate WINWORD.EXE.";

// The values of Outlook's "EditorPreference" that make Word its mail editor.
constexpr std::array<DWORD, 3> kWordEditorPreferences = {0x10001, 0x20001, 0x30001};

BOOL findVisibleWord(HWND window, LPARAM found) {
  WCHAR className[64] = {};
  GetClassNameW(window, className, static_cast<int>(std::size(className)));
  if (SameText(std::u16string_view(className), kWordWindowClass) && IsWindowVisible(window)) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
  }
  return TRUE;
}

bool isRunning(const char16_t* progId) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(progId, &clsid))) return false;
  ComPtr<IUnknown> active;
  return SUCCEEDED(GetActiveObject(clsid, nullptr, active.put()));
}

// The default value of an HKCR key; nullopt when the key is missing.
std::optional<WideString> classesDefault(const WideString& path) {
  RegKey key;
  if (key.open(HKEY_CLASSES_ROOT, path, KEY_READ) != ERROR_SUCCESS) return std::nullopt;
  return key.readString(u"").value_or(u"");
}

// The program file of a server command line: the text between leading quotes, or
// the text up to the blank after its ".EXE" or ".SO"; the whole line otherwise.
WideString serverProgramPath(const WideString& commandLine) {
  if (!commandLine.empty() && commandLine.front() == u'"') {
    const std::size_t close = commandLine.find(u'"', 1);
    return close == WideString::npos ? commandLine.substr(1) : commandLine.substr(1, close - 1);
  }
  const WideString upper = WideUpperCase(commandLine);
  for (const WideStringView suffix : {u".EXE ", u".SO "}) {
    const std::size_t at = upper.find(suffix);
    if (at != WideString::npos) return commandLine.substr(0, at + suffix.size() - 1);
  }
  return commandLine;
}

const char16_t* outlookVersionText(int code) {
  switch (code) {
    case kOutlook80:
      return u"8.0";
    case kOutlook85:
      return u"8.5";
    case kOutlook9:
      return u"9.0";
    case kOutlook10:
      return u"10.0";
    case kOutlook11:
      return u"11.0";
    default:
      return nullptr;
  }
}

int warn(const WideString& text) {
  return MessageBoxW(LibraryOwnerWnd(), text.c_str(), kWarningCaption,
                     MB_RETRYCANCEL | MB_ICONWARNING);
}

}  // namespace

bool IsWordWindowVisible() {
  bool found = false;
  EnumWindows(findVisibleWord, reinterpret_cast<LPARAM>(&found));
  return found;
}

bool IsWordRunning() {
  return isRunning(kWordProgId);
}

bool IsOutlookRunning() {
  return isRunning(kOutlookProgId);
}

bool OutlookUsesWordEditor() {
  const char16_t* version = outlookVersionText(GetOutlookVersion());
  if (!version) return false;
  RegKey options;
  if (options.open(
          HKEY_CURRENT_USER,
          u"Software\\Microsoft\\Office\\" + WideString(version) + u"\\Outlook\\Options\\Mail",
          KEY_READ) == ERROR_SUCCESS) {
    if (const auto preference = options.readDword(u"EditorPreference"))
      return std::find(kWordEditorPreferences.begin(), kWordEditorPreferences.end(), *preference) !=
             kWordEditorPreferences.end();
  }
  return GetOutlookMajorVersion() > 9;
}

int GetOutlookVersion() {
  try {
    std::uint32_t major = 0, minor = 0, release = 0, build = 0;
    if (!GetServerVersion("Outlook.Application", major, minor, release, build))
      return kOutlookNotRegistered;
    switch (major) {
      case 8:
        return minor == 0 ? kOutlook80 : minor == 5 ? kOutlook85 : kOutlookOther;
      case 9:
        return kOutlook9;
      case 10:
        return kOutlook10;
      case 11:
        return kOutlook11;
      default:
        return kOutlookOther;
    }
  } catch (const std::exception&) {
    return kOutlookProbeFailed;
  }
}

bool GetServerVersion(std::string_view progId, std::uint32_t& major, std::uint32_t& minor,
                      std::uint32_t& release, std::uint32_t& build) {
  major = minor = release = build = 0;
  const WideString name = ansiToWide(progId);
  const auto current = classesDefault(name + u"\\CurVer");
  if (!current || current->empty()) return false;
  const auto clsid = classesDefault(*current + u"\\CLSID");
  if (!clsid || clsid->empty()) return false;
  const auto commandLine = classesDefault(u"CLSID\\" + *clsid + u"\\LocalServer32");
  if (!commandLine) return false;
  const WideString path = serverProgramPath(*commandLine);
  if (path.empty() || !WideFileExists(path)) return false;
  GetFileVersion(path, major, minor, release, build);
  return true;
}

bool IsWordInUse(bool& wordWindowVisible) {
  wordWindowVisible = IsWordWindowVisible();
  const bool outlookEditsWithWord = OutlookUsesWordEditor();
  const bool wordRunning = IsWordRunning();
  const bool outlookRunning = IsOutlookRunning();
  return (wordWindowVisible || wordRunning) && !(outlookRunning && outlookEditsWithWord);
}

bool EnsureWordIsFree() {
  for (;;) {
    bool visible = false;
    if (IsWordInUse(visible)) {
      if (warn(visible ? kQuitWord : kQuitWordHidden) != IDRETRY) return false;
      continue;
    }
    const int count = TWordWatchDog::GetWordProcessCount();
    if (count < 2 || IsRemoteSession()) return true;
    if (warn(ansiToWide(Format(kHungWords, {count}))) != IDRETRY) return false;
  }
}

void StartComForLibrary() {
  CoInitialize(nullptr);
}

void StopComForLibrary() {
  CoUninitialize();
}

}  // namespace qdx
