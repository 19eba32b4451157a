// TOpportunityExchangeRates: the currency code and exchange rate of each
// opportunity a multi-currency job merges, looked up by opportunity id while the
// product tables are filled. The collection owns its items; Sort puts them in the
// order the search needs. One thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/owned_list.h"

namespace qdx {

class TOpportunityExchangeRate {
 public:
  std::string Code;
  std::string OpportunityID;
  long double Value = 0;

  void Assign(const TOpportunityExchangeRate& source) { *this = source; }
};

class TOpportunityExchangeRates : public TOwnedList<TOpportunityExchangeRate> {
 public:
  // Ascending OpportunityID, ASCII letters compared without case (stable).
  void Sort();
  // Search by halving over the sorted items; nullptr when no item has the id.
  TOpportunityExchangeRate* FindByOpportunityID(std::string_view opportunityID) const;
};

}  // namespace qdx
