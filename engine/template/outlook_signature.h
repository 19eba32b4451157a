// The signature name that an older Outlook keeps in a MAPI profile, for the special
// fields that put the user's signature into an e-mail template. MAPI is reached only
// through the entry points the MAPI loader bound, initialised for the call. Host's
// apartment thread.
#pragma once

#include <string>
#include <string_view>

namespace qdx::engine {

// The signature name kept in a MAPI profile (8-bit; an empty profile name is the
// default profile): the entry of the profile's signature list that its signature
// index selects or, where the profile keeps no list, its single signature name.
// Empty when the index is outside the list, nothing is set, or the profile cannot
// be logged on to.
std::string GetOutlook2000SignatureName(std::string_view profileName);

}  // namespace qdx::engine
