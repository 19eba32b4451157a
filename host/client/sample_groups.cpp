#include "host/client/sample_groups.h"

#include <stdexcept>

#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"

namespace qdx::host {

// The contacts of a sample group, from its stored query parts.
std::u16string groupContacts(ado::Connection& db, const std::u16string& name) {
  for (auto rs = db.Execute(
           u"SELECT P.NAME, G.SELECTSQL, G.FROMSQL, G.WHERESQL FROM PLUGIN P JOIN QDX_GROUPDEF G "
           u"ON G.PLUGINID = P.PLUGINID WHERE G.MAINTABLE = 'CONTACT'");
       !rs->atEOF(); rs->MoveNext()) {
    if (rs->field(0L).Value().toString() != name) continue;
    std::u16string from = rs->field(2L).Value().toString();
    // The outer-join escape is the CRM's own; SQLite reads the join without it.
    if (from.find(u"{oj ") != std::u16string::npos) {
      from.erase(from.find(u"{oj "), 4);
      from.erase(from.rfind(u'}'), 1);
    }
    const Variant where = rs->field(3L).Value();
    std::u16string sql = u"SELECT " + rs->field(1L).Value().toString() + u" FROM " + from;
    if (where.vt != VT_NULL && !where.toString().empty()) sql += u" WHERE " + where.toString();
    std::u16string ids;
    for (auto members = db.Execute(sql); !members->atEOF(); members->MoveNext())
      ids += (ids.empty() ? u"" : u",") + members->field(0L).Value().toString();
    return ids;
  }
  throw std::runtime_error("no contact group named '" + utf16ToUtf8(name) + "'");
}

}  // namespace qdx::host
