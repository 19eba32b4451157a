#include "shared/opportunity_exchange_rates.h"

#include <algorithm>
#include <stdexcept>

#include "platform/base/case_map.h"

namespace qdx {

void TOpportunityExchangeRates::Sort() {
  std::stable_sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
    return CompareText(a->OpportunityID, b->OpportunityID) < 0;
  });
}

TOpportunityExchangeRate* TOpportunityExchangeRates::FindByOpportunityID(
    std::string_view opportunityID) const {
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int d = CompareText(m_items[static_cast<size_t>(mid)]->OpportunityID, opportunityID);
    if (d < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (d == 0) {
        found = true;
        low = mid;
      }
    }
  }
  return found ? m_items[static_cast<size_t>(low)].get() : nullptr;
}

}  // namespace qdx
