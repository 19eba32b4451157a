#include "shared/account_managers.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "platform/base/case_map.h"

namespace qdx {

TAccountManager& TAccountManagers::Add() {
  // The item before was filled by now: it takes the blocks of equal texts already
  // held. One filled later only shares less.
  if (!m_items.empty()) {
    TAccountManager& last = m_items.back();
    m_ids.Intern(last.AccountManagerID);
    for (TAccountManager::Text* text :
         {&last.EmailAddress, &last.Fax, &last.Phone, &last.Title, &last.UserName})
      m_texts.Intern(*text);
  }
  return m_items.emplace_back();
}

TAccountManager& TAccountManagers::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
  return m_items[static_cast<size_t>(index)];
}

void TAccountManagers::Clear() {
  m_items.clear();
  m_texts.Clear();
  m_ids.Clear();
  m_sorted.clear();
  m_sortedKeys.clear();
}

TAccountManager* TAccountManagers::FindByAccountID(std::string_view accountID) const {
  // The search needs the items in its own order; the database's collation may sort
  // differently (case, national rules), so the order is made here.
  const std::string_view keys = m_sortedKeys;
  bool stale = m_sorted.size() != m_items.size();
  for (size_t i = 0, start = 0; !stale && i < m_sorted.size(); start = m_sorted[i++].KeyEnd)
    stale = m_items[m_sorted[i].Item].AccountID != keys.substr(start, m_sorted[i].KeyEnd - start);
  if (stale) {
    std::vector<std::uint32_t> order(m_items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
      return CompareText(m_items[a].AccountID, m_items[b].AccountID) < 0;
    });
    m_sorted.clear();
    m_sorted.reserve(order.size());
    m_sortedKeys.clear();
    for (const std::uint32_t item : order) {
      m_sortedKeys += m_items[item].AccountID;
      m_sorted.push_back({item, static_cast<std::uint32_t>(m_sortedKeys.size())});
    }
  }
  const auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), accountID,
                                   [this](const TSortedItem& sorted, std::string_view key) {
                                     return CompareText(m_items[sorted.Item].AccountID, key) < 0;
                                   });
  if (it == m_sorted.end() || CompareText(m_items[it->Item].AccountID, accountID) != 0)
    return nullptr;
  return &m_items[it->Item];
}

}  // namespace qdx
