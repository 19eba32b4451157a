// Cookies: Set-Cookie parsing and the forwarding headers.
#include "shared/cookies.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "platform/base/code_page.h"
#include "platform/win/process.h"
#include "shared/scrambler.h"
#include "tests/common/test_support.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A stand-in for the scrambler: "S(" + text + ")" unscrambles to text, anything else
// is malformed. The cookie code must only rely on unscrambling or failing.
std::string fakeUnscramble(std::string_view scrambled) {
  if (scrambled.size() < 3 || !scrambled.starts_with("S(") || !scrambled.ends_with(")"))
    throw std::invalid_argument("not a scrambled text");
  return std::string(scrambled.substr(2, scrambled.size() - 3));
}

struct Capture {
  Headers headers;
  std::vector<std::u16string> debug;
  qdx::test::RestoreOnExit handler = qdx::test::replaceUntilExit(
      qdx::setDebugOutputHandler, [this](std::u16string_view t) { debug.emplace_back(t); });
  void run(const qdx::TCookies& cookies) {
    qdx::AddCookies(
        cookies, [this](const std::string& n, const std::string& v) { headers.emplace_back(n, v); },
        fakeUnscramble);
  }
};

qdx::TCookies cookiesOf(std::initializer_list<std::pair<std::u16string, std::u16string>> list) {
  qdx::TCookies cookies;
  for (const auto& [name, value] : list) {
    auto& c = cookies.Add();
    c.Name = name;
    c.Value = value;
  }
  return cookies;
}

TEST(Cookies, SetCookieLinesBecomeCookies) {
  const auto cookies = qdx::ParseSetCookieHeaders(
      u"HTTP/1.1 500 Internal Server Error\r\n"
      u"Content-Type: application/x-zip-compressed\r\n"
      u"Set-Cookie: Error=True; path=/\r\n"
      u"set-cookie:ErrorCode = 12 ;HttpOnly\r\n"
      u"SET-COOKIE: ErrorUserMsg=a=b\r\n"
      u"Set-Cookie: Error=Second\r\n");
  ASSERT_EQ(cookies.Count(), 4u);
  EXPECT_EQ(cookies.GetItem(0).Name, u"Error");
  EXPECT_EQ(cookies.GetItem(0).Value, u"True");
  EXPECT_EQ(cookies.GetItem(1).Name, u"ErrorCode");
  EXPECT_EQ(cookies.GetItem(1).Value, u"12");
  EXPECT_EQ(cookies.GetValue(u"errorusermsg"), u"a=b");
  EXPECT_EQ(cookies.GetValue(u"ERROR"), u"True");  // the first of a repeated name
  EXPECT_EQ(cookies.GetValue(u"ErrorLogMsg"), u"");
}

TEST(Cookies, ForwardedNames) {
  struct Case {
    const char* name;
    bool forwarded;
  };
  const Case cases[] = {
      {"ASP.NET_SessionId", true},
      {".qdxauth", true},
      {"QDXWEB", true},
      {".LOGON_USER", true},
      {"X-UserName:S(bob)", true},
      {"x-username:S(bob)", false},
      {"Other", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qdx::IsForwardedCookieName(c.name), c.forwarded) << c.name;
}

TEST(Cookies, HeadersCarryTheForwardedCookiesUnscrambledInOrder) {
  Capture capture;
  capture.run(cookiesOf({{u"ASP.NET_SessionId", u"S(abc123)"},
                         {u"Unlisted", u"S(zzz)"},
                         {u".qdxauth", u"S(TOKEN)"},
                         {u"X-UserName:S(jsmith)", u"S(yes)"},
                         {u"qdxweb", u""}}));
  EXPECT_EQ(capture.headers,
            (Headers{{"X-Torvale-Quendrel-Request", "Torvale Quendrel Mail Merge"},
                     {"X-Torvale-Quendrel-Cookies",
                      "ASP.NET_SessionId=abc123;.qdxauth=TOKEN;jsmith=yes;qdxweb=;"}}));
}

TEST(Cookies, NoCookiesNoHeadersOnlyUnlistedAnEmptyCookieHeader) {
  Capture none;
  none.run({});
  EXPECT_TRUE(none.headers.empty());
  EXPECT_EQ(none.debug, (std::vector<std::u16string>{u"AddCookies: NO COOKIES"}));

  Capture unlisted;
  unlisted.run(cookiesOf({{u"Other", u"S(x)"}}));
  EXPECT_EQ(unlisted.headers,
            (Headers{{"X-Torvale-Quendrel-Request", "Torvale Quendrel Mail Merge"},
                     {"X-Torvale-Quendrel-Cookies", ""}}));
}

TEST(Cookies, AValueThatDoesNotUnscrambleIsSentButNeverWrittenAnywhere) {
  Capture capture;
  capture.run(cookiesOf({{u".QDXAUTH", u"raw-secret-value"}}));
  ASSERT_EQ(capture.headers.size(), 2u);
  EXPECT_EQ(capture.headers[1].second, ".QDXAUTH=raw-secret-value;");
  ASSERT_EQ(capture.debug.size(), 1u);
  EXPECT_EQ(capture.debug[0].find(u"raw-secret-value"), std::u16string::npos);
  EXPECT_NE(capture.debug[0].find(u".QDXAUTH"), std::u16string::npos);
}

TEST(Cookies, LineBreaksNeverReachTheHeader) {
  Capture capture;
  capture.run(cookiesOf({{u"ASP.NET_SessionId", u"S(a\r\nX-Injected: 1)"},
                         {u".QDXAUTH", u"ok\nInjected: 2"},
                         {u"X-UserName:S(bob\r\nEvil: 3)", u"S(v)"},
                         {u"qdxweb", u"S(fine)"}}));
  ASSERT_EQ(capture.headers.size(), 2u);
  EXPECT_EQ(capture.headers[1].second, "qdxweb=fine;");
  for (const auto& line : capture.debug) EXPECT_EQ(line.find(u"Injected"), std::u16string::npos);
}

TEST(Cookies, WithTheStringScramblerAndTheCookieKey) {
  const std::string key = qdx::cookieScramblerKey();
  qdx::TCookies cookies;
  auto& session = cookies.Add();
  session.Name = u"ASP.NET_SessionId";
  session.Value = qdx::ansiToWide(qdx::CryptString("abc123", key, true));
  auto& user = cookies.Add();
  user.Name = u"X-UserName:" + qdx::ansiToWide(qdx::CryptString("jsmith", key, true));
  Headers headers;
  qdx::AddCookies(cookies,
                  [&](const std::string& n, const std::string& v) { headers.emplace_back(n, v); });
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[1].second, "ASP.NET_SessionId=abc123;jsmith=;");
}

TEST(Cookies, AUserNameThatDoesNotUnscrambleFailsTheRequest) {
  Capture capture;
  EXPECT_THROW(capture.run(cookiesOf({{u"X-UserName:plain", u""}})), std::invalid_argument);
  EXPECT_TRUE(capture.headers.empty());
  // The lock was released: the next request goes through.
  capture.run(cookiesOf({{u"qdxweb", u""}}));
  EXPECT_EQ(capture.headers.size(), 2u);
}

}  // namespace
