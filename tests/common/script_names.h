// Names in many scripts, for the tests that follow a person's, group's or template's
// name from the database to a window, query or file: each must come back whole. The
// table holds texts the ANSI code page cannot carry (all but Latin-1 ones), a character
// outside the Basic Multilingual Plane (a surrogate pair in UTF-16) and a right-to-left
// name. Header only; plain constants.
#pragma once

#include <array>
#include <string_view>

namespace qdx::test {

struct ScriptName {
  const char* script;  // for the test's trace
  std::u16string_view name;
};

inline constexpr std::array<ScriptName, 7> kScriptNames{{
    {"Polish", u"Łucja"},
    {"Greek", u"Ελένη Παπαδοπούλου"},
    {"Cyrillic", u"Петрова"},
    {"Polish and Cyrillic", u"Łucja Петрова"},
    {"Chinese", u"王小明"},
    {"emoji", u"Smile 😀"},
    {"Hebrew", u"שרה כהן"},
}};

}  // namespace qdx::test
