// Forward-only, read-only record sets on the server: the rows a static set
// holds, read one at a time; moves back and whole-set operations refused.
#include <functional>

#include "platform/ado/command.h"
#include "platform/ado/recordset.h"
#include "tests/platform/ado/ado_fixture.h"

namespace qdx::ado::test {
namespace {

class ForwardOnlyTest : public AdoFixture {
 protected:
  RecordsetPtr forward(const char* source, long options = adCmdText) {
    auto rs = Recordset::create();
    rs->putCursorLocation(adUseServer);
    rs->Open(utf8ToUtf16(source), m_conn, adOpenForwardOnly, adLockReadOnly, options);
    return rs;
  }
  // Every field of every row from the current one on, as text.
  static std::vector<std::u16string> drain(Recordset& rs) {
    std::vector<std::u16string> out;
    for (; !rs.atEOF(); rs.MoveNext())
      for (long i = 0; i < rs.fields().Count(); ++i) {
        const Variant v = rs.field(i).Value();
        if (v.isNull())
          out.push_back(u"<null>");
        else if (v.vt == (VT_ARRAY | VT_UI1))
          out.push_back(u"<" + utf8ToUtf16(std::to_string(rs.field(i).ActualSize())) + u" bytes>");
        else
          out.push_back(v.toString());
      }
    return out;
  }
  static HRESULT failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const AdoError& e) {
      return e.hr();
    }
    return S_OK;
  }
};

TEST_F(ForwardOnlyTest, ReadsTheRowsAndFieldsAStaticSetHolds) {
  const char* sql = "SELECT * FROM PERSON ORDER BY PERSONID";
  auto rs = forward(sql);
  auto all = query(sql, adLockReadOnly);
  ASSERT_EQ(rs->fields().Count(), all->fields().Count());
  for (long i = 0; i < all->fields().Count(); ++i) {
    EXPECT_EQ(rs->field(i).Name(), all->field(i).Name());
    EXPECT_EQ(rs->field(i).Type(), all->field(i).Type());
    EXPECT_EQ(rs->field(i).DefinedSize(), all->field(i).DefinedSize());
  }
  EXPECT_EQ(rs->RecordCount(), -1);
  EXPECT_EQ(rs->CursorType(), adOpenForwardOnly);
  EXPECT_FALSE(rs->Supports(adMovePrevious));
  EXPECT_EQ(drain(*rs), drain(*all));
  EXPECT_TRUE(rs->atEOF());
  EXPECT_FALSE(rs->atBOF());
  EXPECT_EQ(failure([&] { rs->MoveNext(); }), adErrNoCurrentRecord);
  EXPECT_EQ(failure([&] { rs->field(0L).Value(); }), adErrNoCurrentRecord);

  // A table opened by name, and an expression typed from its first value.
  EXPECT_EQ(drain(*forward("PERSON", adCmdTable)).size(), 21u);
  auto n = forward("SELECT COUNT(*) AS N FROM PERSON");
  EXPECT_EQ(n->field(u"N").Type(), adInteger);
  EXPECT_EQ(n->field(u"N").Value().toInt32(), 3);

  auto empty = forward("SELECT * FROM PERSON WHERE 1 = 2");
  EXPECT_TRUE(empty->atBOF() && empty->atEOF());
  EXPECT_EQ(empty->fields().Count(), 7);
}

// A text column's value read as text, in UTF-16 or UTF-8, is the text of its VARIANT,
// on both kinds of record set; other columns are left to Value.
TEST_F(ForwardOnlyTest, TextValueOfATextColumnIsTheTextOfItsValue) {
  run("UPDATE PERSON SET NOTES = 'Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC' WHERE PERSONID = 'P2'");
  const char* sql = "SELECT PERSONID, LASTNAME, FIRSTNAME, NOTES, AGE FROM PERSON ORDER BY 1";
  for (RecordsetPtr rs : {forward(sql), query(sql, adLockReadOnly)})
    for (; !rs->atEOF(); rs->MoveNext())
      for (long i = 0; i < rs->fields().Count(); ++i) {
        std::u16string text = u"untouched";
        std::string utf8 = "untouched";
        const Variant value = rs->field(i).Value();
        if (rs->field(i).Type() == adInteger) {
          EXPECT_FALSE(rs->field(i).TextValue(text));
          EXPECT_FALSE(rs->field(i).TextValue(utf8));
          EXPECT_EQ(text, u"untouched");
          EXPECT_EQ(utf8, "untouched");
          continue;
        }
        ASSERT_TRUE(rs->field(i).TextValue(text)) << i;
        EXPECT_EQ(text, value.isNull() ? u"" : value.toString()) << i;
        ASSERT_TRUE(rs->field(i).TextValue(utf8)) << i;
        EXPECT_EQ(utf8, utf16ToUtf8(text)) << i;
      }
}

// Bound texts are read in place while their statement runs: a text with a NUL inside
// keeps all of it, the next row's values replace the last, and the width checks of a
// data-source column still refuse a text that is too long.
TEST_F(ForwardOnlyTest, BoundTextsKeepEveryCharacterAndTheirWidthChecks) {
  run("CREATE TABLE NOTE (ID INTEGER, BODY NVARCHAR(4) CHECK (length(BODY) <= 4))");
  Command insert;
  insert.ActiveConnection = m_conn;
  insert.CommandText = u"INSERT INTO NOTE VALUES (?, ?)";
  const std::u16string withNul(u"a\0b", 3);
  for (const auto& [id, body] : std::vector<std::pair<int, std::u16string>>{
           {1, u"abcd"}, {2, withNul}, {3, u"\u00e9t\u00e9"}, {4, u""}}) {
    std::vector<Variant> values = {Variant(id), Variant(body)};
    insert.Execute(nullptr, &values);
  }
  std::vector<Variant> tooLong = {Variant(5), Variant(u"abcde")};
  EXPECT_NE(failure([&] { insert.Execute(nullptr, &tooLong); }), S_OK);
  auto rs = forward("SELECT BODY, length(CAST(BODY AS BLOB)) AS BYTES FROM NOTE ORDER BY ID");
  EXPECT_EQ(drain(*rs), (std::vector<std::u16string>{u"abcd", u"4", withNul, u"3", u"\u00e9t\u00e9",
                                                     u"5", u"", u"0"}));
}

TEST_F(ForwardOnlyTest, MoveFirstRunsTheQueryAgain) {
  auto rs = forward("SELECT PERSONID FROM PERSON ORDER BY PERSONID");
  rs->Move(2);
  EXPECT_EQ(text(*rs, u"PERSONID"), u"P3");
  rs->MoveFirst();
  EXPECT_EQ(text(*rs, u"PERSONID"), u"P1");
  drain(*rs);
  rs->MoveFirst();
  EXPECT_EQ(drain(*rs), (std::vector<std::u16string>{u"P1", u"P2", u"P3"}));
}

TEST_F(ForwardOnlyTest, RefusesMovesBackAndWholeSetOperationsAndReadsOn) {
  auto rs = forward("SELECT PERSONID, AGE FROM PERSON ORDER BY PERSONID");
  rs->MoveNext();
  const struct {
    const char* what;
    std::function<void()> call;
    HRESULT hr;
  } cases[] = {
      {"MovePrevious", [&] { rs->MovePrevious(); }, DB_E_CANTFETCHBACKWARDS},
      {"MoveLast", [&] { rs->MoveLast(); }, DB_E_CANTFETCHBACKWARDS},
      {"Move back", [&] { rs->Move(-1); }, DB_E_CANTFETCHBACKWARDS},
      {"AbsolutePosition", [&] { rs->putAbsolutePosition(1); }, adErrFeatureNotAvailable},
      {"Filter", [&] { rs->putFilter(adFilterPendingRecords); }, adErrFeatureNotAvailable},
      {"Find", [&] { rs->Find(u"AGE = 41"); }, adErrFeatureNotAvailable},
      {"Save", [&] { rs->saveXml(); }, adErrFeatureNotAvailable},
      {"detach", [&] { rs->putActiveConnection(nullptr); }, adErrFeatureNotAvailable},
      {"edit", [&] { rs->field(u"AGE").putValue(Variant(1)); }, adErrFeatureNotAvailable},
      {"AddNew", [&] { rs->AddNew(); }, adErrFeatureNotAvailable},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.call), c.hr) << c.what;
  EXPECT_EQ(text(*rs, u"PERSONID"), u"P2");
  rs->MoveNext();
  EXPECT_EQ(text(*rs, u"PERSONID"), u"P3");
}

TEST_F(ForwardOnlyTest, OtherStatementsOfTheConnectionLeaveTheCursorWhereItIs) {
  const char* sql = "SELECT PERSONID FROM PERSON ORDER BY PERSONID";
  auto rs = forward(sql);
  rs->MoveNext();
  // The same text run to its end through the connection's statement cache.
  EXPECT_EQ(m_conn->Execute(utf8ToUtf16(sql))->RecordCount(), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON"), 3);
  EXPECT_EQ(drain(*rs), (std::vector<std::u16string>{u"P2", u"P3"}));
}

// A text read again and again (a job's query, chunk after chunk) reuses its statement:
// two cursors of one text open at once each read their own rows, and one closed
// midway leaves the next run of its text none of its position or values.
TEST_F(ForwardOnlyTest, CursorsOfOneTextReadTheirOwnRowsWithTheirOwnValues) {
  const auto open = [&](int age) {
    Command cmd;
    cmd.ActiveConnection = m_conn;
    cmd.CommandText = u"SELECT PERSONID FROM PERSON WHERE AGE > ? ORDER BY PERSONID";
    cmd.parameters().Append(cmd.CreateParameter(u"A", adInteger, adParamInput, 4, Variant(age)));
    auto rs = Recordset::create();
    rs->putCursorLocation(adUseServer);
    rs->Open(cmd, adOpenForwardOnly, adLockReadOnly);
    return rs;
  };
  const std::vector<std::u16string> all = drain(*open(0));
  ASSERT_EQ(all, (std::vector<std::u16string>{u"P1", u"P2"}));
  auto first = open(0);
  first->MoveNext();
  auto second = open(0);
  EXPECT_EQ(drain(*second), all);
  EXPECT_EQ(drain(*first), std::vector<std::u16string>(all.begin() + 1, all.end()));
  for (int round = 0; round < 2; ++round) {
    auto left = open(0);
    left->MoveNext();
    left->Close();
    EXPECT_EQ(drain(*open(36)), (std::vector<std::u16string>{u"P1"})) << round;
    EXPECT_EQ(drain(*open(0)), all) << round;
  }
}

TEST_F(ForwardOnlyTest, CommandParametersStatementsWithoutRowsAndAClosedConnection) {
  Command cmd;
  cmd.ActiveConnection = m_conn;
  cmd.CommandText = u"SELECT LASTNAME FROM PERSON WHERE AGE > ? ORDER BY LASTNAME";
  cmd.parameters().Append(cmd.CreateParameter(u"A", adInteger, adParamInput, 4, Variant(36)));
  auto rs = Recordset::create();
  rs->putCursorLocation(adUseServer);
  rs->Open(cmd, adOpenForwardOnly, adLockReadOnly);
  rs->MoveFirst();  // the parameter stays bound when the query runs again
  EXPECT_EQ(drain(*rs), (std::vector<std::u16string>{u"Abbot"}));

  auto none = forward("UPDATE PERSON SET AGE = 50 WHERE PERSONID = 'P3'");
  EXPECT_EQ(none->State(), adStateClosed);
  EXPECT_EQ(count("SELECT AGE FROM PERSON WHERE PERSONID = 'P3'"), 50);

  // A client cursor stays static whatever was asked for.
  auto client = Recordset::create();
  client->Open(u"SELECT * FROM PERSON", m_conn, adOpenForwardOnly, adLockReadOnly);
  EXPECT_EQ(client->RecordCount(), 3);

  auto open = forward("SELECT PERSONID FROM PERSON ORDER BY PERSONID");
  EXPECT_EQ(text(*open, u"PERSONID"), u"P1");
  m_conn->Close();
  EXPECT_EQ(failure([&] { open->MoveNext(); }), adErrObjectClosed);
  EXPECT_EQ(failure([&] { open->MoveFirst(); }), adErrObjectClosed);
}

}  // namespace
}  // namespace qdx::ado::test
