// The main-table map and the table-entity list loaded from record sets: the
// sample CRM database's MM_MAINTABLE rows through the engine's query, roles
// answered for CONTACT and LEAD, and entities read by column position.
#include "shared/main_table_fields.h"

#include <gtest/gtest.h>

#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "shared/table_entities.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

std::string u8(const WideString& text) {
  return utf16ToUtf8(text);
}

constexpr char16_t kMapQuery[] =
    u"SELECT A1.MM_MAINTABLEID, A1.ENTITYNAME_PLURAL, A1.ENTITYNAME_SINGULAR, A1.MAINTABLE_NAME, "
    u"A1.MAINTABLE_BINDFIELD, A1.ADDRESSTABLE_NAME, A1.ADDRESSTABLE_BINDFIELD, "
    u"A1.ADDRESSTABLE_SUPPMULTIADDR, A2.MM_MAINTABLE_FIELDID, A2.DATAPATH, A2.FIELDNAME, "
    u"A2.ISPRIMARY, A2.TABLENAME, A2.CONTACT_EQUIVALENT, A3.DATA, A3.DISPLAYNAME, A3.TABLENAME AS "
    u"RELATED_TABLENAME, A3.CANMERGETOGROUP FROM MM_MAINTABLE A1 INNER JOIN MM_MAINTABLE_FIELD A2 "
    u"ON A1.MM_MAINTABLEID = A2.MM_MAINTABLEID LEFT OUTER JOIN MM_MAINTABLE_REL A3 ON "
    u"A1.MM_MAINTABLEID = A3.MM_MAINTABLEID ORDER BY A1.MAINTABLE_NAME, A2.TABLENAME, A2.FIELDNAME";

TEST(MainTableFieldsTest, TheSampleDatabaseMapsContactAndLeadRoles) {
  const auto folder = test::makeTempDir("mtf");
  const auto file = folder / "crm.db";
  crmdb::SampleOptions options;
  options.contacts = 5;
  crmdb::createSampleDatabase(file, options);
  auto connection = ado::Connection::create();
  connection->Open(crmdb::connectionStringFor(file));
  auto recordset = connection->Execute(kMapQuery);

  TMainTableFields map;
  map.LoadFromRecordset(*recordset);
  EXPECT_THROW(map.CheckTargetMainTable(), EMainTableFieldsError);
  // One field per MM_MAINTABLE_FIELD row although CONTACT rows repeat per related table.
  const int contactFields = [&] {
    int n = 0;
    for (int i = 0; i < map.Count(); ++i) n += map.GetItem(i).MainTableName == u"CONTACT";
    return n;
  }();
  EXPECT_EQ(map.Count(), contactFields + 19);
  EXPECT_EQ(map.RelatedTables().Count(), 3);  // ACCOUNT, OPPORTUNITY, and LEAD's empty one

  map.FilterRecordsFor(u"lead");
  struct Role {
    TTableAndField answer;
    const char* mergeFieldName;
    const char* dataPath;
  } roles[] = {
      {map.Email(), "LEAD_EMAIL", "LEAD:EMAIL"},
      {map.ContactID(), "LEAD_LEADID", "LEAD:LEADID"},
      {map.Account(), "LEAD_COMPANY", "LEAD:COMPANY"},
      {map.AddressID(), "LEAD_ADDRESS_LEAD_ADDRESSID",
       "LEAD:LEADID=LEADID.LEAD_ADDRESS!LEAD_ADDRESSID"},
  };
  for (const Role& role : roles) {
    EXPECT_TRUE(role.answer.Found);
    EXPECT_EQ(u8(role.answer.MergeFieldName), role.mergeFieldName);
    EXPECT_EQ(u8(role.answer.DataPath), role.dataPath);
  }
  EXPECT_FALSE(map.AccountID().Found);  // leads have no account id
  EXPECT_EQ(u8(map.AccountID().TableName), "");
  EXPECT_EQ(u8(map.GetAddressTableName()), "LEAD_ADDRESS");

  map.FilterRecordsFor(u"CONTACT");
  EXPECT_EQ(u8(map.Email().MergeFieldName), "CONTACT_EMAIL");
  EXPECT_EQ(u8(map.AddressID().DataPath), "CONTACT:CONTACTID=ENTITYID.ADDRESS!ADDRESSID");
  EXPECT_EQ(u8(map.GetAddressTableName()), "ADDRESS");
}

TEST(MainTableFieldsTest, TheDebugXMLListsEveryPropertyInOrder) {
  TMainTableFields map;
  TMainTableField& field = map.Add();
  field.FieldID = u"F1";
  field.IsPrimary = true;
  field.DataPath = u"A]]>B";
  const std::string xml = u8(map.GetXML());
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n<MainTableFields>\r\n"
            "\t<MainTableField>\r\n"
            "\t\t<AddressTableBindField><![CDATA[]]></AddressTableBindField>\r\n"
            "\t\t<AddressTableSuppMultiAddr>False</AddressTableSuppMultiAddr>\r\n"
            "\t\t<AddressTableName><![CDATA[]]></AddressTableName>\r\n"
            "\t\t<ContactEquivalentFieldID><![CDATA[]]></ContactEquivalentFieldID>\r\n"
            "\t\t<DataPath><![CDATA[A]]]]><![CDATA[>B]]></DataPath>\r\n"
            "\t\t<EntityNamePlural><![CDATA[]]></EntityNamePlural>\r\n"
            "\t\t<EntityNameSingular><![CDATA[]]></EntityNameSingular>\r\n"
            "\t\t<FieldID><![CDATA[F1]]></FieldID>\r\n"
            "\t\t<FieldName><![CDATA[]]></FieldName>\r\n"
            "\t\t<IsPrimary>True</IsPrimary>\r\n"
            "\t\t<MainTableBindField><![CDATA[]]></MainTableBindField>\r\n"
            "\t\t<MainTableID><![CDATA[]]></MainTableID>\r\n"
            "\t\t<MainTableName><![CDATA[]]></MainTableName>\r\n"
            "\t\t<TableName><![CDATA[]]></TableName>\r\n"
            "\t</MainTableField>\r\n</MainTableFields>");
}

TEST(TableEntitiesTest, EntitiesAreReadByPositionWithNullsEmpty) {
  const auto folder = test::makeTempDir("ent");
  auto connection = ado::Connection::create();
  connection->OpenNew(u"Provider=SQLite;Data Source=" + utf8ToUtf16((folder / "t.db").string()));
  connection->Execute(u"CREATE TABLE RESYNCTABLEDEFS (DISPLAYNAME TEXT, TABLENAME TEXT)");
  connection->Execute(
      u"INSERT INTO RESYNCTABLEDEFS VALUES ('Z people', 'ZCONTACT'), (NULL, 'ACCOUNT'), "
      u"('Zürich offices', 'OFFICE')");
  // Columns in the engine's order: table name first, whatever the table's own order.
  auto recordset = connection->Execute(
      u"SELECT TABLENAME, DISPLAYNAME FROM RESYNCTABLEDEFS ORDER BY DISPLAYNAME DESC");
  TTableEntities entities;
  entities.LoadFromRecordset(*recordset);
  ASSERT_EQ(entities.Count(), 3);
  EXPECT_EQ(u8(entities.GetItem(2).DisplayName), "");
  EXPECT_EQ(u8(ResolveTableName(entities, u"zürich OFFICES")), "OFFICE");
  EXPECT_EQ(u8(ResolveTableName(entities, u"account")), "account");
  EXPECT_EQ(u8(ResolveTableName(entities, u"Z People")), "ZCONTACT");

  // A name outside the code page comes whole out of a column declared narrow.
  connection->Execute(u"CREATE TABLE NARROWDEFS (TABLENAME VARCHAR(32), DISPLAYNAME VARCHAR(64))");
  connection->Execute(u"INSERT INTO NARROWDEFS VALUES ('CONTACT', 'Контакты 联系人')");
  TTableEntities narrow;
  narrow.LoadFromRecordset(*connection->Execute(u"SELECT TABLENAME, DISPLAYNAME FROM NARROWDEFS"));
  ASSERT_EQ(narrow.Count(), 1);
  EXPECT_EQ(u8(narrow.GetItem(0).DisplayName), "Контакты 联系人");
}

}  // namespace
}  // namespace qdx
