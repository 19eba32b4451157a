// The user-interface library's text, version, start-up and exception-report routines.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/com/ole_error.h"
#include "platform/i18n/dictionary.h"
#include "platform/registry/registry.h"
#include "platform/win/process.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "tests/common/script_names.h"
#include "tests/common/test_support.h"
#include "ui/framework/exception_hook.h"
#include "ui/framework/library_startup.h"
#include "ui/framework/utils.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {
namespace {

TEST(WideStringUi, FormatFileSizeTakesSixtyFourBitSizes) {
  const struct {
    std::int64_t size;
    std::u16string text;
  } cases[] = {{0, u"Unknown"},
               {-5, u"Unknown"},
               {1, u"1 Byte"},
               {1023, u"1023 Bytes"},
               {1024, u"1 KB"},
               {1048575, u"1023 KB"},
               {1048576, u"1.00 MB"},
               {2621440, u"2.50 MB"},
               // 3 GiB: a 32-bit size would have wrapped to a negative "Unknown".
               {3LL << 30, u"3072.00 MB"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.size), c.text) << c.size;
}

// A caption made of a translated format and a name: neither the translation (Russian
// here) nor a name of any script may pass through the ANSI code page.
TEST(WideStringUi, TranslateFmtToWideKeepsTranslationAndArgumentsWhole) {
  const auto folder = test::makeTempDir("localisation");
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Quendrel")
      .writeString(u"Path", utf8ToUtf16(folder.string()));
  FreePathTables();
  ResetTranslatorForTesting();
  overrideCommandLine({u"/opt/crm/Quendrel.exe"});
  test::writeFile(folder / "QuendrelINTL.ini", "[ProgramsToTranslate]\nP1=All\n");
  DictionarySource source;
  source.entries = {{u"Current record (%s: %s)", u"Текущая запись (%s: %s)"}};
  test::writeFile(folder / "Quendrel.mld", compileDictionary(source));
  for (const auto& c : test::kScriptNames) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(TranslateFmtToWide("Current record (%s: %s)", {u"Contact", c.name}),
              u"Текущая запись (Contact: " + std::u16string(c.name) + u")");
    EXPECT_EQ(TranslateFmtToWide("Not translated: %s", {c.name}),
              u"Not translated: " + std::u16string(c.name));
  }
  ResetTranslatorForTesting();
  overrideCommandLine({});
}

TEST(WideStringUi, MakeInitialCapitalStuffStringAndFileNames) {
  EXPECT_EQ(MakeInitialCapital(u"\u00e9COLE"), u"\u00c9cole");
  EXPECT_EQ(MakeInitialCapital(u"x"), u"x");
  EXPECT_EQ(MakeInitialCapital(u"\u03b1\u0392\u03b3"), u"\u03b1\u0392\u03b3");  // above 255 stays
  EXPECT_EQ(MakeInitialCapital(u"mCDONALD"), u"Mcdonald");
  EXPECT_EQ(WideStuffString(u"abcdef", 2, 3, u"XY"), u"aXYef");
  EXPECT_FALSE(IsValidWideFileName(u"a:b.txt"));
  EXPECT_TRUE(IsValidWideFileName(u"letter.docx"));
}

TEST(FileVersion, ReadsTheVersionNote) {
  std::uint32_t v[4] = {9, 9, 9, 9};
  ASSERT_TRUE(GetFileVersion(utf8ToUtf16(QDX_VERSIONED_TEST_LIBRARY), v[0], v[1], v[2], v[3]));
  EXPECT_EQ((std::vector<std::uint32_t>{v[0], v[1], v[2], v[3]}),
            (std::vector<std::uint32_t>{8, 4, 0, 1140}));
  EXPECT_EQ(FileVersionText(utf8ToUtf16(QDX_VERSIONED_TEST_LIBRARY)), u"8.4.0.1140");
}

TEST(FileVersion, FilesWithoutANoteGiveZeros) {
  const auto dir = test::makeTempDir("version");
  // A text file, an ELF header cut short, and an ELF file without the note.
  test::writeFile(dir / "plain.txt", "not an ELF file");
  test::writeFile(dir / "short.so", std::string("\x7f"
                                                "ELF\x02\x01\x01",
                                                7));
  std::string stripped = test::readFile(QDX_VERSIONED_TEST_LIBRARY);
  const auto at = stripped.find(".note.qdx.version");
  ASSERT_NE(at, std::string::npos);
  stripped[at + 1] = 'X';  // the section's name no longer matches
  test::writeFile(dir / "renamed.so", stripped);
  for (const char* name : {"plain.txt", "short.so", "renamed.so", "missing.so"}) {
    std::uint32_t v[4] = {9, 9, 9, 9};
    EXPECT_FALSE(GetFileVersion(wideFromPath(dir / name), v[0], v[1], v[2], v[3])) << name;
    EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 0u) << name;
  }
  EXPECT_FALSE(IsWow64());
}

std::vector<std::string> g_calls;
void startA() {
  g_calls.push_back("+A");
}
void stopA() {
  g_calls.push_back("-A");
}
void startB() {
  g_calls.push_back("+B");
}
void stopB() {
  g_calls.push_back("-B");
}
void startFails() {
  throw std::runtime_error("no");
}

TEST(LibraryStartup, RunsOnceInOrderAndStopsBackwards) {
  g_calls.clear();
  const TStartupStep steps[] = {
      {"A", startA, stopA}, {"slot", nullptr, nullptr}, {"B", startB, stopB}};
  TLibraryStartup library(steps);
  library.Start();
  library.Start();
  EXPECT_TRUE(library.Started());
  library.Stop();
  library.Start();  // loaded again
  library.Stop();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+A", "+B", "-B", "-A", "+A", "+B", "-B", "-A"}));
}

TEST(LibraryStartup, AFailingStepUndoesTheStepsBeforeIt) {
  g_calls.clear();
  const TStartupStep steps[] = {
      {"A", startA, stopA}, {"F", startFails, stopB}, {"B", startB, stopB}};
  TLibraryStartup library(steps);
  EXPECT_THROW(library.Start(), std::runtime_error);
  EXPECT_FALSE(library.Started());
  library.Stop();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+A", "-A"}));
}

TEST(ExceptionReport, SourceNameByHostProgram) {
  const struct {
    const char16_t* host;
    const char* source;
  } cases[] = {
      {u"/srv/W3WP.EXE", "Quendrel Web Client"},  {u"/srv/w3wp.exe", "Quendrel Web Client"},
      {u"ServerHost.exe", "Quendrel Web Client"}, {u"/opt/crm/Quendrel.exe", "Quendrel"},
      {u"/usr/bin/iexplore", "Quendrel"},         {u"/srv/w3wp.exe.bak", "Quendrel"}};
  for (const auto& c : cases)
    EXPECT_STREQ(EventSourceName(c.host), c.source) << utf16ToUtf8(c.host);
}

TEST(ExceptionReport, LinesOfOleErrors) {
  EOleException withSource(u"Word failed", static_cast<HRESULT>(0x800A1066), u"Word.Application",
                           u"", 0);
  EXPECT_EQ(
      ExceptionDescriptionLines(&withSource, typeid(withSource)),
      (std::vector<std::string>{
          "Exception: Word failed", "OS Exception: False", "Exception ClassName: EOleException",
          "Exception ErrorCode: -2146824090", "Exception Source: Word.Application"}));
  EOleSysError system("Class not registered", static_cast<HRESULT>(0x80040154));
  EXPECT_EQ(ExceptionDescriptionLines(&system, typeid(system)),
            (std::vector<std::string>{"Exception: Class not registered", "OS Exception: False",
                                      "Exception ClassName: EOleSysError",
                                      "Exception ErrorCode: -2147221164"}));
  int notAnException = 7;
  EXPECT_EQ(ExceptionDescriptionLines(&notAnException, typeid(int))[0], "Exception: ");
}

}  // namespace
}  // namespace qdx
