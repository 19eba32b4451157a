// The one rule by which the host finds a stored thing (a template, a group, a layout, a
// library file) by the name a user gave: the name as stored wins; a name equal to it in
// another case (under the case rule of stored names) is taken only where it is the only
// one; several are refused, each told as "family:name", which picks one. Rows of one
// family and one name are copies of one thing (the lists show one): the caller's own is
// taken (two users' private groups of one name), else the first. Pure; any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::host {

struct StoredName {
  std::u16string id;      // PLUGINID, or the position in a list
  std::u16string name;    // as stored
  std::u16string family;  // may be empty
  std::u16string owner;   // USERID; may be empty
};

// Of rows (in the order that makes the first of copies the one to take), those whose
// name, and family where one is asked, equal the asked ones in any case: the one the
// user meant; none when rows is empty. Throws std::runtime_error naming the candidates
// ("no single WHAT is named 'NAME': ...") where they are several.
std::optional<StoredName> pickStoredName(const std::vector<StoredName>& rows,
                                         std::u16string_view name, std::u16string_view family,
                                         std::u16string_view caller, std::string_view what);

// The rows whose name, and family where one is given (else empty), equal the asked ones
// in any case, in the order pickStoredName takes them.
using StoredNameRows = std::function<std::vector<StoredName>(const std::u16string& family,
                                                             const std::u16string& name)>;
// The thing text names for the user caller, picked as pickStoredName does from the rows
// rowsOf gives: by text as a whole, else by text as "family:name" (split at its first
// colon). Throws std::runtime_error ("no WHAT named 'TEXT'") when there is none.
StoredName findStoredName(const std::u16string& text, std::u16string_view caller,
                          std::string_view what, const StoredNameRows& rowsOf);

}  // namespace qdx::host
