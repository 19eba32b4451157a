#include "host/client/user_answers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <vector>

#include "host/crmdb/sample_schema.h"
#include "platform/ado/command.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "shared/params_util.h"

namespace qdx::host {

void answerLeaders(ado::Connection& db, const DispatchEvent& event) {
  const LateBound table(event.args[1]);
  const auto rs = db.Execute(u"SELECT UNAMELF, TITLE, USERID FROM USERINFO ORDER BY UNAMELF");
  std::vector<std::array<std::u16string, 3>> rows;
  for (; !rs->atEOF(); rs->MoveNext()) {
    std::array<std::u16string, 3> row;
    for (long c = 0; c < 3; ++c) {
      const Variant v = rs->field(c).Value();
      row[static_cast<std::size_t>(c)] = v.vt == VT_NULL ? std::u16string() : v.toString();
    }
    rows.push_back(std::move(row));
  }
  table.call(u"Resize", {Variant(static_cast<int>(rows.size())), Variant(3)});
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 3; ++c)
      table.call(u"SetValue", {Variant(static_cast<int>(r)), Variant(c),
                               Variant(rows[r][static_cast<std::size_t>(c)])});
  uParamsUtil::SetParamValue(event.args[2], u"Success", Variant(true), true);
}

void answerRebuildSchema(const std::u16string& connection, const DispatchEvent& event) {
  crmdb::storeSchema(connection);
  uParamsUtil::SetParamValue(event.args[0], u"Success", Variant(true), true);
  std::printf("schema rebuilt\n");
}

std::optional<std::vector<std::u16string>> firstRow(ado::Connection& db, const char16_t* sql,
                                                    const std::u16string& value) {
  ado::Command command;
  command.ActiveConnection = db.shared_from_this();
  command.CommandText = sql;
  command.parameters().Append(command.CreateParameter(u"Value", ado::adVarWChar, ado::adParamInput,
                                                      static_cast<long>(value.size()),
                                                      Variant(value)));
  const auto rs = command.Execute();
  if (rs->atEOF()) return std::nullopt;
  std::vector<std::u16string> row;
  for (long i = 0; i < rs->fields().Count(); ++i) {
    const Variant v = rs->field(i).Value();
    row.push_back(v.vt == VT_NULL ? std::u16string() : v.toString());
  }
  return row;
}

std::string noContactText(std::u16string_view id) {
  return "no contact with the id '" + utf16ToUtf8(id) + "'";
}

std::vector<std::u16string> unknownContacts(CrmQueries& crm, std::u16string_view ids) {
  std::vector<std::u16string> given;
  for (;;) {
    const std::size_t at = ids.find(u',');
    given.emplace_back(ids.substr(0, at));
    if (at == std::u16string_view::npos) break;
    ids.remove_prefix(at + 1);
  }
  // A few hundred ids a query: over a server each query is a request.
  constexpr std::size_t kIdsPerQuery = 500;
  std::set<std::u16string> known;
  for (std::size_t first = 0; first < given.size(); first += kIdsPerQuery) {
    const std::size_t n = std::min(kIdsPerQuery, given.size() - first);
    std::u16string sql = u"SELECT CONTACTID FROM CONTACT WHERE CONTACTID IN (";
    for (std::size_t i = 0; i < n; ++i) sql += i ? u", ?" : u"?";
    sql += u")";
    const std::vector<std::u16string> values(
        given.begin() + static_cast<std::ptrdiff_t>(first),
        given.begin() + static_cast<std::ptrdiff_t>(first + n));
    crm.forEachRow(sql, values, [&](const CrmRow& row) { known.insert(row.at(0)); });
  }
  std::vector<std::u16string> unknown;
  for (std::u16string& id : given)
    if (!known.contains(id)) unknown.push_back(std::move(id));
  return unknown;
}

}  // namespace qdx::host
