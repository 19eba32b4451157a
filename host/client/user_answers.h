// The host's answers to the requests every template-using window makes: the leaders
// a template can be assigned to, and the schema rebuilt on request. Each prints what
// it answered; and the one-row look-ups the commands answer from. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/client/crm_queries.h"
#include "platform/ado/connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"

namespace qdx::host {

// The first row of a one-parameter query, its columns as texts; none without a row.
std::optional<std::vector<std::u16string>> firstRow(ado::Connection& db, const char16_t* sql,
                                                    const std::u16string& value);

// The one text for a contact id the database does not hold.
std::string noContactText(std::u16string_view id);

// The ids of a comma-separated list that name no contact of the database, in order.
std::vector<std::u16string> unknownContacts(CrmQueries& crm, std::u16string_view ids);

// OnRequestLeaders (the user id, the leaders table, the Params bag): the CRM's users,
// name last-first, title and id, in name order.
void answerLeaders(ado::Connection& db, const DispatchEvent& event);

// OnRequestRebuildSchema (the Params bag): what `qdxhost db schema` does, the schema
// stored anew, then the request cleared.
void answerRebuildSchema(const std::u16string& connection, const DispatchEvent& event);

}  // namespace qdx::host
