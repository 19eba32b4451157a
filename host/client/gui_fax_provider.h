// The fax provider a windowed command is told to use: checked before anything is
// shown or stored, so that an id no provider answers to never reaches a window or the
// user's options. Main thread only.
#pragma once

#include <string>

namespace qdx::host {

// The class id text given for option, braced as the CRM stores it. Throws UsageError
// when it is no class id, and runtime_error when no registered class answers to it as
// a fax provider.
std::u16string checkedFaxProvider(const std::string& text, const char* option);

}  // namespace qdx::host
