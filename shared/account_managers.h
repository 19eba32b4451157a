// TAccountManagers: the account managers of the accounts a job merges, looked up by
// account id while the merge runs. The collection owns its items. One thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "shared/shared_text.h"

namespace qdx {

// A job holds one per account, though its accounts have few managers: the
// manager's texts are shared among the items that name the same manager.
class TAccountManager {
 public:
  using Text = TSharedText<char16_t>;

  std::string AccountID;
  TSharedText<char> AccountManagerID;
  Text EmailAddress;
  Text Fax;
  Text Phone;
  Text Title;
  Text UserName;

  void Assign(const TAccountManager& source) { *this = source; }
};

class TAccountManagers {
 public:
  TAccountManagers() = default;
  TAccountManagers(const TAccountManagers&) = delete;
  TAccountManagers& operator=(const TAccountManagers&) = delete;

  // The new item stays where it is for the life of the list.
  TAccountManager& Add();
  // std::out_of_range outside 0..Count-1.
  TAccountManager& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  // Empties the list: each job loads its own managers.
  void Clear();
  // The item whose AccountID equals the key, ASCII letters compared without case;
  // nullptr when there is none. Items may be added in any order.
  TAccountManager* FindByAccountID(std::string_view accountID) const;

 private:
  // Items are handed out for change from a const list as well.
  mutable std::deque<TAccountManager> m_items;
  // Texts of items already filled, one block per distinct text.
  TSharedTextPool<char16_t> m_texts;
  TSharedTextPool<char> m_ids;
  // The items in ascending order of AccountID under the search's comparison, built
  // when a search finds it stale. Ids may change after Add, so it is rebuilt on
  // every search that follows a change of the item count or of an id: each entry
  // keeps where its id as sorted ends in m_sortedKeys, the ids end to end.
  struct TSortedItem {
    std::uint32_t Item;
    std::uint32_t KeyEnd;
  };
  mutable std::vector<TSortedItem> m_sorted;
  mutable std::string m_sortedKeys;
};

}  // namespace qdx
