// TOpportunityExchangeRates: the currency code and exchange rate of each
// opportunity a multi-currency job merges, looked up by opportunity id while the
// product tables are filled. The collection owns its items; Sort puts them in the
// order the search needs. One thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qdx {

class TOpportunityExchangeRate {
 public:
  std::string Code;
  std::string OpportunityID;
  long double Value = 0;

  void Assign(const TOpportunityExchangeRate& source) { *this = source; }
};

class TOpportunityExchangeRates {
 public:
  TOpportunityExchangeRates() = default;
  TOpportunityExchangeRates(const TOpportunityExchangeRates&) = delete;
  TOpportunityExchangeRates& operator=(const TOpportunityExchangeRates&) = delete;

  TOpportunityExchangeRate& Add();
  // std::out_of_range outside 0..Count-1.
  TOpportunityExchangeRate& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }
  // Ascending OpportunityID, ASCII letters compared without case (stable).
  void Sort();
  // Search by halving over the sorted items; nullptr when no item has the id.
  TOpportunityExchangeRate* FindByOpportunityID(std::string_view opportunityID) const;

 private:
  std::vector<std::unique_ptr<TOpportunityExchangeRate>> m_items;
};

}  // namespace qdx
