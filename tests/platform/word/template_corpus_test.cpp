// Templates as other tools write them, merged per recipient and combined, and
// every output read back by python3-docx and by LibreOffice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <map>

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
  // Each record's headers, footers and notes as python-docx's reader lists them.
  std::vector<std::string> stories = {};
  int sections = 1;  // per record
  std::map<std::string, std::string> parts = {};
  std::string rels = {};
  // What the format demands between two records' paragraphs: a section break
  // after a table needs a paragraph to hold it.
  std::string between = {};
  // LibreOffice's text of each record's document and of the combined one,
  // where it differs from the paragraphs.
  std::vector<std::string> libreOffice = {};
};

const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\"";

std::string part(const std::string& root, const std::string& content) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:" + root + " " + kNs +
         ">" + content + "</w:" + root + ">";
}

std::string mainPart(const std::string& body) {
  return part("document", "<w:body>" + body + "</w:body>");
}

std::string textRun(const std::string& text) {
  return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// A text box anchored in a run, written as Word writes it: the drawing, and a
// picture for readers that know no drawings; both hold the text.
std::string textBox(int id, const std::string& paragraphs) {
  const std::string content = "<w:txbxContent>" + paragraphs + "</w:txbxContent>";
  return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:inline>"
         "<wp:extent cx=\"1828800\" cy=\"457200\"/><wp:docPr id=\"" +
         std::to_string(id) +
         "\" name=\"Box\"/><a:graphic><a:graphicData "
         "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp>"
         "<wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
         "cx=\"1828800\" cy=\"457200\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
         "</a:prstGeom></wps:spPr><wps:txbx>" +
         content +
         "</wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:inline></w:drawing>"
         "</mc:Choice><mc:Fallback><w:pict><v:rect style=\"width:144pt;height:36pt\"><v:textbox>" +
         content + "</v:textbox></v:rect></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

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
      // Two sections: the first with its own header and footer, the second
      // linked to them.
      {"twosections",
       "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"
       "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/></w:sectPr></w:pPr>" +
           textRun("A:") + std::string(kField) + "</w:p><w:p>" + textRun("end") + pe,
       {"A"},
       {"Ann", "Bo"},
       {"A:Ann\nend\n", "A:Bo\nend\n"},
       {"HEADER H Ann\nFOOTER F Ann\nHEADER H Ann\nFOOTER F Ann\n",
        "HEADER H Bo\nFOOTER F Bo\nHEADER H Bo\nFOOTER F Bo\n"},
       2,
       {{"word/header1.xml",
         part("hdr", p + textRun("H ") + simpleField("MERGEFIELD A") + "</w:p>")},
        {"word/footer1.xml",
         part("ftr", p + textRun("F ") + simpleField("MERGEFIELD A") + "</w:p>")}},
       "rIdH|" + kRel + "header|header1.xml\nrIdF|" + kRel + "footer|footer1.xml"},
      // Only the second section has a header: the next record's first section
      // must not inherit it.
      {"laterheader",
       "<w:p><w:pPr><w:sectPr/></w:pPr>" + textRun("one") + "</w:p><w:p>" + textRun("two") +
           "</w:p><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr>",
       {"A"},
       {"Ann", "Bo"},
       {"one\ntwo\n", "one\ntwo\n"},
       {"HEADER H Ann\n", "HEADER H Bo\n"},
       2,
       {{"word/header1.xml", part("hdr", p + textRun("H ") + kField + "</w:p>")}},
       "rIdH|" + kRel + "header|header1.xml"},
      // Footnotes, endnotes and comments with merge fields.
      {"notes",
       mainPart(p + "<w:commentRangeStart w:id=\"0\"/>" + textRun("Hi ") + kField +
                "<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r>"
                "<w:r><w:footnoteReference w:id=\"1\"/></w:r>"
                "<w:r><w:endnoteReference w:id=\"1\"/></w:r>" +
                pe),
       {"A"},
       {"Ann", "Bo"},
       {"Hi Ann\n", "Hi Bo\n"},
       {"COMMENT C Ann\nFOOTNOTE Note Ann\nENDNOTE End Ann\n",
        "COMMENT C Bo\nFOOTNOTE Note Bo\nENDNOTE End Bo\n"},
       1,
       {{"word/footnotes.xml",
         part("footnotes",
              "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r>"
              "</w:p></w:footnote><w:footnote w:id=\"1\"><w:p><w:r><w:footnoteRef/></w:r>" +
                  textRun("Note ") + simpleField("MERGEFIELD A") +
                  "</w:p></w:footnote><w:footnote w:type=\"continuationSeparator\" w:id=\"0\">"
                  "<w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>")},
        {"word/endnotes.xml",
         part("endnotes", "<w:endnote w:id=\"1\"><w:p><w:r><w:endnoteRef/></w:r>" +
                              textRun("End ") + kField + "</w:p></w:endnote>")},
        {"word/comments.xml", part("comments", "<w:comment w:id=\"0\" w:author=\"x\"><w:p>" +
                                                   textRun("C ") + kField + "</w:p></w:comment>")}},
       "rIdN1|" + kRel + "footnotes|footnotes.xml\nrIdN2|" + kRel +
           "endnotes|endnotes.xml\nrIdN3|" + kRel + "comments|comments.xml",
       {},
       // The reference marks: each record's notes are numbered on.
       {"Hi Ann1i\n", "Hi Bo1i\n", "Hi Ann1i\nHi Bo2ii\n"}},
      // Bookmarks and drawings in the body and in a header, ids each once.
      {"ids",
       mainPart(p + "<w:bookmarkStart w:id=\"0\" w:name=\"here\"/>" + textRun("Hi ") + kField +
                "<w:bookmarkEnd w:id=\"0\"/>" +
                textBox(1, p + textRun("Box ") + kField + "</w:p>") +
                "</w:p><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr>"),
       {"A"},
       {"Ann", "Bo"},
       {"Hi Ann\n", "Hi Bo\n"},
       {"HEADER H Ann\n", "HEADER H Bo\n"},
       1,
       {{"word/header1.xml",
         part("hdr", p + "<w:bookmarkStart w:id=\"3\" w:name=\"top\"/>" + textRun("H ") + kField +
                         "<w:bookmarkEnd w:id=\"3\"/>" + textBox(2, "<w:p/>") + "</w:p>")}},
       "rIdH|" + kRel + "header|header1.xml"},
      // A record that ends in a table.
      {"tableend",
       "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p>" +
           std::string(kField) + "</w:p></w:tc></w:tr></w:tbl><w:sectPr/>",
       {"A"},
       {"Ann", "Bo"},
       {"", ""},
       {},
       1,
       {},
       {},
       "\n",
       {"Ann\n", "Bo\n", "Ann\n\nBo\n"}},
      // The last paragraph takes the break, also with a bookmark ending after it.
      {"bookmarkend",
       "<w:bookmarkStart w:id=\"1\" w:name=\"all\"/><w:p>" + textRun("Hi ") + kField +
           "</w:p><w:bookmarkEnd w:id=\"1\"/><w:sectPr/>",
       {"A"},
       {"Ann", "Bo"},
       {"Hi Ann\n", "Hi Bo\n"}},
      // As Word writes it: a paragraph after the table, which takes the break.
      {"tableendp",
       "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p>" +
           std::string(kField) + "</w:p></w:tc></w:tr></w:tbl><w:p/><w:sectPr/>",
       {"A"},
       {"Ann", "Bo"},
       {"\n", "\n"},
       {},
       1,
       {},
       {},
       {},
       {"Ann\n\n", "Bo\n\n", "Ann\n\nBo\n\n"}},
  };
}

std::string joined(const std::vector<std::string>& parts, const std::string& between = {}) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? between : "") + parts[i];
  return out;
}

class TemplateCorpusTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = qdx::test::makeTempDir("corpus");

  // Merges c per recipient and combined; returns the documents written.
  std::vector<std::filesystem::path> merge(const Case& c) {
    const auto templ = dir / (std::string(c.name) + ".dot");
    std::map<std::string, std::string> parts = c.parts;
    if (c.body.starts_with("<?xml")) parts["word/document.xml"] = c.body;
    writePackage(templ, c.body.starts_with("<?xml") ? "" : c.body, parts, c.rels);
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
  std::vector<std::string> pythonWants;  // empty where python-docx's text is not compared
  std::map<std::string, std::string> expected;
  for (const Case& c : corpus()) {
    SCOPED_TRACE(c.name);
    const auto docs = merge(c);
    for (std::size_t i = 0; i < docs.size(); ++i) {
      const bool one = i < c.expected.size();
      const std::string want = one ? c.expected[i] : joined(c.expected, c.between);
      const std::string sections = std::to_string(c.sections * (one ? 1 : c.expected.size()));
      const std::string stories = c.stories.empty() ? "" : (one ? c.stories[i] : joined(c.stories));
      // python-docx leaves runs inside a tracked insertion out of a paragraph's text.
      pythonWants.push_back(std::string_view(c.name) == "tracked"
                                ? std::string()
                                : want + "SECTIONS " + sections + "\n" + stories);
      const std::string xml = entryText(docs[i], "word/document.xml");
      EXPECT_EQ(xml.find("MERGEFIELD"), std::string::npos) << docs[i];
      expected[docs[i].stem().string()] = c.libreOffice.empty() ? want : c.libreOffice[i];
      all.push_back(docs[i]);
    }
  }
  // One interpreter for all the documents: each start costs seconds on a busy machine.
  const auto texts = readWithPythonDocx(all);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& [read, text] = texts[i];
    EXPECT_TRUE(read) << all[i] << "\n" << text;
    if (!pythonWants[i].empty()) {
      EXPECT_EQ(text, pythonWants[i]) << all[i];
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

TEST_F(TemplateCorpusTest, TextAndHtmlSavesKeepTextBoxesAndHyperlinks) {
  const Case c{"links",
               mainPart("<w:p>" + textRun("Hi ") + kField +
                        textBox(1, "<w:p>" + textRun("Box ") + kField + "</w:p><w:p>" +
                                       textRun("two") + "</w:p>") +
                        textRun(" after") + "</w:p><w:p><w:hyperlink r:id=\"rIdL\">" +
                        textRun("site") + "</w:hyperlink><w:hyperlink w:anchor=\"here\">" +
                        textRun("back") + "</w:hyperlink></w:p><w:sectPr/>"),
               {"A"},
               {"Ann", "Bo"},
               {},
               {},
               1,
               {},
               "rIdL|" + kRel + "hyperlink|https://example.com/?a=1&amp;b=2|External"};
  auto merged = WordDocument::open(merge(c).back());
  merged->saveAs(dir / "links.txt", kFormatText);
  merged->saveAs(dir / "links.htm", kFormatHtml);
  const std::string bytes = qdx::test::readFile(dir / "links.txt");
  ASSERT_GE(bytes.size(), 2u);
  const std::string text = utf16ToUtf8(
      std::u16string(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2));
  const std::string record = "Hi AnnBox Ann\r\ntwo\r\n after\r\nsiteback\r\n";
  EXPECT_EQ(text, record + "Hi BoBox Bo\r\ntwo\r\n after\r\nsiteback\r\n");
  const std::string html = qdx::test::readFile(dir / "links.htm");
  for (const char* part :
       {"Hi Ann<span class=\"textbox\"><span style=\"display:block\">Box Ann</span><span "
        "style=\"display:block\">two</span></span> after</p>",
        "Box Bo</span>", "<a href=\"https://example.com/?a=1&amp;b=2\">site</a>",
        "<a href=\"#here\">back</a>"})
    EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
  // The text box is written once, not once more for readers without drawings.
  EXPECT_EQ(html.find("Box Ann", html.find("Box Ann") + 1), std::string::npos) << html;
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
