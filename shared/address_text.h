// Splitting a recipient text ("Name" <address>, Name [address], address (Name))
// into its display name and its address, as the address book and the e-mail
// delivery read recipients. ANSI texts; pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace qdx {

std::string ExtractDisplayName(std::string_view recipient);
std::string ExtractEmailAddress(std::string_view recipient);

// Without leading and trailing blanks (the blank character only); the view form
// points into text.
std::string TrimBlanks(std::string_view text);
std::string_view TrimBlanksView(std::string_view text);
// The text before (after) the first separator, blank-trimmed; the whole text
// blank-trimmed when the separator is absent.
std::string TextBefore(std::string_view text, std::string_view separator);
std::string TextAfter(std::string_view text, std::string_view separator);

}  // namespace qdx
