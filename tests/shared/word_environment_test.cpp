// The Word watchdog, the remote-session test, the Office HTML filter's absence and
// the MAPI provider loader with the Outlook settings of the registry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/message.h"
#include "platform/win/process.h"
#include "shared/mapi_loader.h"
#include "shared/ms_filter.h"
#include "shared/terminal_services.h"
#include "shared/word_watch_dog.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

TEST(WordWatchDog, ReportsOnlyWordWindowsDisabledBehindAPopup) {
  TWordWatchDog watchDog(false);
  std::vector<std::pair<std::string, TWordDialogInfo>> calls;
  watchDog.SetOnHiddenDialog(
      [&](TWordWatchDog*, const TWordDialogInfo& info) { calls.emplace_back("hidden", info); });
  watchDog.SetOnVisibleDialog(
      [&](TWordWatchDog*, const TWordDialogInfo& info) { calls.emplace_back("visible", info); });
  watchDog.CheckWordDialogs();
  EXPECT_TRUE(calls.empty());

  MessageWindow blocked(u"OpusApp", u"Letter.docx - Word", {});
  MessageWindow free(u"opusapp", u"Other - Word", {});
  MessageWindow notWord(u"Notepad", u"x", {});
  const HWND printing = createMessageWindow(u"bosa_sdm", u"Printing", {}, blocked.handle());
  const HWND freePopup = createMessageWindow(u"#32770", u"Save As", {}, free.handle());
  EnableWindow(blocked.handle(), FALSE);
  EnableWindow(notWord.handle(), FALSE);
  createMessageWindow(u"#32770", u"ignored", {}, notWord.handle());
  watchDog.CheckWordDialogs();
  EXPECT_EQ(watchDog.WordWindows().size(), 2u);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "hidden");
  EXPECT_EQ(calls[0].second.WordWindow, blocked.handle());
  EXPECT_EQ(calls[0].second.WordCaption, u"Letter.docx - Word");
  EXPECT_EQ(calls[0].second.PopupWindow, printing);
  EXPECT_EQ(calls[0].second.PopupCaption, u"Printing");
  EXPECT_EQ(calls[0].second.PopupClass, u"bosa_sdm");
  EXPECT_EQ(calls[0].second.ProcessId, GetCurrentProcessId());
  EXPECT_FALSE(calls[0].second.ExePath.empty());
  EXPECT_TRUE(IsWordPrintingCaption(calls[0].second.PopupCaption));

  calls.clear();
  ShowWindow(printing, SW_SHOW);
  EnableWindow(free.handle(), FALSE);
  watchDog.CheckWordDialogs();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& [kind, info] : calls)
    EXPECT_EQ(kind, info.WordWindow == blocked.handle() ? "visible" : "hidden");
  EXPECT_TRUE(IsWindowVisible(printing));  // the check changes no window
  DestroyWindow(printing);
  DestroyWindow(freePopup);
  EXPECT_EQ(TWordWatchDog::GetWordProcessCount(), 0);
}

TEST(WordWatchDog, PrintingCaptionsAndForeground) {
  for (const char16_t* caption :
       {u"Printing", u"PRINTING", u"impression en cours", u"Gedruckt wird"})
    EXPECT_TRUE(IsWordPrintingCaption(caption));
  for (const char16_t* caption : {u"Printing...", u"Print", u""})
    EXPECT_FALSE(IsWordPrintingCaption(caption));
  MessageWindow window(u"OpusApp", u"", {});
  EXPECT_TRUE(ForceForegroundWindow(window.handle()));
  EXPECT_FALSE(ForceForegroundWindow(nullptr));
}

using test::ScopedEnv;

TEST(TerminalServices, RemoteWhenOverSshOrWithoutADisplay) {
  {
    ScopedEnv ssh("SSH_CONNECTION", nullptr);
    ScopedEnv display("DISPLAY", ":0");
    EXPECT_FALSE(IsRemoteSession());
    int id = 99;
    EXPECT_FALSE(GetTerminalSessionId(id));
    EXPECT_EQ(id, 0);
  }
  {
    ScopedEnv ssh("SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22");
    ScopedEnv display("DISPLAY", ":0");
    EXPECT_TRUE(IsRemoteSession());
  }
  {
    ScopedEnv ssh("SSH_CONNECTION", nullptr);
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_TRUE(IsRemoteSession());
  }
}

TEST(MSFilter, OptionsAndMissingFilter) {
  TMSFilter filter;
  EXPECT_EQ(filter.Options, 226u);
  EXPECT_EQ(filter.OptionString(), "-tfrb");
  filter.Options = filterOption(foRemoveLang) | filterOption(foCreateExternalStyleSheet);
  EXPECT_EQ(filter.OptionString(), "-xl");
  EXPECT_EQ(kFilterOptions[11].Letter, 'm');

  auto failure = [&](const char* fileName) {
    filter.FileName = fileName;
    try {
      filter.Execute();
    } catch (const EMSFilterError& e) {
      return e.message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(failure(""), "The file name has not been defined.");
  EXPECT_EQ(failure("/tmp/body.txt"), "The input file is not an HTML file.");
  EXPECT_EQ(failure("/tmp/body"), "The input file is not an HTML file.");
  const std::string missing = failure("/tmp/body.html");
  EXPECT_EQ(missing.rfind("Unable to load the module MSFilter.dll from FilterWord2000HTML(). ", 0),
            0u);
  EXPECT_EQ(missing.back(), '.');
  filter.FileName = "/tmp/body.htm";
  EXPECT_THROW(filter.Execute(), EMSFilterSystemError);
  EXPECT_FALSE(IsMSFilterAvailable());
  EXPECT_FALSE(InstallOfficeHTMLFilter());
}

TEST(MapiLoader, NoProviderMeansNoEntryPoints) {
  EXPECT_EQ(MapiEntryPointNames().size(), 48u);
  EXPECT_EQ(MapiEntryPointNames()[0], "HrQueryAllRows");
  EXPECT_EQ(MapiEntryPointNames()[47], "ConvertHtmlPTStream");
  EXPECT_FALSE(IsMapiLoaded());
  EXPECT_FALSE(MapiBitnessMismatch());
  for (std::string_view name : MapiEntryPointNames()) EXPECT_EQ(MapiEntryPoint(name), nullptr);
  EXPECT_FALSE(IsOutlookInstalled());
  EXPECT_EQ(GetOutlookMajorVersion(), -1);
  EXPECT_EQ(GetOutlookNewSignatureName(), u"");
  EXPECT_EQ(GetOutlookProfileAccountValue(u"Outlook"), u"");
  const WideString folder = GetOutlookSignatureFolder();
  EXPECT_NE(folder.find(u"/Microsoft/Signatures/"), WideString::npos);
}

TEST(MapiLoader, ProfileAccountSubKey) {
  // Account numbers as 32-bit little-endian values.
  EXPECT_EQ(detail::accountSubKeyFromList({2, 0, 0, 0, 3, 0, 0, 0}), u"00000002");
  EXPECT_EQ(detail::accountSubKeyFromList({0x1B, 0xA0, 0, 0}), u"0000A01B");
  EXPECT_EQ(detail::accountSubKeyFromList({2, 0, 1, 0}), u"");
  EXPECT_EQ(detail::accountSubKeyFromList({}), u"");
}

}  // namespace
}  // namespace qdx
