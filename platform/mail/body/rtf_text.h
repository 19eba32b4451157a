// The plain text of an RTF document, as a rich-edit control writes its content out
// as text: paragraph and line breaks become CR LF, tabs and cells tabs, 8-bit
// characters are read in the document's code page (\ansicpg, else 1252), \u
// characters with their fallbacks skipped, and destinations that hold no body text
// (font and colour tables, style sheets, pictures, "\*" groups, field codes)
// dropped. Malformed input gives what could be read, never an error. Pure
// function; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qdx {

std::u16string rtfToText(std::string_view rtf);

}  // namespace qdx
