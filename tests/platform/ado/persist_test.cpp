// Record sets by value: the XML persistence format, written and read back.
#include <pugixml.hpp>

#include "platform/ado/recordset.h"
#include "tests/platform/ado/ado_fixture.h"

namespace qdx::ado::test {
namespace {

using PersistTest = AdoFixture;

TEST_F(PersistTest, WritesTheSchemaAndRowsInThePersistenceFormat) {
  auto rs = query("SELECT PERSONID, LASTNAME, AGE FROM PERSON WHERE PERSONID = 'P1'");
  const std::string xml = rs->saveXml();
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  auto root = doc.child("xml");
  EXPECT_STREQ(root.attribute("xmlns:s").value(), "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
  EXPECT_STREQ(root.attribute("xmlns:dt").value(), "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
  EXPECT_STREQ(root.attribute("xmlns:rs").value(), "urn:schemas-microsoft-com:rowset");
  EXPECT_STREQ(root.attribute("xmlns:z").value(), "#RowsetSchema");
  auto type = root.child("s:Schema").child("s:ElementType");
  EXPECT_STREQ(type.attribute("name").value(), "row");
  auto id = type.find_child_by_attribute("s:AttributeType", "name", "PERSONID");
  EXPECT_STREQ(id.attribute("rs:number").value(), "1");
  EXPECT_STREQ(id.attribute("rs:basetable").value(), "PERSON");
  EXPECT_STREQ(id.attribute("rs:keycolumn").value(), "true");
  auto idType = id.child("s:datatype");
  EXPECT_STREQ(idType.attribute("dt:type").value(), "string");
  EXPECT_STREQ(idType.attribute("rs:dbtype").value(), "str");
  EXPECT_STREQ(idType.attribute("dt:maxLength").value(), "12");
  EXPECT_STREQ(idType.attribute("rs:fixedlength").value(), "true");
  auto age = type.find_child_by_attribute("s:AttributeType", "name", "AGE").child("s:datatype");
  EXPECT_STREQ(age.attribute("dt:type").value(), "int");
  auto row = root.child("rs:data").child("z:row");
  EXPECT_STREQ(row.attribute("PERSONID").value(), "P1");
  EXPECT_STREQ(row.attribute("AGE").value(), "41");
}

TEST_F(PersistTest, PendingChangesTravelAndApplyOnTheOtherSide) {
  auto rs = query("SELECT * FROM PERSON ORDER BY PERSONID");
  rs->AddNew({u"PERSONID", u"LASTNAME", u"BORN"},
             {Variant(u"P4"), Variant(u"Dunn <&> \"Q\""), Variant::fromDate(45000.5)});
  rs->MoveFirst();
  rs->field(u"FIRSTNAME").putValue(Variant(u"Änne"));
  rs->Update();
  rs->MoveNext();
  rs->Delete();
  rs->putFilter(adFilterPendingRecords);
  rs->putMarshalOptions(adMarshalModifiedOnly);
  const std::string xml = rs->saveXml();
  EXPECT_EQ(xml.find("Cole"), std::string::npos);  // unchanged rows stay home

  auto copy = Recordset::loadXml(xml);
  EXPECT_EQ(copy->ActiveConnection(), nullptr);
  copy->putFilter(adFilterPendingRecords);
  EXPECT_EQ(copy->RecordCount(), 3);
  EXPECT_EQ(copy->fields().Count(), 7);
  EXPECT_EQ(copy->field(u"BORN").Type(), adDBTimeStamp);
  copy->putActiveConnection(m_conn);
  copy->UpdateBatch();
  auto check = m_conn->Execute(u"SELECT LASTNAME, BORN FROM PERSON WHERE PERSONID = 'P4'");
  EXPECT_EQ(text(*check, u"LASTNAME"), u"Dunn <&> \"Q\"");
  EXPECT_DOUBLE_EQ(check->field(u"BORN").Value().date, 45000.5);
  EXPECT_EQ(
      text(*m_conn->Execute(u"SELECT FIRSTNAME FROM PERSON WHERE PERSONID = 'P1'"), u"FIRSTNAME"),
      u"Änne");
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON WHERE PERSONID = 'P2'"), 0);
}

TEST_F(PersistTest, ProviderRefusesATooLongValueThatArrivedByValue) {
  // A peer's record set bypasses the field check; the provider still holds the width.
  auto rs = query("SELECT PERSONID, LASTNAME FROM PERSON WHERE 1=2");
  rs->AddNew({u"PERSONID", u"LASTNAME"}, {Variant(u"P4"), Variant(u"short")});
  std::string xml = rs->saveXml();
  xml.replace(xml.find("short"), 5, std::string(40, 'y'));
  auto copy = Recordset::loadXml(xml);
  copy->putActiveConnection(m_conn);
  try {
    copy->UpdateBatch();
    FAIL();
  } catch (const AdoError& e) {
    EXPECT_EQ(e.hr(), DB_E_ERRORSOCCURRED);
  }
  EXPECT_EQ(m_conn->errors().Count(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON WHERE PERSONID = 'P4'"), 0);
}

// XML 1.0 carries no NUL or other C0 control but tab, line feed and carriage return,
// not even as a character reference: such values travel escaped, and only they.
TEST_F(PersistTest, ControlCharactersTravelEscapedInValidXml) {
  const std::u16string controls(u"Ab\0cd\x1B[1m \\ \t\r\n", 15);
  const std::u16string backslashes = u"C:\\x00\\dir";
  auto rs = query("SELECT PERSONID, LASTNAME FROM PERSON WHERE 1=2");
  rs->AddNew({u"PERSONID", u"LASTNAME"}, {Variant(u"P4"), Variant(controls)});
  rs->AddNew({u"PERSONID", u"LASTNAME"}, {Variant(u"P5"), Variant(backslashes)});
  const std::string xml = rs->saveXml();
  for (const char c : xml)
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
        << static_cast<int>(c);
  for (const char* reference : {"&#0;", "&#27;", "&#x"})
    EXPECT_EQ(xml.find(reference), std::string::npos) << reference;
  EXPECT_NE(xml.find(R"(C:\x00\dir")"), std::string::npos) << "a plain value is written as it is";

  auto copy = Recordset::loadXml(xml);
  copy->MoveFirst();
  EXPECT_EQ(copy->field(u"LASTNAME").Value().toString(), controls);
  copy->MoveNext();
  EXPECT_EQ(copy->field(u"LASTNAME").Value().toString(), backslashes);

  std::string bad = xml;
  bad.replace(bad.find(R"(\x1B)"), 4, R"(\q1B)");
  EXPECT_THROW(Recordset::loadXml(bad), AdoError);
}

// U+FFFE and U+FFFF are no XML characters either: they travel escaped too, and come
// back whole beside characters of any script and plane.
TEST_F(PersistTest, NonCharactersTravelEscapedInValidXml) {
  const std::u16string value = u"\uFFFE王小明 \uFFFF😀 \\uFFFE";
  auto rs = query("SELECT PERSONID, LASTNAME FROM PERSON WHERE 1=2");
  rs->AddNew({u"PERSONID", u"LASTNAME"}, {Variant(u"P6"), Variant(value)});
  const std::string xml = rs->saveXml();
  for (const char* raw : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"})
    EXPECT_EQ(xml.find(raw), std::string::npos);
  EXPECT_NE(xml.find(R"(\uFFFE王小明 \uFFFF😀 \\uFFFE)"), std::string::npos) << xml;
  auto copy = Recordset::loadXml(xml);
  copy->MoveFirst();
  EXPECT_EQ(copy->field(u"LASTNAME").Value().toString(), value);
}

TEST(PersistFormatTest, RefusesWhatIsNotARecordSet) {
  for (const char* bad :
       {"", "<xml>", "<xml><data/></xml>",
        "<xml xmlns:s='s' xmlns:rs='r' xmlns:z='z'><s:Schema><s:ElementType name='row'>"
        "<s:AttributeType name='A'><s:datatype dt:type='nonsense'/></s:AttributeType>"
        "</s:ElementType></s:Schema><rs:data/></xml>"}) {
    EXPECT_THROW(Recordset::loadXml(bad), AdoError) << bad;
  }
}

}  // namespace
}  // namespace qdx::ado::test
