#include "shared/cookies.h"

#include <mutex>
#include <utility>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/win/process.h"
#include "shared/scrambler.h"

namespace qdx {

namespace {

constexpr std::string_view kForwardedNames[] = {"ASP.NET_SessionId", ".QDXAUTH", "qdxweb",
                                                ".LOGON_USER"};
constexpr std::string_view kUserNamePrefix = "X-UserName:";
constexpr std::u16string_view kSetCookie = u"SET-COOKIE:";

// The cookie-header lock, one per library.
std::mutex g_cookieHeaderLock;

WideString trim(WideStringView text) {
  const auto first = text.find_first_not_of(u" \t\r\n");
  if (first == WideStringView::npos) return {};
  const auto last = text.find_last_not_of(u" \t\r\n");
  return WideString(text.substr(first, last - first + 1));
}

bool endsAHeader(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

TCookie& TCookies::Add() {
  return m_items.emplace_back();
}

TCookie& TCookies::Add(WideString name, WideString value) {
  return m_items.emplace_back(TCookie{std::move(name), std::move(value)});
}

WideString TCookies::GetValue(WideStringView name) const {
  const WideString wanted = toUpper(name);
  for (const auto& cookie : m_items)
    if (toUpper(cookie.Name) == wanted) return cookie.Value;
  return {};
}

TCookies ParseSetCookieHeaders(WideStringView headerBlock) {
  TCookies cookies;
  std::size_t pos = 0;
  while (pos <= headerBlock.size()) {
    std::size_t end = headerBlock.find(u'\n', pos);
    if (end == WideStringView::npos) end = headerBlock.size();
    const WideString line = trim(headerBlock.substr(pos, end - pos));
    pos = end + 1;
    if (!toUpper(line).starts_with(kSetCookie)) continue;
    // The first item up to ';' holds name=value; the attributes after it are dropped.
    const WideString first =
        trim(WideStringView(line).substr(kSetCookie.size(), line.find(u';') - kSetCookie.size()));
    const auto eq = first.find(u'=');
    TCookie& cookie = cookies.Add();
    cookie.Name = trim(WideStringView(first).substr(0, eq));
    cookie.Value =
        eq == WideString::npos ? WideString() : trim(WideStringView(first).substr(eq + 1));
  }
  return cookies;
}

bool IsForwardedCookieName(std::string_view ansiName) {
  if (ansiName.empty()) return false;
  for (const auto name : kForwardedNames)
    if (AnsiUpperCase(ansiName) == AnsiUpperCase(name)) return true;
  return ansiName.starts_with(kUserNamePrefix);
}

void AddCookies(const TCookies& cookies, const RequestHeaderSetter& setRequestHeader,
                const CookieUnscrambler& unscramble) {
  std::lock_guard lock(g_cookieHeaderLock);
  if (cookies.Count() == 0) {
    OutputDebugStringA("AddCookies: NO COOKIES");
    return;
  }
  std::string header;
  for (std::size_t i = 0; i < cookies.Count(); ++i) {
    const TCookie& cookie = cookies.GetItem(i);
    std::string name = wideToAnsi(cookie.Name);
    if (!IsForwardedCookieName(name)) continue;
    // A scrambled user-name cookie name that does not unscramble fails the request.
    if (name.starts_with(kUserNamePrefix))
      name = unscramble(std::string_view(name).substr(kUserNamePrefix.size()));
    std::string value = wideToAnsi(cookie.Value);
    if (!value.empty()) {
      try {
        value = unscramble(value);
      } catch (const std::exception&) {
        // Sent as handed in; only the cookie's name is reported, never its value.
        OutputDebugStringA(("AddCookies - error decrypting the value of cookie " +
                            (endsAHeader(name) ? std::string("(unprintable name)") : name))
                               .c_str());
      }
    }
    if (endsAHeader(name) || endsAHeader(value)) {
      OutputDebugStringA("AddCookies - a cookie holding a line break was left out");
      continue;
    }
    header += name + "=" + value + ";";
  }
  setRequestHeader(kRequestHeader, kRequestHeaderValue);
  setRequestHeader(kCookiesHeader, header);
}

void AddCookies(const TCookies& cookies, const RequestHeaderSetter& setRequestHeader) {
  const std::string key = cookieScramblerKey();
  AddCookies(cookies, setRequestHeader,
             [&key](std::string_view scrambled) { return CryptString(scrambled, key, false); });
}

}  // namespace qdx
