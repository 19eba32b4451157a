// The host's answer to a group request (OnRequestGroupInfoEx) read into a group
// description, and the SQL over a main table's records that a group covers, as the
// address-labels window and the main mail-merge dialog both use them. Main-table
// names come from MM_MAINTABLE and are spliced in only when they are plain names.
// GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "ui/dialogs/main_table_info.h"

namespace qdx {

class TGroupInfo;
class TMMDataMgr;

// Takes an event's name; answers the dispatch interface through which that event
// reaches every connected host sink.
using TEventSinkProvider = std::function<ComPtr<IDispatch>(std::u16string_view eventName)>;

// Asks the host for the group's query and fills group from a successful answer
// (its FROM part in the database kind's dialect); false after the message it has
// shown (disconnected events, or the host's failure). An unreadable answer raises.
bool RequestGroupInfo(const TEventSinkProvider& sinks, const std::string& userID, int databaseKind,
                      WideStringView groupID, bool useTableAliases, TGroupInfo& group);

// The name as it stands when it is a plain SQL name; raises otherwise.
WideString PlainSQLName(WideStringView name);
// "SELECT T.B FROM T WHERE (B IN (contacts))" and the count over the same records.
WideString GroupRecordsSQL(const TMainTableInfo& table, const TGroupInfo& group);
WideString GroupCountSQL(const TMainTableInfo& table, const TGroupInfo& group);
// Gives each group parameter with a field source the type and size of that field.
void ReadGroupParameterTypes(TMMDataMgr& manager, TGroupInfo& group);
// The id of the first record the group covers; empty when there is none or the
// query fails (the manager reports its own failures).
WideString FirstGroupRecordID(TMMDataMgr& manager, const TMainTableInfo& table, TGroupInfo& group);

}  // namespace qdx
