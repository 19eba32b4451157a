#include "shared/db_code_pick_list_items.h"

#include <stdexcept>

#include "platform/base/code_page.h"
#include "platform/base/collation.h"

namespace qdx {

TDBCodePickListItem& TDBCodePickListItems::Add() {
  m_items.push_back(std::make_unique<TDBCodePickListItem>());
  return *m_items.back();
}

TDBCodePickListItem& TDBCodePickListItems::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
  return *m_items[static_cast<size_t>(index)];
}

void TDBCodePickListItems::Assign(const TDBCodePickListItems& source) {
  if (&source == this) return;
  Clear();
  for (const auto& item : source.m_items) Add().Assign(*item);
}

WideString FindTextByItemPath(const TDBCodePickListItems& items, std::string_view itemPath) {
  for (int i = 0; i < items.Count(); ++i) {
    const TDBCodePickListItem& item = items.GetItem(i);
    if (AnsiCompareText(item.PickListItemPath, itemPath) == 0) {
      if (!item.TextValue.empty()) return item.TextValue;
      break;
    }
  }
  return ansiToWide(itemPath);
}

}  // namespace qdx
