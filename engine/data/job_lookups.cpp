#include "engine/data/job_lookups.h"

#include <unordered_set>

#include "engine/data/data_access.h"
#include "engine/data/recipient_criteria.h"
#include "platform/ado/ado_query.h"
#include "platform/base/format.h"
#include "shared/account_managers.h"
#include "shared/opportunity_exchange_rates.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

// Each account the recipients belong to, once, with its manager: the accounts are
// looked up by their key in key order, which the ordering needs, rather than a row
// per recipient sorted and made distinct afterwards. ACCOUNTID and USERID are their
// tables' keys, so no two rows are alike. IN serves one id, several or a sub-query
// alike, however many recipients the fill kept.
constexpr char16_t kManagers[] =
    u"SELECT A1.USERNAME, A1.EMAIL, A1.FAX, A1.PHONE, A1.TITLE, A2.ACCOUNTID, "
    u"A2.ACCOUNTMANAGERID FROM ACCOUNT A2 INNER JOIN USERINFO A1 ON A1.USERID = "
    u"A2.ACCOUNTMANAGERID WHERE A2.ACCOUNTID IN (SELECT A3.ACCOUNTID FROM CONTACT A3 WHERE "
    u"(A3.CONTACTID IN (%s))) ORDER BY A2.ACCOUNTID";
constexpr char16_t kOpportunityRate[] =
    u"SELECT OPPORTUNITYID, EXCHANGERATECODE, EXCHANGERATE FROM OPPORTUNITY WHERE OPPORTUNITYID "
    u"= :OPPORTUNITYID";

std::string AnsiText(ado::Field& field) {
  return WideToAnsi(GetFieldAsWide(field));
}

}  // namespace

void LoadAccountManagers(TEngineDataAccess& data, const TRecipientCriteria& criteria,
                         bool useGroupParameters, TAccountManagers& managers) {
  managers.Clear();
  const WideString sql = WideFormat(kManagers, {criteria.Text()});
  // An account whose contacts fall in several chunks comes once from each.
  std::unordered_set<std::string> seen;
  const bool chunked = criteria.ChunkCount() > 1;
  for (size_t chunk = 0; chunk < criteria.ChunkCount(); ++chunk) {
    // The rows are read once, in order: stepped rather than held.
    const std::unique_ptr<TADOQuery> query =
        data.ReadData(sql, useGroupParameters, true, criteria.ChunkValues(chunk));
    ado::Recordset& rs = *query->Recordset();
    for (; !rs.atEOF(); rs.MoveNext()) {
      const std::string accountID = AnsiText(rs.field(5L));
      const std::string managerID = AnsiText(rs.field(6L));
      if (chunked && !seen.insert(accountID + '\0' + managerID).second) continue;
      TAccountManager& manager = managers.Add();
      manager.UserName = GetFieldAsWide(rs.field(0L));
      manager.EmailAddress = WideTrim(GetFieldAsWide(rs.field(1L)));
      manager.Fax = GetFieldAsWide(rs.field(2L));
      manager.Phone = GetFieldAsWide(rs.field(3L));
      manager.Title = GetFieldAsWide(rs.field(4L));
      manager.AccountID = accountID;
      manager.AccountManagerID = managerID;
    }
  }
}

void LoadOpportunityExchangeRates(TEngineDataAccess& data, RatesFor what, WideStringView groupSQL,
                                  WideStringView opportunityID, TOpportunityExchangeRates& rates) {
  rates.Clear();
  std::unique_ptr<TADOQuery> query;
  if (what == RatesFor::OpportunityGroup)
    query = data.GetData(groupSQL, false, true, 0);
  else if (what == RatesFor::Opportunity)
    query = data.LookUp(kOpportunityRate, {{u"OPPORTUNITYID", Variant(WideString(opportunityID))}});
  else
    return;
  ado::Recordset& rs = *query->Recordset();
  for (; !rs.atEOF(); rs.MoveNext()) {
    TOpportunityExchangeRate& rate = rates.Add();
    rate.OpportunityID = AnsiText(rs.field(0L));
    rate.Code = AnsiText(rs.field(1L));
    const Variant value = rs.field(2L).Value();
    rate.Value = value.isNull() || value.isEmpty() ? 0 : value.toDouble();
  }
  // The database's collation may order ids otherwise than the search compares them.
  rates.Sort();
}

}  // namespace qdx::engine
