// Templates as other tools write them, merged per recipient and combined, and
// every output read back by python3-docx and by LibreOffice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include "platform/base/unicode.h"
#include "platform/word/engine/document.h"
#include "tests/common/test_support.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::word {
namespace {

using namespace qdx::word::test;

constexpr char kField[] =
    "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> "
    "MERGEFIELD A "
    "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>\xC2\xAB"
    "A\xC2\xBB</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";

std::string complexField(const std::string& code) {
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
         "xml:space=\"preserve\"> " +
         code +
         " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>x</w:t>"
         "</w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

// A complex field whose code holds nested fields: pieces starting with "{" are
// the code of a nested field, the others code text.
std::string nestingField(const std::vector<std::string>& pieces) {
  std::string code;
  for (const std::string& piece : pieces)
    code += piece.starts_with("{")
                ? complexField(piece.substr(1))
                : "<w:r><w:instrText xml:space=\"preserve\">" + piece + "</w:instrText></w:r>";
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>" + code +
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>cached</w:t></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

std::string simpleField(const std::string& code) {
  return "<w:fldSimple w:instr=\"" + code + "\"><w:r><w:t>x</w:t></w:r></w:fldSimple>";
}

struct Case {
  const char* name;
  std::string body;  // inside <w:body>, or a whole main part
  std::vector<std::string> columns;
  std::vector<std::string> values;    // column A of each record
  std::vector<std::string> expected;  // each record's text, paragraphs ended by "\n"
};

std::vector<Case> corpus() {
  const std::string p = "<w:p>", pe = "</w:p><w:sectPr/>";
  return {
      {"baddata",
       p + "<w:r><w:t>[</w:t></w:r>" + simpleField("MERGEFIELD A") + "<w:r><w:t>]</w:t></w:r>" + pe,
       {"A"},
       {"caf\xE9", "x\xEF\xBF\xBEy\x01z\x1F", "\xED\xA0\x80s", "t\tb"},
       {"[caf\xEF\xBF\xBD]\n", "[xyz]\n", "[\xEF\xBF\xBDs]\n", "[t\tb]\n"}},
      {"badswitch",
       p + simpleField("MERGEFIELD A \\* Upper \\b &quot;&lt;&quot;") + pe,
       {"A"},
       {"caf\xE9", "x\xEF\xBF\xBF\x02y"},
       {"<CAF\xEF\xBF\xBD\n", "<XY\n"}},
      {"sharedrun",
       "<w:p><w:r><w:t xml:space=\"preserve\">Hello </w:t><w:fldChar "
       "w:fldCharType=\"begin\"/></w:r>"
       "<w:r><w:instrText> MERGEFIELD A </w:instrText></w:r><w:r><w:fldChar "
       "w:fldCharType=\"separate\"/></w:r>"
       "<w:r><w:t>x</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/><w:t>, welcome</w:t></w:r>" +
           pe,
       {"A"},
       {"Ann", "Bo"},
       {"Hello Ann, welcome\n", "Hello Bo, welcome\n"}},
      {"tracked",
       "<w:p><w:r><w:t xml:space=\"preserve\">To </w:t></w:r><w:ins w:id=\"7\" w:author=\"x\">"
       "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> MERGEFIELD A "
       "</w:instrText></w:r></w:ins>"
       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>x</w:t></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" +
           pe,
       {"A"},
       {"Ann", "Bo"},
       {"To Ann\n", "To Bo\n"}},
      {"prefixed",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ns0:document "
       "xmlns:ns0=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
       "main\"><ns0:body><ns0:p><ns0:r>"
       "<ns0:t xml:space=\"preserve\">Hi </ns0:t></ns0:r><ns0:fldSimple ns0:instr=\"MERGEFIELD "
       "A\"><ns0:r>"
       "<ns0:t>x</ns0:t></ns0:r></ns0:fldSimple></ns0:p><ns0:sectPr/></ns0:body></ns0:document>",
       {"A"},
       {"Ann", "Bo"},
       {"Hi Ann\n", "Hi Bo\n"}},
      {"real",
       p + std::string(kField) + pe,
       {"A REAL"},
       {"-42.0", "1.0e+20", "0.1", "3"},
       {"-42\n", "1E+20\n", "0.1\n", "3\n"}},
      {"numberpicture",
       p + simpleField("MERGEFIELD A \\# &quot;#,##0.00&quot;") + pe,
       {"A REAL"},
       {"1234.5", "-42.0"},
       {"1,234.50\n", "-  42.00\n"}},
      {"datepicture",
       p + "<w:r><w:t xml:space=\"preserve\">Due </w:t></w:r>" +
           complexField("MERGEFIELD A \\@ \"d MMMM yyyy\"") + pe,
       {"A"},
       {"2024-03-15", "2024-12-01T10:00:00"},
       {"Due 15 March 2024\n", "Due 1 December 2024\n"}},
      {"iffield",
       p + "<w:r><w:t xml:space=\"preserve\">Dear </w:t></w:r>" +
           nestingField({" IF ", "{MERGEFIELD A", " = \"F\" \"Madam\" \"Sir\" "}) +
           "<w:r><w:t xml:space=\"preserve\">, </w:t></w:r>" +
           nestingField({" IF \"", "{MERGEFIELD A \\* Lower", "\" = \"?*\" \"[", "{MERGEFIELD A",
                         "]\" \"none\" \\* MERGEFORMAT"}) +
           nestingField({" IF ", "{MERGEFIELD A", " &lt;&gt; \"M*\" \" ", "{PAGE", "\""}) + pe,
       {"A"},
       {"F", "Mo", ""},
       {"Dear Madam, [F] x\n", "Dear Sir, [Mo]\n", "Dear Sir, none x\n"}},
      {"ifnumbers",
       p + nestingField({" IF ", "{MERGEFIELD A", "&gt;=10 big small"}) +
           simpleField("IF 2 &lt; 10 &quot; &lt;&quot;") + pe,
       {"A"},
       {"9", "10.0", "100"},
       {"small <\n", "big <\n", "big <\n"}},
  };
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& s : parts) out += s;
  return out;
}

class TemplateCorpusTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = qdx::test::makeTempDir("corpus");

  // Merges c per recipient and combined; returns the documents written.
  std::vector<std::filesystem::path> merge(const Case& c) {
    const auto templ = dir / (std::string(c.name) + ".dot");
    if (c.body.starts_with("<?xml"))
      writePackage(templ, "", {{"word/document.xml", c.body}});
    else
      writePackage(templ, c.body);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < c.values.size(); ++i)
      rows.push_back({std::to_string(i), "F", c.values[i]});
    const auto data = writeDataSource(dir / (std::string(c.name) + ".mdb"), c.columns, rows);
    auto main = WordDocument::open(templ);
    main->openDataSource(data.u16string(), u"", kMergeSql);
    std::vector<std::filesystem::path> out;
    for (std::size_t i = 1; i <= c.values.size(); ++i) {
      main->mailMerge().firstRecord = main->mailMerge().lastRecord = static_cast<long>(i);
      out.push_back(dir / (std::string(c.name) + "_" + std::to_string(i) + ".doc"));
      main->executeMerge(u"L")->saveAs(out.back(), kFormatDocument);
    }
    main->mailMerge().firstRecord = 1;
    main->mailMerge().lastRecord = static_cast<long>(c.values.size());
    out.push_back(dir / (std::string(c.name) + "_all.doc"));
    main->executeMerge(u"L")->saveAs(out.back(), kFormatDocument);
    return out;
  }
};

TEST_F(TemplateCorpusTest, EveryTemplateMergesToDocumentsBothReadersOpenWithTheExpectedText) {
  std::vector<std::filesystem::path> all;
  std::map<std::string, std::string> expected;
  for (const Case& c : corpus()) {
    SCOPED_TRACE(c.name);
    const auto docs = merge(c);
    for (std::size_t i = 0; i < docs.size(); ++i) {
      const std::string want = i < c.expected.size() ? c.expected[i] : joined(c.expected);
      const std::string sections = std::to_string(i < c.expected.size() ? 1 : c.expected.size());
      std::string text;
      EXPECT_TRUE(readWithPythonDocx(docs[i], text)) << docs[i] << "\n" << text;
      // python-docx leaves runs inside a tracked insertion out of a paragraph's text.
      if (std::string_view(c.name) != "tracked") {
        EXPECT_EQ(text, want + "SECTIONS " + sections + "\n") << docs[i];
      }
      const std::string xml = entryText(docs[i], "word/document.xml");
      EXPECT_EQ(xml.find("MERGEFIELD"), std::string::npos) << docs[i];
      expected[docs[i].stem().string()] = want;
      all.push_back(docs[i]);
    }
  }
  for (const auto& [stem, text] : readWithLibreOffice(all)) {
    // LibreOffice ends a section with a page break character.
    std::string got = text;
    std::erase(got, '\f');
    EXPECT_EQ(got, expected[stem]) << stem;
  }
}

TEST_F(TemplateCorpusTest, TextAndHtmlSavesFollowTheSameRuleForDataText) {
  const Case c = corpus().front();
  merge(c);
  auto merged = WordDocument::open(dir / "baddata_all.doc");
  merged->saveAs(dir / "bad.txt", kFormatText);
  merged->saveAs(dir / "bad.htm", kFormatHtml);
  const std::string bytes = qdx::test::readFile(dir / "bad.txt");
  ASSERT_GE(bytes.size(), 2u);
  const std::u16string wide(reinterpret_cast<const char16_t*>(bytes.data() + 2),
                            (bytes.size() - 2) / 2);
  EXPECT_EQ(utf16ToUtf8(wide), "[caf\xEF\xBF\xBD]\r\n[xyz]\r\n[\xEF\xBF\xBDs]\r\n[t\tb]\r\n");
  const std::string html = qdx::test::readFile(dir / "bad.htm");
  EXPECT_NE(html.find("[xyz]"), std::string::npos);
  EXPECT_NE(html.find("[caf\xEF\xBF\xBD]"), std::string::npos);
}

TEST_F(TemplateCorpusTest, SavesHonourTheUmaskAndTheContentTypesComeFirst) {
  const Case c = corpus().front();
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    const mode_t old = umask(mask);
    const auto docs = merge(c);
    auto merged = WordDocument::open(docs.back());
    merged->saveAs(dir / "letters.txt", kFormatText);
    merged->saveAs(dir / "letters.htm", kFormatHtml);
    umask(old);
    for (const auto& f : {docs.front(), docs.back(), dir / "letters.txt", dir / "letters.htm"}) {
      struct stat st {};
      ASSERT_EQ(stat(f.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << f;
    }
  }
  int error = 0;
  zip_t* z = zip_open((dir / "baddata_all.doc").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr);
  EXPECT_STREQ(zip_get_name(z, 0, 0), "[Content_Types].xml");
  zip_discard(z);
}

}  // namespace
}  // namespace qdx::word
