#include "host/client/gui_current_record.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "host/client/crm_queries.h"
#include "host/client/host_command.h"
#include "host/client/stored_names.h"
#include "host/client/user_answers.h"
#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx::host {

void putCurrentContactAndGroup(const LateBound& target, ado::Connection& db,
                               const std::string& contact, const std::string& group) {
  if (!contact.empty()) {
    const auto row = firstRow(db, u"SELECT FIRSTNAME, LASTNAME FROM CONTACT WHERE CONTACTID = ?",
                              utf8ToUtf16(contact));
    if (!row) throw std::runtime_error(noContactText(utf8ToUtf16(contact)));
    target.put(u"CurrentEntityType", Variant(u"Contact"));
    target.put(u"CurrentEntityID", Variant(utf8ToUtf16(contact)));
    target.put(u"CurrentEntityName", Variant((*row)[0] + u" " + (*row)[1]));
  }
  if (!group.empty()) {
    // Found by the one rule of stored names for the windows' user; shown as it is stored.
    std::map<std::u16string, std::u16string> mainTables;
    const StoredName found = findStoredName(
        utf8ToUtf16(group), utf8ToUtf16(crmdb::kAdminUserId), "group",
        [&](const std::u16string& family, const std::u16string& asked) {
          std::vector<StoredName> rows;
          databaseQueries(db)->forEachRow(
              std::u16string(u"SELECT P.PLUGINID, P.NAME, P.FAMILY, P.USERID, G.MAINTABLE FROM "
                             u"PLUGIN P INNER JOIN QDX_GROUPDEF G ON G.PLUGINID = P.PLUGINID "
                             u"WHERE UPPER(P.NAME) = UPPER(?)") +
                  (family.empty() ? u"" : u" AND UPPER(P.FAMILY) = UPPER(?)") +
                  u" ORDER BY P.PLUGINID",
              family.empty() ? std::vector{asked} : std::vector{asked, family},
              [&](const CrmRow& row) {
                rows.push_back({row.at(0), row.at(1), row.at(2), row.at(3)});
                mainTables.insert_or_assign(row.at(0), row.at(4));
              });
          return rows;
        });
    // "CONTACT" as the CRM names a record type to a person: "Contact".
    target.put(u"CurrentGroupType", Variant(MakeInitialCapital(mainTables.at(found.id))));
    target.put(u"CurrentGroupID", Variant(found.id));
    target.put(u"CurrentGroupName", Variant(found.name));
  }
}

}  // namespace qdx::host
