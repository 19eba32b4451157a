#include "host/crmdb/sample_groups.h"

#include <stdexcept>

#include "platform/ado/command.h"
#include "platform/ado/recordset.h"
#include "platform/com/variant.h"

namespace qdx::crmdb {

const char16_t kGroupQueryPartsSQL[] =
    u"SELECT FAMILY, MAINTABLE, SELECTSQL, FROMSQL, WHERESQL, ORDERBYSQL, PARAMETERS FROM "
    u"QDX_GROUPDEF WHERE PLUGINID = ?";

GroupQueryParts groupQueryPartsOfRow(std::u16string_view pluginId,
                                     const std::vector<std::u16string>& row) {
  if (row.size() < 7) throw std::runtime_error("a group's query parts came without their columns");
  GroupQueryParts parts;
  parts.PluginID = std::u16string(pluginId);
  parts.Family = row[0].empty() ? 0 : Variant(row[0]).toInt32();
  parts.MainTable = row[1];
  parts.SelectSQL = row[2];
  parts.FromSQL = row[3];
  parts.WhereSQL = row[4];
  parts.OrderBySQL = row[5];
  parts.Parameters = row[6];
  return parts;
}

std::optional<GroupQueryParts> readGroupQueryParts(ado::Connection& db,
                                                   std::u16string_view pluginId) {
  ado::Command command;
  command.ActiveConnection = db.shared_from_this();
  command.CommandText = kGroupQueryPartsSQL;
  command.parameters().Append(command.CreateParameter(
      u"PluginID", ado::adVarWChar, ado::adParamInput, static_cast<long>(pluginId.size()),
      Variant(std::u16string(pluginId))));
  const std::shared_ptr<ado::Recordset> rs = command.Execute();
  if (!rs || rs->atEOF()) return std::nullopt;
  std::vector<std::u16string> row;
  for (long i = 0; i < rs->fields().Count(); ++i) {
    const Variant value = rs->field(i).Value();
    row.push_back(value.vt == VT_NULL || value.vt == VT_EMPTY ? std::u16string()
                                                              : value.toString());
  }
  return groupQueryPartsOfRow(pluginId, row);
}

}  // namespace qdx::crmdb
