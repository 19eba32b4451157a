#include "shared/browser_window.h"

#include <atomic>
#include <cctype>

#include "platform/base/case_map.h"
#include "platform/win/process.h"

namespace qdx {

namespace {

constexpr char16_t kHostFrameClass[] = u"TmdiMain";
// The browser's frame and the page view inside it (qdxbrowser registers both).
constexpr char16_t kBrowserFrameClass[] = u"IEFrame";
constexpr char16_t kPageViewClass[] = u"Internet Explorer_Server";

std::atomic<HWND> g_ownerWindow{nullptr};
std::atomic<int> g_scodefProcessId{-1};

struct Search {
  int scodef;
  HWND found = nullptr;
};

BOOL isPageView(HWND hwnd, LPARAM lParam) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != GetCurrentProcessId() || toUpper(windowClassName(hwnd)) != toUpper(kPageViewClass))
    return TRUE;
  reinterpret_cast<Search*>(lParam)->found = hwnd;
  return FALSE;
}

BOOL qualifies(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  const bool ours = pid == GetCurrentProcessId() ||
                    (search->scodef >= 0 && pid == static_cast<DWORD>(search->scodef));
  if (!ours || !IsWindowVisible(hwnd)) return TRUE;
  const std::u16string cls = toUpper(windowClassName(hwnd));
  OutputDebugStringW((u"Owner window search: " + windowClassName(hwnd)).c_str());
  if (cls == toUpper(kHostFrameClass)) {
    search->found = hwnd;
    return FALSE;
  }
  if (cls != toUpper(kBrowserFrameClass)) return TRUE;
  // A frame without a page view of ours (another tab's, or one still loading) does
  // not end the search: a later frame may hold it.
  EnumChildWindows(hwnd, &isPageView, reinterpret_cast<LPARAM>(search));
  return search->found ? FALSE : TRUE;
}

bool isHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

int ParseScodefProcessId(std::u16string_view commandLine) {
  const std::u16string upper = toUpper(commandLine);
  const auto start = upper.find(u"SCODEF:");
  if (start == std::u16string::npos) return -1;
  const auto blank = upper.find(u' ', start + 1);
  if (blank == std::u16string::npos) return -1;
  const std::u16string_view digits =
      std::u16string_view(upper).substr(start + 7, blank - (start + 7));
  if (digits.empty() || digits.size() > 9) return -1;
  int value = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

void InitializeOwnerWindow() {
  if (!IsWebClient) return;
  // The parameters joined as the process's command line: no blank after the last one.
  const auto args = commandLineArguments();
  std::u16string commandLine;
  for (std::size_t i = 0; i < args.size(); ++i) commandLine += (i ? u" " : u"") + args[i];
  const int scodef = ParseScodefProcessId(commandLine);
  g_scodefProcessId = scodef;
  Search search{scodef};
  EnumWindows(&qualifies, reinterpret_cast<LPARAM>(&search));
  g_ownerWindow = search.found && IsWindow(search.found) ? search.found : GetActiveWindow();
}

HWND OwnerWindow() {
  return g_ownerWindow;
}
int ScodefProcessId() {
  return g_scodefProcessId;
}

bool CrackURL(std::string_view url, TUrlParts& parts) {
  parts = {};
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return false;
  for (const char c : url.substr(0, schemeEnd))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  const std::size_t authority = schemeEnd + 3;
  std::size_t pathStart = url.find_first_of("/?#", authority);
  if (pathStart == std::string_view::npos) pathStart = url.size();
  const std::string_view auth = url.substr(authority, pathStart - authority);
  std::size_t hostStart = authority;
  if (const auto at = auth.rfind('@'); at != std::string_view::npos) {
    hostStart = authority + at + 1;
    parts.userName = std::string(url.substr(authority));
    if (const auto colon = auth.find(':'); colon != std::string_view::npos && colon < at)
      parts.password = std::string(url.substr(authority + colon + 1));
  }
  if (hostStart == pathStart) return false;  // no host
  parts.scheme = std::string(url);
  parts.host = std::string(url.substr(hostStart));
  parts.path = std::string(url.substr(pathStart));
  if (const auto extra = url.find_first_of("?#", pathStart); extra != std::string_view::npos)
    parts.extraInfo = std::string(url.substr(extra));
  return true;
}

std::string GetServerFromURL(std::string_view url) {
  TUrlParts parts;
  if (!CrackURL(url, parts)) return {};
  std::string server = parts.host;
  if (!parts.path.empty()) {
    if (const auto at = server.find(parts.path); at != std::string::npos)
      server.erase(at, parts.path.size());
  }
  return server;
}

bool IsGUIDString(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !isHex(text[i])) return false;
  }
  return true;
}

bool IsGUIDString(WideStringView text) {
  std::string narrow;
  for (const char16_t c : text) {
    if (c > 0x7F) return false;
    narrow += static_cast<char>(c);
  }
  return IsGUIDString(narrow);
}

std::string EnsureTrailingPeriod(std::string_view text) {
  std::string result(text);
  if (result.empty() || result.back() != '.') result += '.';
  return result;
}

WideString EnsureTrailingPeriod(WideStringView text) {
  WideString result(text);
  if (result.empty() || result.back() != u'.') result += u'.';
  return result;
}

}  // namespace qdx
