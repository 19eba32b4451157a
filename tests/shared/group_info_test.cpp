// Group queries: the SQL texts built for each family, sort items, parameter lines
// with their typed values, and the ISO date texts they carry.
#include "shared/group_info.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/com/safearray.h"
#include "platform/win/process.h"
#include "shared/database_kind.h"
#include "shared/iso_dates.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

struct ContactsCase {
  int family;
  bool doNotSolicit;
  bool useOJ;
  const char16_t* where;
  const char16_t* expected;
};

TEST(GroupInfo, ContactsSQLForEachFamily) {
  const ContactsCase cases[] = {
      {1, false, true, u"",
       u"SELECT DISTINCT CONTACT.CONTACTID FROM CONTACT WHERE (CONTACT.ACCOUNTID IN (SELECT "
       u"A1.ACCOUNTID FROM ACCOUNT A1))"},
      {1, true, true, u"A1.TYPE = 'X'",
       u"SELECT DISTINCT CONTACT.CONTACTID FROM CONTACT WHERE (CONTACT.ACCOUNTID IN (SELECT "
       u"A1.ACCOUNTID FROM ACCOUNT A1 WHERE A1.TYPE = 'X') AND ((CONTACT.DONOTSOLICIT <> 'T') AND "
       u"(CONTACT.DONOTMAIL <> 'T')))"},
      {2, false, true, u"",
       u"SELECT DISTINCT CONTACT.CONTACTID FROM {oj CONTACT INNER JOIN OPPORTUNITY_CONTACT ON "
       u"(CONTACT.CONTACTID=OPPORTUNITY_CONTACT.CONTACTID) } WHERE "
       u"(OPPORTUNITY_CONTACT.OPPORTUNITYID IN (SELECT A1.ACCOUNTID FROM ACCOUNT A1))"},
      {2, false, false, u"",
       u"SELECT DISTINCT CONTACT.CONTACTID FROM  CONTACT INNER JOIN OPPORTUNITY_CONTACT ON "
       u"(CONTACT.CONTACTID=OPPORTUNITY_CONTACT.CONTACTID)  WHERE "
       u"(OPPORTUNITY_CONTACT.OPPORTUNITYID IN (SELECT A1.ACCOUNTID FROM ACCOUNT A1))"},
      {2, true, true, u"X=1",
       u"SELECT DISTINCT CONTACT.CONTACTID FROM {oj CONTACT INNER JOIN OPPORTUNITY_CONTACT ON "
       u"(CONTACT.CONTACTID=OPPORTUNITY_CONTACT.CONTACTID) } WHERE "
       u"(OPPORTUNITY_CONTACT.OPPORTUNITYID IN (SELECT A1.ACCOUNTID FROM ACCOUNT A1 WHERE X=1) and "
       u"((CONTACT.DONOTSOLICIT <> 'T') AND (CONTACT.DONOTMAIL <> 'T')))"},
      {0, true, true, u"", u"SELECT DISTINCT A1.ACCOUNTID FROM ACCOUNT A1"},
      {5, false, true, u"X=1", u"SELECT DISTINCT A1.ACCOUNTID FROM ACCOUNT A1 WHERE X=1"},
  };
  for (const auto& c : cases) {
    TGroupInfo group;
    group.Family = c.family;
    group.DoNotSolicit = c.doNotSolicit;
    group.UseOJSyntax = c.useOJ;
    group.SelectSQL = u"A1.ACCOUNTID";
    group.FromSQL = u"ACCOUNT A1";
    group.WhereSQL = c.where;
    EXPECT_EQ(utf16ToUtf8(group.GetContactsSQL()), utf16ToUtf8(c.expected)) << c.family;
  }
}

TEST(GroupInfo, FromSQLByDatabaseKind) {
  struct Case {
    const char16_t* from;
    int kind;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"CONTACT A1", kDatabaseOracle, u"{oj CONTACT A1 }"},
      {u"{oj A LEFT JOIN B ON (A.X=B.X) }", kDatabaseOracle, u"{oj A LEFT JOIN B ON (A.X=B.X) }"},
      {u" {oj A LEFT JOIN B ON (A.X=B.X) } ", kDatabaseOther, u"A LEFT JOIN B ON (A.X=B.X)"},
      {u"CONTACT A1", kDatabaseOther, u"CONTACT A1"},
      // A brace inside a literal is data, not the escape's end.
      {u"{oj A LEFT JOIN B ON (B.N = 'x}y') }", kDatabaseUnknown,
       u"A LEFT JOIN B ON (B.N = 'x}y')"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromSQLForDatabase(c.from, c.kind), c.expected) << utf16ToUtf8(c.from);
  }
  EXPECT_EQ(RemoveOuterJoinEscapes(u"{oj A JOIN B ON (B.N = 'it''s {oj}') }"),
            u" A JOIN B ON (B.N = 'it''s {oj}') ");
}

TEST(GroupInfo, OuterJoinEscapesStayOnlyInTheContactSQL) {
  TGroupInfo group;
  group.Family = 2;
  group.SelectSQL = u"A1.OPPORTUNITYID";
  group.FromSQL = u" {oj OPPORTUNITY A1 LEFT JOIN ACCOUNT A2 ON (A1.ACCOUNTID=A2.ACCOUNTID)} ";
  EXPECT_NE(group.GetContactsSQL().find(u"{oj OPPORTUNITY A1"), WideString::npos);
  EXPECT_EQ(group.GetFromSQLWithoutOJ(),
            u"OPPORTUNITY A1 LEFT JOIN ACCOUNT A2 ON (A1.ACCOUNTID=A2.ACCOUNTID)");
  EXPECT_EQ(group.GetExchangeRatesSQL(),
            u"SELECT A1.OPPORTUNITYID, A1.EXCHANGERATECODE, A1.EXCHANGERATE FROM OPPORTUNITY A1 "
            u"LEFT JOIN ACCOUNT A2 ON (A1.ACCOUNTID=A2.ACCOUNTID) ORDER BY A1.OPPORTUNITYID");
  group.WhereSQL = u"A1.STATUS='Open'";
  EXPECT_EQ(group.GetExchangeRatesSQL(),
            u"SELECT A1.OPPORTUNITYID, A1.EXCHANGERATECODE, A1.EXCHANGERATE FROM OPPORTUNITY A1 "
            u"LEFT JOIN ACCOUNT A2 ON (A1.ACCOUNTID=A2.ACCOUNTID) WHERE A1.STATUS='Open' ORDER BY "
            u"A1.OPPORTUNITYID");
  EXPECT_EQ(group.GetOpportunityContactsSQL(),
            u"SELECT A1.OPPORTUNITYID, A1.DESCRIPTION, OPPORTUNITY_CONTACT.CONTACTID FROM "
            u"OPPORTUNITY A1 LEFT JOIN ACCOUNT A2 ON (A1.ACCOUNTID=A2.ACCOUNTID) INNER JOIN "
            u"OPPORTUNITY_CONTACT ON (A1.OPPORTUNITYID=OPPORTUNITY_CONTACT.OPPORTUNITYID) WHERE "
            u"A1.STATUS='Open'");
  group.Family = 1;
  EXPECT_EQ(group.GetExchangeRatesSQL(), u"");
  EXPECT_EQ(group.GetOpportunityContactsSQL(), u"");
}

TEST(GroupInfo, SortItemsWithTheirDirection) {
  EXPECT_EQ(TGroupInfo::GetSortsArray(u"").vt, VT_EMPTY);
  const Variant sorts = TGroupInfo::GetSortsArray(u"a1.lastname desc, a1.firstname,a1.city asc");
  ASSERT_EQ(sorts.vt, VT_ARRAY | VT_VARIANT);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(sorts.parray, &copy), S_OK);
  const SafeArray array = SafeArray::attach(copy);
  ASSERT_EQ(array.dims(), 2u);
  ASSERT_EQ(array.count(1), 3u);
  ASSERT_EQ(array.count(2), 2u);
  const char16_t* expected[3][2] = {
      {u"A1.LASTNAME", u"1"}, {u"A1.FIRSTNAME", u"0"}, {u"A1.CITY", u"0"}};
  for (LONG r = 0; r < 3; ++r)
    for (LONG c = 0; c < 2; ++c)
      EXPECT_EQ(array.getVariant({r, c}).toString(), expected[r][c]) << r << "," << c;
}

TEST(GroupInfo, AssignCopiesAllButTheUserID) {
  TGroupInfo source;
  source.SetUserID(u"U1");
  source.Family = 2;
  source.WhereSQL = u"X=1";
  source.Parameters().AddFromDelimited(u"|ACCOUNT|Acme|1||ACCOUNT|ACCOUNT||");
  TGroupInfo copy;
  copy.SetUserID(u"U2");
  copy.Assign(source);
  EXPECT_EQ(copy.Family, 2);
  EXPECT_EQ(copy.WhereSQL, u"X=1");
  EXPECT_EQ(copy.UserID(), u"U2");
  EXPECT_EQ(copy.Parameters().UserID, u"U2");
  ASSERT_EQ(copy.Parameters().Count(), 1);
  EXPECT_EQ(copy.Parameters().GetItem(0).Collection(), &copy.Parameters());
}

TEST(GroupParameters, ParameterLines) {
  TGroupParameters params;
  EXPECT_THROW(params.AddFromDelimited(u"|A|B|1|"), EGroupParametersError);
  try {
    params.AddFromDelimited(u"|A&amp;B|x|1|");
    FAIL();
  } catch (const EGroupParametersError& e) {
    EXPECT_EQ(e.message(), "The parameter data |A&B|x|1| has the wrong number of expected values.");
  }
  EXPECT_EQ(params.AddFromDelimited(u"|ID|1,2|1||ACCOUNT|ACCOUNTID| in |"), nullptr);
  EXPECT_EQ(params.AddFromDelimited(u"|userid|x|1|||||"), nullptr);
  EXPECT_EQ(params.AddFromDelimited(u""), nullptr);
  TGroupParameter* p = params.AddFromDelimited(u"|ACCOUNT|A &lt; B|1|path|ACCOUNT|ACCOUNT|=|");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name, u"ACCOUNT");
  EXPECT_EQ(p->Value, u"A < B");
  EXPECT_EQ(p->DataType, 1);
  EXPECT_EQ(p->DataPath, "path");
  EXPECT_EQ(p->TableName, "ACCOUNT");
  EXPECT_EQ(p->FieldName, "ACCOUNT");
  EXPECT_EQ(p->Operator, "=");
  EXPECT_EQ(p->FieldSize, 0);
  // Types that are no number, negative or above 37 become 0.
  for (const char16_t* type : {u"x", u"-1", u"38", u"$5"})
    EXPECT_EQ(params.AddFromDelimited(u"|N|V|" + WideString(type) + u"|||||")->DataType, 0);
  params.SetParametersText(u"|A|1|3|||||\r\n\r\n|B|2|3|||||\n|C|3|3|||| IN |");
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params.GetItem(1).Name, u"B");
}

TEST(GroupParameters, TypedValues) {
  TGroupParameters params;
  params.UserID = u"ADMIN";
  auto valueOf = [&](const char16_t* value, int type) {
    TGroupParameter& p = params.Add();
    p.Value = value;
    p.DataType = type;
    return Variant(p.GetValue());
  };
  EXPECT_EQ(valueOf(u":userid", 3).toString(), u"ADMIN");
  EXPECT_EQ(valueOf(u"42", 2).vt, VT_I4);
  EXPECT_EQ(valueOf(u"42", 25).lVal, 42);
  EXPECT_EQ(valueOf(u"4x", 3).lVal, 0);
  EXPECT_DOUBLE_EQ(valueOf(u"2.5", 7).dblVal, 2.5);
  EXPECT_DOUBLE_EQ(valueOf(u"abc", 6).dblVal, 0.0);
  EXPECT_EQ(valueOf(u"text", 1).toString(), u"text");
  EXPECT_EQ(valueOf(u":NOW", 1).vt, VT_DATE);
  DATE expected = 0;
  ASSERT_TRUE(makeDate(2024, 2, 29, 13, 5, 9, &expected));
  EXPECT_DOUBLE_EQ(valueOf(u"20240229 13:05:09", 11).date, expected);

  std::vector<std::u16string> debug;
  {
    const auto capture = test::replaceUntilExit(
        setDebugOutputHandler, [&](std::u16string_view t) { debug.emplace_back(t); });
    EXPECT_EQ(valueOf(u"2024-02-29", 11).date, 0.0);
  }
  ASSERT_EQ(debug.size(), 2u);
  EXPECT_EQ(debug[0], u"ISOToDateDef [AISODate]: 2024-02-29");
  EXPECT_EQ(debug[1].rfind(u"Exception processing AISODate: The ISO date", 0), 0u);

  // Outside a collection ":USERID" is an ordinary text.
  TGroupParameter alone;
  alone.Value = u":USERID";
  EXPECT_EQ(alone.GetValue().toString(), u":USERID");
}

TEST(GroupParameters, FieldSizeSQLTakesOnlyPlainNames) {
  struct Case {
    const char* table;
    const char* field;
    const char* expected;  // nullptr: refused
  };
  const Case cases[] = {
      {"ACCOUNT", "ACCOUNT", "SELECT ACCOUNT FROM ACCOUNT WHERE 1=2"},
      {" ACCOUNT ", "A1.TYPE_2", "SELECT A1.TYPE_2 FROM ACCOUNT WHERE 1=2"},
      {"sysdba.ACCOUNT", "ACCOUNT", "SELECT ACCOUNT FROM sysdba.ACCOUNT WHERE 1=2"},
      {"ACCOUNT; DROP TABLE X", "ACCOUNT", nullptr},
      {"ACCOUNT", "ACCOUNT FROM USERINFO--", nullptr},
      {"ACCOUNT", "A.B.C", nullptr},
      {"ACCOUNT", ".A", nullptr},
      {"ACCOUNT", "A.", nullptr},
      {"ACC\"OUNT", "A", nullptr},
      {"ACCOUNT", "(SELECT 1)", nullptr},
  };
  for (const auto& c : cases) {
    TGroupParameter p;
    p.DataType = 1;
    p.TableName = c.table;
    p.FieldName = c.field;
    if (c.expected) {
      EXPECT_EQ(p.GetFieldSizeSQL(), c.expected);
    } else {
      EXPECT_THROW(p.GetFieldSizeSQL(), EGroupParametersError) << c.table << " / " << c.field;
    }
  }
  TGroupParameter noSource;
  noSource.DataType = 3;
  noSource.TableName = "ACCOUNT; DROP";
  noSource.FieldName = "X";
  EXPECT_FALSE(noSource.HasFieldSource());
  EXPECT_EQ(noSource.GetFieldSizeSQL(), "");
  noSource.DataType = 1;
  noSource.TableName = "  ";
  EXPECT_FALSE(noSource.HasFieldSource());
}

TEST(GroupParameters, ParameterPositionsSkipQuotedMarks) {
  struct Case {
    const char16_t* sql;
    bool ok;
    std::vector<int> positions;
  };
  const Case cases[] = {
      {u"SELECT * FROM T WHERE A = '?' AND B = ?", true, {39}},
      {u"WHERE A = 'it''s' AND B = ?", true, {27}},
      {u"? ?", true, {1, 3}},
      {u"SELECT 1", true, {}},
      {u"WHERE A = 'it's' AND B = ?", false, {}},
      // Positions count UTF-16 units, a character outside the BMP two of them.
      {u"WHERE N = '王小明 😀' AND B = ?", true, {28}},
  };
  for (const auto& c : cases) {
    std::vector<int> positions{99};
    EXPECT_EQ(GetParameterPositions(c.sql, positions), c.ok) << utf16ToUtf8(c.sql);
    EXPECT_EQ(positions, c.positions) << utf16ToUtf8(c.sql);
  }
}

TEST(GroupParameters, ApplyToSQLQuotesEveryValueThatIsNotALiteral) {
  struct Case {
    const char16_t* sql;
    std::vector<std::pair<int, const char16_t*>> params;  // DataType, Value
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"A = ? AND B = ?", {{1, u"x"}}, u"A = ? AND B = ?"},
      {u"A = ?", {{1, u"O'Brien"}}, u"A = 'O''Brien'"},
      {u"A = ?", {{1, u"'x'"}}, u"A = 'x'"},
      {u"A = ?", {{1, u"'O''Brien'"}}, u"A = 'O''Brien'"},
      {u"A = ?", {{1, u"'x' OR '1'='1'"}}, u"A = '''x'' OR ''1''=''1'''"},
      {u"A = ?", {{24, u"'"}}, u"A = ''''"},
      {u"A = ? AND B = '?' AND C = ?",
       {{3, u"-12.5"}, {11, u"2024-01-31"}},
       u"A = -12.5 AND B = '?' AND C = '2024-01-31'"},
      {u"A = ?", {{3, u"1 OR 1=1"}}, u"A = '1 OR 1=1'"},
      {u"A = ?", {{3, u""}}, u"A = ''"},
      {u"A = ?", {{1, u"5"}}, u"A = '5'"},
      // Neither the statement's literals nor the values pass through a code page.
      {u"G = 'Петрова' AND N = ?", {{1, u"王小明 😀"}}, u"G = 'Петрова' AND N = '王小明 😀'"},
  };
  for (const auto& c : cases) {
    TGroupParameters params;
    for (const auto& [type, value] : c.params) {
      TGroupParameter& p = params.Add();
      p.DataType = type;
      p.Value = value;
    }
    WideString text;
    params.ApplyToSQL(c.sql, text);
    EXPECT_EQ(text, c.expected) << utf16ToUtf8(c.sql);
  }
}

TEST(ISODates, ParsesTheTwoFormsAndRefusesTheRest) {
  DATE expected = 0;
  ASSERT_TRUE(makeDate(2023, 7, 1, 0, 0, 0, &expected));
  EXPECT_DOUBLE_EQ(ISOToDate(u" 20230701\t"), expected);
  EXPECT_DOUBLE_EQ(ISOToDate(u"18991229 06:00:00"), -1.25);
  int y, m, d, h, n, s;
  for (const char16_t* bad : {u"2023071", u"2023-07-01", u"20230701 1:00:00", u"20230701T10:00:00",
                              u"20230701 10-00-00", u"", u"2023070x"})
    EXPECT_FALSE(TryParseISODate(bad, y, m, d, h, n, s)) << utf16ToUtf8(bad);
  auto messageOf = [](const char16_t* text) {
    try {
      ISOToDate(text);
    } catch (const EISOConvertError& e) {
      return e.message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(messageOf(u"2023071"),
            "The ISO date is formatted incorrectly or has a value out of range. The correct "
            "format is \"yyyymmdd hh:nn:ss\".");
  EXPECT_EQ(
      messageOf(u"20230230")
          .rfind("The ISO date is formatted incorrectly or has a value out of range. Invalid", 0),
      0u);
  EXPECT_EQ(messageOf(u"20230101 24:00:00").rfind("The ISO date is formatted incorrectly", 0), 0u);
  EXPECT_THROW(ISOToDate(u"20231301"), EConvertError);
  EXPECT_DOUBLE_EQ(ISOToDateDef(u"20230230", 7.5), 7.5);
}

}  // namespace
}  // namespace qdx
