#include "host/client/stored_names.h"

#include <algorithm>
#include <stdexcept>

#include "host/client/host_command.h"
#include "shared/wide_string_util.h"

namespace qdx::host {

std::optional<StoredName> pickStoredName(const std::vector<StoredName>& rows,
                                         std::u16string_view name, std::u16string_view family,
                                         std::u16string_view caller, std::string_view what) {
  const auto keep = [](std::vector<StoredName> from, auto test) {
    std::vector<StoredName> kept;
    for (StoredName& row : from)
      if (test(row)) kept.push_back(std::move(row));
    return kept.empty() ? from : kept;
  };
  std::vector<StoredName> found = keep(rows, [&](const StoredName& row) {
    return row.name == name && (family.empty() || row.family == family);
  });
  // Fixed-width ids come back padded on some databases.
  found =
      keep(std::move(found), [&](const StoredName& row) { return WideTrim(row.owner) == caller; });
  if (found.empty()) return std::nullopt;
  // Copies of one thing share its family and name; other things are named to choose from.
  std::vector<std::u16string> things;
  for (const StoredName& row : found) {
    std::u16string thing = row.family.empty() ? row.name : row.family + u":" + row.name;
    if (std::find(things.begin(), things.end(), thing) == things.end())
      things.push_back(std::move(thing));
  }
  if (things.size() > 1) {
    std::string names;
    for (const std::u16string& thing : things)
      names += (names.empty() ? "" : ", ") + printable(thing);
    throw std::runtime_error(
        "no single " + std::string(what) + " is named '" + printable(name) + "': " + names +
        (found.front().family.empty() ? " (name one exactly)"
                                      : " (name one exactly, as family:name)"));
  }
  return found.front();
}

StoredName findStoredName(const std::u16string& text, std::u16string_view caller,
                          std::string_view what, const StoredNameRows& rowsOf) {
  std::optional<StoredName> found = pickStoredName(rowsOf(u"", text), text, u"", caller, what);
  if (const std::size_t colon = text.find(u':');
      !found && colon != 0 && colon != std::u16string::npos && colon + 1 < text.size()) {
    const std::u16string family = text.substr(0, colon), name = text.substr(colon + 1);
    found = pickStoredName(rowsOf(family, name), name, family, caller, what);
  }
  if (!found)
    throw std::runtime_error("no " + std::string(what) + " named '" + printable(text) + "'");
  return *found;
}

}  // namespace qdx::host
