#include "host/crmdb/sample_groups.h"

#include "platform/ado/command.h"
#include "platform/ado/recordset.h"

namespace qdx::crmdb {

namespace {

std::u16string textOf(const std::shared_ptr<ado::Recordset>& rs, long column) {
  const Variant value = rs->field(column).Value();
  return value.vt == VT_NULL || value.vt == VT_EMPTY ? std::u16string() : value.toString();
}

}  // namespace

std::optional<GroupQueryParts> readGroupQueryParts(ado::Connection& db,
                                                   std::u16string_view pluginId) {
  ado::Command command;
  command.ActiveConnection = db.shared_from_this();
  command.CommandText =
      u"SELECT FAMILY, MAINTABLE, SELECTSQL, FROMSQL, WHERESQL, ORDERBYSQL, PARAMETERS FROM "
      u"QDX_GROUPDEF WHERE PLUGINID = ?";
  command.parameters().Append(command.CreateParameter(
      u"PluginID", ado::adVarWChar, ado::adParamInput, static_cast<long>(pluginId.size()),
      Variant(std::u16string(pluginId))));
  const std::shared_ptr<ado::Recordset> rs = command.Execute();
  if (!rs || rs->atEOF()) return std::nullopt;
  GroupQueryParts parts;
  parts.PluginID = std::u16string(pluginId);
  const Variant family = rs->field(0L).Value();
  parts.Family = family.vt == VT_NULL || family.vt == VT_EMPTY ? 0 : family.toInt32();
  parts.MainTable = textOf(rs, 1);
  parts.SelectSQL = textOf(rs, 2);
  parts.FromSQL = textOf(rs, 3);
  parts.WhereSQL = textOf(rs, 4);
  parts.OrderBySQL = textOf(rs, 5);
  parts.Parameters = textOf(rs, 6);
  return parts;
}

}  // namespace qdx::crmdb
