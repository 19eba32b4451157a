// TDBCodePickListItems: the items of one code pick list of the CRM database, with
// the lookup of an item's display text by its path. The collection owns its items.
// One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "shared/owned_list.h"

namespace qdx {

class TDBCodePickListItem {
 public:
  std::string Culture;
  std::string MRCodePickListId;
  std::string MRCodePickListItemId;
  std::string PickListCode;
  std::string PickListItemCode;
  std::string PickListItemPath;
  WideString TextValue;  // the text shown for the item

  void Assign(const TDBCodePickListItem& source) { *this = source; }
};

class TDBCodePickListItems : public TOwnedList<TDBCodePickListItem> {
 public:
  // Clears, then adds a copy of each item of source.
  void Assign(const TDBCodePickListItems& source);
};

// The TextValue of the first item whose path equals itemPath ignoring case (the
// user's locale); itemPath itself when none matches or its text is empty.
WideString FindTextByItemPath(const TDBCodePickListItems& items, std::string_view itemPath);

}  // namespace qdx
