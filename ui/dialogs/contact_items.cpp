#include "ui/dialogs/contact_items.h"

#include <algorithm>

#include "shared/wide_string_util.h"

namespace qdx {

std::u16string TContactItem::DisplayName() const {
  return WideTrim(FirstName + u" " + LastName);
}

TContactItem& TContactItems::Add() {
  m_items.push_back(std::make_unique<TContactItem>());
  return *m_items.back();
}

TContactItem* TContactItems::FindByContactID(std::u16string_view id) const {
  for (const auto& item : m_items)
    if (WideCompareText(item->ContactID, id) == 0) return item.get();
  return nullptr;
}

void TContactItems::SortByName() {
  std::stable_sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
    if (const int first = WideCompareText(a->FirstName, b->FirstName); first != 0) return first < 0;
    return WideCompareText(a->LastName, b->LastName) < 0;
  });
}

}  // namespace qdx
