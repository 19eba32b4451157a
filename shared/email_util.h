// E-mail address rules: one fixed syntax check used wherever the system sends to,
// stores or accepts an address. ANSI texts; pure functions, any thread.
#pragma once

#include <string_view>

namespace qdx {

// False for an empty or all-blank text, else CheckEmailAddressSyntax.
bool IsValidEmailAddress(std::string_view address);
// True when the address keeps every rule: one '@', 1 to 64 characters before it
// and 3 to 256 after it, only letters, digits and . ! # $ % & * + - / = ? ^ _ { | }
// ~ ` ', no leading, trailing or doubled points, at least two domain labels none
// of which begins or ends with '-', a last label of at most 64 characters.
bool CheckEmailAddressSyntax(std::string_view address);

}  // namespace qdx
