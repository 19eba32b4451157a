// The CRM dialect as the provider reads it: escapes, TOP and procedure calls.
#include "platform/ado/dialect.h"

#include <gtest/gtest.h>

#include "platform/ado/ado_defs.h"
#include "platform/ado/ado_error.h"

namespace qdx::ado {
namespace {

struct Case {
  const char* in;
  const char* out;
};

TEST(DialectTest, RewritesEscapesAndTopAndLeavesTheRestAlone) {
  const Case cases[] = {
      {"SELECT A FROM {oj T1 LEFT OUTER JOIN T2 ON T1.X = T2.X} WHERE 1=1",
       "SELECT A FROM T1 LEFT OUTER JOIN T2 ON T1.X = T2.X WHERE 1=1"},
      {"SELECT {fn UCASE(NAME)} FROM T", "SELECT UCASE(NAME) FROM T"},
      {"SELECT * FROM T WHERE D > {d '2024-01-31'} AND E < {ts '2024-01-31 10:00:00'}",
       "SELECT * FROM T WHERE D > '2024-01-31' AND E < '2024-01-31 10:00:00'"},
      {"SELECT TOP 1 OPPORTUNITYID FROM OPPORTUNITY_CONTACT WHERE (CONTACTID = 'C1')",
       "SELECT OPPORTUNITYID FROM OPPORTUNITY_CONTACT WHERE (CONTACTID = 'C1') LIMIT 1"},
      {"select distinct top (5) A from T order by A",
       "select distinct A from T order by A LIMIT 5"},
      {"SELECT A FROM T WHERE A IN (SELECT TOP 2 B FROM U ORDER BY B) ORDER BY A",
       "SELECT A FROM T WHERE A IN (SELECT B FROM U ORDER BY B LIMIT 2) ORDER BY A"},
      // Literals, quoted names and comments are never touched.
      {"SELECT '{oj x}', \"TOP 1\" FROM T -- SELECT TOP 3\n",
       "SELECT '{oj x}', \"TOP 1\" FROM T -- SELECT TOP 3\n"},
      {"SELECT 'it''s {' FROM T", "SELECT 'it''s {' FROM T"},
      // LIMIT goes before a trailing comment, which would otherwise swallow it.
      {"SELECT TOP 5 A FROM T -- newest first", "SELECT A FROM T LIMIT 5 -- newest first"},
      {"SELECT A FROM T WHERE A IN (SELECT TOP 1 B FROM U -- one\n) /* x */;",
       "SELECT A FROM T WHERE A IN (SELECT B FROM U LIMIT 1 -- one\n) /* x */;"},
      {"SELECT TOP 2 A FROM T /* c */ ;", "SELECT A FROM T LIMIT 2 /* c */ ;"},
      {"UPDATE T SET A = :NAME WHERE B = ?", "UPDATE T SET A = :NAME WHERE B = ?"},
      // A '?' limit moves to the end: the markers are numbered to keep their values.
      {"SELECT TOP (?) A FROM T WHERE B = ? AND C = ?",
       "SELECT A FROM T WHERE B = ?2 AND C = ?3 LIMIT ?1"},
  };
  for (const auto& c : cases) {
    TranslatedStatement st = translateDialect(c.in);
    EXPECT_FALSE(st.isProcedure) << c.in;
    EXPECT_EQ(st.sql, c.out) << c.in;
  }
}

TEST(DialectTest, WritesTheSameStatementsInPostgreSqlTerms) {
  struct PgCase {
    const char* in;
    const char* out;
    std::vector<std::string> markers;
  };
  const PgCase cases[] = {
      {"SELECT TOP 1 A FROM T WHERE (B = 'C1')", "SELECT A FROM T WHERE (B = 'C1') LIMIT 1", {}},
      {"SELECT TOP (?) A FROM T WHERE B = :NAME AND C = ? OR D = @name",
       "SELECT A FROM T WHERE B = $2 AND C = $3 OR D = $2 LIMIT $1",
       {"", "NAME", ""}},
      {"SELECT ISNULL(A, 'x'), IFNULL(B, 1), {fn UCASE(C)}, LCASE(D) FROM T",
       "SELECT COALESCE(A, 'x'), COALESCE(B, 1), UPPER((C) COLLATE \"und-x-icu\"), "
       "LOWER((D) COLLATE \"und-x-icu\") FROM T",
       {}},
      // Names compare under ICU's root case rule whatever the database's locale, nested
      // calls and expressions included.
      {"SELECT A FROM T WHERE upper (F || ':' || N) = UPPER(?) AND LOWER(UPPER(X)) = 'x'",
       "SELECT A FROM T WHERE UPPER ((F || ':' || N) COLLATE \"und-x-icu\") = UPPER(($1) "
       "COLLATE \"und-x-icu\") AND LOWER((UPPER((X) COLLATE \"und-x-icu\")) COLLATE "
       "\"und-x-icu\") = 'x'",
       {""}},
      {"SELECT GETDATE(), NOW ( ), NOW FROM T",
       "SELECT LOCALTIMESTAMP(0), LOCALTIMESTAMP(0), NOW FROM T",
       {}},
      // Quoted names fold as unquoted ones do there; literals and comments stay.
      {"SELECT [Last Name], \"Ab\"\"c\", `X` FROM T -- [Keep]\n",
       "SELECT \"last name\", \"ab\"\"c\", \"x\" FROM T -- [Keep]\n",
       {}},
      {"SELECT 'ISNULL(?)' FROM T", "SELECT 'ISNULL(?)' FROM T", {}},
      {"SELECT A FROM T WHERE B LIKE 'ab%' AND C NOT like ?",
       "SELECT A FROM T WHERE B ILIKE 'ab%' AND C NOT ILIKE $1",
       {""}},
  };
  for (const auto& c : cases) {
    TranslatedStatement st = translateDialect(c.in, SqlTarget::PostgreSql);
    EXPECT_EQ(st.sql, c.out) << c.in;
    EXPECT_EQ(st.markers, c.markers) << c.in;
  }
}

TEST(DialectTest, ReadsProcedureCallsInEveryForm) {
  struct Proc {
    const char* in;
    const char* name;
    size_t args;
  };
  const Proc cases[] = {
      {"call qdx_DBIDs('HISTORY', 3)", "qdx_DBIDs", 2},
      {"  CALL qdx_GetNativeConnInfo ", "qdx_GetNativeConnInfo", 0},
      {"call qdx_ClearGlobalID()", "qdx_ClearGlobalID", 0},
      {"{call sp_QDXSETCONTEXT('en-US')}", "sp_QDXSETCONTEXT", 1},
      {"{? = call dbo.qdx_SetGlobalID(?)};", "qdx_SetGlobalID", 1},
      {"exec sp_QDXSETCONTEXT 'de-DE'", "sp_QDXSETCONTEXT", 1},
  };
  for (const auto& c : cases) {
    TranslatedStatement st = translateDialect(c.in);
    ASSERT_TRUE(st.isProcedure) << c.in;
    EXPECT_EQ(st.procedure, c.name) << c.in;
    EXPECT_EQ(st.args.size(), c.args) << c.in;
  }
  TranslatedStatement st = translateDialect("call qdx_DBIDs('O''Brien', -2)");
  EXPECT_EQ(st.args[0].value, DbValue("O'Brien"));
  EXPECT_EQ(st.args[1].value, DbValue(std::int64_t{-2}));
}

// A long list of text literals becomes one JSON array literal; anything else stays.
TEST(DialectTest, FoldsOnlyLongListsOfTextLiterals) {
  auto list = [](int n, const std::string& extra) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? ", '" : "'") + std::to_string(i) + "'";
    return text + extra;
  };
  const std::string folded =
      translateDialect("SELECT A FROM T WHERE A NOT IN (" + list(100, ", 'O''B\"\\\n'") + ")").sql;
  EXPECT_EQ(folded.rfind("SELECT A FROM T WHERE A NOT IN (SELECT value FROM json_each('[\"0\",", 0),
            0u);
  EXPECT_NE(folded.find(",\"99\",\"O''B\\\"\\\\\\u000a\"]'))"), std::string::npos) << folded;
  for (const std::string& kept : {"SELECT A FROM T WHERE A IN (" + list(99, "") + ")",
                                  "SELECT A FROM T WHERE A IN (" + list(100, ", B") + ")",
                                  "SELECT A FROM T WHERE A IN (" + list(100, ", 7") + ")",
                                  "SELECT A FROM T WHERE A IN (" + list(100, ", N'x'") + ")"})
    EXPECT_EQ(translateDialect(kept).sql, kept);
  // PostgreSQL plans long lists well; its text is left as written.
  const std::string pg = "SELECT A FROM T WHERE A IN (" + list(100, "") + ")";
  EXPECT_EQ(translateDialect(pg, SqlTarget::PostgreSql).sql, pg);
}

TEST(DialectTest, RefusesMalformedInput) {
  for (const char* bad :
       {"SELECT * FROM {oj T", "SELECT * FROM T}", "call qdx_DBIDs('A', 1); DROP TABLE T",
        "call qdx_DBIDs(SELECT 1)", "SELECT 'open", "SELECT TOP X FROM T",
        "SELECT * FROM T WHERE A = {call qdx_ClearGlobalID()}",
        "SELECT TOP ? A FROM T WHERE B = :B"}) {
    try {
      translateDialect(bad);
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const AdoError& e) {
      EXPECT_EQ(e.hr(), DB_E_ERRORSINCOMMAND) << bad;
    }
  }
}

// What a SELECT's text tells of the columns it returns, as a client checks an answer by.
TEST(DialectTest, NamesTheColumnsASelectReturns) {
  using Names = std::vector<std::string>;
  const struct {
    const char* sql;
    std::optional<Names> names;
  } cases[] = {
      {"SELECT A1.FIRSTNAME, A2.CITY FROM USERINFO A1 INNER JOIN ADDRESS A2 ON A1.X = A2.X",
       Names{"FIRSTNAME", "CITY"}},
      {"select distinct top 5 [Full Name], \"T\".\"X\" as \"Y\" from T", Names{"Full Name", "Y"}},
      {"SELECT A3.TABLENAME AS RELATED_TABLENAME, COUNT(*), {fn UCASE(B)} U FROM T",
       Names{"RELATED_TABLENAME", "", ""}},
      {"SELECT COALESCE(A, (SELECT B FROM U WHERE C = ',')) AS D, 'FROM' AS E WHERE 1 = 0",
       Names{"D", "E"}},
      {"SELECT ? AS PROVIDER", Names{"PROVIDER"}},
      {"SELECT * FROM HISTORY WHERE HISTORYID = :HISTORYID", std::nullopt},
      {"SELECT A1.*, B FROM T A1", std::nullopt},
      {"call qdx_GetProviderName", std::nullopt},
      {"{call sp_QDXSETCONTEXT('en-US')}", std::nullopt},
      {"SELECT A, FROM T", std::nullopt},
      {"SELECT 'open", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(selectedColumnNames(c.sql), c.names);
  }
}

}  // namespace
}  // namespace qdx::ado
