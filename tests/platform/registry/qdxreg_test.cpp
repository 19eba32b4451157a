// qdxreg through its program: query, add, delete, export and import, its messages and
// exit codes, and two runs writing at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/registry/registry.h"
#include "platform/win/files.h"
#include "tests/common/test_support.h"

namespace {

// qdxreg of this build: beside the test program (both land in build/bin).
std::string qdxregProgram() {
  const auto beside = qdx::hostProgramPath().parent_path() / "qdxreg";
  return std::filesystem::exists(beside) ? beside.string()
                                         : (qdx::test::binDir() / "qdxreg").string();
}

using qdx::RegKey;
using testing::HasSubstr;

constexpr const char* kNotFoundText =
    "ERROR: The system was unable to find the specified registry key or value.";

// Runs qdxreg with the arguments (a shell word list); output holds stdout and stderr.
int qdxreg(const std::string& arguments, std::string* output = nullptr,
           const std::string& environment = "") {
  std::string text;
  const int rc = qdx::test::runCommand(
      environment + " " + qdxregProgram() + " " + arguments + " 2>&1 </dev/null", &text);
  if (output) *output = text;
  return rc;
}

TEST(Qdxreg, AddThenQueryShowsTheValue) {
  std::string out;
  ASSERT_EQ(
      qdxreg(R"(add "HKCU\Software\Quendrel\MailMerge" /v DebugMode /t REG_DWORD /d 1 /f)", &out),
      0)
      << out;
  EXPECT_THAT(out, HasSubstr("The operation completed successfully."));
  ASSERT_EQ(qdxreg(R"(query "HKCU\Software\Quendrel\MailMerge" /v DebugMode)", &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HKEY_CURRENT_USER\\Software\\Quendrel\\MailMerge\n"));
  EXPECT_THAT(out, HasSubstr("    DebugMode    REG_DWORD    0x1\n"));
  EXPECT_EQ(RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge")
                .readDword(u"DebugMode"),
            1u);
}

TEST(Qdxreg, QueryListsValuesAndSubkeys) {
  ASSERT_EQ(qdxreg(R"(add 'HKEY_LOCAL_MACHINE\Software\QdxList' /ve /d "root text" /f)"), 0);
  ASSERT_EQ(qdxreg(R"(add 'HKLM\Software\QdxList' /v Count /t REG_DWORD /d 0x20 /f)"), 0);
  ASSERT_EQ(qdxreg(R"(add 'HKLM\Software\QdxList\Sub' /v Names /t REG_MULTI_SZ /d "a\0b" /f)"), 0);
  ASSERT_EQ(qdxreg(R"(add 'HKLM\Software\QdxList\Sub' /v Bytes /t REG_BINARY /d 00ff10 /f)"), 0);
  std::string out;
  ASSERT_EQ(qdxreg(R"(query 'hklm\Software\QdxList')", &out), 0);
  EXPECT_THAT(out, HasSubstr("    (Default)    REG_SZ    root text\n"));
  EXPECT_THAT(out, HasSubstr("    Count    REG_DWORD    0x20\n"));
  EXPECT_THAT(out, HasSubstr("\nHKEY_LOCAL_MACHINE\\Software\\QdxList\\Sub\n"));
  EXPECT_THAT(out, testing::Not(HasSubstr("Names")));
  ASSERT_EQ(qdxreg(R"(query 'HKLM\Software\QdxList' /s)", &out), 0);
  EXPECT_THAT(out, HasSubstr("    Names    REG_MULTI_SZ    a\\0b\n"));
  EXPECT_THAT(out, HasSubstr("    Bytes    REG_BINARY    00FF10\n"));
}

TEST(Qdxreg, FailuresHaveMessagesAndExitCodes) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {R"(query 'HKCU\Software\QdxNowhere')", kNotFoundText},
      {R"(query 'HKCU\Software' /v QdxNoSuchValue)", kNotFoundText},
      {R"(delete 'HKCU\Software\QdxNowhere' /f)", kNotFoundText},
      {R"(query 'HKXX\Software')", "ERROR: Invalid key name"},
      {R"(add 'HKCU\Software\QdxBad' /v N /t REG_DWORD /d twelve /f)",
       "ERROR: Invalid REG_DWORD data"},
      {R"(add 'HKCU\Software\QdxBad' /v N /t REG_DWORD /d 4294967296 /f)", "out of range"},
      {R"(add 'HKCU\Software\QdxBad' /v N /t REG_TEXT /d x /f)", "ERROR: Invalid type"},
      {R"(add 'HKCU\Software\QdxBad' /v N /t REG_BINARY /d abc /f)", "even number"},
      {R"(add 'HKCU\Software\QdxBad' /v)", "/v needs a value"},
      {R"(add 'HKCU\Software\QdxBad' /v A /ve)", "exclude each other"},
      {R"(frobnicate 'HKCU')", "Unknown command"},
      {R"(delete 'HKCU' /f)", "A root key cannot be deleted"},
      {R"(import /nonexistent/file.reg)", "Cannot read the file"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(qdxreg(c.arguments, &out), 1) << c.arguments;
    EXPECT_THAT(out, HasSubstr(c.message)) << c.arguments;
  }
  EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\QdxBad"));
  EXPECT_NE(qdxreg("", nullptr), 0);
}

TEST(Qdxreg, DeleteValuesAndKeys) {
  ASSERT_EQ(qdxreg(R"(add 'HKCU\Software\QdxDel\Sub' /v A /d 1 /f)"), 0);
  ASSERT_EQ(qdxreg(R"(add 'HKCU\Software\QdxDel' /v B /d 2 /f)"), 0);
  ASSERT_EQ(qdxreg(R"(add 'HKCU\Software\QdxDel' /v C /d 3 /f)"), 0);
  std::string out;
  // Without /f the question is asked; no answer means no.
  EXPECT_EQ(qdxreg(R"(delete 'HKCU\Software\QdxDel' /v B)", &out), 1);
  EXPECT_THAT(out, HasSubstr("canceled"));
  EXPECT_EQ(qdxreg(R"(delete 'HKCU\Software\QdxDel' /v B /f)"), 0);
  EXPECT_FALSE(RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxDel").valueExists(u"B"));
  EXPECT_EQ(qdxreg(R"(delete 'HKCU\Software\QdxDel' /va /f)"), 0);
  EXPECT_TRUE(RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxDel").valueNames().empty());
  EXPECT_TRUE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\QdxDel\\Sub"));
  EXPECT_EQ(qdxreg(R"(delete 'HKCU\Software\QdxDel' /f)"), 0);
  EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\QdxDel"));
}

TEST(Qdxreg, ReadOnlyMachineHive) {
  ASSERT_EQ(qdxreg(R"(add 'HKLM\Software\QdxRo' /v A /d 1 /f)"), 0);
  std::string out;
  EXPECT_EQ(qdxreg(R"(add 'HKLM\Software\QdxRo' /v A /d 2 /f)", &out, "QDX_REGISTRY_READONLY=HKLM"),
            1);
  EXPECT_THAT(out, HasSubstr("ERROR: Access is denied."));
  EXPECT_EQ(qdxreg(R"(query 'HKLM\Software\QdxRo' /v A)", &out, "QDX_REGISTRY_READONLY=HKLM"), 0);
  EXPECT_THAT(out, HasSubstr("REG_SZ    1"));
}

TEST(Qdxreg, ExportImportRoundTrip) {
  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxRound");
  key.writeString(u"", u"C:\\path \"quoted\" ünï");
  key.writeDword(u"Flag", 1);
  key.writeExpandString(u"Home", u"%HOME%");
  key.writeMultiString(u"List", {u"a", u"b"});
  std::vector<BYTE> bytes(100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7);
  key.writeBinary(u"Blob", bytes);
  RegKey::createOrThrow(key.handle(), u"Child").writeString(u"Name", u"value");
  key.close();

  const auto dir = qdx::test::makeTempDir("export");
  const auto file = dir / "out.reg";
  ASSERT_EQ(qdxreg("export 'HKCU\\Software\\QdxRound' " + file.string()), 0);
  const std::string text = qdx::test::readFile(file);
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
  EXPECT_THAT(text, HasSubstr("[HKEY_CURRENT_USER\\Software\\QdxRound]\r\n"));
  EXPECT_THAT(text, HasSubstr("@=\"C:\\\\path \\\"quoted\\\" ünï\"\r\n"));
  EXPECT_THAT(text, HasSubstr("\"Flag\"=dword:00000001\r\n"));
  EXPECT_THAT(text, HasSubstr("\"Home\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n"));
  EXPECT_THAT(text, HasSubstr("\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"));
  EXPECT_THAT(text, HasSubstr("\"Blob\"=hex:00,07,0e,"));
  EXPECT_THAT(text, HasSubstr(",\\\r\n  "));  // long data wrapped
  EXPECT_THAT(
      text, HasSubstr("[HKEY_CURRENT_USER\\Software\\QdxRound\\Child]\r\n\"Name\"=\"value\"\r\n"));
  // Refuses to overwrite without /y.
  EXPECT_EQ(qdxreg("export 'HKCU\\Software\\QdxRound' " + file.string()), 1);

  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\QdxRound"), ERROR_SUCCESS);
  ASSERT_EQ(qdxreg("import " + file.string()), 0);
  RegKey back = RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxRound");
  EXPECT_EQ(back.readString(u""), u"C:\\path \"quoted\" ünï");
  EXPECT_EQ(back.readDword(u"Flag"), 1u);
  EXPECT_EQ(back.queryValue(u"Home")->type, REG_EXPAND_SZ);
  EXPECT_EQ(back.readString(u"Home"), u"%HOME%");
  EXPECT_EQ(back.readMultiString(u"List"), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(back.readBinary(u"Blob"), bytes);
  EXPECT_EQ(RegKey::openOrThrow(back.handle(), u"Child").readString(u"Name"), u"value");
}

TEST(Qdxreg, TextsWithLineBreaksSurviveTheRoundTrip) {
  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxLines");
  key.writeString(u"Note", u"first line\r\nsecond \"line\"\n");
  key.close();
  const auto dir = qdx::test::makeTempDir("lines");
  const auto file = dir / "lines.reg";
  ASSERT_EQ(qdxreg("export 'HKCU\\Software\\QdxLines' " + file.string()), 0);
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\QdxLines"), ERROR_SUCCESS);
  ASSERT_EQ(qdxreg("import " + file.string()), 0);
  RegKey back = RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxLines");
  EXPECT_EQ(back.queryValue(u"Note")->type, REG_SZ);
  EXPECT_EQ(back.readString(u"Note"), u"first line\r\nsecond \"line\"\n");
}

TEST(Qdxreg, CommentEndingInBackslashKeepsTheNextLine) {
  const auto dir = qdx::test::makeTempDir("comment");
  qdx::test::writeFile(dir / "c.reg",
                       "Windows Registry Editor Version 5.00\n"
                       "[HKEY_CURRENT_USER\\Software\\QdxComment]\n"
                       "; the folder C:\\data\\\n"
                       "\"Folder\"=\"/srv/data\"\n");
  ASSERT_EQ(qdxreg("import " + (dir / "c.reg").string()), 0);
  EXPECT_EQ(RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxComment").readString(u"Folder"),
            u"/srv/data");
}

TEST(Qdxreg, ImportAppliesDeletionsAndRejectsBadFilesWhole) {
  const auto dir = qdx::test::makeTempDir("import");
  ASSERT_EQ(qdxreg(R"(add 'HKCU\Software\QdxImp\Old' /v Gone /d x /f)"), 0);
  ASSERT_EQ(qdxreg(R"(add 'HKCU\Software\QdxImp' /v Drop /d x /f)"), 0);
  qdx::test::writeFile(dir / "ok.reg",
                       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
                       "; a comment\n"
                       "[-HKEY_CURRENT_USER\\Software\\QdxImp\\Old]\n"
                       "[HKEY_CURRENT_USER\\Software\\QdxImp]\n"
                       "\"Drop\"=-\n"
                       "\"Wrapped\"=hex:01,02,\\\n  03\n");
  ASSERT_EQ(qdxreg("import " + (dir / "ok.reg").string()), 0);
  RegKey key = RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxImp");
  EXPECT_FALSE(key.valueExists(u"Drop"));
  EXPECT_EQ(key.readBinary(u"Wrapped"), (std::vector<BYTE>{1, 2, 3}));
  EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\QdxImp\\Old"));

  using namespace std::string_literals;
  std::string deep = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software";
  for (int level = 2; level <= 600; ++level) deep += "\\QdxNew";
  deep += "]\n";
  const std::string bad[] = {
      deep,
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\QdxNew]\n\"A\0B\"=\"x\"\n"s,
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\QdxNew\0x]\n"s,
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\QdxNew\\" +
          std::string(256, 'n') + "]\n",
      "REGEDIT9\n[HKEY_CURRENT_USER\\Software\\QdxNew]\n",
      "Windows Registry Editor Version "
      "5.00\n[HKEY_CURRENT_USER\\Software\\QdxNew]\n\"A\"=dword:xyz\n",
      "Windows Registry Editor Version "
      "5.00\n[HKEY_CURRENT_USER\\Software\\QdxNew]\n\"A\"=hex:1,2x\n",
      "Windows Registry Editor Version 5.00\n\"A\"=\"no key yet\"\n",
      "Windows Registry Editor Version 5.00\n[HKEY_USERS\\Software\\QdxNew]\n",
      "Windows Registry Editor Version "
      "5.00\n[HKEY_CURRENT_USER\\Software\\QdxNew]\n\"A\"=\"unterminated\n",
  };
  for (const std::string& text : bad) {
    qdx::test::writeFile(dir / "bad.reg", text);
    std::string out;
    EXPECT_EQ(qdxreg("import " + (dir / "bad.reg").string(), &out), 1) << text;
    EXPECT_THAT(out, HasSubstr("Nothing was imported")) << text;
    EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\QdxNew")) << text;
  }
}

TEST(Qdxreg, ImportIsAllOrNothingAndNamesTheLineAndKey) {
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxKeep").writeString(u"Kept", u"yes");
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\QdxMachine").writeString(u"Old", u"1");
  const auto dir = qdx::test::makeTempDir("import-all");
  qdx::test::writeFile(dir / "mixed.reg",
                       "Windows Registry Editor Version 5.00\n"
                       "[-HKEY_CURRENT_USER\\Software\\QdxKeep]\n"
                       "[HKEY_CURRENT_USER\\Software\\QdxAdded]\n"
                       "\"New\"=\"1\"\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\QdxMachine]\n"
                       "\"Old\"=-\n");
  std::string out;
  EXPECT_EQ(qdxreg("import " + (dir / "mixed.reg").string(), &out, "QDX_REGISTRY_READONLY=HKLM"),
            1);
  EXPECT_THAT(out, HasSubstr("line 5: key HKEY_LOCAL_MACHINE\\Software\\QdxMachine: Access is "
                             "denied. Nothing was imported"));
  EXPECT_EQ(RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxKeep").readString(u"Kept"),
            u"yes");
  EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\QdxAdded"));
  EXPECT_EQ(RegKey::openOrThrow(HKEY_LOCAL_MACHINE, u"Software\\QdxMachine").readString(u"Old"),
            u"1");
  // Allowed, the whole file goes in.
  ASSERT_EQ(qdxreg("import " + (dir / "mixed.reg").string(), &out), 0) << out;
  EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\QdxKeep"));
  EXPECT_TRUE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\QdxAdded"));
  EXPECT_FALSE(
      RegKey::openOrThrow(HKEY_LOCAL_MACHINE, u"Software\\QdxMachine").valueExists(u"Old"));
}

TEST(Qdxreg, ExportIgnoresAPlantedLinkAndHonoursTheUmask) {
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxPlanted").writeString(u"A", u"1");
  const auto dir = qdx::test::makeTempDir("planted");
  const auto victim = dir / "victim.txt";
  qdx::test::writeFile(victim, "precious");
  const auto file = dir / "out.reg";
  // qdxreg runs with the shell's process id, which every name it might pick could hold.
  const std::string script = "umask 022; ln -s '" + victim.string() + "' '" + file.string() +
                             ".qdxreg-'\\$\\$; exec " + qdxregProgram() +
                             " export 'HKCU\\Software\\QdxPlanted' '" + file.string() + "'";
  std::string out;
  ASSERT_EQ(qdx::test::runCommand("sh -c \"" + script + "\" 2>&1", &out), 0) << out;
  EXPECT_EQ(qdx::test::readFile(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(file));
  EXPECT_THAT(qdx::test::readFile(file), HasSubstr("\"A\"=\"1\""));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));
}

TEST(Qdxreg, QueryShowsControlCharactersEscaped) {
  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxCtl\\Sub\x1b]0;title\a");
  key.writeString(u"Bell\a", u"\x1b[31mred\x9b");
  key.close();
  std::string out;
  ASSERT_EQ(qdxreg(R"(query 'HKCU\Software\QdxCtl' /s)", &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("\\Sub\\x1B]0;title\\x07\n"));
  EXPECT_THAT(out, HasSubstr("    Bell\\x07    REG_SZ    \\x1B[31mred\\x9B\n"));
  EXPECT_EQ(out.find_first_of("\x1b\x07"), std::string::npos);
  EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos);
  // The export keeps the text as it is.
  const auto file = qdx::test::makeTempDir("ctl") / "ctl.reg";
  ASSERT_EQ(qdxreg(R"(export 'HKCU\Software\QdxCtl' )" + file.string()), 0);
  EXPECT_THAT(qdx::test::readFile(file), HasSubstr("\"Bell\a\"=\"\x1b[31mred\xc2\x9b\"\r\n"));
}

TEST(Qdxreg, TwoRunsWritingAtOnce) {
  const std::string reg = qdxregProgram();
  const auto script = qdx::test::makeTempDir("parallel") / "run.sh";
  qdx::test::writeFile(
      script, "for i in $(seq 1 25); do '" + reg +
                  "' add 'HKCU\\Software\\QdxPar' /v a$i /d x /f >/dev/null || exit 1; done &\n"
                  "first=$!\n"
                  "for i in $(seq 1 25); do '" +
                  reg +
                  "' add 'HKCU\\Software\\QdxPar' /v b$i /d y /f >/dev/null || exit 1; done &\n"
                  "second=$!\n"
                  "wait $first && wait $second\n");
  ASSERT_EQ(qdx::test::runCommand("bash " + script.string()), 0);
  EXPECT_EQ(RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxPar").valueNames().size(), 50u);
}

}  // namespace
