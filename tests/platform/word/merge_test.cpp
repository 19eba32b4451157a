// The Word stand-in's mail merge: the data source, one document per recipient
// and combined documents, checked by our reader and by python3-docx.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <pugixml.hpp>

#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "platform/word/engine/data_source.h"
#include "platform/word/engine/document.h"
#include "platform/word/engine/word_error.h"
#include "tests/common/test_support.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::word {
namespace {

using namespace qdx::word::test;

class MergeTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = qdx::test::makeTempDir("merge");
  std::filesystem::path templ = writeLetterTemplate(dir);
  std::filesystem::path data = writeLetterData(dir);

  std::shared_ptr<WordDocument> openMain() {
    auto main = WordDocument::open(templ);
    main->openDataSource(data.u16string(), u"", kMergeSql);
    return main;
  }
  static std::string docx(const std::filesystem::path& path) {
    std::string text;
    EXPECT_TRUE(readWithPythonDocx(path, text)) << text;
    return text;
  }
};

const char* kAnn = "Dear Ann,\nName: Archer\nSuite 5\nCity: Boston\nRegards\n";
const char* kZoe = "Dear Zo\xC3\xAB,\nName: M\xC3\xBCller & <Sons>\nCity: K\xC3\xB6ln\nRegards\n";

TEST_F(MergeTest, OneDocumentPerRecipientHoldsThatRecipientsValues) {
  auto main = openMain();
  EXPECT_EQ(main->recordCount(), 2);
  const char* expected[] = {kAnn, kZoe};
  main->setActiveRecord(-4);
  for (int i = 0; i < 2; ++i) {
    auto& mm = main->mailMerge();
    mm.firstRecord = mm.lastRecord = mm.activeRecord;
    auto merged = main->executeMerge(u"Letters1");
    const auto out = dir / ("{" + std::to_string(i) + "}.doc");
    merged->saveAs(out, kFormatDocument);
    EXPECT_EQ(docx(out), std::string(expected[i]) + "SECTIONS 1\n");
    main->setActiveRecord(-2);
  }
  EXPECT_EQ(main->mailMerge().activeRecord, 2);  // next stays on the last record
}

// A merge holds the folder of its documents open between saves; each document must
// still land at the path it is saved under, also when the folder was moved aside
// or removed and one of its name made anew.
TEST_F(MergeTest, EachDocumentLandsWhereItIsSavedAlsoWhenItsFolderIsMadeAnew) {
  namespace fs = std::filesystem;
  auto main = openMain();
  const fs::path out = dir / "out", other = dir / "other", aside = dir / "aside";
  fs::create_directory(out);
  fs::create_directory(other);
  auto save = [&](const fs::path& file) {
    auto& mm = main->mailMerge();
    mm.firstRecord = mm.lastRecord = 1;
    main->executeMerge(u"L")->saveAs(file, kFormatDocument);
  };
  save(out / "1.doc");
  save(other / "2.doc");
  save(out / "3.doc");
  fs::rename(out, aside);
  fs::create_directory(out);
  save(out / "4.doc");
  fs::remove_all(out);
  fs::create_directory(out);
  save(out / "5.doc");
  EXPECT_EQ(docx(out / "5.doc"), std::string(kAnn) + "SECTIONS 1\n");
  EXPECT_TRUE(fs::exists(other / "2.doc"));
  EXPECT_TRUE(fs::exists(aside / "3.doc"));
  EXPECT_FALSE(fs::exists(aside / "4.doc"));
  fs::remove_all(out);
  EXPECT_THROW(save(out / "6.doc"), com::AutomationError);
}

TEST_F(MergeTest, BlankLinesStayWhenSuppressionIsOffAndFieldsLeaveNoCodeBehind) {
  auto main = openMain();
  main->mailMerge().suppressBlankLines = false;
  main->mailMerge().firstRecord = main->mailMerge().lastRecord = 2;
  auto merged = main->executeMerge(u"Letters1");
  merged->saveAs(dir / "zoe.doc", kFormatDocument);
  EXPECT_EQ(
      docx(dir / "zoe.doc"),
      "Dear Zo\xC3\xAB,\nName: M\xC3\xBCller & <Sons>\n\nCity: K\xC3\xB6ln\nRegards\nSECTIONS 1\n");
  const std::string xml = entryText(dir / "zoe.doc", "word/document.xml");
  EXPECT_EQ(xml.find("MERGEFIELD"), std::string::npos);
  EXPECT_EQ(xml.find("fldChar"), std::string::npos);
  // The field's result formatting carries over to the value.
  EXPECT_NE(
      xml.find("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Zo\xC3\xAB</w:t></w:r>"),
      std::string::npos);
  EXPECT_NE(entryText(dir / "zoe.doc", "[Content_Types].xml").find("document.main+xml"),
            std::string::npos);
}

TEST_F(MergeTest, CombinedDocumentHasOneSectionPerRecord) {
  auto main = openMain();
  auto merged = main->executeMerge(u"Letters1");
  merged->saveAs(dir / "all.doc", kFormatDocument);
  EXPECT_EQ(docx(dir / "all.doc"), std::string(kAnn) + kZoe + "SECTIONS 2\n");
  // Built in memory instead, the same document reads the same.
  auto again = main->executeMerge(u"Letters2");
  EXPECT_EQ(again->story().text().substr(0, 10), u"Dear Ann,\r");
  again->saveAs(dir / "all2.doc", kFormatDocument);
  EXPECT_EQ(docx(dir / "all2.doc"), std::string(kAnn) + kZoe + "SECTIONS 2\n");
}

// Fields one after another in one paragraph, complex and simple ones and text between
// them, each becomes its own value in place, in order.
TEST_F(MergeTest, AParagraphOfManyFieldsMergesEachInPlace) {
  constexpr int kFields = 3000;
  std::string body = "<w:p>", expected;
  for (int i = 0; i < kFields; ++i) {
    const std::string column = "C" + std::to_string(i % 3);
    body += "<w:r><w:t xml:space=\"preserve\">" + std::to_string(i) + ":</w:t></w:r>";
    if (i % 2 == 0)
      body +=
          "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
          "xml:space=\"preserve\"> MERGEFIELD " +
          column +
          " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
          "<w:r><w:t>x</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    else
      body += "<w:fldSimple w:instr=\" MERGEFIELD " + column +
              " \"><w:r><w:t>x</w:t></w:r>"
              "</w:fldSimple>";
    expected += std::to_string(i) + ":" + "v" + std::to_string(i % 3);
  }
  body += "</w:p>";
  const auto many = writePackage(dir / "many.dotx", body);
  const auto values = writeDataSource(dir / "many.mdb", {"C0", "C1", "C2"},
                                      {{"0000000001", "F", "v0", "v1", "v2"}});
  auto main = WordDocument::open(many);
  main->openDataSource(values.u16string(), u"", kMergeSql);
  main->mailMerge().firstRecord = main->mailMerge().lastRecord = 1;
  auto merged = main->executeMerge(u"Letters1");
  const std::u16string text = merged->story().text();
  EXPECT_EQ(text.substr(0, text.find(u'\r')), utf8ToUtf16(expected));
}

TEST_F(MergeTest, TheTemplateIsCompiledAgainAfterItChanges) {
  auto main = openMain();
  main->mailMerge().firstRecord = main->mailMerge().lastRecord = 1;
  main->executeMerge(u"Letters1")->saveAs(dir / "a.doc", kFormatDocument);
  setFieldCode(main->fields()[1], u"MERGEFIELD CONTACT_CITY");
  main->changed();
  main->executeMerge(u"Letters2")->saveAs(dir / "b.doc", kFormatDocument);
  EXPECT_NE(docx(dir / "b.doc").find("Name: Boston"), std::string::npos);
}

TEST_F(MergeTest, SwitchesOfTheFieldApplyToNonEmptyValues) {
  struct Case {
    std::u16string code;
    std::string value, expected;
  } cases[] = {
      {u"MERGEFIELD V \\b \"Dear \" \\f \"!\"", "ann", "Dear ann!"},
      {u"MERGEFIELD V \\b \"Dear \"", "", ""},
      {u"MERGEFIELD V \\* Upper", "ann lee", "ANN LEE"},
      {u"MERGEFIELD V \\* Caps", "ann LEE", "Ann Lee"},
      {u"MERGEFIELD V <QDXMergeField name=\"V\"><Parameters><Parameter name=\"FieldParams\"> \\b "
       u"\"To: \" "
       u"</Parameter></Parameters></QDXMergeField>",
       "Ann", "To: Ann"},
  };
  for (const Case& c : cases) {
    MergeFieldInstruction instruction;
    ASSERT_TRUE(parseMergeField(c.code, instruction));
    EXPECT_EQ(instruction.name, u"V");
    std::u16string value(c.value.begin(), c.value.end());
    const std::u16string got = applyMergeFormat(instruction, value);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.expected);
  }
}

TEST_F(MergeTest, NumberAndDatePicturesFormatValuesOfAnyColumn) {
  struct Case {
    std::u16string code;
    std::string value, expected;
  } cases[] = {
      {u"MERGEFIELD V \\# \"#,##0.00\"", "1234.5", "1,234.50"},
      {u"MERGEFIELD V \\# \"#,##0.00\"", "1234567.891", "1,234,567.89"},
      {u"MERGEFIELD V \\# \"#,##0.00\"", "-0.004", "   0.00"},
      {u"MERGEFIELD V \\# \"$#,##0\"", "1234.5", "$1,235"},
      {u"MERGEFIELD V \\# \"$#,##0\"", "7", "$   7"},
      {u"MERGEFIELD V \\# \"$,0.00\"", "-1234", "-$1,234.00"},
      {u"MERGEFIELD V \\# 0.0", "2.25", "2.3"},
      {u"MERGEFIELD V \\# 000", "7", "007"},
      {u"MERGEFIELD V \\# x##", "111053", "053"},
      {u"MERGEFIELD V \\# \"0.00 'EUR incl. tax'\"", "3", "3.00 EUR incl. tax"},
      {u"MERGEFIELD V \\# \"0.00;(0.00);'nil'\"", "-12.5", "(12.50)"},
      {u"MERGEFIELD V \\# \"0.00;(0.00);'nil'\"", "0", "nil"},
      {u"MERGEFIELD V \\# \"+0;-0\"", "4", "+4"},
      {u"MERGEFIELD V \\# \"0.00\"", "n/a", "n/a"},
      {u"MERGEFIELD V \\# \"0.00\"", "1E+20", "100000000000000000000.00"},
      {u"MERGEFIELD V \\@ \"d MMMM yyyy\"", "2024-03-15", "15 March 2024"},
      {u"MERGEFIELD V \\@ \"dddd, MMM d, yy\"", "2024-03-15T09:05:00", "Friday, Mar 15, 24"},
      {u"MERGEFIELD V \\@ \"dd/MM/yy HH:mm\"", "2024-03-05 21:07:09", "05/03/24 21:07"},
      {u"MERGEFIELD V \\@ \"h:mm:ss am/pm\"", "2024-03-05 21:07:09", "9:07:09 pm"},
      {u"MERGEFIELD V \\@ \"hh 'o''clock' AM/PM ddd\"", "2024-03-05T00:30", "12 oclock AM Tue"},
      {u"MERGEFIELD V \\@ \"d MMMM yyyy\"", "2024-02-30", "2024-02-30"},
      {u"MERGEFIELD V \\@ \"d MMMM yyyy\" \\* Upper \\b \"On \"", "2024-03-15", "On 15 MARCH 2024"},
  };
  setFormatSettings(TFormatSettings{});
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.code) + " / " + c.value);
    MergeFieldInstruction instruction;
    ASSERT_TRUE(parseMergeField(c.code, instruction));
    EXPECT_EQ(utf16ToUtf8(applyMergeFormat(instruction, utf8ToUtf16(c.value))), c.expected);
  }
  // Separators and names come from the locale.
  TFormatSettings german;
  german.DecimalSeparator = u',';
  german.ThousandSeparator = u'.';
  german.LongMonthNames[2] = u"M\u00E4rz";
  german.LongDayNames[5] = u"Freitag";
  setFormatSettings(german);
  MergeFieldInstruction instruction;
  ASSERT_TRUE(parseMergeField(u"MERGEFIELD V \\# \"#.##0,00\"", instruction));
  EXPECT_EQ(applyMergeFormat(instruction, u"1234.5"), u"1.234,50");
  ASSERT_TRUE(parseMergeField(u"MERGEFIELD V \\@ \"dddd, d. MMMM yyyy\"", instruction));
  EXPECT_EQ(applyMergeFormat(instruction, u"2024-03-15"), u"Freitag, 15. M\u00E4rz 2024");
  setFormatSettings(TFormatSettings{});
}

TEST_F(MergeTest, IfFieldsCompareNumbersAsNumbersAndTextWithWildcards) {
  struct Case {
    std::u16string left, op, right;
    bool holds;
  } cases[] = {
      {u"F", u"=", u"F", true},          {u"F", u"=", u"f", false},
      {u"Mary Ann", u"=", u"M*n", true}, {u"Mary", u"=", u"M?r", false},
      {u"Mary", u"<>", u"M??y", false},  {u"", u"=", u"", true},
      {u"9", u"<", u"10", true},         {u"10.0", u"=", u"10", true},
      {u"-2", u"<=", u"-2", true},       {u"apple", u"<", u"banana", true},
      {u"b", u">=", u"apple", true},     {u"3", u">", u"3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.left + u" " + c.op + u" " + c.right));
    const std::vector<IfCodePiece> code = {
        {u"IF "},         {c.left, true}, {u" " + c.op + u" \""}, {c.right, true},
        {u"\" \"yes\" "}, {u"no", true},  {u" \\* MERGEFORMAT"}};
    std::u16string result;
    ASSERT_TRUE(evaluateIfField(code, result));
    EXPECT_EQ(result, c.holds ? u"yes" : u"no");
  }
  std::u16string result = u"kept";
  EXPECT_FALSE(evaluateIfField({{u"IF A B C"}}, result));
  EXPECT_FALSE(evaluateIfField({{u"IF \"a\" \"=\" \"a\" x y"}}, result));
  EXPECT_EQ(result, u"kept");
  ASSERT_TRUE(evaluateIfField({{u"IF 1 = 2 \"yes\""}}, result));
  EXPECT_EQ(result, u"");
}

TEST_F(MergeTest, NestedIfFieldsAndIfFieldsOverParagraphsAreEvaluated) {
  auto marker = [](const char* type) {
    return std::string("<w:r><w:fldChar w:fldCharType=\"") + type + "\"/></w:r>";
  };
  auto code = [](const std::string& text) {
    return "<w:r><w:instrText xml:space=\"preserve\">" + text + "</w:instrText></w:r>";
  };
  auto cached = [](const std::string& text) { return "<w:r><w:t>" + text + "</w:t></w:r>"; };
  auto mergeField = [&](const char* name) {
    return marker("begin") + code(std::string(" MERGEFIELD ") + name + " ") + marker("separate") +
           cached("x") + marker("end");
  };
  const std::string inner = marker("begin") + code(" IF ") + mergeField("B") +
                            code(" = \"2\" \"both\" \"only A\" ") + marker("separate") +
                            cached("cached inner") + marker("end");
  struct Case {
    const char* name;
    std::string body;
    const char* expected[3];  // for A, B = (1, 2), (1, 3), (0, 2)
  } cases[] = {
      {"nested",
       "<w:p>" + marker("begin") + code(" IF ") + mergeField("A") + code(" = \"1\" \"") + inner +
           code("\" \"none\" ") + marker("separate") + cached("cached") + marker("end") +
           "</w:p><w:sectPr/>",
       {"both\n", "only A\n", "none\n"}},
      {"paragraphs",
       "<w:p><w:r><w:t xml:space=\"preserve\">Start </w:t></w:r>" + marker("begin") + code(" IF ") +
           mergeField("A") + code(" = \"1\" \"Line one") + "</w:p><w:p>" +
           code("Line two\" \"Other\" ") + marker("separate") + cached("Line one") + "</w:p><w:p>" +
           cached("Line two") + marker("end") +
           "<w:r><w:t xml:space=\"preserve\"> end</w:t></w:r></w:p><w:sectPr/>",
       {"Start Line one\nLine two end\n", "Start Line one\nLine two end\n", "Start Other end\n"}},
  };
  writeDataSource(dir / "if.mdb", {"A", "B"},
                  {{"0", "F", "1", "2"}, {"1", "F", "1", "3"}, {"2", "F", "0", "2"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writePackage(dir / (std::string(c.name) + ".dot"), c.body);
    auto main = WordDocument::open(dir / (std::string(c.name) + ".dot"));
    main->openDataSource((dir / "if.mdb").u16string(), u"", kMergeSql);
    for (long r = 1; r <= 3; ++r) {
      main->mailMerge().firstRecord = main->mailMerge().lastRecord = r;
      const auto out = dir / (std::string(c.name) + std::to_string(r) + ".doc");
      main->executeMerge(u"L")->saveAs(out, kFormatDocument);
      EXPECT_EQ(docx(out), std::string(c.expected[r - 1]) + "SECTIONS 1\n") << r;
      EXPECT_EQ(entryText(out, "word/document.xml").find("instrText"), std::string::npos);
    }
  }
}

TEST_F(MergeTest, ValuesWithBreaksTabsAndControlCharactersMakeValidDocuments) {
  const auto body =
      "<w:p><w:fldSimple w:instr=\"MERGEFIELD "
      "A\"><w:r><w:t>x</w:t></w:r></w:fldSimple></w:p><w:sectPr/>";
  writePackage(dir / "one.dot", body);
  writeDataSource(dir / "one.mdb", {"A"}, {{"0", "F", "line1\r\nline2\tcol\x01\x02 end"}});
  auto main = WordDocument::open(dir / "one.dot");
  main->openDataSource((dir / "one.mdb").u16string(), u"", kMergeSql);
  main->executeMerge(u"L")->saveAs(dir / "one.doc", kFormatDocument);
  EXPECT_EQ(docx(dir / "one.doc"), "line1\nline2\tcol end\nSECTIONS 1\n");
}

TEST_F(MergeTest, CellsAndHeadersKeepTheirLastParagraphWhenEveryLineIsBlank) {
  const std::string field =
      "<w:p><w:fldSimple w:instr=\"MERGEFIELD A\"><w:r><w:t>x</w:t></w:r></w:fldSimple></w:p>";
  const std::string body =
      "<w:tbl><w:tr><w:tc>" + field + field + "</w:tc></w:tr></w:tbl>" +
      "<w:p><w:r><w:t>end</w:t></w:r></w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH1\"/></w:sectPr>";
  const std::string header =
      "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" + field +
      "</w:hdr>";
  writePackage(dir / "cell.dot", body, {{"word/header1.xml", header}},
               "rIdH1|http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "header|header1.xml");
  writeDataSource(dir / "cell.mdb", {"A"}, {{"0", "F", ""}});
  auto main = WordDocument::open(dir / "cell.dot");
  main->openDataSource((dir / "cell.mdb").u16string(), u"", kMergeSql);
  main->executeMerge(u"L")->saveAs(dir / "cell.doc", kFormatDocument);
  // A cell must end with a paragraph and a header must hold one: the first
  // blank line of the cell goes, the last line of each stays.
  auto paragraphsIn = [](const std::string& xml, const std::string& open,
                         const std::string& close) {
    const auto from = xml.find(open), to = xml.find(close);
    EXPECT_TRUE(from != std::string::npos && to != std::string::npos) << xml;
    int paragraphs = 0;
    for (auto at = xml.find("<w:p", from); at < to; at = xml.find("<w:p", at + 1))
      paragraphs += std::string_view(" />").find(xml[at + 4]) != std::string_view::npos;
    return paragraphs;
  };
  EXPECT_EQ(paragraphsIn(entryText(dir / "cell.doc", "word/document.xml"), "<w:tc>", "</w:tc>"), 1);
  EXPECT_EQ(paragraphsIn(entryText(dir / "cell.doc", "word/header1.xml"), "<w:hdr", "</w:hdr>"), 1);
  EXPECT_EQ(docx(dir / "cell.doc"), "end\nSECTIONS 1\n");
}

TEST_F(MergeTest, CombinedSectionsEachShowTheirRecordInTheHeader) {
  const std::string header =
      "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:p><w:r><w:t xml:space=\"preserve\">To: </w:t></w:r>"
      "<w:fldSimple w:instr=\" MERGEFIELD LASTNAME "
      "\"><w:r><w:t>x</w:t></w:r></w:fldSimple></w:p></w:hdr>";
  std::string body = letterBody();
  body.replace(body.find("<w:sectPr>"), 10,
               "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH1\"/>");
  writePackage(dir / "headed.dot", body, {{"word/header1.xml", header}},
               "rIdH1|http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "header|header1.xml");
  auto main = WordDocument::open(dir / "headed.dot");
  main->openDataSource(data.u16string(), u"", kMergeSql);
  main->executeMerge(u"L")->saveAs(dir / "headed.doc", kFormatDocument);
  // With header copies the content types still come first in the archive.
  int error = 0;
  zip_t* z = zip_open((dir / "headed.doc").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr);
  EXPECT_STREQ(zip_get_name(z, 0, 0), "[Content_Types].xml");
  zip_discard(z);
  main->mailMerge().firstRecord = main->mailMerge().lastRecord = 2;
  main->executeMerge(u"L")->saveAs(dir / "one.doc", kFormatDocument);
  const auto script = qdx::test::makeTempDir("py") / "headers.py";
  qdx::test::writeFile(
      script,
      "import sys, docx\n"
      "for s in docx.Document(sys.argv[1]).sections: print(s.header.paragraphs[0].text)\n");
  for (const auto& [file, expected] :
       {std::pair{"headed.doc", "To: Archer\nTo: M\xC3\xBCller & <Sons>\n"},
        std::pair{"one.doc", "To: M\xC3\xBCller & <Sons>\n"}}) {
    std::string out;
    EXPECT_EQ(qdx::test::runCommand(
                  "/usr/bin/python3 '" + script.string() + "' '" + (dir / file).string() + "' 2>&1",
                  &out),
              0)
        << out;
    EXPECT_EQ(out, expected);
  }
}

TEST_F(MergeTest, EveryRecordOfACombinedDocumentHasIdsOfItsOwn) {
  const std::string change = "w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"";
  const std::string body =
      "<w:p w14:paraId=\"7FFFFFFE\" w14:textId=\"00000003\"><w:ins w:id=\"1\" " + change +
      "><w:r><w:t>new </w:t></w:r></w:ins><w:del w:id=\"2\" " + change +
      "><w:r><w:delText>old</w:delText></w:r></w:del>"
      "<w:fldSimple w:instr=\"MERGEFIELD A\"><w:r><w:t>x</w:t></w:r></w:fldSimple></w:p>"
      "<w:p w14:paraId=\"00000001\" w14:textId=\"77777777\"><w:r><w:pict>"
      "<v:shape id=\"_x0000_s1026\" o:spid=\"_x0000_s1026\" style=\"width:9pt;height:9pt\"/>"
      "</w:pict></w:r><w:r><w:rPr><w:ins w:id=\"3\" " +
      change + "/></w:rPr><w:t>x</w:t></w:r></w:p><w:sectPr/>";
  writePackage(dir / "ids.dot", body);
  writeDataSource(dir / "ids.mdb", {"A"}, {{"0", "F", "a"}, {"1", "F", "b"}, {"2", "F", "c"}});
  auto main = WordDocument::open(dir / "ids.dot");
  main->openDataSource((dir / "ids.mdb").u16string(), u"", kMergeSql);
  main->executeMerge(u"L")->saveAs(dir / "ids.doc", kFormatDocument);
  pugi::xml_document doc;
  const std::string xml = entryText(dir / "ids.doc", "word/document.xml");
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  // Each kind of id: every value seen, which must all differ.
  std::map<std::string, std::vector<std::string>> ids;
  for (pugi::xpath_node n : doc.select_nodes("//*")) {
    const pugi::xml_node e = n.node();
    const std::string name = e.name();
    if (name == "w:ins" || name == "w:del") ids["revision"].push_back(e.attribute("w:id").value());
    if (name == "v:shape") {
      ids["shape"].push_back(e.attribute("id").value());
      EXPECT_STREQ(e.attribute("o:spid").value(), e.attribute("id").value());
    }
    for (const char* a : {"w14:paraId", "w14:textId"})
      if (pugi::xml_attribute id = e.attribute(a)) {
        ids[a].push_back(id.value());
        EXPECT_EQ(std::strlen(id.value()), 8u) << id.value();
        EXPECT_LT(std::stoul(id.value(), nullptr, 16), 0x80000000ul) << id.value();
      }
  }
  const std::map<std::string, std::size_t> perRecord = {
      {"revision", 3}, {"shape", 1}, {"w14:paraId", 2}, {"w14:textId", 2}};
  for (const auto& [kind, count] : perRecord) {
    SCOPED_TRACE(kind);
    auto values = ids[kind];
    EXPECT_EQ(values.size(), 3 * count);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end()) << xml;
  }
  // The first record keeps the template's ids.
  EXPECT_NE(xml.find("w14:paraId=\"7FFFFFFE\""), std::string::npos);
  EXPECT_NE(xml.find("id=\"_x0000_s1026\""), std::string::npos);
}

TEST_F(MergeTest, ACombinedDocumentKeepsEachBookmarkNameOnce) {
  writePackage(
      dir / "marks.dot",
      "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"here\"/><w:fldSimple w:instr=\"MERGEFIELD "
      "A\"><w:r><w:t>x</w:t></w:r></w:fldSimple><w:bookmarkEnd w:id=\"0\"/></w:p><w:sectPr/>");
  writeDataSource(dir / "marks.mdb", {"A"}, {{"0", "F", "a"}, {"1", "F", "b"}});
  auto main = WordDocument::open(dir / "marks.dot");
  main->openDataSource((dir / "marks.mdb").u16string(), u"", kMergeSql);
  main->executeMerge(u"L")->saveAs(dir / "all.doc", kFormatDocument);
  main->mailMerge().firstRecord = main->mailMerge().lastRecord = 2;
  main->executeMerge(u"L")->saveAs(dir / "two.doc", kFormatDocument);
  auto count = [](const std::string& xml, const std::string& what) {
    int n = 0;
    for (auto at = xml.find(what); at != std::string::npos; at = xml.find(what, at + 1)) ++n;
    return n;
  };
  for (const auto& [file, marks] : {std::pair{"all.doc", 1}, std::pair{"two.doc", 1}}) {
    SCOPED_TRACE(file);
    const std::string xml = entryText(dir / file, "word/document.xml");
    EXPECT_EQ(count(xml, "w:name=\"here\""), marks) << xml;
    EXPECT_EQ(count(xml, "<w:bookmarkEnd"), marks) << xml;
  }
  EXPECT_EQ(docx(dir / "all.doc"), "a\nb\nSECTIONS 2\n");
}

TEST_F(MergeTest, ARecordEndingInBlankLinesReadsInTheCombinedDocumentAsAlone) {
  auto field = [](const char* name) {
    return std::string("<w:p><w:fldSimple w:instr=\"MERGEFIELD ") + name +
           "\"><w:r><w:t>x</w:t></w:r></w:fldSimple></w:p>";
  };
  const std::string hi =
      "<w:p><w:r><w:t xml:space=\"preserve\">Hi </w:t></w:r><w:fldSimple w:instr=\"MERGEFIELD "
      "A\"><w:r><w:t>x</w:t></w:r></w:fldSimple></w:p>";
  struct Case {
    const char* name;
    std::string body;
    std::vector<Row> rows;
  } cases[] = {
      {"one",
       hi + field("B") + "<w:sectPr/>",
       {{"0", "F", "Ann", "", ""}, {"1", "F", "Bo", "x", ""}, {"2", "F", "Cy", "", ""}}},
      {"two",
       hi + field("B") + field("C") + "<w:sectPr/>",
       {{"0", "F", "Ann", "b", ""}, {"1", "F", "Bo", "", ""}, {"2", "F", "Cy", "", "c"}}},
      {"styled",
       "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>Hi</w:t></w:r></w:p>" + field("B") +
           "<w:sectPr/>",
       {{"0", "F", "", "", ""}, {"1", "F", "", "y", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto base = dir / c.name;
    writePackage(base.string() + ".dot", c.body);
    writeDataSource(base.string() + ".mdb", {"A", "B", "C"}, c.rows);
    auto main = WordDocument::open(base.string() + ".dot");
    main->openDataSource(base.u16string() + u".mdb", u"", kMergeSql);
    std::string alone;
    for (long r = 1; r <= static_cast<long>(c.rows.size()); ++r) {
      main->mailMerge().firstRecord = main->mailMerge().lastRecord = r;
      const auto one = base.string() + std::to_string(r) + ".doc";
      main->executeMerge(u"L")->saveAs(one, kFormatDocument);
      const std::string text = docx(one);
      alone += text.substr(0, text.find("SECTIONS"));
    }
    main->mailMerge().firstRecord = 1;
    main->mailMerge().lastRecord = static_cast<long>(c.rows.size());
    main->executeMerge(u"L")->saveAs(base.string() + "all.doc", kFormatDocument);
    EXPECT_EQ(docx(base.string() + "all.doc"),
              alone + "SECTIONS " + std::to_string(c.rows.size()) + "\n");
  }
}

TEST_F(MergeTest, AFieldTheDataSourceLacksStopsTheMerge) {
  writePackage(dir / "bad.dot", "<w:p><w:fldSimple w:instr=\"MERGEFIELD NOPE\"/></w:p><w:sectPr/>");
  auto main = WordDocument::open(dir / "bad.dot");
  main->openDataSource(data.u16string(), u"", kMergeSql);
  try {
    main->executeMerge(u"L");
    FAIL();
  } catch (const com::AutomationError& e) {
    EXPECT_EQ(e.hr(), err::kDataSource);
    EXPECT_NE(std::string(e.what()).find("\"NOPE\""), std::string::npos);
  }
}

TEST_F(MergeTest, RecordRangesOutsideTheDataSourceAreRefused) {
  auto main = openMain();
  EXPECT_THROW(main->setActiveRecord(3), com::AutomationError);
  main->mailMerge().firstRecord = 3;
  EXPECT_THROW(main->executeMerge(u"L"), com::AutomationError);
  auto plain = WordDocument::open(templ);
  EXPECT_THROW(plain->executeMerge(u"L"), com::AutomationError);
}

TEST(DataSourceTest, ReadsAccessQuotingAndAcceptsOnlyOneReadOnlySelect) {
  const auto dir = qdx::test::makeTempDir("ds");
  const auto file = writeDataSource(dir / "ds.mdb", {"A"}, {{"0", "F", "1"}});
  for (const char16_t* sql : {u"DELETE FROM QDXMAILMERGE", u"SELECT 1; DELETE FROM QDXMAILMERGE",
                              u"ATTACH DATABASE 'x' AS y", u"SELECT * FROM [NOTHERE]"})
    EXPECT_THROW(DataSource::open(file.u16string(), u"", sql), com::AutomationError)
        << std::string(sql, sql + 10);
  // The file named in the connection serves when no name is given.
  auto ds = DataSource::open(u"",
                             u"Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=" +
                                 file.u16string() + u";Mode=Read;",
                             u"");
  ASSERT_TRUE(ds->seek(1));
  EXPECT_EQ(ds->values()[2], "1");
  // A statement closed by ';' or followed by a comment is counted as well as read.
  for (const char16_t* sql :
       {u"SELECT * FROM [QDXMAILMERGE];", u"SELECT * FROM [QDXMAILMERGE] -- all"}) {
    auto closed = DataSource::open(file.u16string(), u"", sql);
    EXPECT_EQ(closed->recordCount(), 1) << std::string(sql, sql + 30);
  }
  // Access quoting of names, bracketed or in back quotes, with a quote inside.
  for (const char16_t* sql :
       {u"SELECT [A] AS [a \"b\"] FROM [QDXMAILMERGE] WHERE ([SKIP] = 'F')",
        u"SELECT `A` AS `a \"b\"` FROM `QDXMAILMERGE` WHERE (`SKIP` = 'F')"}) {
    auto quoted = DataSource::open(file.u16string(), u"", sql);
    ASSERT_EQ(quoted->columns(), std::vector<std::u16string>{u"a \"b\""});
    ASSERT_TRUE(quoted->seek(1));
    EXPECT_EQ(quoted->values()[0], "1");
  }
  // Whatever mode or provider the connection text names, the file is only read.
  auto source =
      DataSource::open(u"", u"Provider=SQLite;Mode=ReadWrite;Data Source=" + file.u16string(),
                       u"SELECT * FROM QDXMAILMERGE WHERE (SELECT count(*) FROM QDXMAILMERGE) > 0");
  EXPECT_EQ(source->recordCount(), 1);
  EXPECT_THROW(DataSource::open(file.u16string(), u"", u"  select 1; ATTACH DATABASE 'x' AS y"),
               com::AutomationError);
  qdx::test::writeFile(dir / "text.mdb", "Standard Jet DB, not really");
  EXPECT_THROW(DataSource::open((dir / "text.mdb").u16string(), u"", u""), com::AutomationError);
}

TEST(DataSourceTest, RecordsAreReadForwardAndAMoveBackStartsAgain) {
  const auto dir = qdx::test::makeTempDir("ds");
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= 5; ++i) rows.push_back({std::to_string(i), "F", "v" + std::to_string(i)});
  rows.push_back({"6", "T", "skipped"});
  const auto file = writeDataSource(dir / "ds.mdb", {"A"}, rows);
  auto ds = DataSource::open(file.u16string(), u"",
                             u"SELECT [A] FROM [QDXMAILMERGE] WHERE ([SKIP] = 'F') ORDER BY [A]");
  EXPECT_EQ(ds->recordCount(), 5);
  // Each step: the record asked for, and the value read (empty when there is none).
  const std::pair<long, const char*> steps[] = {{3, "v3"}, {5, "v5"}, {2, "v2"}, {2, "v2"},
                                                {6, ""},   {4, "v4"}, {0, ""},   {1, "v1"}};
  for (const auto& [n, value] : steps) {
    EXPECT_EQ(ds->seek(n), *value != '\0') << n;
    EXPECT_EQ(ds->values().empty() ? "" : ds->values()[0], value) << n;
  }
  EXPECT_EQ(ds->recordCount(), 5);
}

// Each kind of column reads as the merge shows it: numbers in their shortest form,
// dates and flags as the locale writes them, a value its column's type does not
// fit and NULL as stored (NULL empty), text without the characters XML cannot hold;
// on every record of a forward pass and again after a move back.
TEST(DataSourceTest, ValuesOfEachColumnTypeReadAsTheMergeShowsThem) {
  const auto dir = qdx::test::makeTempDir("ds");
  const auto file =
      writeDataSource(dir / "ds.mdb", {"N INTEGER", "R REAL", "B BIT", "D DATETIME", "T"},
                      {{"1", "F", "12", "2.5", "1", "2024-03-15 10:00:00", "caf\xC3\xA9\x01\tx"},
                       {"2", "F", "-7", "1e20", "0", "2024-12-01", "caf\xE9 \xEF\xBF\xBF!"},
                       {"3", "F", "x", "0.1", "T", "", "\r\n"}});
  auto ds = DataSource::open(file.u16string(), u"",
                             u"SELECT [N], [R], [B], [D], [T], NULL AS [Z] FROM [QDXMAILMERGE] "
                             u"ORDER BY [POSITION]");
  const std::vector<std::vector<std::string>> expected = {
      {"12", "2.5", "True", "3/15/2024 10:00:00 AM", "caf\xC3\xA9\tx", ""},
      {"-7", "1E+20", "False", "12/1/2024", "caf\xEF\xBF\xBD !", ""},
      {"x", "0.1", "True", "", "\r\n", ""}};
  for (long n : {1, 2, 3, 1, 3}) {
    ASSERT_TRUE(ds->seek(n)) << n;
    EXPECT_EQ(ds->values(), expected[static_cast<std::size_t>(n - 1)]) << n;
  }
}

}  // namespace
}  // namespace qdx::word
