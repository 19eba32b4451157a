// TAccountManagers: the account managers of the accounts a job merges, looked up by
// account id while the merge runs. The collection owns its items. One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

class TAccountManager {
 public:
  std::string AccountID;
  std::string AccountManagerID;
  WideString EmailAddress;
  WideString Fax;
  WideString Phone;
  WideString Title;
  WideString UserName;

  void Assign(const TAccountManager& source) { *this = source; }
};

class TAccountManagers {
 public:
  TAccountManagers() = default;
  TAccountManagers(const TAccountManagers&) = delete;
  TAccountManagers& operator=(const TAccountManagers&) = delete;

  TAccountManager& Add();
  // std::out_of_range outside 0..Count-1.
  TAccountManager& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  // Empties the list: each job loads its own managers.
  void Clear() {
    m_items.clear();
    m_sorted.clear();
    m_sortedKeys.clear();
  }
  // The item whose AccountID equals the key, ASCII letters compared without case;
  // nullptr when there is none. Items may be added in any order.
  TAccountManager* FindByAccountID(std::string_view accountID) const;

 private:
  std::vector<std::unique_ptr<TAccountManager>> m_items;
  // The items in ascending order of AccountID under the search's comparison, built
  // when a search finds it stale. Ids may change after Add, so it is rebuilt on
  // every search that follows a change of the item count or of an id.
  mutable std::vector<TAccountManager*> m_sorted;
  mutable std::vector<std::string> m_sortedKeys;
};

}  // namespace qdx
