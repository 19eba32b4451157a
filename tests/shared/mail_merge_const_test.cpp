// The constant tables, spot-checked against the documented rows.
#include "shared/mail_merge_const.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "tests/common/script_names.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

TEST(MailMergeConst, ParameterTablesPerFieldKind) {
  EXPECT_EQ(MergeFieldParameters(ftRegular).size(), 5u);
  EXPECT_EQ(MergeFieldParameters(ftSpecialSQL).size(), 25u);
  EXPECT_EQ(MergeFieldParameters(ftSpecialOppProductTable).size(), 15u);
  EXPECT_EQ(MergeFieldParameters(ftSpecialEmailOptions).size(), 9u);
  EXPECT_TRUE(MergeFieldParameters(ftSpecialCustom).empty());
  EXPECT_TRUE(MergeFieldParameters(ftOutlookSignature).empty());

  struct Row {
    TMergeFieldType type;
    size_t index;
    std::u16string_view name;
    int code;
    bool wrap;
    int flag;
  } rows[] = {
      {ftRegular, 0, u"TextBefore", 19, true, 0},
      {ftRegular, 3, u"PreserveFormatting", 22, false, 0},
      {ftSpecialSQL, 0, u"SQL", 1, true, 0},
      {ftSpecialSQL, 5, u"ApplyFirstColumn", 6, false, 128},
      {ftSpecialSQL, 11, u"AutoFit", 12, false, 16},
      {ftSpecialSQL, 17, u"TextBefore", 19, true, 0},
      {ftSpecialSQL, 24, u"HyperLinkScreenTip", 35, true, 0},
      {ftSpecialOppProductTable, 0, u"TableFormat", 3, false, 0},
      {ftSpecialOppProductTable, 8, u"ApplyShading", 11, false, 2},
      {ftSpecialOppProductTable, 12, u"SumText", 36, true, 0},
      {ftSpecialOppProductTable, 14, u"Columns_MC", 18, false, 0},
      {ftSpecialEmailOptions, 6, u"EmailAddressSQL", 30, true, 0},
      {ftSpecialEmailOptions, 8, u"EmailReadReceipt", 32, false, 0},
  };
  for (const auto& r : rows) {
    const TParameterRecord& p = MergeFieldParameters(r.type)[r.index];
    EXPECT_EQ(p.Name, r.name) << r.type << "/" << r.index;
    EXPECT_EQ(p.Code, r.code) << utf16ToUtf8(r.name);
    EXPECT_EQ(p.Wrap, r.wrap) << utf16ToUtf8(r.name);
    EXPECT_EQ(p.ApplyFlag, r.flag) << utf16ToUtf8(r.name);
  }
}

TEST(MailMergeConst, ChoiceAndNameTables) {
  EXPECT_EQ(std::u16string_view(kEmailSensitivities[3].Caption), u"Confidential");
  EXPECT_EQ(std::u16string_view(kEmailReplyTos[1].Caption), u"<<Account Manager>>");
  EXPECT_EQ(std::u16string_view(kEmailReplyTos[2].Caption), u"");
  EXPECT_EQ(std::u16string_view(kEmailAddressTypes[2].Name), u"ContactEmail3");
  EXPECT_EQ(std::u16string_view(kFormats[10].Caption), u"Time Zone");
  EXPECT_EQ(kFormats[10].Value, ftTimeZone);
  EXPECT_EQ(ftTimeZone, 10);
  EXPECT_EQ(std::u16string_view(kAlignments[3].Caption), u"Center");
  EXPECT_EQ(kAutoFits[1].Value, 2);
  EXPECT_EQ(std::u16string_view(kSpecialFormats[3].Switch), u"\\* FirstCap");
  EXPECT_EQ(std::u16string_view(kHyperLinkTargets[4].Target), u"_parent");
  EXPECT_EQ(std::u16string_view(kImageTypes[15].Caption), u"Picture It! Format (.mix)");
  EXPECT_EQ(std::u16string_view(kImageTypes[18].Extension), u".wpg");
  for (int i = 0; i < 19; ++i) EXPECT_EQ(kImageTypes[i].Value, i);

  struct Format {
    std::u16string_view caption;
    int value;
  } formats[] = {{u"(Quendrel)", 43},     {u"Table Simple 1", 1},     {u"Table Grid 1", 16},
                 {u"Table List 8", 31},   {u"Table Web 3", 42},       {u"Table Normal", 0},
                 {u"Table Classic 1", 4}, {u"Table 3D effects 3", 34}};
  for (const auto& f : formats) {
    const auto* row = std::find_if(std::begin(kTableFormats), std::end(kTableFormats),
                                   [&](const auto& r) { return r.Caption == f.caption; });
    ASSERT_NE(row, std::end(kTableFormats)) << utf16ToUtf8(f.caption);
    EXPECT_EQ(row->Value, f.value) << utf16ToUtf8(f.caption);
  }
  EXPECT_EQ(std::u16string_view(kTableFormats[0].Caption), u"(Quendrel)");
  EXPECT_EQ(std::u16string_view(kTableFormats[43].Caption), u"Table Web 3");

  EXPECT_EQ(std::u16string_view(kOppProductColumns[6].Caption), u"Extended");
  EXPECT_DOUBLE_EQ(kOppProductColumns[6].Width, 1.22);
  EXPECT_EQ(kOppProductColumns[0].Alignment, caCenter);
  EXPECT_EQ(std::u16string_view(kOppProductColumnsMultiCurrency[5].Caption),
            u"Converted Price (%s)*");
  EXPECT_EQ(kOppProductColumnsMultiCurrency[6].FormatType, ftInteger);
  EXPECT_DOUBLE_EQ(kOppProductColumnsMultiCurrency[7].Width, 1.0);

  EXPECT_EQ(std::u16string_view(kEmailProps[9].Name), u"QDXEmailAddressSQL4");
  EXPECT_EQ(kEmailProps[10].PropType, msoPropertyTypeBoolean);
  EXPECT_EQ(kEmailProps[1].PropType, 1);
  EXPECT_EQ(std::u16string_view(kMailMergeScriptGlobals[2].Name),
            u"MailMerge_OnAfterStartWordApplication_WordApplication");
  EXPECT_EQ(kMailMergeScriptGlobals[2].Event, 1);
  EXPECT_EQ(std::u16string_view(kMailMergeScriptGlobals[4].Name),
            u"MailMerge_OnCustomFieldName_FieldName");
  EXPECT_EQ(std::u16string_view(kMailMergeScriptGlobals[18].Name),
            u"MailMerge_OnCustomFieldName_TicketID");
  EXPECT_EQ(std::u16string_view(kUserParameters[4].Name), u":QDXUserFax");
  EXPECT_EQ(std::u16string_view(kAccountManagerParameters[0].Name), u":QDXAccountManagerEmail");
  // SpecialFormat defaults to the false text of the last pair, PreserveFormatting to its true.
  EXPECT_EQ(std::u16string_view(kBooleanTexts[4].False), u"0");
  EXPECT_EQ(std::u16string_view(kBooleanTexts[4].True), u"1");
}

}  // namespace
}  // namespace qdx

namespace qdx {
namespace {

TEST(SaveBlobFieldToFile, WritesTheBytesOwnerOnly) {
  const auto folder = test::makeTempDir("blob");
  auto conn = ado::Connection::create();
  conn->OpenNew(u"Provider=SQLite;Data Source=" + utf8ToUtf16((folder / "t.db").string()));
  conn->Execute(u"CREATE TABLE T (ID INTEGER, DATA BLOB)");
  conn->Execute(u"INSERT INTO T VALUES (1, X'00FF0D0A41'), (2, NULL)");
  auto rs = conn->Execute(u"SELECT DATA FROM T ORDER BY ID");
  const auto file = folder / "template.dot";
  test::writeFile(file, "old contents");
  SaveBlobFieldToFile(rs->field(0L), utf8ToUtf16(file.string()));
  EXPECT_EQ(test::readFile(file), std::string("\0\xFF\r\nA", 5));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  rs->MoveNext();
  SaveBlobFieldToFile(rs->field(0L), utf8ToUtf16(file.string()));
  EXPECT_EQ(test::readFile(file), "");
}

// A text column (a menu's XML kept as text) is written as UTF-8: a name of any script
// comes back whole from the file.
TEST(SaveBlobFieldToFile, WritesTextAsUTF8) {
  const auto folder = test::makeTempDir("blob");
  auto conn = ado::Connection::create();
  conn->OpenNew(u"Provider=SQLite;Data Source=" + utf8ToUtf16((folder / "t.db").string()));
  conn->Execute(u"CREATE TABLE T (ID INTEGER, DATA TEXT)");
  const auto file = folder / "menu.xml";
  int id = 0;
  for (const auto& c : test::kScriptNames) {
    SCOPED_TRACE(c.script);
    const std::u16string xml = u"<menu name=\"" + std::u16string(c.name) + u"\"/>";
    conn->Execute(u"INSERT INTO T VALUES (" + utf8ToUtf16(std::to_string(++id)) + u", '" + xml +
                  u"')");
    auto rs = conn->Execute(u"SELECT DATA FROM T WHERE ID = " + utf8ToUtf16(std::to_string(id)));
    SaveBlobFieldToFile(rs->field(0L), utf8ToUtf16(file.string()));
    EXPECT_EQ(test::readFile(file), utf16ToUtf8(xml));
  }
}

}  // namespace
}  // namespace qdx
