// The host's current record and group as the windows of qdxhost gui are given them;
// apart from the other answers (user_answers.h) because it writes the record type with
// the user-interface library's text routines, which only the window library links.
// Main thread only.
#pragma once

#include <string>

#include "platform/ado/connection.h"
#include "platform/com/late_bound.h"

namespace qdx::host {

// The host's current record (a contact id) and current group (a group name) put on a
// window object, looked up with bound parameters; an unknown one is an error. Empty
// ones are left unset.
void putCurrentContactAndGroup(const LateBound& target, ado::Connection& db,
                               const std::string& contact, const std::string& group);

}  // namespace qdx::host
