// The Word stand-in's document engine: packages, fields, ranges, properties,
// protection and the save formats.
#include "platform/word/engine/document.h"

#include <gtest/gtest.h>

#include "platform/base/unicode.h"
#include "platform/storage/package_properties.h"
#include "platform/word/engine/package.h"
#include "platform/word/engine/word_error.h"
#include "platform/zip/archive.h"
#include "tests/common/test_support.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::word {
namespace {

using namespace qdx::word::test;

const std::u16string kCityCode =
    u"MERGEFIELD CONTACT_CITY <QDXMergeField name=\"CITY\" calculated=\"false\" formatType=\"0\" "
    u"formatString=\"\"><PreserveFormatting><![CDATA[ \\* MERGEFORMAT "
    u"]]></PreserveFormatting></QDXMergeField>";

class DocumentTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = qdx::test::makeTempDir("doc");
  std::filesystem::path templ = writeLetterTemplate(dir);
};

TEST_F(DocumentTest, RefusesWhatIsNotAWordPackageWithAClearError) {
  struct Case {
    std::string bytes;
    HRESULT hr;
    std::string message;
  } cases[] = {
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'), err::kBadFormat,
       "this format (binary Word 97-2003 document) cannot be opened"},
      {"just some text, not a document", err::kBadFile, "not a Word document"},
      {"PK\x03\x04 truncated", err::kBadFile, "not a Word document"},
  };
  for (const Case& c : cases) {
    const auto path = dir / "bad.doc";
    qdx::test::writeFile(path, c.bytes);
    try {
      WordDocument::open(path);
      ADD_FAILURE() << "opened " << c.message;
    } catch (const com::AutomationError& e) {
      EXPECT_EQ(e.hr(), c.hr);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(WordDocument::open(dir / "missing.dot"), com::AutomationError);
}

TEST_F(DocumentTest, ReadsFieldsOfBothFormsAndJoinsSplitInstructions) {
  auto doc = WordDocument::open(templ);
  const auto fields = doc->fields();
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fieldCode(fields[0]), u" MERGEFIELD FIRSTNAME \\* MERGEFORMAT ");
  EXPECT_EQ(fieldCode(fields[1]), u" MERGEFIELD LASTNAME ");
  EXPECT_EQ(fieldCode(fields[3]), kCityCode);
  for (const auto& f : fields) EXPECT_EQ(fieldTypeOf(fieldCode(f)), kFieldMergeField);
  EXPECT_EQ(fieldTypeOf(u" PAGE "), 33);
  EXPECT_EQ(fieldTypeOf(u"NOSUCHFIELD"), -1);
}

TEST_F(DocumentTest, FieldCodeWithItsXmlSurvivesSaveAndReopenByteForByte) {
  const std::u16string codes[] = {
      kCityCode,
      u"MERGEFIELD X <QDXMergeField name=\"A&B\" formatString=\"'<>'\" source=\"\u00C9t\u00E9\"/>",
  };
  for (const auto& code : codes) {
    auto doc = WordDocument::open(templ);
    for (std::size_t i : {0u, 1u}) setFieldCode(doc->fields()[i], code);  // complex and simple
    doc->changed();
    doc->saveAs(dir / "saved.dot", kFormatTemplate);
    auto again = WordDocument::open(dir / "saved.dot");
    EXPECT_EQ(fieldCode(again->fields()[0]), code);
    EXPECT_EQ(fieldCode(again->fields()[1]), code);
    EXPECT_EQ(again->fields().size(), 4u);
  }
}

// Golden values of the format's escape for what XML 1.0 cannot hold.
TEST(PackageTextEscape, ControlCharactersAndLiteralEscapesRoundTrip) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"SELECT EMAIL\x03"
       u"FROM CONTACT",
       u"SELECT EMAIL_x0003_FROM CONTACT"},
      {u"a\x01\x1F\uFFFF", u"a_x0001__x001F__xFFFF_"},
      {u"_x0041_ and _x00e9_", u"_x005F_x0041_ and _x005F_x00e9_"},
      {u"tab\t cr\r lf\n _x _x12_ _xZZZZ_ \u00E9", u"tab\t cr\r lf\n _x _x12_ _xZZZZ_ \u00E9"},
  };
  for (const auto& [text, stored] : cases) {
    EXPECT_EQ(utf16ToUtf8(storage::escapePackageText(text)), utf16ToUtf8(stored));
    EXPECT_EQ(storage::unescapePackageText(stored), text);
  }
  EXPECT_EQ(storage::unescapePackageText(u"_x000d__x000A_"), u"\r\n");
}

// A stored SQL line break (U+0003) in a field code or a custom property comes back
// from the saved file, which other readers still open.
TEST_F(DocumentTest, LineBreakMarksInFieldCodesAndCustomPropertiesSurviveSaving) {
  const std::u16string code =
      u"MERGEFIELD \"Codes\" <QDXMergeField name=\"QDXSPECIAL_SQL\"><Parameters><Parameter "
      u"name=\"SQL\"><![CDATA[SELECT EMAIL\x03"
      u"FROM CONTACT WHERE X = '_x0041_']]></Parameter>"
      u"</Parameters></QDXMergeField>";
  const std::u16string text =
      u"SELECT EMAIL\x03"
      u"FROM CONTACT\x03"
      u"ORDER BY _x0041_";
  auto doc = WordDocument::open(templ);
  for (std::size_t i : {0u, 1u}) setFieldCode(doc->fields()[i], code);  // complex and simple
  doc->changed();
  PropertyValue v;
  v.text = text;
  doc->setCustomPropertyValue(1, v);
  doc->addCustomProperty(u"QDX\x03Mark", v);
  const auto file = dir / "marks.docx";
  doc->saveAs(file, kFormatDocument);

  auto again = WordDocument::open(file);
  EXPECT_EQ(utf16ToUtf8(fieldCode(again->fields()[0])), utf16ToUtf8(code));
  EXPECT_EQ(utf16ToUtf8(fieldCode(again->fields()[1])), utf16ToUtf8(code));
  EXPECT_EQ(utf16ToUtf8(again->customPropertyValue(1).text), utf16ToUtf8(text));
  EXPECT_EQ(again->customPropertyName(3), u"QDX\x03Mark");
  // The engine reads the properties straight from the package.
  const auto properties = storage::readPackageCustomProperties(wideFromPath(file));
  ASSERT_TRUE(properties);
  ASSERT_EQ(properties->size(), 3u);
  EXPECT_EQ((*properties)[0].value.text, text);
  EXPECT_EQ((*properties)[2].name, u"QDX\x03Mark");
  // Written escaped, as the format keeps such characters.
  EXPECT_NE(entryText(file, "word/document.xml").find("EMAIL_x0003_FROM"), std::string::npos);
  EXPECT_NE(entryText(file, "docProps/custom.xml").find("CONTACT_x0003_ORDER BY _x005F_x0041_"),
            std::string::npos);

  std::string out;
  EXPECT_TRUE(readWithPythonDocx(file, out)) << out;
  EXPECT_NE(readWithLibreOffice({file}).at("marks").find("Dear"), std::string::npos);
}

TEST_F(DocumentTest, SaveKeepsATemplateATemplateAndSaveAsDocumentMakesADocument) {
  auto doc = WordDocument::open(templ);
  doc->save();
  EXPECT_NE(entryText(templ, "[Content_Types].xml").find("template.main+xml"), std::string::npos);
  doc->saveAs(dir / "letter.doc", kFormatDocument);
  EXPECT_NE(entryText(dir / "letter.doc", "[Content_Types].xml").find("document.main+xml"),
            std::string::npos);
  std::string text;
  EXPECT_TRUE(readWithPythonDocx(dir / "letter.doc", text)) << text;
}

TEST_F(DocumentTest, SavingCopiesUnchangedPartsAsStoredAndRewritesChangedOnes) {
  auto doc = WordDocument::open(templ);
  setFieldCode(doc->fields()[0], u"MERGEFIELD OTHER");
  doc->changed();
  doc->saveAs(dir / "copy.dot", kFormatTemplate);
  EXPECT_EQ(rawEntry(dir / "copy.dot", "word/styles.xml"), rawEntry(templ, "word/styles.xml"));
  EXPECT_EQ(rawEntry(dir / "copy.dot", "docProps/custom.xml"),
            rawEntry(templ, "docProps/custom.xml"));
  EXPECT_NE(entryText(dir / "copy.dot", "word/document.xml").find("MERGEFIELD OTHER"),
            std::string::npos);
}

// A package without settings gets them only when one is changed: reading a setting
// leaves its types and relationships as stored.
TEST_F(DocumentTest, SettingsPartIsAddedOnlyWhenASettingChanges) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  const std::string types =
      decl +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
      "PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
  const std::string rels =
      decl +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
  const std::string document =
      decl +
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body><w:p><w:r><w:t>Plain</w:t></w:r></w:p></w:body></w:document>";
  zip::MemoryArchive archive;
  for (const auto& [name, text] :
       {std::pair<const char*, const std::string&>{"[Content_Types].xml", types},
        {"_rels/.rels", rels},
        {"word/document.xml", document}})
    archive.add(name, std::vector<std::uint8_t>(text.begin(), text.end()));
  const std::vector<std::uint8_t> bytes = archive.save();
  const auto file = dir / "bare.docx";
  qdx::test::writeFile(file, std::string(bytes.begin(), bytes.end()));

  auto doc = WordDocument::open(file);
  EXPECT_TRUE(doc->showsErrors(WordDocument::Proofing::Spelling));
  PropertyValue value;
  value.text = u"x";
  doc->addCustomProperty(u"Other", value);
  doc->save();
  EXPECT_EQ(Package::open(file).partNames(),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                      "docProps/custom.xml"}));
  EXPECT_EQ(entryText(file, "[Content_Types].xml").find("settings"), std::string::npos);

  doc->setShowsErrors(WordDocument::Proofing::Spelling, false);
  doc->save();
  EXPECT_NE(entryText(file, "word/settings.xml").find("<w:hideSpellingErrors"), std::string::npos);
  EXPECT_NE(entryText(file, "word/_rels/document.xml.rels").find("Target=\"settings.xml\""),
            std::string::npos);
  EXPECT_NE(entryText(file, "[Content_Types].xml").find("/word/settings.xml"), std::string::npos);
  EXPECT_FALSE(WordDocument::open(file)->showsErrors(WordDocument::Proofing::Spelling));
}

TEST_F(DocumentTest, UpdateShowsTheFieldNameAndDeleteRemovesTheField) {
  auto doc = WordDocument::open(templ);
  auto fields = doc->fields();
  setFieldResult(fields[0], u"\u00ABOTHER\u00BB");
  doc->changed();
  EXPECT_EQ(doc->story().textOf(0, 13), u"Dear \u00ABOTHER\u00BB,");
  deleteField(doc->fields()[0]);
  doc->changed();
  EXPECT_EQ(doc->fields().size(), 3u);
  EXPECT_EQ(doc->story().textOf(0, 6), u"Dear ,");
}

// Field edits by key keep the field list without a new scan where they can: a
// nested field in an old result must still leave the list, and a range after the
// field must still move with the new result.
TEST_F(DocumentTest, FieldEditsByKeyKeepTheListAndRangesRight) {
  const auto run = [](const char* xml) { return std::string("<w:r>") + xml + "</w:r>"; };
  const auto marker = [&](const char* type) {
    return run((std::string("<w:fldChar w:fldCharType=\"") + type + "\"/>").c_str());
  };
  const auto code = [&](const char* text) {
    return run(
        (std::string("<w:instrText xml:space=\"preserve\">") + text + "</w:instrText>").c_str());
  };
  // A, then B whose result holds C, then D.
  const std::string body =
      "<w:p>" + marker("begin") + code(" MERGEFIELD A ") + marker("separate") +
      run("<w:t>a</w:t>") + marker("end") + run("<w:t> </w:t>") + marker("begin") +
      code(" MERGEFIELD B ") + marker("separate") + marker("begin") + code(" MERGEFIELD C ") +
      marker("separate") + run("<w:t>c</w:t>") + marker("end") + marker("end") +
      run("<w:t> </w:t>") +
      "<w:fldSimple w:instr=\" MERGEFIELD D \"><w:r><w:t>d</w:t></w:r></w:fldSimple></w:p>";
  auto doc = WordDocument::open(writePackage(dir / "nested.dot", body));
  ASSERT_EQ(doc->fields().size(), 4u);
  const pugi::xml_node a = doc->fields()[0].key(), b = doc->fields()[1].key(),
                       d = doc->fields()[3].key();
  auto tail = doc->newRange(4, 5);  // "d"
  ASSERT_EQ(doc->story().textOf(tail->start, tail->end), u"d");

  doc->setFieldCodeByKey(a, u" MERGEFIELD AA ");
  doc->setFieldResultByKey(a, u"\u00ABAA\u00BB");
  EXPECT_EQ(fieldCode(doc->fields()[0]), u" MERGEFIELD AA ");
  doc->setFieldResultByKey(b, u"\u00ABB\u00BB");
  ASSERT_EQ(doc->fields().size(), 3u);
  EXPECT_EQ(doc->fields()[2].key(), d);
  doc->setFieldResultByKey(d, u"\u00ABD\u00BB");
  EXPECT_EQ(doc->story().text(), u"\u00ABAA\u00BB \u00ABB\u00BB \u00ABD\u00BB\r");
  EXPECT_EQ(doc->story().textOf(tail->start, tail->end), u"\u00ABD\u00BB");
}

TEST_F(DocumentTest, StoryTextShowsResultsAndRangesEditIt) {
  auto doc = WordDocument::open(templ);
  const std::u16string expected =
      u"Dear \u00ABFIRSTNAME\u00BB,\rName: \u00ABLASTNAME\u00BB\r\u00ABADDRESS2\u00BB\r"
      u"City: \u00ABCONTACT_CITY\u00BB\rRegards\r";
  EXPECT_EQ(doc->story().text(), expected);

  auto end = doc->newRange(doc->storyLength() - 1, doc->storyLength() - 1);
  doc->insertAfter(*end, u" and thanks");
  doc->insertAfter(*end, u"\rP.S.\tSee\vyou");
  EXPECT_EQ(doc->story().text().substr(expected.size() - 8),
            u"Regards and thanks\rP.S.\tSee\vyou\r");
  doc->saveAs(dir / "edited.docx", kFormatDocument);
  std::string text;
  ASSERT_TRUE(readWithPythonDocx(dir / "edited.docx", text)) << text;
  EXPECT_NE(text.find("Regards and thanks\nP.S.\tSee\nyou\n"), std::string::npos) << text;
}

TEST_F(DocumentTest, FindReplacesAcrossRunsAndKeepsTheRangeWhereTheTextWas) {
  auto doc = WordDocument::open(templ);
  // "Name: " and the field result lie in different runs; the match spans both.
  const auto hit =
      doc->story().find(u"name: \u00ABlast", 0, doc->storyLength(), true, FindOptions{});
  ASSERT_TRUE(hit);
  auto range = doc->newRange(hit->first, hit->second);
  doc->setText(*range, u"");
  EXPECT_EQ(range->start, hit->first);
  EXPECT_EQ(range->end, hit->first);
  EXPECT_EQ(doc->story().textOf(hit->first, hit->first + 6), u"NAME\u00BB\r");
  EXPECT_FALSE(doc->story().find(u"name:", 0, doc->storyLength(), true, FindOptions{true, false}));
  // Later ranges moved with the text.
  auto regards = doc->story().find(u"Regards", 0, doc->storyLength(), true, FindOptions{});
  ASSERT_TRUE(regards);
  auto r = doc->newRange(regards->first, regards->second);
  auto before = doc->newRange(0, 4);
  doc->setText(*before, u"Hello");
  EXPECT_EQ(doc->story().textOf(r->start, r->end), u"Regards");
}

TEST_F(DocumentTest, CustomPropertiesReadAndWriteTheirPart) {
  auto doc = WordDocument::open(templ);
  ASSERT_EQ(doc->customPropertyCount(), 2);
  EXPECT_EQ(doc->customPropertyName(1), u"QDXSubject");
  EXPECT_EQ(doc->customPropertyValue(1).text, u"Your order & more");
  EXPECT_EQ(doc->customPropertyValue(2).type, PropertyValue::Type::Int);
  EXPECT_EQ(doc->customPropertyValue(2).integer, 1);
  PropertyValue v;
  v.text = u"New <subject>";
  doc->setCustomPropertyValue(1, v);
  doc->saveAs(dir / "props.dot", kFormatTemplate);
  auto again = WordDocument::open(dir / "props.dot");
  EXPECT_EQ(again->customPropertyValue(1).text, u"New <subject>");
  EXPECT_THROW(again->customPropertyName(3), com::AutomationError);
}

// Dates are stored as UTC text to the second, rounded to the nearest second.
TEST_F(DocumentTest, CustomDatePropertiesStoreTheirTextExactly) {
  struct Case {
    double date;
    const char* text;
  };
  const Case cases[] = {{44378.416666666657, "2021-07-01T10:00:00Z"},
                        {0.99999421300000002, "1899-12-31T00:00:00Z"},
                        {36526.500005786998, "2000-01-01T12:00:00Z"},
                        {25569.0, "1970-01-01T00:00:00Z"},
                        {2958465.999988426, "9999-12-31T23:59:59Z"}};
  for (const Case& c : cases) {
    auto doc = WordDocument::open(templ);
    PropertyValue v;
    v.type = PropertyValue::Type::Date;
    v.number = c.date;
    doc->setCustomPropertyValue(2, v);
    doc->saveAs(dir / "dated.dot", kFormatTemplate);
    const std::string custom = entryText(dir / "dated.dot", "docProps/custom.xml");
    EXPECT_NE(custom.find(std::string("<vt:filetime>") + c.text + "</vt:filetime>"),
              std::string::npos)
        << custom;
    const PropertyValue back = WordDocument::open(dir / "dated.dot")->customPropertyValue(2);
    EXPECT_EQ(back.type, PropertyValue::Type::Date);
    EXPECT_NEAR(back.number, c.date, 0.5 / 86400) << c.text;
  }
}

TEST_F(DocumentTest, ProtectRestrictsEditingToCommentsInTheSettings) {
  auto doc = WordDocument::open(templ);
  EXPECT_EQ(doc->protectionType(), -1);
  doc->protect(1);
  doc->saveAs(dir / "preview.doc", kFormatDocument);
  const std::string settings = entryText(dir / "preview.doc", "word/settings.xml");
  EXPECT_NE(settings.find("<w:zoom w:percent=\"100\"/><w:documentProtection w:edit=\"comments\" "
                          "w:enforcement=\"1\"/><w:defaultTabStop"),
            std::string::npos)
      << settings;
  EXPECT_EQ(WordDocument::open(dir / "preview.doc")->protectionType(), 1);
}

TEST_F(DocumentTest, SavesTextAsUtf16WithBomAndCrLf) {
  auto doc = WordDocument::open(templ);
  doc->saveAs(dir / "letter.txt", kFormatText);
  const std::string bytes = qdx::test::readFile(dir / "letter.txt");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::u16string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  EXPECT_EQ(text.substr(0, 19), u"Dear \u00ABFIRSTNAME\u00BB,\r\n");
  EXPECT_EQ(text.substr(text.size() - 9), u"Regards\r\n");
}

TEST_F(DocumentTest, SavesHtmlWithPicturesInACompanionFolder) {
  const std::string png = "\x89PNG\r\n\x1A\nfake image bytes";
  const std::string body =
      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Bold &amp; plain</w:t></w:r></w:p>"
      "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"952500\" "
      "cy=\"476250\"/><a:graphic><a:graphicData>"
      "<pic:pic><pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill></pic:pic>"
      "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p><w:sectPr/>";
  writePackage(dir / "pic.doc", body, {{"word/media/image1.png", png}},
               "rIdImg|http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "image|media/image1.png",
               false);
  auto doc = WordDocument::open(dir / "pic.doc");
  for (int format : {kFormatHtml, kFormatFilteredHtml}) {
    const auto out = dir / ("body" + std::to_string(format) + ".htm");
    doc->saveAs(out, format);
    const std::string html = qdx::test::readFile(out);
    EXPECT_NE(html.find("<b>Bold &amp; plain</b>"), std::string::npos) << html;
    const std::string folder = "body" + std::to_string(format) + "_files";
    EXPECT_NE(html.find("<img src=\"" + folder + "/image1.png\" width=\"100\" height=\"50\""),
              std::string::npos)
        << html;
    EXPECT_EQ(qdx::test::readFile(dir / folder / "image1.png"), png);
  }
}

TEST_F(DocumentTest, ABodyWithoutParagraphsStillTakesText) {
  writePackage(dir / "empty.docx", "<w:sectPr/>", {}, {}, false);
  auto doc = WordDocument::open(dir / "empty.docx");
  EXPECT_EQ(doc->story().text(), u"\r");
  auto range = doc->newRange(0, 0);
  doc->insertAfter(*range, u"Text");
  EXPECT_EQ(doc->story().text(), u"Text\r");
}

TEST_F(DocumentTest, BlankDocumentTakesTextAndSavesAsAWordDocument) {
  auto doc = WordDocument::createBlank(u"Document1");
  EXPECT_EQ(doc->name(), u"Document1");
  EXPECT_THROW(doc->save(), com::AutomationError);
  auto range = doc->newRange(0, 0);
  doc->insertAfter(*range, u"First");
  doc->insertAfter(*range, u"\r");
  doc->insertAfter(*range, u"Second");
  doc->saveAs(dir / "blank.doc", kFormatDocument);
  EXPECT_EQ(doc->name(), u"blank.doc");
  std::string text;
  ASSERT_TRUE(readWithPythonDocx(dir / "blank.doc", text)) << text;
  EXPECT_EQ(text, "First\nSecond\nSECTIONS 1\n");
}

}  // namespace
}  // namespace qdx::word
