// Record sets by value: the XML persistence format, written and read back.
#include <cstring>
#include <limits>
#include <pugixml.hpp>

#include "platform/ado/recordset.h"
#include "tests/common/test_support.h"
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

// A saved form of three text columns and rows without end, made as it is read, and
// how much of it was read.
struct EndlessForm {
  std::string head = std::string(::qdx::test::kThreeTextColumnsRecordSetHead);
  std::string row = "<z:row A='" + std::string(70, 'a') + "' B='" + std::string(70, 'b') + "' C='" +
                    std::string(70, 'c') + "'/>";
  std::uint64_t read = 0;

  ReadSavedForm source() {
    return [this](std::span<char> buffer) {
      for (std::size_t i = 0; i < buffer.size(); ++i, ++read)
        buffer[i] = read < head.size() ? head[read] : row[(read - head.size()) % row.size()];
      return buffer.size();
    };
  }
};

// Whatever a peer sends as a record set, reading it costs what its limits allow: the
// rows and their memory are counted as they are read, a form is never held whole, and
// its columns are seen (and may be refused) before any row.
TEST(PersistFormatTest, AFormWithoutEndIsReadNoFurtherThanItsLimits) {
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::uint64_t rows, memory;  // the limits
    bool rowsPassed;             // the bound passed: the rows' (else their memory's)
    std::uint64_t mostRead;      // of the form
  };
  const Case cases[] = {
      {"rows", 1000, kNone, true, 1u << 20},
      {"memory", kNone, 8u << 20, false, 16u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndlessForm form;
    LoadLimits limits;
    limits.rows = c.rows;
    limits.memory = c.memory;
    try {
      Recordset::loadXml(form.source(), limits);
      ADD_FAILURE() << "read without end";
    } catch (const ResultTooLarge& e) {
      EXPECT_EQ(e.rows(), c.rowsPassed);
    }
    EXPECT_LT(form.read, c.mostRead);
  }

  EndlessForm refused;
  int checked = 0;
  LoadLimits limits;
  limits.checkColumns = [&](const std::vector<ColumnInfo>& columns) {
    ++checked;
    EXPECT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[2].name, "C");
    throw std::runtime_error("not the columns asked for");
  };
  EXPECT_THROW(Recordset::loadXml(refused.source(), limits), std::runtime_error);
  EXPECT_EQ(checked, 1);
  EXPECT_LT(refused.read, 64u << 10);
}

// Within its limits a form reads whole, pending changes and all, from any source.
TEST_F(PersistTest, AFormWithinItsLimitsReadsWholeFromPieces) {
  auto rs = query("SELECT * FROM PERSON ORDER BY PERSONID");
  rs->MoveFirst();
  rs->field(u"LASTNAME").putValue(Variant(u"Dunn <&> \"Q\""));
  rs->Update();
  const std::string xml = rs->saveXml();
  std::size_t at = 0;
  LoadLimits limits;
  limits.rows = static_cast<std::uint64_t>(rs->RecordCount());
  limits.memory = 1u << 20;
  // Seven bytes at a time: no piece ends where a node does.
  auto copy = Recordset::loadXml(
      [&](std::span<char> buffer) {
        const std::size_t n = std::min<std::size_t>({buffer.size(), 7, xml.size() - at});
        std::memcpy(buffer.data(), xml.data() + at, n);
        at += n;
        return n;
      },
      limits);
  EXPECT_EQ(copy->RecordCount(), rs->RecordCount());
  copy->putFilter(adFilterPendingRecords);
  ASSERT_EQ(copy->RecordCount(), 1);
  EXPECT_EQ(copy->field(u"LASTNAME").Value().toString(), u"Dunn <&> \"Q\"");
  limits.rows -= 1;
  EXPECT_THROW(Recordset::loadXml(xml, limits), ResultTooLarge);
}

// A form that declares a document type (and with it entities, the way to make a few
// bytes expand to gigabytes) is refused before any of it is parsed, well-formed or not.
TEST(PersistFormatTest, RefusesADocumentType) {
  EndlessForm parts;
  const std::string form = parts.head + "<z:row A='&e;'/></rs:data></xml>";
  std::string laughs = "<!ENTITY a 'aaaaaaaaaa'>";
  for (char e = 'b'; e <= 'j'; ++e) {
    laughs += "<!ENTITY " + std::string(1, e) + " '";
    for (int k = 0; k < 10; ++k) laughs += "&" + std::string(1, static_cast<char>(e - 1)) + ";";
    laughs += "'>";
  }
  const std::string entity = "<!ENTITY e 'value'>";
  for (const std::string& bad :
       {"<?xml version='1.0'?><!DOCTYPE xml [" + entity + "]>" + form,
        "<!DOCTYPE xml [" + laughs + "<!ENTITY e '&j;'>]>" + form, "<!-- note -->" + form}) {
    EXPECT_THROW(Recordset::loadXml(bad), AdoError) << bad.substr(0, 60);
  }
  const std::string plain = form.substr(0, form.find("&e;")) + form.substr(form.find("&e;") + 3);
  EXPECT_EQ(Recordset::loadXml("<?xml version='1.0'?>" + plain)->RecordCount(), 1);
}

}  // namespace
}  // namespace qdx::ado::test
