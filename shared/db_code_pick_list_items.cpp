#include "shared/db_code_pick_list_items.h"

#include <stdexcept>

#include "platform/base/code_page.h"
#include "platform/base/collation.h"

namespace qdx {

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
