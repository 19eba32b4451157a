// The plain text of an HTML page or fragment, as a browser's body inner text shows
// it: block elements and <br> break lines, runs of white space collapse, script and
// style are dropped, the result trimmed. Parsed with libxml2's forgiving HTML parser.
// Any thread.
#pragma once

#include <string>
#include <string_view>

namespace qdx::http {

std::u16string htmlToPlainText(std::u16string_view html);

}  // namespace qdx::http
