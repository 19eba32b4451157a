// The Word stand-in against hostile packages: nesting deep enough to exhaust a
// recursive walk, parts that inflate far beyond their stored size or claim a size
// they do not hold, part names that clash or are absolute, pictures whose file
// names clash, and field markers and element names that would mislead the merge.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>

#include "platform/word/engine/document.h"
#include "platform/word/engine/word_error.h"
#include "platform/zip/zip_writer.h"
#include "tests/common/test_support.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::word {
namespace {

using namespace qdx::word::test;

constexpr int kDepth = 100000;

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string nested(const std::string& open, const std::string& close, const std::string& inner) {
  return repeat(open, kDepth) + inner + repeat(close, kDepth);
}

const std::string kDeepText = "<w:r><w:t>deep text</w:t></w:r>";
const std::string kMergeParagraph =
    "<w:p><w:fldSimple w:instr=\" MERGEFIELD A \"><w:r><w:t>\xC2\xAB"
    "A\xC2\xBB</w:t></w:r></w:fldSimple></w:p>";

using qdx::test::ScopedEnv;

// A package written entry by entry, with whatever names the test gives.
void writeEntries(const std::filesystem::path& path,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
  zip::Deflater deflater;
  zip::ZipWriter zip(path, FileAccess::OwnerOnly, Durability::Unsynced);
  for (const auto& [name, bytes] : entries) zip.addDeflated(name, bytes, deflater);
  zip.commit();
}

const char* kTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
const char* kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

std::string documentXml(const std::string& text) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
         "<w:p><w:r><w:t>" +
         text + "</w:t></w:r></w:p><w:sectPr/></w:body></w:document>";
}

void expectRefused(const std::filesystem::path& path, const std::string& message) {
  try {
    WordDocument::open(path);
    ADD_FAILURE() << "opened " << path;
  } catch (const com::AutomationError& e) {
    EXPECT_EQ(e.hr(), err::kBadFile);
    EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
  }
}

class HostilePackageTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = qdx::test::makeTempDir("hostile");
};

TEST_F(HostilePackageTest, DeepNestingIsWalkedForTextHtmlAndMerge) {
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"content controls",
       nested("<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>", "<w:p>" + kDeepText + "</w:p>") +
           kMergeParagraph},
      {"hyperlinks",
       "<w:p>" + nested("<w:hyperlink>", "</w:hyperlink>", kDeepText) + "</w:p>" + kMergeParagraph},
      {"simple fields",
       "<w:p>" + nested("<w:fldSimple w:instr=\"QUOTE x\">", "</w:fldSimple>", kDeepText) +
           "</w:p>" + kMergeParagraph},
      {"unknown elements",
       nested("<w:unknown>", "</w:unknown>", kMergeParagraph) + "<w:p>" + kDeepText + "</w:p>"},
  };
  const auto data = writeDataSource(dir / "data.mdb", {"A"}, {{"0", "F", "merged value"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = writePackage(dir / "deep.dot", c.body + "<w:sectPr/>");
    ASSERT_LT(std::filesystem::file_size(path), 200u * 1024);
    auto doc = WordDocument::open(path);
    const std::u16string text = doc->story().text();
    EXPECT_NE(text.find(u"deep text"), std::u16string::npos);
    doc->saveAs(dir / "deep.htm", kFormatHtml);
    EXPECT_NE(qdx::test::readFile(dir / "deep.htm").find("deep text"), std::string::npos);

    doc->openDataSource(data.u16string(), u"", kMergeSql);
    auto merged = doc->executeMerge(u"Merged");
    merged->saveAs(dir / "merged.docx", kFormatDocument);
    EXPECT_NE(entryText(dir / "merged.docx", "word/document.xml").find("merged value"),
              std::string::npos);
  }
}

// Fields nested past a limit are refused where fields are read (the merge reads
// nested IF fields level by level, and each level lengthens every walk over the
// codes around it); the text still reads, each piece of it in constant time
// however many fields it sits in.
TEST_F(HostilePackageTest, FieldsNestedPastTheLimitAreRefusedAndTheTextStillReads) {
  const std::string begin = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
  const std::string separate = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
  const std::string end = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  auto code = [](const std::string& text) {
    return "<w:r><w:instrText xml:space=\"preserve\">" + text + "</w:instrText></w:r>";
  };
  struct Case {
    const char* what;
    std::string paragraph;
  } cases[] = {
      {"IF fields in IF fields",
       nested(begin + code(" IF 1 = 1 \""), code("\" \"no\" ") + separate + kDeepText + end, "")},
      {"fields in the results of fields",
       nested(begin + code(" QUOTE x ") + separate + kDeepText, end, "")},
  };
  const auto data = writeDataSource(dir / "data.mdb", {"A"}, {{"0", "F", "v"}});
  auto expectTooDeep = [](const auto& read) {
    try {
      read();
      ADD_FAILURE() << "read the fields";
    } catch (const com::AutomationError& e) {
      EXPECT_EQ(e.hr(), err::kBadFile);
      EXPECT_NE(std::string(e.what()).find("nests fields more than 64 deep"), std::string::npos)
          << e.what();
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = writePackage(
        dir / "deep.dot", "<w:p>" + c.paragraph + "</w:p>" + kMergeParagraph + "<w:sectPr/>");
    auto doc = WordDocument::open(path);
    EXPECT_NE(doc->story().text().find(u"deep text"), std::u16string::npos);
    doc->saveAs(dir / "deep.htm", kFormatHtml);
    EXPECT_NE(qdx::test::readFile(dir / "deep.htm").find("deep text"), std::string::npos);
    expectTooDeep([&] { doc->fields(); });
    doc->openDataSource(data.u16string(), u"", kMergeSql);
    expectTooDeep([&] { doc->executeMerge(u"Merged"); });
  }
}

TEST_F(HostilePackageTest, PartsInflatingPastTheirLimitsAreRefusedByName) {
  const std::string picture(3u << 20, 'p');
  const std::string bigXml =
      "<w:p><w:r><w:t>" + std::string(3u << 20, 'x') + "</w:t></w:r></w:p><w:sectPr/>";
  struct Case {
    std::vector<std::pair<const char*, const char*>> limits;
    std::string body;
    std::map<std::string, std::string> extra;
    std::string refusal;  // empty: opens
  } cases[] = {
      {{{"QDX_WORD_MAX_XML_PART_MB", "2"}}, bigXml, {}, "QDX_WORD_MAX_XML_PART_MB"},
      {{{"QDX_WORD_MAX_XML_PART_MB", "2"}}, "<w:sectPr/>", {{"word/media/a.png", picture}}, ""},
      {{{"QDX_WORD_MAX_PART_MB", "2"}},
       "<w:sectPr/>",
       {{"word/media/a.png", picture}},
       "word/media/a.png"},
      {{{"QDX_WORD_MAX_PACKAGE_MB", "5"}},
       "<w:sectPr/>",
       {{"word/media/a.png", picture}, {"word/media/b.png", picture}},
       "QDX_WORD_MAX_PACKAGE_MB"},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [name, value] : c.limits)
      env.push_back(std::make_unique<ScopedEnv>(name, value));
    const auto path = writePackage(dir / "big.docx", c.body, c.extra, {}, false);
    SCOPED_TRACE(c.limits.front().first);
    if (c.refusal.empty())
      EXPECT_NO_THROW(WordDocument::open(path));
    else
      expectRefused(path, c.refusal);
  }
  // Without settings, a document part of 65 MB is over the default limit.
  const std::string huge =
      "<w:p><w:r><w:t>" + std::string(65u << 20, ' ') + "</w:t></w:r></w:p><w:sectPr/>";
  expectRefused(writePackage(dir / "huge.docx", huge, {}, {}, false),
                "more than the 64 MB allowed for an XML part");
}

// The package written by libzip, the picture with the compression method given.
void writeWithPictureMethod(const std::filesystem::path& path, std::int32_t method) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml", kTypes},
      {"_rels/.rels", kRootRels},
      {"word/document.xml", documentXml("text")},
      {"word/media/a.png", "picture bytes, not many of them"}};
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             name == "word/media/a.png" ? method : ZIP_CM_DEFLATE, 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// Sets the uncompressed size the entry claims, in its local header and in the
// central directory alike.
void claimSize(const std::filesystem::path& path, const std::string& entry, std::uint32_t size) {
  std::string bytes = qdx::test::readFile(path);
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  auto nameAt = [&](std::size_t lengthAt, std::size_t nameOffset) {
    const std::size_t length = static_cast<unsigned char>(bytes[lengthAt]) |
                               static_cast<unsigned char>(bytes[lengthAt + 1]) << 8;
    return bytes.substr(nameOffset, length);
  };
  int patched = 0;
  for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
       at = bytes.find("PK\x03\x04", at + 4))
    if (nameAt(at + 26, at + 30) == entry) put(at + 22), ++patched;
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 4))
    if (nameAt(at + 28, at + 46) == entry) put(at + 24), ++patched;
  ASSERT_EQ(patched, 2);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A size the entry's data cannot hold is refused before anything is held for it:
// a stored part is its bytes, deflate grows data at most 1032 times, and other
// methods are read only as far as they inflate.
TEST_F(HostilePackageTest, PartsClaimingSizesTheyDoNotHoldAreRefused) {
  struct Case {
    std::int32_t method;
    std::uint32_t claimed;
  } cases[] = {
      {ZIP_CM_DEFLATE, 500u << 20},
      {ZIP_CM_STORE, 500u << 20},
      {ZIP_CM_STORE, 5},
      {ZIP_CM_BZIP2, 500u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + " claiming " + std::to_string(c.claimed));
    const auto path = dir / "claims.docx";
    writeWithPictureMethod(path, c.method);
    EXPECT_EQ(WordDocument::open(path)->story().text(), u"text\r");
    claimSize(path, "word/media/a.png", c.claimed);
    expectRefused(path, "the part \"word/media/a.png\" does not hold the " +
                            std::to_string(c.claimed) + " bytes it claims");
  }
}

TEST_F(HostilePackageTest, PartNamesAreNormalisedAndTrueDuplicatesRefused) {
  writeEntries(dir / "twice.docx", {{"[Content_Types].xml", kTypes},
                                    {"_rels/.rels", kRootRels},
                                    {"word/document.xml", documentXml("one")},
                                    {"Word/Document.XML", documentXml("two")}});
  expectRefused(dir / "twice.docx", "\"Word/Document.XML\" is in the file twice");
  writeEntries(dir / "dots.docx", {{"[Content_Types].xml", kTypes},
                                   {"_rels/.rels", kRootRels},
                                   {"word/document.xml", documentXml("one")},
                                   {"word/../../evil.xml", "<x/>"}});
  expectRefused(dir / "dots.docx", "not a Word document");

  // An absolute entry name is the part without its '/': it opens, saves and reopens.
  writeEntries(dir / "absolute.docx", {{"[Content_Types].xml", kTypes},
                                       {"_rels/.rels", kRootRels},
                                       {"/word/document.xml", documentXml("absolute")}});
  auto doc = WordDocument::open(dir / "absolute.docx");
  EXPECT_EQ(doc->story().text(), u"absolute\r");
  doc->saveAs(dir / "saved.docx", kFormatDocument);
  EXPECT_EQ(WordDocument::open(dir / "saved.docx")->story().text(), u"absolute\r");
  EXPECT_NE(entryText(dir / "saved.docx", "word/document.xml").find("absolute"), std::string::npos);
  std::string text;
  ASSERT_TRUE(readWithPythonDocx(dir / "saved.docx", text)) << text;
  EXPECT_EQ(text, "absolute\nSECTIONS 1\n");
}

// A field's markers pair up only within one story: an end marker that is not run
// content, or that sits in a text box while its field began outside it, ends
// nothing. Taken as the field's end, it let an edit of the field remove the rest
// of the document, the walk between the markers never meeting it.
TEST_F(HostilePackageTest, FieldMarkersPairOnlyWithinTheirStory) {
  const std::string begin = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
  const std::string code = "<w:r><w:instrText> MERGEFIELD SPECIAL </w:instrText></w:r>";
  const std::string separate = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
  const std::string end = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  const std::string shown = "<w:r><w:t>shown</w:t></w:r>";
  const std::string after = "<w:r><w:t>after</w:t></w:r></w:p><w:p><w:r><w:t>more</w:t></w:r>";
  auto textBox = [](const std::string& content) {
    return "<w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p>" + content +
           "</w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
  };
  struct Case {
    const char* what;
    std::string paragraph;
  } cases[] = {
      {"end inside a symbol", begin + code + separate + shown +
                                  "<w:r><w:sym><w:fldChar w:fldCharType=\"end\"/></w:sym></w:r>" +
                                  after},
      {"end in a text box", begin + code + separate + shown + textBox(end) + after},
      {"begun in a text box", textBox(begin + code + separate) + shown + end + after},
  };
  const auto data = writeDataSource(dir / "data.mdb", {"SPECIAL"}, {{"0", "F", "v"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path =
        writePackage(dir / "markers.dot", "<w:p>" + c.paragraph + "</w:p><w:sectPr/>");
    auto doc = WordDocument::open(path);
    EXPECT_EQ(doc->fields().size(), 0u);
    while (!doc->fields().empty()) doc->deleteFieldByKey(doc->fields().front().key());
    EXPECT_NE(doc->story().text().find(u"after\rmore\r"), std::u16string::npos);
    doc->openDataSource(data.u16string(), u"", kMergeSql);
    doc->executeMerge(u"Merged")->saveAs(dir / "merged.docx", kFormatDocument);
    const std::u16string text = WordDocument::open(dir / "merged.docx")->story().text();
    EXPECT_NE(text.find(u"after\rmore\r"), std::u16string::npos);
  }
}

// The merge marks its own places in a part with elements of reserved names; a
// template holding such an element would have it read as one of those marks, and
// so would a CDATA section holding one's text, which is text like any other.
TEST_F(HostilePackageTest, OnlyTheMergesOwnMarksAreReadAsMarks) {
  const char* header = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
  const std::string headerPart =
      "<?xml version=\"1.0\"?><w:hdr "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
      kMergeParagraph + "<w:p><qdxcb n=\"3\"/></w:p></w:hdr>";
  struct Case {
    std::string body;
    std::map<std::string, std::string> parts;
    std::string refusal;  // empty: merges, the CDATA text kept
  } cases[] = {
      {kMergeParagraph + "<w:p><qdxce n=\"99\"/></w:p>",
       {},
       "\"word/document.xml\" holds the element \"qdxce\""},
      {"<w:p><qdxslot n=\"7\"/></w:p>", {}, "\"qdxslot\""},
      {"<w:p><qdxfoo>text</qdxfoo></w:p>", {}, "\"qdxfoo\""},
      {kMergeParagraph,
       {{"word/header1.xml", headerPart}},
       "\"word/header1.xml\" holds the element \"qdxcb\""},
      {kMergeParagraph + "<w:p><w:r><w:t><![CDATA[a <qdxce n=\"99\"/> b]]></w:t></w:r></w:p>",
       {},
       ""},
  };
  const auto data = writeDataSource(dir / "data.mdb", {"A"}, {{"0", "F", "v"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    const auto path = writePackage(
        dir / "marks.dot",
        c.body + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr>",
        c.parts, c.parts.empty() ? "" : std::string("rIdH|") + header + "|header1.xml");
    auto doc = WordDocument::open(path);
    doc->openDataSource(data.u16string(), u"", kMergeSql);
    if (c.refusal.empty()) {
      doc->executeMerge(u"Merged")->saveAs(dir / "merged.docx", kFormatDocument);
      EXPECT_EQ(WordDocument::open(dir / "merged.docx")->story().text(),
                u"v\ra <qdxce n=\"99\"/> b\r");
      continue;
    }
    try {
      doc->executeMerge(u"Merged")->saveAs(dir / "merged.docx", kFormatDocument);
      ADD_FAILURE() << "merged";
    } catch (const com::AutomationError& e) {
      EXPECT_EQ(e.hr(), err::kBadFile);
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
  }
}

TEST_F(HostilePackageTest, PicturesOfOneNameFromTwoFoldersStayTwoInHtml) {
  auto drawing = [](const char* id) {
    return std::string(
               "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:"
               "blip r:embed=\"") +
           id +
           "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></"
           "w:r>";
  };
  const std::string body =
      "<w:p>" + drawing("rIdA") + drawing("rIdB") + drawing("rIdA2") + "</w:p><w:sectPr/>";
  const char* image = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
  writePackage(
      dir / "pics.docx", body,
      {{"word/media/logo.png", "first picture"}, {"word/media2/logo.png", "second picture"}},
      std::string("rIdA|") + image + "|media/logo.png\nrIdB|" + image + "|media2/logo.png\nrIdA2|" +
          image + "|MEDIA/LOGO.PNG",
      false);
  WordDocument::open(dir / "pics.docx")->saveAs(dir / "pics.htm", kFormatHtml);
  const std::string html = qdx::test::readFile(dir / "pics.htm");
  EXPECT_EQ(qdx::test::readFile(dir / "pics_files" / "logo.png"), "first picture");
  EXPECT_EQ(qdx::test::readFile(dir / "pics_files" / "logo_2.png"), "second picture");
  // The same part named twice is one file.
  const auto first = html.find("src=\"pics_files/logo.png\"");
  ASSERT_NE(first, std::string::npos) << html;
  EXPECT_NE(html.find("src=\"pics_files/logo.png\"", first + 1), std::string::npos) << html;
  EXPECT_NE(html.find("src=\"pics_files/logo_2.png\""), std::string::npos) << html;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "pics_files"), {}), 2);
}

}  // namespace
}  // namespace qdx::word
