#include "shared/opportunity_exchange_rates.h"

#include <algorithm>
#include <stdexcept>

namespace qdx {

namespace {

// Only a to z fold to upper case; every other character compares by its code.
int compareKey(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto fold = [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u >= 'a' && u <= 'z' ? u - 32 : u;
    };
    const int d = static_cast<int>(fold(a[i])) - static_cast<int>(fold(b[i]));
    if (d != 0) return d;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

}  // namespace

TOpportunityExchangeRate& TOpportunityExchangeRates::Add() {
  m_items.push_back(std::make_unique<TOpportunityExchangeRate>());
  return *m_items.back();
}

TOpportunityExchangeRate& TOpportunityExchangeRates::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
  return *m_items[static_cast<size_t>(index)];
}

void TOpportunityExchangeRates::Sort() {
  std::stable_sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
    return compareKey(a->OpportunityID, b->OpportunityID) < 0;
  });
}

TOpportunityExchangeRate* TOpportunityExchangeRates::FindByOpportunityID(
    std::string_view opportunityID) const {
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int d = compareKey(m_items[static_cast<size_t>(mid)]->OpportunityID, opportunityID);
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
