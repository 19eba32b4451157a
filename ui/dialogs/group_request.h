// The group request of the windows that print or count a CRM group's records (the
// address-labels window and the main mail-merge dialog): the parts of the group's
// query asked of the host in the event OnRequestGroupInfoEx, read back into a
// TGroupInfo, and the group's text parameters typed and sized from the database.
// GUI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/com/dispatch.h"
#include "shared/host_request.h"
#include "ui/dialogs/main_table_info.h"
#include "ui/dialogs/merge_with_loaders.h"

namespace qdx {

class TGroupInfo;
class TGroupParameters;

namespace group_request_msg {
inline constexpr char kDisconnected[] =
    "Unable to display the Group info. The Mail Merge events are currently disconnected.";
inline constexpr char kUnassigned[] =
    "Unable to get Group info. The OnRequestGroupInfo event handler may not have been assigned.";
}  // namespace group_request_msg

// Takes an event's name; answers the dispatch interface through which that event
// reaches every connected host sink.
using TEventSinkProvider = std::function<ComPtr<IDispatch>(std::u16string_view eventName)>;

// The request itself, the answers read back unchecked: the caller needs sinks. A
// repeated request hands the host the group values of previous instead of empty ones.
EventAnswers ExchangeGroupRequest(const TEventSinkProvider& sinks, WideStringView groupID,
                                  bool useTableAliases, const EventAnswers* previous = nullptr);

// Asks the host for the group's query parts. The answers when "Success" came back
// true; otherwise none, after one error box: disconnected (translated) without a
// provider, else the host's "Error" text, else kUnassigned.
std::optional<EventAnswers> RequestGroupAnswers(
    const TEventSinkProvider& sinks, WideStringView groupID, bool useTableAliases,
    const char* disconnected = group_request_msg::kDisconnected);

// Fills group from a successful answer, the FROM part in the dialect of databaseKind.
// Raises when a value cannot be read; what was filled before stays.
void FillGroupInfo(const EventAnswers& answers, WideStringView groupID, const WideString& userID,
                   int databaseKind, TGroupInfo& group);

// Each text parameter with a field source takes the type and size of its column, read
// through run; a query the runner could not run leaves its parameter as it was.
void SizeGroupParameters(TGroupParameters& parameters, const TLoaderRunner& run);

// The request and the fill in one step, for a caller that needs nothing else of the
// answers; false after the box RequestGroupAnswers showed. An unreadable answer raises.
bool RequestGroupInfo(const TEventSinkProvider& sinks, const WideString& userID, int databaseKind,
                      WideStringView groupID, bool useTableAliases, TGroupInfo& group);

// The name as it stands when it is a plain SQL name; raises otherwise. Main-table
// names come from MM_MAINTABLE and are spliced in only this way.
WideString PlainSQLName(WideStringView name);
// "SELECT T.B FROM T WHERE (B IN (contacts))" and the count over the same records.
WideString GroupRecordsSQL(const TMainTableInfo& table, const TGroupInfo& group);
WideString GroupCountSQL(const TMainTableInfo& table, const TGroupInfo& group);
// The id of the first record the group covers, its parameters sized first; empty when
// there is none or the query fails (the manager reports its own failures).
WideString FirstGroupRecordID(TMMDataMgr& manager, const TMainTableInfo& table, TGroupInfo& group);

}  // namespace qdx
