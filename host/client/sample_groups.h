// The members of a contact group of the sample database, for the commands that
// merge or pick from a group. Main thread only.
#pragma once

#include <string>

#include "platform/ado/connection.h"

namespace qdx::host {

// The contact ids of the group named name, comma-separated, from its stored query
// parts; throws when there is no contact group of that name.
std::u16string groupContacts(ado::Connection& db, const std::u16string& name);

}  // namespace qdx::host
