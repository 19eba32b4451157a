#include "host/client/gui_current_record.h"

#include <stdexcept>

#include "host/client/host_command.h"
#include "host/client/user_answers.h"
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
    // Found in any case, as the windows find stored names; shown as it is stored.
    const auto row = firstRow(db,
                              u"SELECT P.PLUGINID, G.MAINTABLE, P.NAME FROM PLUGIN P INNER JOIN "
                              u"QDX_GROUPDEF G ON G.PLUGINID = P.PLUGINID WHERE UPPER(P.NAME) = "
                              u"UPPER(?) ORDER BY P.PLUGINID",
                              utf8ToUtf16(group));
    if (!row) throw std::runtime_error("no group named '" + printable(group) + "'");
    // "CONTACT" as the CRM names a record type to a person: "Contact".
    target.put(u"CurrentGroupType", Variant(MakeInitialCapital((*row)[1])));
    target.put(u"CurrentGroupID", Variant((*row)[0]));
    target.put(u"CurrentGroupName", Variant((*row)[2]));
  }
}

}  // namespace qdx::host
