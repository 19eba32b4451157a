#include "platform/base/ini_file.h"

#include <gtest/gtest.h>

#include "platform/base/unicode.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

class IniFileTest : public testing::Test {
 protected:
  std::string write(const std::string& bytes) {
    const auto path = test::makeTempDir("ini") / "test.ini";
    test::writeFile(path, bytes);
    return path.string();
  }
};

TEST_F(IniFileTest, ReadsValuesAndLists) {
  const std::string path = write(
      "; comment\r\n"
      "[EXEs]\r\n"
      "QDXMMEngineW.so = Engine\r\n"
      "quoted=\"  two words  \"\r\n"
      "; not a key\r\n"
      "Number = 0x1F\r\n"
      "Bad = 12a\r\n"
      "\r\n"
      "[ Engine ]\n"
      "TFORMMAIN=Main\n"
      "[exes]\n"
      "Ignored=duplicate section\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("exes", "qdxmmenginew.so", "?"), "Engine");
  EXPECT_EQ(ini.ReadString("EXEs", "quoted", ""), "  two words  ");
  EXPECT_EQ(ini.ReadString("EXEs", "Ignored", "def"), "def");
  EXPECT_EQ(ini.ReadString("Missing", "x", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("EXEs", "Number", 0), 31);
  EXPECT_EQ(ini.ReadInteger("EXEs", "Bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool("EXEs", "Number", false));
  EXPECT_FALSE(ini.ReadBool("EXEs", "Missing", false));

  TStringList list;
  ini.ReadSection("EXEs", list);
  EXPECT_EQ(list, (TStringList{"QDXMMEngineW.so", "quoted", "Number", "Bad"}));
  ini.ReadSections(list);
  EXPECT_EQ(list, (TStringList{"EXEs", "Engine"}));
  ini.ReadSectionValues("Engine", list);
  EXPECT_EQ(list, (TStringList{"TFORMMAIN=Main"}));
  EXPECT_TRUE(ini.SectionExists("engine"));
  EXPECT_FALSE(ini.SectionExists("none"));
  EXPECT_TRUE(ini.ValueExists("Engine", "tformmain"));
  EXPECT_FALSE(ini.ValueExists("Engine", "Other"));
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
  TIniFile ini((test::makeTempDir("ini") / "none.ini").string());
  TStringList list{"stale"};
  ini.ReadSection("Any", list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(ini.ReadString("Any", "Key", "d"), "d");
}

TEST_F(IniFileTest, UnicodeFiles) {
  // UTF-16 with its byte-order mark, and UTF-8 with one; ANSI values come back in 1252.
  const std::string utf16 =
      std::string("\xFF\xFE", 2) + std::string("[\0S\0]\0\n\0K\0=\0\xE9\0", 14);
  EXPECT_EQ(TIniFile(write(utf16)).ReadString("S", "K", ""), "\xE9");
  EXPECT_EQ(TIniFile(write("\xEF\xBB\xBF[S]\nK=\xC3\xA9\n")).ReadString("S", "K", ""), "\xE9");
  EXPECT_EQ(TIniFile(write("[S]\nK=\xE9\n")).ReadString("S", "K", ""), "\xE9");
}

TEST_F(IniFileTest, ProfileStringBufferRules) {
  const std::string path = write("[A]\nabc=1\ndef=2\n[B]\nkey=long value\n");
  char buffer[16];
  // The key list fits: names, each closed by a zero, then a final zero.
  EXPECT_EQ(GetPrivateProfileStringA("A", nullptr, "", buffer, 16, path.c_str()), 8u);
  EXPECT_EQ(std::string(buffer, 9), std::string("abc\0def\0\0", 9));
  // A cut list answers size - 2 and ends with two zeros.
  EXPECT_EQ(GetPrivateProfileStringA("A", nullptr, "", buffer, 6, path.c_str()), 4u);
  EXPECT_EQ(std::string(buffer, 6), std::string("abc\0\0\0", 6));
  // A cut value answers size - 1.
  EXPECT_EQ(GetPrivateProfileStringA("B", "key", "", buffer, 5, path.c_str()), 4u);
  EXPECT_STREQ(buffer, "long");
  EXPECT_EQ(GetPrivateProfileStringA("B", "none", "dflt  ", buffer, 16, path.c_str()), 4u);
  EXPECT_STREQ(buffer, "dflt");
  char16_t wide[16];
  EXPECT_EQ(
      GetPrivateProfileStringW(nullptr, nullptr, nullptr, wide, 16, utf8ToUtf16(path).c_str()), 4u);
}

}  // namespace
}  // namespace qdx
