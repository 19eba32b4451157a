#include "shared/wide_string_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/collation.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

namespace fs = std::filesystem;

WideString w(const fs::path& path) {
  return utf8ToUtf16(path.string());
}

TEST(WideStringUtil, Conversions) {
  EXPECT_EQ(AnsiToWide("caf\xE9 \x80"), u"caf\u00E9 \u20AC");
  EXPECT_EQ(WideToAnsi(u"caf\u00E9 \u4E2D"), "caf\xE9 ?");
  // Field texts: UTF-8 when valid, else the ANSI code page.
  EXPECT_EQ(DecodeFieldText("M\xC3\xBCller"), u"M\u00FCller");
  EXPECT_EQ(DecodeFieldText("M\xFCller"), u"M\u00FCller");
  EXPECT_EQ(DecodeFieldText("\xC3"), u"\u00C3");                      // cut sequence
  EXPECT_EQ(DecodeFieldText("\xED\xA0\x80"), u"\u00ED\u00A0\u20AC");  // encoded surrogate
  EXPECT_EQ(DecodeFieldText(""), u"");

  EXPECT_EQ(WideAdjustLineBreaks(u"a\r\nb\rc\nd\u2028e", tlbsCRLF), u"a\r\nb\r\nc\r\nd\r\ne");
  EXPECT_EQ(WideAdjustLineBreaks(u"a\r\nb\rc", tlbsLF), u"a\nb\nc");
  EXPECT_EQ(WideAdjustLineBreaks(u"a\r\n\nb", tlbsCR), u"a\r\rb");
}

TEST(WideStringUtil, AdoFieldTexts) {
  using namespace ado;
  const std::string path = (test::makeTempDir("ado") / "t.db").string();
  auto connection = Connection::create();
  connection->OpenNew(u"Provider=SQLite;Data Source=" + utf8ToUtf16(path));
  connection->Execute(u"CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(64))", nullptr,
                      adCmdText | adExecuteNoRecords);
  connection->Execute(u"INSERT INTO T VALUES (1, NULL)", nullptr, adCmdText | adExecuteNoRecords);
  auto rs = Recordset::create();
  rs->Open(u"SELECT ID, NAME FROM T", connection, adOpenStatic, adLockBatchOptimistic, adCmdText);
  Field& name = rs->field(u"NAME");
  EXPECT_EQ(GetADOFieldValueW(name), u"");
  EXPECT_EQ(GetFieldAsWide(name), u"");
  EXPECT_EQ(GetADOFieldValueW(rs->field(u"ID")), u"1");
  // Stored as it is, so that a look-up by the text finds it; read back whole.
  SetFieldFromWide(name, u"Zo\u00EB \u20AC \u4E2D");
  EXPECT_EQ(GetADOFieldValueW(name), u"Zo\u00EB \u20AC \u4E2D");
  EXPECT_EQ(GetFieldAsWide(name), u"Zo\u00EB \u20AC \u4E2D");
  // A row that holds the UTF-8 bytes as ANSI text (an ANSI column's form) reads whole.
  name.putValue(Variant(u"Zo\u00C3\u00AB \u00E2\u201A\u00AC \u00E4\u00B8\u00AD"));
  EXPECT_EQ(GetFieldAsWide(name), u"Zo\u00EB \u20AC \u4E2D");
  // A value beyond the ANSI code page is text already, and comes back whole.
  for (const std::u16string text : {u"Nowak-\u0141 \u738B", u"\u0391\u03BB \U0001F600"}) {
    name.putValue(Variant(text));
    EXPECT_EQ(GetFieldAsWide(name), text);
  }
}

TEST(WideStringUtil, DecodeXMLEntities) {
  EXPECT_EQ(DecodeXMLEntities(u"&lt;b&GT; &amp; &Quot;x&quot; &apos;"), u"<b> & \"x\" '");
  EXPECT_EQ(DecodeXMLEntities(u"caf&#233; &#128;"), u"caf\u00E9 \u0080");
  EXPECT_EQ(DecodeXMLEntities(u"&#65; &#x41; &#1000; &#0233; &nbsp;"),
            u"&#65; &#x41; &#1000; &#0233; &nbsp;");
  EXPECT_EQ(DecodeXMLEntities(u"&amp;lt;"), u"&lt;");  // decoded once only
}

TEST(WideStringUtil, CaseAndComparison) {
  setFormatSettings(TFormatSettings{});
  EXPECT_EQ(WideUpperCase(u"stra\u00DFe \u00E9"), u"STRA\u00DFE \u00C9");
  EXPECT_EQ(WideLowerCase(u"\u00C9COLE"), u"\u00E9cole");
  EXPECT_EQ(WideCompareStr(u"a", u"b"), -1);
  EXPECT_EQ(WideCompareStr(u"b", u"a"), 1);
  EXPECT_EQ(WideCompareStr(u"a", u"A"), -1);
  EXPECT_EQ(WideCompareText(u"\u00C9t\u00E9", u"\u00E9T\u00C9"), 0);
  EXPECT_EQ(WideCompareTextEx(u"\u00E5", u"z", 0x041D), 1);   // Swedish
  EXPECT_EQ(WideCompareTextEx(u"\u00E5", u"z", 0x0407), -1);  // German
  EXPECT_EQ(AnsiCompareTextW("M\xDCLLER", "m\xFCller"), 0);
  EXPECT_EQ(AnsiCompareTextW("a", "B"), -1);
}

// A name's sort key is the collation's whole key, however long: case is ignored, and
// texts whose key outgrows the room first made for it (ligatures that sort as whole
// words) come out as whole as short ones, ordered as the texts compare.
TEST(WideStringUtil, SortKeysAreWholeAndIgnoreCase) {
  setFormatSettings(TFormatSettings{});
  const auto wholeKey = [](WideStringView text) {
    const int length = static_cast<int>(text.size());
    const int size =
        LCMapStringW(0x0400, LCMAP_SORTKEY | NORM_IGNORECASE, text.data(), length, nullptr, 0);
    std::string key(static_cast<std::size_t>(size), '\0');
    LCMapStringW(0x0400, LCMAP_SORTKEY | NORM_IGNORECASE, text.data(), length,
                 reinterpret_cast<LPWSTR>(key.data()), size);
    return key;
  };
  const WideString ligatures(40, u'\uFDFA');
  const WideString texts[] = {u"Anna Smith", u"\u00C9mile Zola", ligatures, ligatures + u" Anna"};
  for (const WideString& text : texts) {
    const std::string key = WideTextSortKey(text);
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(key, wholeKey(text)) << utf16ToUtf8(text).substr(0, 40);
    EXPECT_EQ(key, WideTextSortKey(WideUpperCase(text)));
  }
  EXPECT_GT(wholeKey(ligatures).size(), ligatures.size() * 4 + 32)
      << "no text here outgrows the first room";
  EXPECT_LT(WideTextSortKey(u"anna smith"), WideTextSortKey(u"\u00C9mile Zola"));
}

TEST(WideStringUtil, SearchAndReplace) {
  EXPECT_EQ(WidePos(u"", u"abc"), 0);
  EXPECT_EQ(WidePos(u"b", u"abc"), 2);
  EXPECT_EQ(WidePos(u"x", u"abc"), 0);
  EXPECT_EQ(WidePos(u"a", u""), 0);
  EXPECT_TRUE(WideContainsText(u"M\u00FCller GmbH", u"\u00DCLLER"));
  EXPECT_FALSE(WideContainsText(u"abc", u"abd"));

  struct Case {
    const char16_t* text;
    const char16_t* oldText;
    const char16_t* newText;
    unsigned flags;
    const char16_t* expected;
  } cases[] = {
      {u"ABab", u"ab", u"x", rfReplaceAll | rfIgnoreCase, u"xx"},
      {u"ABab", u"ab", u"x", rfReplaceAll, u"ABx"},
      {u"abab", u"ab", u"x", 0, u"xab"},
      {u"aXa", u"a", u"aa", rfReplaceAll, u"aaXaa"},
      {u"cat catalog cat_x cat.", u"cat", u"dog", rfReplaceAll | rfWholeWord,
       u"dog catalog cat_x dog."},
      {u"Cat CAT", u"cat", u"dog", rfReplaceAll | rfIgnoreCase | rfWholeWord, u"dog dog"},
      {u"abc", u"", u"x", rfReplaceAll, u"abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideStringReplace(c.text, c.oldText, c.newText, c.flags), c.expected);
  }
}

TEST(WideStringUtil, SmallRoutines) {
  EXPECT_EQ(WideLastChar(u"ab"), u'b');
  EXPECT_EQ(WideLastChar(u""), 0);
  WideString text = u"abcdef";
  WideDelete(text, 2, 3);
  EXPECT_EQ(text, u"aef");
  WideDelete(text, 3, 10);
  EXPECT_EQ(text, u"ae");
  WideDelete(text, 0, 1);
  WideDelete(text, 9, 1);
  EXPECT_EQ(text, u"ae");
  EXPECT_EQ(WideTrim(u" \t\r\na b\x01 "), u"a b");
  EXPECT_EQ(WideTrimLeft(u"  a "), u"a ");
  EXPECT_EQ(WideTrimRight(u"  a \n"), u"  a");
  EXPECT_EQ(WideTrim(u"\u00A0a\u00A0"), u"\u00A0a\u00A0");  // no-break spaces are text
  EXPECT_EQ(WideRemoveControlChars(
                std::u16string_view(u"\0A\tb\x1B[1m\x7F\x85\x9F\xA0\u0141\U0001F600", 15)),
            u"Ab[1m\xA0\u0141\U0001F600");
  EXPECT_EQ(ReplaceInvalidFileNameChars(u"a:b?c"), u"a_b_c");
  EXPECT_EQ(ReplaceInvalidFileNameChars(u"\\/:*?\"<>|ok", u'-'), u"---------ok");
}

TEST(WideStringUtil, SplitToStrings) {
  TWideStringList list{u"stale"};
  SplitToStrings(u"a;b;;c", list, 0, true);
  EXPECT_EQ(list, (TWideStringList{u"a", u"b", u"", u"c"}));
  SplitToStrings(u" a , b ,", list, u',', true);
  EXPECT_EQ(list, (TWideStringList{u"a", u"b"}));
  SplitToStrings(u" a , b ", list, u',', false);
  EXPECT_EQ(list, (TWideStringList{u" a ", u" b"}));
  SplitToStrings(u"", list, 0, false);
  EXPECT_TRUE(list.empty());
}

TEST(WideStringUtil, Capitalisation) {
  EXPECT_EQ(CapitalizeFirstLetter(u"  mary", true), u"  Mary");
  EXPECT_EQ(CapitalizeFirstLetter(u"  mary", false), u"  mary");
  EXPECT_EQ(CapitalizeFirstLetter(u"mary", true), u"Mary");
  EXPECT_EQ(CapitalizeFirstLetter(u"\u00E9lise", false), u"\u00C9lise");
  EXPECT_EQ(CapitalizeFirstLetter(u"   ", true), u"   ");
  EXPECT_EQ(CapitalizeFirstLetter(u"\u00A0", false), u"\u00A0");
  EXPECT_EQ(CapitalizeFirstLetter(u"", true), u"");

  struct Case {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"john  smith", u"John  Smith"},
      {u" john smith ", u" John Smith "},
      {u"mcDonald o'brien", u"McDonald O'brien"},
      {u"\u00E9mile zola", u"\u00C9mile Zola"},
      // The text's own semicolons and no-break spaces stay.
      {u"o;brien", u"O;brien"},
      {u"smith; jones", u"Smith; Jones"},
      {u"jean\u00A0paul", u"Jean\u00A0paul"},
      // Line breaks and tabs stay; a word after a line break is a word.
      {u"john smith\r\n12 main st", u"John Smith\r\n12 Main St"},
      {u"\tjohn", u"\tJohn"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(CapitalizeEachWord(c.text), c.expected);
}

TEST(WideStringUtil, FileNameParts) {
  EXPECT_EQ(WideExtractFilePath(u"/home/u/file.txt"), u"/home/u/");
  EXPECT_EQ(WideExtractFileDir(u"/home/u/file.txt"), u"/home/u");
  EXPECT_EQ(WideExtractFileDir(u"/file.txt"), u"/");
  EXPECT_EQ(WideExtractFileDir(u"file.txt"), u"");
  EXPECT_EQ(WideExtractFileName(u"/home/u/file.txt"), u"file.txt");
  EXPECT_EQ(WideExtractFileExt(u"/a.b/file.tar.gz"), u".gz");
  EXPECT_EQ(WideExtractFileExt(u"/a.b/file"), u"");
  EXPECT_EQ(WideChangeFileExt(u"/a.b/file.doc", u".dot"), u"/a.b/file.dot");
  EXPECT_EQ(WideChangeFileExt(u"/a.b/file", u".dot"), u"/a.b/file.dot");
  EXPECT_EQ(WideIncludeTrailingPathDelimiter(u"/tmp"), u"/tmp/");
  EXPECT_EQ(WideIncludeTrailingPathDelimiter(u"/tmp/"), u"/tmp/");
  EXPECT_EQ(WideExtractRelativePath(u"/a/b/base.txt", u"/a/c/d/f.txt"), u"../c/d/f.txt");
  EXPECT_EQ(WideExtractRelativePath(u"/a/b/", u"/a/b/f.txt"), u"f.txt");
  EXPECT_EQ(WideExtractRelativePath(u"/a/b/x", u"/a/f.txt"), u"../f.txt");
  EXPECT_EQ(WideExpandFileName(u"/a/./b/../c"), u"/a/c");
  const WideString relative = WideExpandFileName(u"x/y.txt");
  EXPECT_EQ(relative, w(fs::current_path() / "x/y.txt"));
}

TEST(WideStringUtil, UniversalNames) {
  const std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\n"
      "//fileserver/Sales\\040Docs /mnt/sales cifs rw 0 0\n"
      "nas:/export/home /home/shared nfs4 rw 0 0\n"
      "tmpfs /mnt/sales/tmp tmpfs rw 0 0\n";
  const fs::path table = test::makeTempDir("mounts") / "mounts";
  test::writeFile(table, mounts);
  const auto universalNameFromMounts = [&](WideStringView path) {
    return detail::universalNameFromMounts(path, table.c_str());
  };
  EXPECT_EQ(universalNameFromMounts(u"/mnt/sales/q1/report.doc"),
            u"//fileserver/Sales Docs/q1/report.doc");
  EXPECT_EQ(universalNameFromMounts(u"/mnt/sales"), u"//fileserver/Sales Docs");
  EXPECT_EQ(universalNameFromMounts(u"/home/shared/a.txt"), u"nas:/export/home/a.txt");
  EXPECT_EQ(universalNameFromMounts(u"/mnt/sales/tmp/x"), u"/mnt/sales/tmp/x");  // local again
  EXPECT_EQ(universalNameFromMounts(u"/mnt/salesman/x"), u"/mnt/salesman/x");
  EXPECT_EQ(universalNameFromMounts(u"/etc/hosts"), u"/etc/hosts");
  // A local path expands to its full local form.
  EXPECT_EQ(WideExpandUNCFileName(u"/etc/../etc/hosts"), WideGetUniversalName(u"/etc/hosts"));
}

TEST(WideStringUtil, FileSystem) {
  const fs::path dir = test::makeTempDir("files");
  const WideString root = w(dir);
  EXPECT_TRUE(WideDirectoryExists(root));
  EXPECT_FALSE(WideFileExists(root));
  const WideString deep = root + u"/a/b/\u00E9t\u00E9";
  EXPECT_TRUE(WideForceDirectories(deep));
  EXPECT_TRUE(WideDirectoryExists(deep));
  test::writeFile(dir / "a/f.txt", "12345");
  EXPECT_TRUE(WideFileExists(root + u"/a/f.txt"));
  EXPECT_EQ(WideExtractShortPathName(root + u"/a/f.txt"), root + u"/a/f.txt");
  EXPECT_EQ(WideExtractShortPathName(root + u"/a/none"), u"");
  EXPECT_FALSE(WideRemoveDir(root + u"/a"));     // not empty
  EXPECT_FALSE(WideDeleteFile(root + u"/a/b"));  // a folder
  EXPECT_TRUE(WideDeleteFile(root + u"/a/f.txt"));
  EXPECT_FALSE(WideFileExists(root + u"/a/f.txt"));
  EXPECT_TRUE(WideRemoveDir(deep));
  EXPECT_FALSE(WideDirectoryExists(deep));
}

TEST(WideStringUtil, FindFiles) {
  const fs::path dir = test::makeTempDir("find");
  test::writeFile(dir / "b.txt", "12");
  test::writeFile(dir / "a.txt", "1");
  test::writeFile(dir / "c.doc", "");
  test::writeFile(dir / ".hidden.txt", "");
  test::writeFile(dir / "[x].txt", "");
  fs::create_directory(dir / "sub.txt");
  const auto collect = [&](const std::u16string& pattern, int attr) {
    std::vector<std::pair<WideString, int>> found;
    TSearchRecW rec;
    int rc = WideFindFirst(w(dir) + u"/" + pattern, attr, rec);
    while (rc == 0) {
      found.emplace_back(rec.Name, rec.Attr);
      rc = WideFindNext(rec);
    }
    WideFindClose(rec);
    return found;
  };
  using Found = std::vector<std::pair<WideString, int>>;
  EXPECT_EQ(collect(u"*.txt", 0), (Found{{u"[x].txt", 0}, {u"a.txt", 0}, {u"b.txt", 0}}));
  EXPECT_EQ(collect(u"?.txt", faDirectory | faHidden), (Found{{u"a.txt", 0}, {u"b.txt", 0}}));
  EXPECT_EQ(collect(u"*.txt", faAnyFile).size(), 5u);       // with the hidden file and the folder
  EXPECT_EQ(collect(u"B.TXT", 0), (Found{{u"b.txt", 0}}));  // names match without regard to case
  TSearchRecW rec;
  ASSERT_EQ(WideFindFirst(w(dir) + u"/b.txt", 0, rec), 0);
  EXPECT_EQ(rec.Size, 2);
  EXPECT_NE(rec.Time, 0);
  WideFindClose(rec);
  EXPECT_EQ(WideFindFirst(w(dir) + u"/*.xls", faAnyFile, rec), 2);
  EXPECT_EQ(WideFindFirst(w(dir) + u"/none/*", faAnyFile, rec), 3);
}

TEST(WideStringUtil, TemporaryFiles) {
  const WideString folder = WideGetTempPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), u'/');
  EXPECT_TRUE(WideDirectoryExists(folder));

  const WideString blank = WideGetTempFileName(u"  ");
  ASSERT_FALSE(blank.empty());
  EXPECT_EQ(WideExtractFilePath(blank), folder);
  EXPECT_EQ(WideExtractFileName(blank).substr(0, 3), u"QDX");
  EXPECT_EQ(WideExtractFileExt(blank), u".TMP");
  EXPECT_TRUE(WideFileExists(blank));
  struct stat info {};
  ASSERT_EQ(::stat(utf16ToUtf8(blank).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 0);

  const WideString named = WideGetTempFileName(u" Merge ");
  EXPECT_EQ(WideExtractFileName(named).substr(0, 3), u"Mer");
  EXPECT_NE(named, blank);
  const WideString escaping = WideGetTempFileName(u"../x");
  EXPECT_EQ(WideExtractFilePath(escaping), folder);  // stays in the folder
  // The temporary folder is the process's: the next case finds it as this one did.
  for (const WideString& made : {blank, named, escaping})
    std::filesystem::remove(utf16ToUtf8(made));
}

TEST(WideStringUtil, ProcessAndErrors) {
  const WideString exe = WideHostExeName();
  EXPECT_FALSE(exe.empty());
  EXPECT_TRUE(WideFileExists(exe));
  EXPECT_EQ(WideSysErrorMessage(2), u"The system cannot find the file specified.");
  EXPECT_EQ(WideSysErrorMessage(99999), u"Unknown error (99999).");
}

}  // namespace
}  // namespace qdx
