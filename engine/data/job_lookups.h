// The two per-job lookups the special fields and e-mail delivery consult by key:
// the account managers of the job's contacts' accounts and the exchange rates of
// its opportunities. Each load empties its list first, so a second job on the same
// engine never searches the rows of the first, and sorts it for the search. The
// engine's apartment thread.
#pragma once

#include "platform/base/types.h"

namespace qdx {
class TAccountManagers;
class TOpportunityExchangeRates;
}  // namespace qdx

namespace qdx::engine {

class TEngineDataAccess;
class TRecipientCriteria;

// criteria: the job's recipient criteria (quoted ids, a sub-query, or ids bound chunk
// by chunk).
void LoadAccountManagers(TEngineDataAccess& data, const TRecipientCriteria& criteria,
                         bool useGroupParameters, TAccountManagers& managers);

enum class RatesFor { Nothing, OpportunityGroup, Opportunity };
// groupSQL: the group's exchange-rate query (OpportunityGroup); opportunityID: the
// document's opportunity (Opportunity).
void LoadOpportunityExchangeRates(TEngineDataAccess& data, RatesFor what, WideStringView groupSQL,
                                  WideStringView opportunityID, TOpportunityExchangeRates& rates);

}  // namespace qdx::engine
