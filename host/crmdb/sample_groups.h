// The stored query of a sample group (QDX_GROUPDEF): the parts a host answers when a
// library asks for a group's SQL. One thread at a time per connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/connection.h"

namespace qdx::crmdb {

struct GroupQueryParts {
  std::u16string PluginID;
  int Family = 0;
  std::u16string MainTable;
  std::u16string SelectSQL;
  std::u16string FromSQL;  // may hold the outer-join escape, as the CRM stores it
  std::u16string WhereSQL;
  std::u16string OrderBySQL;
  std::u16string Parameters;
};

// The group whose PLUGINID is pluginId; none when there is no such group.
std::optional<GroupQueryParts> readGroupQueryParts(ado::Connection& db,
                                                   std::u16string_view pluginId);

// What readGroupQueryParts runs, for a host that reads its rows another way (through
// a server): the query, whose one marker takes the PLUGINID, and the parts from its
// row, each column as a text (Null as empty).
extern const char16_t kGroupQueryPartsSQL[];
GroupQueryParts groupQueryPartsOfRow(std::u16string_view pluginId,
                                     const std::vector<std::u16string>& row);

}  // namespace qdx::crmdb
