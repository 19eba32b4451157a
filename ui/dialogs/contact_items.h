// uContactItems: the contacts a host hands the name pickers, in the order it adds
// them until sorted by name. Items keep their address while they are in the list,
// so list entries may point at them. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qdx {

struct TContactItem {
  std::u16string AccountID, AccountName, ContactID, EmailAddress, FirstName;
  bool IsIntiallyTo = false;
  std::u16string LastName, OpportunityID, OpportunityName;
  bool Selected = false;

  // The text a picker lists: first name, a blank and last name, trimmed.
  std::u16string DisplayName() const;
};

class TContactItems {
 public:
  TContactItem& Add();
  TContactItem& Item(std::size_t index) const { return *m_items.at(index); }
  std::size_t Count() const { return m_items.size(); }
  void Clear() { m_items.clear(); }
  // The first item whose ContactID equals id, case ignored; none when absent.
  TContactItem* FindByContactID(std::u16string_view id) const;
  // By first name, then last name, case ignored; equal names keep their order.
  void SortByName();

 private:
  std::vector<std::unique_ptr<TContactItem>> m_items;
};

}  // namespace qdx
