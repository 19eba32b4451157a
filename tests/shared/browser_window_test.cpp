// Owner window, URL and GUID routines.
#include "shared/browser_window.h"

#include <gtest/gtest.h>

#include "platform/win/message.h"
#include "platform/win/process.h"

namespace {

TEST(BrowserWindow, ScodefProcessIdFromTheCommandLine) {
  struct Case {
    const char16_t* line;
    int expected;
  };
  const Case cases[] = {
      {u"iexplore.exe SCODEF:4712 CREDAT:79106", 4712},
      {u"x scodef:15 y", 15},
      {u"x SCODEF:4712", -1},  // no blank after it: nothing taken
      {u"x SCODEF:abc y", -1},
      {u"x SCODEF: y", -1},
      {u"x y", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(qdx::ParseScodefProcessId(c.line), c.expected);
}

TEST(BrowserWindow, OwnerIsTheVisibleHostWindowOfThisOrTheScodefProcess) {
  qdx::overrideCommandLine({u"host", u"SCODEF:4712", u"x"});
  qdx::MessageWindow hidden(u"TmdiMain", u"", {});
  qdx::MessageWindow other(u"OpusApp", u"", {});
  ShowWindow(other.handle(), SW_SHOW);
  qdx::InitializeOwnerWindow();
  EXPECT_EQ(qdx::ScodefProcessId(), 4712);
  EXPECT_EQ(qdx::OwnerWindow(), nullptr);  // no visible host window, no active window

  qdx::MessageWindow host(u"TmdiMain", u"Ombrex CRM", {});
  ShowWindow(host.handle(), SW_SHOW);
  qdx::InitializeOwnerWindow();
  EXPECT_EQ(qdx::OwnerWindow(), host.handle());

  // The id ends the command line: no blank follows it, so it is not taken.
  qdx::overrideCommandLine({u"host", u"SCODEF:4712"});
  qdx::InitializeOwnerWindow();
  EXPECT_EQ(qdx::ScodefProcessId(), -1);
  qdx::overrideCommandLine({});
}

TEST(BrowserWindow, OwnerInTheBrowserIsThePageViewOfTheFirstFrameThatHoldsOne) {
  qdx::overrideCommandLine({});
  qdx::MessageWindow bare(u"IEFrame", u"", {});
  ShowWindow(bare.handle(), SW_SHOW);
  qdx::InitializeOwnerWindow();
  EXPECT_EQ(qdx::OwnerWindow(), nullptr);  // a frame without a page view: no owner

  qdx::MessageWindow frame(u"ieframe", u"Page - qdxbrowser", {});
  ShowWindow(frame.handle(), SW_SHOW);
  const HWND view = qdx::createMessageWindow(u"Internet Explorer_Server", u"", {}, frame.handle());
  qdx::InitializeOwnerWindow();  // the newest frame comes first
  EXPECT_EQ(qdx::OwnerWindow(), view);

  // A newer frame without a page view of this process is passed over.
  qdx::MessageWindow newer(u"IEFrame", u"", {});
  ShowWindow(newer.handle(), SW_SHOW);
  qdx::InitializeOwnerWindow();
  EXPECT_EQ(qdx::OwnerWindow(), view);
  DestroyWindow(view);
}

TEST(UrlRoutines, ServerFromURL) {
  struct Case {
    const char* url;
    const char* server;
  };
  const Case cases[] = {
      {"http://server1:8080/slxclient/QDXMailMergeServer.ashx?method=GetRecords", "server1:8080"},
      {"https://server1:8080", "server1:8080"},
      {"http://server1", "server1"},
      {"http://user:pw@crm.example.com/x", "crm.example.com"},
      {"http://server1:81?x=1", "server1:81"},
      {"not a url", ""},
      {"", ""},
      {"http:///path", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qdx::GetServerFromURL(c.url), c.server) << c.url;
}

TEST(UrlRoutines, CrackedPartsRunToTheEndOfTheURL) {
  qdx::TUrlParts parts;
  ASSERT_TRUE(qdx::CrackURL("http://u:p@h:1/a/b?q#f", parts));
  EXPECT_EQ(parts.scheme, "http://u:p@h:1/a/b?q#f");
  EXPECT_EQ(parts.userName, "u:p@h:1/a/b?q#f");
  EXPECT_EQ(parts.password, "p@h:1/a/b?q#f");
  EXPECT_EQ(parts.host, "h:1/a/b?q#f");
  EXPECT_EQ(parts.path, "/a/b?q#f");
  EXPECT_EQ(parts.extraInfo, "?q#f");
}

TEST(GuidRoutines, OnlyBracedHexadecimalGuidsPass) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"{5d7e2a19-3c60-4f8b-9e14-a6d20c7b3f58}", true},
      {"{5D7E2A19-3C60-4F8B-9E14-A6D20C7B3F58}", true},
      {"5D7E2A19-3C60-4F8B-9E14-A6D20C7B3F58", false},
      {"{5D7E2A19-3C60-4F8B-9E14-A6D20C7B3F5 }", false},
      {"{5D7E2A19-3C60-4F8B-9E14-A6D20C7B3FZZ}", false},  // letters beyond F
      {"{5D7E2A19+3C60-4F8B-9E14-A6D20C7B3F58}", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qdx::IsGUIDString(std::string_view(c.text)), c.expected) << c.text;
  }
  EXPECT_TRUE(qdx::IsGUIDString(qdx::WideStringView(u"{5D7E2A19-3C60-4F8B-9E14-A6D20C7B3F58}")));
}

TEST(TextRoutines, EnsureTrailingPeriod) {
  EXPECT_EQ(qdx::EnsureTrailingPeriod(""), ".");
  EXPECT_EQ(qdx::EnsureTrailingPeriod("Done"), "Done.");
  EXPECT_EQ(qdx::EnsureTrailingPeriod("Done."), "Done.");
}

}  // namespace
