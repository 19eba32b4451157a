// The members of a contact group of the sample database, for the commands that
// merge or pick from a group. Main thread only.
#pragma once

#include <string>

#include "host/client/crm_queries.h"
#include "host/client/gui_questions.h"
#include "platform/ado/connection.h"
#include "platform/com/event_sink.h"

namespace qdx::host {

// The contact ids of the group named name (or "family:name"), comma-separated, from
// its stored query parts, the group found by the rule of stored_names.h for the user
// caller; throws when there is no contact group of that name, or several.
std::u16string groupContacts(CrmQueries& crm, const std::u16string& name,
                             const std::u16string& caller);
std::u16string groupContacts(ado::Connection& db, const std::u16string& name,
                             const std::u16string& caller);

// A group request's answers (the group's query as the CRM stores it, or an error when
// there is no such group); asked without table aliases, the sort goes without them.
BagAnswers GroupInfoAnswers(CrmQueries& crm, const std::u16string& groupId,
                            bool useTableAliases = true);
BagAnswers GroupInfoAnswers(ado::Connection& db, const std::u16string& groupId,
                            bool useTableAliases = true);

// Answers a window's group request (OnRequestGroupInfoEx: the group id, the alias
// flag, the Params bag) with the group's query as the CRM stores it, or with an error
// when there is no such group; prints what it answered.
void answerGroupRequest(ado::Connection& db, const DispatchEvent& event);

}  // namespace qdx::host
