// The template step over the Word stand-in: regular fields with QDXMergeField XML
// become plain merge fields named uniquely after table and column, with their data
// columns and layouts; special-field placeholders are found and removed.
#include "engine/template/merge_fields_xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/engine_error.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/registry/registry.h"
#include "shared/main_table_fields.h"
#include "shared/merge_field_items.h"
#include "shared/qdx_merge_fields.h"
#include "tests/common/test_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::engine {
namespace {

std::string asUtf8(const WideString& text) {
  return utf16ToUtf8(text);
}

// A paragraph holding a simple field whose instruction is code (XML-escaped here).
std::string field(const std::string& code) {
  std::string escaped;
  for (char c : code) {
    if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c == '"')
      escaped += "&quot;";
    else if (c == '&')
      escaped += "&amp;";
    else
      escaped += c;
  }
  return "<w:p><w:fldSimple w:instr=\"" + escaped +
         "\"><w:r><w:t>x</w:t></w:r></w:fldSimple></w:p>";
}

std::string paragraph(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

class MergeFieldsXMLTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    std::string out;
    ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxword.so", &out), 0) << out;
    word.emplace(createInstanceByName(u"Word.Application").query<IDispatch>());
    TMainTableField& id = map.Add();
    id.MainTableName = id.TableName = u"CONTACT";
    id.FieldName = u"CONTACTID";
    id.FieldID = u"F1";
    id.DataPath = u"CONTACT:CONTACTID";
    TMainTableField& first = map.Add();
    first.MainTableName = first.TableName = u"CONTACT";
    first.FieldName = u"FIRSTNAME";
    first.FieldID = u"F2";
    first.DataPath = u"CONTACT:FIRSTNAME";
    TMainTableField& address = map.Add();
    address.MainTableName = u"CONTACT";
    address.TableName = address.AddressTableName = u"ADDRESS";
    address.FieldName = u"ADDRESSID";
    address.FieldID = u"F3";
    map.FilterRecordsFor(u"CONTACT");
  }
  void TearDown() override {
    if (word) word->call(u"Quit", {}, {{u"SaveChanges", Variant(false)}});
    test::EngineTest::TearDown();
  }

  // A template, or a plain document that python-docx also opens.
  LateBound open(const std::string& body, bool asTemplate = true) {
    const auto path = word::test::writePackage(
        dir / (asTemplate ? "template.dot" : "template.docx"), body, {}, {}, asTemplate);
    return LateBound(
        word->object(u"Documents").call(u"Open", {}, {{u"FileName", Variant(wideFromPath(path))}}));
  }

  TMergeFieldsJob job(int outputType = 0) {
    return {map,
            [](WideStringView part) { return part == u"People" ? u"CONTACT" : WideString(part); },
            outputType,
            16,
            {}};
  }

  std::optional<LateBound> word;
  TMainTableFields map;
  std::filesystem::path dir = qdx::test::makeTempDir("mfx");
};

TEST_F(MergeFieldsXMLTest, RegularFieldsBecomeUniqueWordMergeFields) {
  const std::string city =
      "<QDXMergeField name=\"CITY\" calculated=\"false\" formatType=\"0\" formatString=\"\">"
      "<Parameters><Parameter name=\"TextBefore\"><![CDATA[In ]]></Parameter></Parameters>"
      "<Join type=\"inner\"><From table=\"CONTACT\" field=\"ADDRESSID\"/><To table=\"ADDRESS\" "
      "field=\"ADDRESSID\"/></Join></QDXMergeField>";
  LateBound document = open(
      field(" MERGEFIELD \"People_City\" " + city) + field(" MERGEFIELD \"Contact_City\" " + city) +
      field(" MERGEFIELD \"Contact_First\" <QDXMergeField name=\"FIRSTNAME\" calculated=\"false\" "
            "formatType=\"7\" formatString=\"###.####\"/>") +
      field(" MERGEFIELD \"Contact_Total\" <QDXMergeField name=\"@Total\" calculated=\"TRUE\" "
            "formatType=\"1\" formatString=\"%.2f\"/>") +
      field(" MERGEFIELD LASTNAME ") + paragraph("end"));
  TMergeFieldItems items;
  ProcessMergeFieldsXML(*engine, document, items, job());

  // The required columns come first, then one item per template field in order; a
  // table written as a table name keeps the author's spelling.
  std::vector<std::string> names;
  for (int i = 0; i < items.Count(); ++i)
    names.push_back(asUtf8(items.GetItem(i).WordMergeFieldName));
  EXPECT_EQ(names,
            (std::vector<std::string>{"ADDRESS_ADDRESSID", "CONTACT_CONTACTID", "CONTACT_FIRSTNAME",
                                      "CONTACT_SECCODEID", "CONTACT_CITY", "Contact_CITY1",
                                      "Contact_FIRSTNAME2", "Contact_Total"}));
  const TMergeFieldItem& first = items.GetItem(4);
  EXPECT_EQ(first.FieldBaseTable, btMainTable);
  EXPECT_EQ(asUtf8(first.QDQueryLayout),
            "|CONTACT:ADDRESSID=ADDRESSID.ADDRESS!CITY||CONTACT_CITY|||0|||");
  EXPECT_EQ(asUtf8(first.TextBefore), "");  // Word 10 and later puts it around the field itself
  EXPECT_NE(first.XML.find(u"mergeFieldName=\"CONTACT_CITY\""), WideString::npos);
  const TMergeFieldItem& total = items.GetItem(7);
  EXPECT_EQ(asUtf8(total.SQLFieldName), "Contact:@Total");
  EXPECT_EQ(asUtf8(total.QDQueryLayout), "|Contact:Total||Contact_Total||%.2f|1|||");

  // The codes Word now holds, the XML without the mergeFieldName attribute; a
  // field without parameters keeps Word's formatting through a CDATA text.
  const LateBound fields = document.object(u"Fields");
  auto code = [&](int i) {
    return asUtf8(fields.object(u"Item", {Variant(i)}).object(u"Code").get(u"Text").toString());
  };
  EXPECT_EQ(code(2).rfind("MERGEFIELD Contact_CITY1 <QDXMergeField name=\"CITY\"", 0), 0u);
  EXPECT_EQ(code(2).find("mergeFieldName"), std::string::npos);
  EXPECT_EQ(code(3),
            "MERGEFIELD Contact_FIRSTNAME2 <QDXMergeField name=\"FIRSTNAME\" calculated=\"false\" "
            "formatType=\"7\" formatString=\"###.####\"><PreserveFormatting><![CDATA[ \\* "
            "MERGEFORMAT ]]></PreserveFormatting></QDXMergeField>");
  EXPECT_EQ(code(5), " MERGEFIELD LASTNAME ");
}

// What the template editor inserts through Word's Fields.Add and saves is what the
// shared reader finds when the template is opened again.
TEST_F(MergeFieldsXMLTest, AFieldAddedThroughWordIsReadBackByTheSharedReader) {
  const WideString xml =
      u"<QDXMergeField name=\"FIRSTNAME\" calculated=\"false\" formatType=\"0\" "
      u"formatString=\"\" source=\"CONTACT\" version=\"6.2\"></QDXMergeField>";
  const LateBound added(word->object(u"Documents").call(u"Add"));
  const LateBound at(added.call(u"Range", {Variant(0), Variant(0)}));
  added.object(u"Fields").call(u"Add", {},
                               {{u"Range", Variant(at.dispatch())},
                                {u"Type", Variant(59)},
                                {u"Text", Variant(u"FIRSTNAME\r" + xml)},
                                {u"PreserveFormatting", Variant(false)}});
  const std::filesystem::path saved = dir / "added.dot";
  added.call(u"SaveAs", {Variant(wideFromPath(saved)), Variant(1)});
  added.call(u"Close", {Variant(false)});

  const LateBound document(
      word->object(u"Documents").call(u"Open", {}, {{u"FileName", Variant(wideFromPath(saved))}}));
  const LateBound field = document.object(u"Fields").object(u"Item", {Variant(1)});
  EXPECT_EQ(field.get(u"Type").toInt32(), 59);
  TQDXMergeFields fields;
  const TQDXMergeField& read =
      fields.AddField(field.dispatch(), field.object(u"Code").get(u"Text").toString());
  EXPECT_EQ(asUtf8(read.Caption), "FIRSTNAME");
  EXPECT_EQ(asUtf8(read.XML), asUtf8(xml));
  EXPECT_EQ(asUtf8(read.Name), "FIRSTNAME");
}

TEST_F(MergeFieldsXMLTest, RepeatedFieldsShareOneItemAndSoOneColumn) {
  const std::string first =
      " MERGEFIELD \"Contact_First\" <QDXMergeField name=\"FIRSTNAME\" "
      "calculated=\"false\" formatType=\"0\" formatString=\"\"/>";
  const std::string formatted =
      " MERGEFIELD \"Contact_First\" <QDXMergeField name=\"FIRSTNAME\" "
      "calculated=\"false\" formatType=\"7\" formatString=\"#\"/>";
  LateBound document = open(field(first) + paragraph("and") + field(formatted) + field(first) +
                            field(first) + paragraph("end"));
  TMergeFieldItems items;
  ProcessMergeFieldsXML(*engine, document, items, job());

  // Only a field written exactly alike is shared: another format is another value.
  std::vector<std::string> names;
  for (int i = 0; i < items.Count(); ++i)
    names.push_back(asUtf8(items.GetItem(i).WordMergeFieldName));
  EXPECT_EQ(names, (std::vector<std::string>{"ADDRESS_ADDRESSID", "CONTACT_CONTACTID",
                                             "CONTACT_FIRSTNAME", "CONTACT_SECCODEID",
                                             "Contact_FIRSTNAME1", "Contact_FIRSTNAME2"}));
  const LateBound fields = document.object(u"Fields");
  auto code = [&](int i) {
    return asUtf8(fields.object(u"Item", {Variant(i)}).object(u"Code").get(u"Text").toString());
  };
  EXPECT_EQ(code(1).rfind("MERGEFIELD Contact_FIRSTNAME1 <QDXMergeField", 0), 0u);
  EXPECT_EQ(code(2).rfind("MERGEFIELD Contact_FIRSTNAME2 <QDXMergeField", 0), 0u);
  EXPECT_EQ(code(3), code(1));
  EXPECT_EQ(code(4), code(1));
}

// The file as text: UTF-16 little-endian after its byte-order mark.
std::u16string utf16File(const std::filesystem::path& path) {
  const std::string bytes = qdx::test::readFile(path);
  if (bytes.size() < 2 || bytes.substr(0, 2) != "\xFF\xFE") return u"(no byte-order mark)";
  std::u16string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  return text;
}

TEST_F(MergeFieldsXMLTest, DebugModeListsTheItemsAndNamesAndWordSavesATemplateDocxReads) {
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge")
      .writeDword(u"DebugMode", 1);
  ComPtr<TMailMergeEngine> debugging = makeObject<TMailMergeEngine>();
  ASSERT_TRUE(debugging->DebugMode());
  LateBound document =
      open(field(" MERGEFIELD \"Contact_Note\" <QDXMergeField name=\"NOTE\" calculated=\"false\" "
                 "formatType=\"0\" formatString=\"say &quot;hi&quot;\"/>"),
           false);
  TMergeFieldItems items;
  TMergeFieldsJob debugJob = job();
  debugJob.debugFolder = dir;
  ProcessMergeFieldsXML(*debugging, document, items, debugJob);

  const std::u16string listing = utf16File(dir / "Merge Field Items.txt");
  EXPECT_EQ(
      listing.rfind(u"\"Calculated\",\"FieldBaseTable\",\"FieldBaseTableName\",\"FieldName\",", 0),
      0u);
  EXPECT_NE(listing.find(u"\"False\",\"0\",\"Contact\",\"NOTE\",\"say \"hi\"\",\"0\","),
            std::u16string::npos);
  // Quotes inside the code and XML columns are doubled.
  EXPECT_NE(listing.find(u"formatString=\"\"say &quot;hi&quot;\"\""), std::u16string::npos);
  EXPECT_EQ(utf16File(dir / "Merge Fields.txt"),
            u"ADDRESS_ADDRESSID\r\nCONTACT_CONTACTID\r\nCONTACT_FIRSTNAME\r\nContact_NOTE\r\n"
            u"CONTACT_SECCODEID\r\n");

  // The saved template is a document an independent reader opens.
  std::string out;
  EXPECT_TRUE(word::test::readWithPythonDocx(dir / "template.docx", out)) << out;
}

TEST_F(MergeFieldsXMLTest, BrokenXMLStopsTheJobWith544) {
  LateBound document = open(field(" MERGEFIELD \"Contact_A\" <QDXMergeField name=\"A\""));
  TMergeFieldItems items;
  try {
    ProcessMergeFieldsXML(*engine, document, items, job());
    ADD_FAILURE() << "accepted";
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.Code(), 544);
    EXPECT_EQ(e.message().rfind("There was an XML parse error in ProcessMergeFieldsXML() (", 0),
              0u);
  }
}

TEST_F(MergeFieldsXMLTest, APlaceholderIsFoundOnceAndRemoved) {
  LateBound document = open(paragraph("Before $QDXSPECIAL_BEGIN$7$QDXSPECIAL_END$ after"));
  TQDXMergeField special;
  special.IdentifierIndex = 7;
  const Variant range = special.FindIdentifierRange(document);
  ASSERT_FALSE(range.isEmpty());
  const LateBound where(range);
  EXPECT_EQ(where.get(u"Start").toInt32(), where.get(u"End").toInt32());
  EXPECT_EQ(where.get(u"Start").toInt32(), 7);
  const std::string text = asUtf8(LateBound(document.call(u"Range")).get(u"Text").toString());
  EXPECT_EQ(text.find("QDXSPECIAL"), std::string::npos);
  EXPECT_NE(text.find("Before  after"), std::string::npos);
  EXPECT_TRUE(special.FindIdentifierRange(document).isEmpty());
}

}  // namespace
}  // namespace qdx::engine
