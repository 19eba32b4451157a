#include "host/client/sample_groups.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "host/client/host_command.h"
#include "host/client/stored_names.h"
#include "host/crmdb/sample_groups.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "shared/database_kind.h"
#include "shared/group_info.h"
#include "shared/params_util.h"

namespace qdx::host {

std::u16string groupContacts(CrmQueries& crm, const std::u16string& name,
                             const std::u16string& caller) {
  // The group's stored query parts come with its name.
  std::map<std::u16string, CrmRow> parts;
  const StoredName found = findStoredName(
      name, caller, "contact group",
      [&](const std::u16string& family, const std::u16string& asked) {
        std::vector<StoredName> rows;
        crm.forEachRow(
            std::u16string(u"SELECT P.PLUGINID, P.NAME, P.FAMILY, P.USERID, G.SELECTSQL, "
                           u"G.FROMSQL, G.WHERESQL FROM PLUGIN P JOIN QDX_GROUPDEF G ON "
                           u"G.PLUGINID = P.PLUGINID WHERE G.MAINTABLE = 'CONTACT' AND "
                           u"UPPER(P.NAME) = UPPER(?)") +
                (family.empty() ? u"" : u" AND UPPER(P.FAMILY) = UPPER(?)") +
                u" ORDER BY P.PLUGINID",
            family.empty() ? std::vector{asked} : std::vector{asked, family},
            [&](const CrmRow& row) {
              rows.push_back({row.at(0), row.at(1), row.at(2), row.at(3)});
              parts.insert_or_assign(row.at(0), CrmRow(row.begin() + 4, row.end()));
            });
        return rows;
      });
  const CrmRow& group = parts.at(found.id);
  // The outer-join escape is the CRM's own; the databases here read the join without it.
  std::u16string sql =
      u"SELECT " + group.at(0) + u" FROM " + FromSQLForDatabase(group.at(1), kDatabaseOther);
  if (!group.at(2).empty()) sql += u" WHERE " + group.at(2);
  // A large group's members are stepped, never held whole beside their list.
  std::u16string ids;
  crm.forEachRow(sql, {},
                 [&](const CrmRow& row) { ids += (ids.empty() ? u"" : u",") + row.at(0); });
  return ids;
}

std::u16string groupContacts(ado::Connection& db, const std::u16string& name,
                             const std::u16string& caller) {
  return groupContacts(*databaseQueries(db), name, caller);
}

// A group's query as the CRM stores it; the window puts it together itself.
BagAnswers GroupInfoAnswers(CrmQueries& crm, const std::u16string& groupId, bool useTableAliases) {
  std::optional<crmdb::GroupQueryParts> parts;
  crm.forEachRow(crmdb::kGroupQueryPartsSQL, {groupId}, [&](const CrmRow& row) {
    if (!parts) parts = crmdb::groupQueryPartsOfRow(groupId, row);
  });
  if (!parts) return {{u"Error", Variant(u"There is no group with the id " + groupId + u".")}};
  std::u16string orderBy = parts->OrderBySQL;
  if (!useTableAliases)
    for (std::size_t at; (at = orderBy.find(u"A1.")) != std::u16string::npos;) orderBy.erase(at, 3);
  return {{u"Family", Variant(parts->Family)},
          {u"FromSQL", Variant(parts->FromSQL)},
          {u"SelectSQL", Variant(parts->SelectSQL)},
          {u"WhereSQL", Variant(parts->WhereSQL)},
          {u"OrderBySQL", Variant(orderBy)},
          {u"Parameters", Variant(parts->Parameters)},
          {u"Empty", Variant(false)},
          {u"Success", Variant(true)}};
}

BagAnswers GroupInfoAnswers(ado::Connection& db, const std::u16string& groupId,
                            bool useTableAliases) {
  return GroupInfoAnswers(*databaseQueries(db), groupId, useTableAliases);
}

void answerGroupRequest(ado::Connection& db, const DispatchEvent& event) {
  const bool aliases = event.args.size() < 2 || event.args[1].toBool();
  for (const auto& [name, value] : GroupInfoAnswers(db, event.args[0].toString(), aliases))
    uParamsUtil::SetParamValue(event.args[2], name, value, true);
  std::printf("group query: %s\n", printable(event.args[0].toString()).c_str());
}

}  // namespace qdx::host
