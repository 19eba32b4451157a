#include "shared/group_info.h"

#include <vector>

#include "platform/com/safearray.h"
#include "shared/database_kind.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

constexpr char16_t kInnerSQL[] = u"SELECT %s FROM %s WHERE %s";
constexpr char16_t kInnerSQLNoWhere[] = u"SELECT %s FROM %s";
constexpr char16_t kAccountContacts[] =
    u"SELECT DISTINCT CONTACT.CONTACTID FROM CONTACT WHERE (CONTACT.ACCOUNTID IN (%s))";
constexpr char16_t kAccountContactsDoNotSolicit[] =
    u"SELECT DISTINCT CONTACT.CONTACTID FROM CONTACT WHERE (CONTACT.ACCOUNTID IN (%s) AND "
    u"((CONTACT.DONOTSOLICIT <> 'T') AND (CONTACT.DONOTMAIL <> 'T')))";
constexpr char16_t kOpportunityContacts[] =
    u"SELECT DISTINCT CONTACT.CONTACTID FROM {oj CONTACT INNER JOIN OPPORTUNITY_CONTACT ON "
    u"(CONTACT.CONTACTID=OPPORTUNITY_CONTACT.CONTACTID) } WHERE "
    u"(OPPORTUNITY_CONTACT.OPPORTUNITYID IN (%s))";
constexpr char16_t kOpportunityContactsDoNotSolicit[] =
    u"SELECT DISTINCT CONTACT.CONTACTID FROM {oj CONTACT INNER JOIN OPPORTUNITY_CONTACT ON "
    u"(CONTACT.CONTACTID=OPPORTUNITY_CONTACT.CONTACTID) } WHERE "
    u"(OPPORTUNITY_CONTACT.OPPORTUNITYID IN (%s) and ((CONTACT.DONOTSOLICIT <> 'T') AND "
    u"(CONTACT.DONOTMAIL <> 'T')))";
constexpr char16_t kDistinctSQL[] = u"SELECT DISTINCT %s FROM %s WHERE %s";
constexpr char16_t kDistinctSQLNoWhere[] = u"SELECT DISTINCT %s FROM %s";
constexpr char16_t kExchangeRates[] =
    u"SELECT %s, A1.EXCHANGERATECODE, A1.EXCHANGERATE FROM %s WHERE %s ORDER BY A1.OPPORTUNITYID";
constexpr char16_t kExchangeRatesNoWhere[] =
    u"SELECT %s, A1.EXCHANGERATECODE, A1.EXCHANGERATE FROM %s ORDER BY A1.OPPORTUNITYID";
constexpr char16_t kOpportunityContactIds[] =
    u"SELECT %s, A1.DESCRIPTION, OPPORTUNITY_CONTACT.CONTACTID FROM %s INNER JOIN "
    u"OPPORTUNITY_CONTACT ON (A1.OPPORTUNITYID=OPPORTUNITY_CONTACT.OPPORTUNITYID) WHERE %s";
constexpr char16_t kOpportunityContactIdsNoWhere[] =
    u"SELECT %s, A1.DESCRIPTION, OPPORTUNITY_CONTACT.CONTACTID FROM %s INNER JOIN "
    u"OPPORTUNITY_CONTACT ON (A1.OPPORTUNITYID=OPPORTUNITY_CONTACT.OPPORTUNITYID)";

WideString withoutOJ(WideStringView sql) {
  return WideTrim(RemoveOuterJoinEscapes(sql));
}

// Everything from the first occurrence of marker on is cut off.
bool cutAt(WideString& item, WideStringView marker) {
  const size_t at = item.find(marker);
  if (at == WideString::npos) return false;
  item = WideTrim(item.substr(0, at));
  return true;
}

}  // namespace

WideString RemoveOuterJoinEscapes(WideStringView sql) {
  // Only the escape's own braces go: a brace inside a quoted literal is data.
  WideString out;
  out.reserve(sql.size());
  int open = 0;
  bool inLiteral = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char16_t c = sql[i];
    if (c == u'\'') {
      inLiteral = !inLiteral;  // a doubled quote toggles twice and stays inside
    } else if (!inLiteral && sql.substr(i, 3) == u"{oj") {
      ++open;
      i += 2;
      continue;
    } else if (!inLiteral && c == u'}' && open > 0) {
      --open;
      continue;
    }
    out += c;
  }
  return out;
}

void TGroupInfo::SetUserID(const WideString& userID) {
  m_userID = userID;
  m_parameters.UserID = userID;
}

void TGroupInfo::Assign(const TGroupInfo& source) {
  if (&source == this) return;
  AdHoc = source.AdHoc;
  Conditions = source.Conditions;
  DoNotSolicit = source.DoNotSolicit;
  Empty = source.Empty;
  Family = source.Family;
  FromSQL = source.FromSQL;
  GroupID = source.GroupID;
  InClause = source.InClause;
  Layouts = source.Layouts;
  OrderBySQL = source.OrderBySQL;
  SelectSQL = source.SelectSQL;
  Sorts = source.Sorts;
  UseOJSyntax = source.UseOJSyntax;
  WhereSQL = source.WhereSQL;
  m_parameters.Assign(source.m_parameters);
}

WideString TGroupInfo::GetContactsSQL() const {
  const bool hasWhere = !WhereSQL.empty();
  WideString sql;
  if (Family == kAccountFamily || Family == kOpportunityFamily) {
    const WideString inner = hasWhere ? WideFormat(kInnerSQL, {SelectSQL, FromSQL, WhereSQL})
                                      : WideFormat(kInnerSQLNoWhere, {SelectSQL, FromSQL});
    const char16_t* wrapper =
        Family == kAccountFamily
            ? (DoNotSolicit ? kAccountContactsDoNotSolicit : kAccountContacts)
            : (DoNotSolicit ? kOpportunityContactsDoNotSolicit : kOpportunityContacts);
    sql = WideFormat(wrapper, {inner});
  } else {
    sql = hasWhere ? WideFormat(kDistinctSQL, {SelectSQL, FromSQL, WhereSQL})
                   : WideFormat(kDistinctSQLNoWhere, {SelectSQL, FromSQL});
  }
  return UseOJSyntax ? sql : withoutOJ(sql);
}

WideString TGroupInfo::GetExchangeRatesSQL() const {
  if (Family != kOpportunityFamily) return {};
  const WideString from = GetFromSQLWithoutOJ();
  return WhereSQL.empty() ? WideFormat(kExchangeRatesNoWhere, {SelectSQL, from})
                          : WideFormat(kExchangeRates, {SelectSQL, from, WhereSQL});
}

WideString TGroupInfo::GetOpportunityContactsSQL() const {
  if (Family != kOpportunityFamily) return {};
  const WideString from = GetFromSQLWithoutOJ();
  return WhereSQL.empty() ? WideFormat(kOpportunityContactIdsNoWhere, {SelectSQL, from})
                          : WideFormat(kOpportunityContactIds, {SelectSQL, from, WhereSQL});
}

Variant TGroupInfo::GetSortsArray(WideStringView sorts) {
  if (sorts.empty()) return Variant();
  const WideString upper = WideUpperCase(sorts);
  std::vector<WideString> items;
  size_t start = 0;
  while (true) {
    const size_t end = upper.find(u',', start);
    items.push_back(upper.substr(start, end == WideString::npos ? WideString::npos : end - start));
    if (end == WideString::npos) break;
    start = end + 1;
  }
  SafeArray rows(VT_VARIANT,
                 {SAFEARRAYBOUND{static_cast<ULONG>(items.size()), 0}, SAFEARRAYBOUND{2, 0}});
  for (size_t i = 0; i < items.size(); ++i) {
    WideString name = WideTrim(items[i]);
    const char16_t* direction = u"0";
    if (cutAt(name, u" ASC"))
      direction = u"0";
    else if (cutAt(name, u" DESC"))
      direction = u"1";
    const LONG row = static_cast<LONG>(i);
    rows.putVariant({row, 0}, Variant(name));
    rows.putVariant({row, 1}, Variant(direction));
  }
  Variant result;
  result.vt = VT_ARRAY | VT_VARIANT;
  result.parray = rows.detach();
  return result;
}

WideString FromSQLForDatabase(WideStringView fromSQL, int databaseKind) {
  if (databaseKind == kDatabaseOracle) {
    if (fromSQL.find(u"{oj") != WideStringView::npos) return WideString(fromSQL);
    return u"{oj " + WideString(fromSQL) + u" }";
  }
  return withoutOJ(fromSQL);
}

WideString TGroupInfo::GetFromSQLWithoutOJ() const {
  return withoutOJ(FromSQL);
}

}  // namespace qdx
