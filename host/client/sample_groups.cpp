#include "host/client/sample_groups.h"

#include <cstdio>
#include <stdexcept>

#include "host/crmdb/sample_groups.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "shared/database_kind.h"
#include "shared/group_info.h"
#include "shared/params_util.h"

namespace qdx::host {

// The contacts of a sample group, from its stored query parts.
std::u16string groupContacts(ado::Connection& db, const std::u16string& name) {
  for (auto rs = db.Execute(u"SELECT P.NAME, G.PLUGINID FROM PLUGIN P JOIN QDX_GROUPDEF G "
                            u"ON G.PLUGINID = P.PLUGINID WHERE G.MAINTABLE = 'CONTACT'");
       !rs->atEOF(); rs->MoveNext()) {
    if (rs->field(0L).Value().toString() != name) continue;
    const auto parts = crmdb::readGroupQueryParts(db, rs->field(1L).Value().toString());
    if (!parts) break;
    // The outer-join escape is the CRM's own; the databases here read the join without it.
    std::u16string sql = u"SELECT " + parts->SelectSQL + u" FROM " +
                         FromSQLForDatabase(parts->FromSQL, kDatabaseOther);
    if (!parts->WhereSQL.empty()) sql += u" WHERE " + parts->WhereSQL;
    // A large group's members are stepped, never held whole beside their list.
    auto members = ado::Recordset::create();
    members->putCursorLocation(ado::adUseServer);
    members->Open(sql, db.shared_from_this(), ado::adOpenForwardOnly, ado::adLockReadOnly);
    std::u16string ids;
    for (; !members->atEOF(); members->MoveNext())
      ids += (ids.empty() ? u"" : u",") + members->field(0L).Value().toString();
    return ids;
  }
  throw std::runtime_error("no contact group named '" + utf16ToUtf8(name) + "'");
}

// A group's query as the CRM stores it; the window puts it together itself.
BagAnswers GroupInfoAnswers(ado::Connection& db, const std::u16string& groupId,
                            bool useTableAliases) {
  const auto parts = crmdb::readGroupQueryParts(db, groupId);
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

void answerGroupRequest(ado::Connection& db, const DispatchEvent& event) {
  const bool aliases = event.args.size() < 2 || event.args[1].toBool();
  for (const auto& [name, value] : GroupInfoAnswers(db, event.args[0].toString(), aliases))
    uParamsUtil::SetParamValue(event.args[2], name, value, true);
  std::printf("group query: %s\n", utf16ToUtf8(event.args[0].toString()).c_str());
}

}  // namespace qdx::host
