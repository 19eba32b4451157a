#include "shared/account_managers.h"

#include <algorithm>
#include <stdexcept>

#include "platform/base/case_map.h"

namespace qdx {

TAccountManager& TAccountManagers::Add() {
  m_items.push_back(std::make_unique<TAccountManager>());
  return *m_items.back();
}

TAccountManager& TAccountManagers::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
  return *m_items[static_cast<size_t>(index)];
}

TAccountManager* TAccountManagers::FindByAccountID(std::string_view accountID) const {
  // The search needs the items in its own order; the database's collation may sort
  // differently (case, national rules), so the order is made here.
  bool stale = m_sorted.size() != m_items.size();
  for (size_t i = 0; !stale && i < m_sorted.size(); ++i)
    stale = m_sorted[i]->AccountID != m_sortedKeys[i];
  if (stale) {
    m_sorted.clear();
    for (const auto& item : m_items) m_sorted.push_back(item.get());
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [](const auto* a, const auto* b) {
      return CompareText(a->AccountID, b->AccountID) < 0;
    });
    m_sortedKeys.clear();
    for (const auto* item : m_sorted) m_sortedKeys.push_back(item->AccountID);
  }
  const auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), accountID,
                                   [](const TAccountManager* item, std::string_view key) {
                                     return CompareText(item->AccountID, key) < 0;
                                   });
  if (it == m_sorted.end() || CompareText((*it)->AccountID, accountID) != 0) return nullptr;
  return *it;
}

}  // namespace qdx
