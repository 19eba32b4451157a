#include "shared/db_code_pick_lists.h"

#include <stdexcept>

#include "platform/base/collation.h"

namespace qdx {

void TDBCodePickList::Assign(const TDBCodePickList& source) {
  if (&source == this) return;
  DefaultItemCode = source.DefaultItemCode;
  MRCodePickListId = source.MRCodePickListId;
  PickListCode = source.PickListCode;
  Name = source.Name;
  RequiredEntry = source.RequiredEntry;
  SortMode = source.SortMode;
  m_items.Assign(source.m_items);
}

TDBCodePickList* TDBCodePickLists::FindByPickListCode(std::string_view code) const {
  if (code.empty()) return nullptr;
  for (const auto& list : m_items)
    if (AnsiCompareText(list->PickListCode, code) == 0) return list.get();
  return nullptr;
}

}  // namespace qdx
