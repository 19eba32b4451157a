// TDBCodePickListItems: the items of one code pick list of the CRM database, with
// the lookup of an item's display text by its path. The collection owns its items.
// One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"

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

class TDBCodePickListItems {
 public:
  TDBCodePickListItems() = default;
  TDBCodePickListItems(const TDBCodePickListItems&) = delete;
  TDBCodePickListItems& operator=(const TDBCodePickListItems&) = delete;

  TDBCodePickListItem& Add();
  // std::out_of_range outside 0..Count-1.
  TDBCodePickListItem& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }
  // Clears, then adds a copy of each item of source.
  void Assign(const TDBCodePickListItems& source);

 private:
  std::vector<std::unique_ptr<TDBCodePickListItem>> m_items;
};

// The TextValue of the first item whose path equals itemPath ignoring case (the
// user's locale); itemPath itself when none matches or its text is empty.
WideString FindTextByItemPath(const TDBCodePickListItems& items, std::string_view itemPath);

}  // namespace qdx
