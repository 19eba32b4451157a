// The job's data columns: query layouts and data paths from join chains, unique
// Word merge-field names, the required columns per output type from the main-table
// map, and table names resolved from display names in any row order.
#include "shared/merge_field_items.h"

#include <gtest/gtest.h>

#include "platform/base/unicode.h"
#include "shared/main_table_fields.h"
#include "shared/table_entities.h"

namespace qdx {
namespace {

std::string utf8Of(const WideString& text) {
  return utf16ToUtf8(text);
}

TEST(MergeFieldItemsTest, LayoutsPutTheInnerHopFirstAndDropAtSigns) {
  struct Case {
    const char16_t* xml;
    bool calculated;
    const char16_t* fieldName;
    const char* sqlFieldName;
    const char* layout;
  } cases[] = {
      {u"<QDXMergeField name=\"CITY\"><Join type=\"inner\"><From field=\"ADDRESSID\"/><To "
       u"table=\"ADDRESS\" field=\"ADDRESSID\"/></Join></QDXMergeField>",
       false, u"CITY", "CONTACT:ADDRESSID=ADDRESSID.ADDRESS!CITY",
       "|CONTACT:ADDRESSID=ADDRESSID.ADDRESS!CITY||CONTACT_CITY||m/d/yyyy|3|||"},
      {u"<QDXMergeField><Join type=\"Left\"><From field=\"A\"/><To table=\"T1\" field=\"B\"/>"
       u"<Join type=\"r\"><From field=\"C\"/><To table=\"T2\" field=\"D\"/></Join></Join>"
       u"</QDXMergeField>",
       false, u"NAME", "CONTACT:C<D.T2!A>B.T1!NAME",
       "|CONTACT:C<D.T2!A>B.T1!NAME||CONTACT_CITY||m/d/yyyy|3|||"},
      {u"<QDXMergeField/>", true, u"@Total", "CONTACT:@Total",
       "|CONTACT:Total||CONTACT_CITY||m/d/yyyy|3|||"},
      {u"<QDXMergeField/>", true, u"Total", "CONTACT:@Total",
       "|CONTACT:Total||CONTACT_CITY||m/d/yyyy|3|||"},
  };
  for (const Case& c : cases) {
    TMergeFieldItem item;
    item.FieldBaseTableName = u"CONTACT";
    item.FieldName = c.fieldName;
    item.Calculated = c.calculated;
    item.WordMergeFieldName = u"CONTACT_CITY";
    item.FormatString = u"m/d/yyyy";
    item.FormatType = 3;
    const WideString layout = TMergeFieldItems::BuildQueryLayout(item, c.xml);
    EXPECT_EQ(utf8Of(item.SQLFieldName), c.sqlFieldName);
    EXPECT_EQ(utf8Of(layout), c.layout);
    EXPECT_EQ(utf8Of(TMergeFieldItems::GetNameFromLayout(layout)), "CONTACT_CITY");
    EXPECT_EQ(utf8Of(TMergeFieldItems::GetAliasFromLayout(layout)), "");
  }
  EXPECT_EQ(utf8Of(TMergeFieldItems::GetAliasFromLayout(u"|P|A1|N||||||")), "A1");
}

TEST(MergeFieldItemsTest, AJoinWithoutAKnownTypeIsRefused) {
  for (const char16_t* join : {u"<Join><From field=\"A\"/><To table=\"T\" field=\"B\"/></Join>",
                               u"<Join type=\"outer\"/>"}) {
    TMergeFieldItem item;
    item.WordMergeFieldName = u"T_B";
    try {
      TMergeFieldItems::BuildQueryLayout(
          item, u"<QDXMergeField>" + WideString(join) + u"</QDXMergeField>");
      ADD_FAILURE() << "accepted";
    } catch (const EMergeFieldItemsError& e) {
      EXPECT_NE(e.message().find("is not inner, left or right"), std::string::npos);
    }
  }
  TMergeFieldItem item;
  EXPECT_THROW(TMergeFieldItems::BuildQueryLayout(item, u"<Other/>"), EMergeFieldItemsError);
}

TEST(MergeFieldItemsTest, NumberedNamesAreUniqueToo) {
  TMergeFieldNames names;
  EXPECT_EQ(utf8Of(names.MakeUnique(u"CONTACT_CITY")), "CONTACT_CITY");
  EXPECT_EQ(utf8Of(names.MakeUnique(u"contact_city")), "contact_city1");
  EXPECT_EQ(utf8Of(names.MakeUnique(u"CONTACT_ZIP")), "CONTACT_ZIP");
  EXPECT_EQ(utf8Of(names.MakeUnique(u"CONTACT_ZIP")), "CONTACT_ZIP2");
  // A template field whose own name is a number given before gets the next one.
  EXPECT_EQ(utf8Of(names.MakeUnique(u"CONTACT_ZIP2")), "CONTACT_ZIP23");
  EXPECT_EQ(utf8Of(names.MakeUnique(u"CONTACT_CITY1")), "CONTACT_CITY14");
  EXPECT_FALSE(names.Add(u"Contact_Zip"));
}

// CONTACT fields, and LEAD fields tied to them by CONTACT_EQUIVALENT.
TMainTableFields sampleMap(const char16_t* target) {
  TMainTableFields map;
  auto add = [&](const char16_t* main, const char16_t* id, const char16_t* table,
                 const char16_t* field, const char16_t* equivalent) {
    TMainTableField& f = map.Add();
    f.MainTableName = main;
    f.FieldID = id;
    f.TableName = table;
    f.FieldName = field;
    f.ContactEquivalentFieldID = equivalent;
    f.DataPath = WideString(table) + u":" + field;
    f.AddressTableName = WideString(main) == u"LEAD" ? u"LEAD_ADDRESS" : u"ADDRESS";
  };
  add(u"CONTACT", u"C1", u"CONTACT", u"CONTACTID", u"");
  add(u"CONTACT", u"C2", u"CONTACT", u"EMAIL", u"");
  add(u"CONTACT", u"C3", u"CONTACT", u"FIRSTNAME", u"");
  add(u"CONTACT", u"C4", u"ADDRESS", u"ADDRESSID", u"");
  add(u"CONTACT", u"C5", u"CONTACT", u"DONOTEMAIL", u"");
  add(u"LEAD", u"L1", u"LEAD", u"LEADID", u"C1");
  add(u"LEAD", u"L2", u"LEAD", u"EMAIL", u"C2");
  add(u"LEAD", u"L4", u"LEAD_ADDRESS", u"LEAD_ADDRESSID", u"C4");
  map.FilterRecordsFor(target);
  return map;
}

TEST(MergeFieldItemsTest, RequiredColumnsFollowTheMainTableAndTheOutput) {
  struct Case {
    const char16_t* target;
    int output;
    std::vector<std::string> names;
  } cases[] = {
      {u"CONTACT",
       0,
       {"ADDRESS_ADDRESSID", "CONTACT_CONTACTID", "CONTACT_FIRSTNAME", "CONTACT_SECCODEID"}},
      {u"CONTACT",
       2,
       {"ADDRESS_ADDRESSID", "CONTACT_CONTACTID", "CONTACT_FIRSTNAME", "CONTACT_SECCODEID",
        "CONTACT_DONOTEMAIL", "CONTACT_EMAIL"}},
      {u"LEAD", 2, {"LEAD_ADDRESS_LEAD_ADDRESSID", "LEAD_LEADID", "LEAD_SECCODEID", "LEAD_EMAIL"}},
  };
  for (const Case& c : cases) {
    const TMainTableFields map = sampleMap(c.target);
    TMergeFieldItems items;
    TMergeFieldNames names;
    items.AddAddressKeyFields(map, names);
    items.AddRequiredFields(map, c.output, names);
    std::vector<std::string> got;
    for (int i = 0; i < items.Count(); ++i)
      got.push_back(utf8Of(items.GetItem(i).WordMergeFieldName));
    EXPECT_EQ(got, c.names);
    EXPECT_EQ(items.CountAddressItems(), 1);
    EXPECT_TRUE(names.Contains(u"CONTACT_SECCODEID") || names.Contains(u"LEAD_SECCODEID"));
  }
  const TMainTableFields lead = sampleMap(u"LEAD");
  TMergeFieldItems items;
  TMergeFieldNames names;
  items.AddRequiredFields(lead, 2, names);
  const TMergeFieldItem* email = items.FindByWordMergeFieldName(u"lead_email");
  ASSERT_NE(email, nullptr);
  EXPECT_EQ(utf8Of(email->QDQueryLayout), "|LEAD:EMAIL||LEAD_EMAIL|||0|||");
  EXPECT_EQ(utf8Of(email->XML),
            "<QDXMergeField name=\"LEAD_EMAIL\" calculated=\"false\" formatType=\"0\" "
            "formatString=\"\" mergeFieldName=\"LEAD_EMAIL\"></QDXMergeField>");
  EXPECT_EQ(TMergeFieldItems::GetFieldBaseTable(lead, u"lead_address"), btAddressTable);
  EXPECT_EQ(TMergeFieldItems::GetFieldBaseTable(lead, u"USERINFO"), btUserInfoTable);
  EXPECT_EQ(TMergeFieldItems::GetFieldBaseTable(lead, u"LEAD"), btMainTable);
}

TEST(MergeFieldItemsTest, TheMapRefusesUnknownMainTables) {
  TMainTableFields map = sampleMap(u"CONTACT");
  EXPECT_THROW(map.FilterRecordsFor(u""), EMainTableFieldsError);
  EXPECT_THROW(map.FilterRecordsFor(u"TICKET"), EMainTableFieldsError);
  EXPECT_FALSE(map.GetTableAndField(u"CONTACT", u"FAX").Found);
  EXPECT_TRUE(map.IsMappedMainTable(u"lead"));
}

TEST(MergeFieldItemsTest, TableNamesResolveWhateverTheRowOrder) {
  TTableEntities entities;
  for (auto [table, display] :
       {std::pair{u"OPPORTUNITY", u"Opportunities"}, std::pair{u"ACCOUNT", u"Accounts"},
        std::pair{u"CONTACT", u"People"}, std::pair{u"C_EXTRA", u"ACCOUNT"}}) {
    TTableEntity& entity = entities.Add();
    entity.TableName = table;
    entity.DisplayName = display;
  }
  EXPECT_EQ(utf8Of(ResolveTableName(entities, u"people")), "CONTACT");
  EXPECT_EQ(utf8Of(ResolveTableName(entities, u"opportunity")), "opportunity");
  // A display name that is also a table's name stays that table.
  EXPECT_EQ(utf8Of(ResolveTableName(entities, u"ACCOUNT")), "ACCOUNT");
  EXPECT_EQ(utf8Of(ResolveTableName(entities, u"Nowhere")), "Nowhere");
  EXPECT_NE(entities.Find(u"contact", TTableEntities::fbTableName), nullptr);
}

}  // namespace
}  // namespace qdx
