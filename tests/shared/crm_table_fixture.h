// A fixture for the CRM row writers: tables are created from the CRM schema
// (host/crmdb/schema.sql) in a fresh database, so the writers are checked against
// the columns the database really has. A test may change a column's definition
// (a wide type, a default) to see a rule at work; it can only change a column the
// schema has.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/base/unicode.h"
#include "tests/common/test_support.h"

namespace qdx::test {

// One table's CREATE TABLE statement of the schema, split into its lines.
struct SchemaTable {
  std::string head;                      // "CREATE TABLE NAME ("
  std::vector<std::string> columns;      // column names, in the schema's order
  std::vector<std::string> definitions;  // what follows each name
  std::vector<std::string> constraints;  // table constraints (PRIMARY KEY (...))

  static SchemaTable read(const std::string& table) {
    const std::string sql = crmdb::schemaSql();
    const std::string head = "CREATE TABLE " + table + " (";
    size_t begin = sql.find("\n" + head);
    if (begin == std::string::npos)
      throw std::runtime_error("no table " + table + " in the schema");
    begin += 1 + head.size();
    const size_t end = sql.find("\n);", begin);
    SchemaTable t;
    t.head = head;
    size_t pos = begin;
    while (pos < end) {
      size_t eol = sql.find('\n', pos);
      if (eol == std::string::npos || eol > end) eol = end;
      std::string line = sql.substr(pos, eol - pos);
      pos = eol + 1;
      line.erase(0, line.find_first_not_of(" \t"));
      while (!line.empty() && (line.back() == ',' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
      if (line.empty() || line.rfind("--", 0) == 0) continue;
      if (line.rfind("PRIMARY KEY", 0) == 0 || line.rfind("UNIQUE", 0) == 0) {
        t.constraints.push_back(line);
        continue;
      }
      const size_t space = line.find(' ');
      t.columns.push_back(line.substr(0, space));
      t.definitions.push_back(space == std::string::npos ? "" : line.substr(space + 1));
    }
    return t;
  }

  std::vector<std::u16string> wideColumns() const {
    std::vector<std::u16string> names;
    for (const auto& c : columns) names.push_back(utf8ToUtf16(c));
    return names;
  }

  // The statement, with the named columns' definitions replaced.
  std::string createSql(const std::map<std::string, std::string>& changed) const {
    for (const auto& [name, definition] : changed)
      if (std::find(columns.begin(), columns.end(), name) == columns.end())
        throw std::runtime_error("the schema has no column " + name);
    std::string sql = head;
    for (size_t i = 0; i < columns.size(); ++i) {
      const auto it = changed.find(columns[i]);
      sql +=
          (i ? ", " : "") + columns[i] + " " + (it == changed.end() ? definitions[i] : it->second);
    }
    for (const auto& c : constraints) sql += ", " + c;
    return sql + ")";
  }
};

class CrmTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_conn = ado::Connection::create();
    m_conn->OpenNew(u"Provider=SQLite;Data Source=" +
                    utf8ToUtf16((makeTempDir("crm") / "crm.db").string()));
  }

  // Creates the schema's table, with the given columns' definitions changed.
  void createTable(const std::string& table,
                   const std::map<std::string, std::string>& changed = {}) {
    m_conn->Execute(utf8ToUtf16(SchemaTable::read(table).createSql(changed)));
  }

  // An empty batch record set of the table, ready for new rows.
  ado::RecordsetPtr empty(const std::string& table) {
    auto rs = ado::Recordset::create();
    rs->Open(u"SELECT * FROM " + utf8ToUtf16(table) + u" WHERE 1=2", m_conn, ado::adOpenStatic,
             ado::adLockBatchOptimistic);
    return rs;
  }

  // The rows as the database holds them after the batch went out.
  ado::RecordsetPtr sent(ado::Recordset& rs, const std::string& table, const std::string& order) {
    rs.UpdateBatch();
    return m_conn->Execute(u"SELECT * FROM " + utf8ToUtf16(table) + u" ORDER BY " +
                           utf8ToUtf16(order));
  }

  static std::u16string text(ado::Recordset& rs, const char16_t* column) {
    return rs.field(column).Value().toString();
  }
  static bool isNull(ado::Recordset& rs, const char16_t* column) {
    return rs.field(column).Value().vt == VT_NULL;
  }

  ado::ConnectionPtr m_conn;
};

}  // namespace qdx::test
