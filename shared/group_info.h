// TGroupInfo: the description of a CRM group query as the host answers it (select
// list, FROM part, WHERE condition, sorts, typed parameters) and the SQL texts the
// engine runs for the group. One thread per object.
#pragma once

#include <string>

#include "platform/com/variant.h"
#include "shared/group_parameters.h"

namespace qdx {

// The SQL without its outer-join escapes: each "{oj" and the brace that closes it.
WideString RemoveOuterJoinEscapes(WideStringView sql);
// A group's FROM part in the dialect of the database kind (shared/database_kind.h):
// Oracle keeps or gains the outer-join escape, other databases lose it.
WideString FromSQLForDatabase(WideStringView fromSQL, int databaseKind);

class TGroupInfo {
 public:
  // Family values with their own SQL.
  static constexpr int kAccountFamily = 1;
  static constexpr int kOpportunityFamily = 2;

  bool AdHoc = false;
  WideString Conditions;
  bool DoNotSolicit = false;
  bool Empty = true;
  int Family = 0;
  WideString FromSQL;  // may hold outer-join escapes: "{oj" before a join, "}" after it
  WideString GroupID;
  WideString InClause;
  WideString Layouts;
  WideString OrderBySQL;
  WideString SelectSQL;
  WideString Sorts;
  bool UseOJSyntax = true;
  WideString WhereSQL;  // without the keyword

  TGroupInfo() = default;
  TGroupInfo(const TGroupInfo&) = delete;
  TGroupInfo& operator=(const TGroupInfo&) = delete;

  const WideString& UserID() const { return m_userID; }
  void SetUserID(const WideString& userID);
  TGroupParameters& Parameters() { return m_parameters; }
  const TGroupParameters& Parameters() const { return m_parameters; }
  // Every value but UserID; the parameters item by item.
  void Assign(const TGroupInfo& source);

  WideString GetContactsSQL() const;
  // Opportunity groups only; empty otherwise.
  WideString GetExchangeRatesSQL() const;
  WideString GetOpportunityContactsSQL() const;
  // Rows of (field name, "0" ascending or "1" descending); Empty for an empty text.
  static Variant GetSortsArray(WideStringView sorts);
  WideString GetFromSQLWithoutOJ() const;

 private:
  WideString m_userID;
  TGroupParameters m_parameters;
};

}  // namespace qdx
