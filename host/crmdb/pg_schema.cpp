#include "host/crmdb/pg_schema.h"

#include <string_view>

#include "host/crmdb/crm_database.h"
#include "platform/ado/crm_keys.h"

namespace qdx::crmdb {
namespace {

// Type names of schema.sql that PostgreSQL spells otherwise. Dates keep
// milliseconds, as the embedded database's texts do.
constexpr std::pair<std::string_view, std::string_view> kTypes[] = {{"DATETIME", "TIMESTAMP(3)"},
                                                                    {"BLOB", "BYTEA"}};

bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A type word stands after a column name and before ',', ')' or the end of a line.
std::string respell(std::string_view statement) {
  std::string out;
  for (size_t i = 0; i < statement.size();) {
    bool replaced = false;
    if (i > 0 && statement[i - 1] == ' ')
      for (const auto& [from, to] : kTypes)
        if (statement.substr(i, from.size()) == from &&
            (i + from.size() == statement.size() || !isWordChar(statement[i + from.size()]))) {
          out += to;
          i += from.size();
          replaced = true;
          break;
        }
    if (!replaced) out += statement[i++];
  }
  return out;
}

}  // namespace

std::vector<std::string> postgresSchemaStatements() {
  // Splits at semicolons outside literals and comments.
  const std::string_view sql = schemaSql();
  std::vector<std::string> statements;
  std::string current;
  bool inLiteral = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (!inLiteral && c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
      continue;
    }
    if (c == '\'') inLiteral = !inLiteral;
    if (c == ';' && !inLiteral) {
      if (current.find_first_not_of(" \n\t") != std::string::npos)
        statements.push_back(respell(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (current.find_first_not_of(" \n\t") != std::string::npos)
    statements.push_back(respell(current));
  return statements;
}

// The texts pass through the CRM dialect like any statement, so they use CAST, not "::".
std::vector<std::string> postgresProcedureStatements() {
  // The key letters and the site code come from the one table the embedded provider uses.
  std::string prefixCases;
  for (const auto& [table, prefix] : ado::keyPrefixExceptions())
    prefixCases += " WHEN '" + std::string(table) + "' THEN '" + prefix + "'";
  const std::string site = ado::defaultSiteCode();
  const std::string digits = std::to_string(ado::keyCounterDigits());
  return {
      "CREATE FUNCTION qdx_key_prefix(p_type text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ "
      "SELECT CASE p_type" +
          prefixCases +
          " ELSE CASE WHEN p_type ~ '^[A-Z]' THEN left(p_type, 1) ELSE 'Q' END END $$",
      // Prefix, site code and the counter in base 36, zero-padded.
      "CREATE FUNCTION qdx_format_key(p_prefix text, p_site text, p_counter bigint) RETURNS text "
      "LANGUAGE plpgsql IMMUTABLE AS $$ DECLARE tail text := ''; n bigint := p_counter; BEGIN "
      "FOR i IN 1.." +
          digits +
          " LOOP tail := substr('0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ', CAST(n % 36 AS int) + 1, "
          "1) || "
          "tail; n := n / 36; END LOOP; RETURN p_prefix || p_site || tail; END $$",
      // qdx_DBIDs(table, count): count new keys of a table. The counter row is locked
      // until the caller's transaction ends, so two callers never get the same keys.
      "CREATE FUNCTION qdx_dbids(p_table text, p_count text) RETURNS TABLE (id char(12)) "
      "LANGUAGE plpgsql AS $$ DECLARE k text := upper(p_table); n bigint; v_prefix text; v_site "
      "text; v_next bigint; BEGIN "
      "IF p_count IS NULL OR p_count !~ '^\\s*-?[0-9]{1,18}\\s*$' THEN RAISE EXCEPTION 'The key "
      "count of qdx_DBIDs must be a number.'; END IF; "
      "n := CAST(p_count AS bigint); "
      "IF n < 0 OR n > 1000000 THEN RAISE EXCEPTION 'The key count of qdx_DBIDs must be between "
      "0 and 1000000.'; END IF; "
      "IF n = 0 THEN RETURN; END IF; "
      "INSERT INTO sitekeys (keytype, keyprefix, sitecode, nextvalue) VALUES (k, "
      "qdx_key_prefix(k), coalesce((SELECT sitecode FROM sitekeys WHERE keytype = '*'), '" +
          site +
          "'), 1) ON CONFLICT (keytype) DO NOTHING; "
          "SELECT keyprefix, sitecode, nextvalue INTO v_prefix, v_site, v_next FROM sitekeys "
          "WHERE keytype = k FOR UPDATE; "
          "IF v_next + n > " +
          std::to_string(ado::maxKeyCounter()) +
          " THEN RAISE EXCEPTION 'The keys of table % are used up.', k; END IF; "
          "UPDATE sitekeys SET nextvalue = v_next + n WHERE keytype = k; "
          "RETURN QUERY SELECT CAST(qdx_format_key(v_prefix, v_site, v_next + g) AS char(12)) FROM "
          "generate_series(0, n - 1) g; END $$",
      // The session's global id and context, read back by the CRM's triggers.
      "CREATE PROCEDURE qdx_setglobalid(p_id text) LANGUAGE plpgsql AS $$ BEGIN PERFORM "
      "set_config('qdx.globalid', coalesce(p_id, ''), false); END $$",
      "CREATE PROCEDURE qdx_clearglobalid() LANGUAGE plpgsql AS $$ BEGIN PERFORM "
      "set_config('qdx.globalid', '', false); END $$",
      "CREATE PROCEDURE sp_qdxsetcontext(p_context text) LANGUAGE plpgsql AS $$ BEGIN PERFORM "
      "set_config('qdx.context', coalesce(p_context, ''), false); END $$",
      "CREATE FUNCTION qdx_globalid() RETURNS text LANGUAGE sql STABLE AS $$ SELECT "
      "nullif(current_setting('qdx.globalid', true), '') $$",
      "CREATE FUNCTION qdx_context() RETURNS text LANGUAGE sql STABLE AS $$ SELECT "
      "nullif(current_setting('qdx.context', true), '') $$",
      "CREATE FUNCTION qdx_getnativeconninfo() RETURNS TABLE (conninfo varchar(255)) LANGUAGE "
      "sql STABLE AS $$ SELECT CAST(value AS varchar(255)) FROM qdx_settings WHERE name = "
      "'NativeConnInfo' $$",
  };
}

}  // namespace qdx::crmdb
