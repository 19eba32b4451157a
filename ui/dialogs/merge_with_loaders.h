// The lists behind the merge-with choices that the address-labels window and the main
// mail-merge dialog both load: the main tables and the related tables under them, the
// database kind, the security codes that name the owners of plug-ins, the groups with
// their owners, the groups of one main table, and the fields of a main table that
// stand for the CONTACT fields. Each loader runs its
// queries through the caller's runner, so that every window keeps its own transport
// and failure reports; where the two windows differ a TMergeWithStyle says how.
// Values a user or the database supplies are bound, never spliced into the SQL.
// GUI thread only (runners wait there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ado/recordset.h"
#include "platform/base/types.h"
#include "ui/dialogs/main_table_info.h"

namespace qdx {

class TADOQuery;
class TCookies;
class TDataDialogBinding;
class TLookupInfo;
class TMMDataMgr;
class TMailMergeKnownPluginHelper;
class TSecCodes;

// One SELECT of a loader: its text, the values of its "?" marks in order, its tag.
struct TLoaderQuery {
  TLoaderQuery(WideString sql = {}, std::vector<WideString> values = {}, std::int32_t tag = 0)
      : SQL(std::move(sql)), Values(std::move(values)), Tag(tag) {}
  WideString SQL;
  std::vector<WideString> Values;
  std::int32_t Tag = 0;
};
// Runs a query; its open record set, or none after a failure the runner has reported.
using TLoaderRunner = std::function<ado::RecordsetPtr(const TLoaderQuery& query)>;
// Gives a closed query the loader query's text, tag and values (wide texts).
void PrepareQuery(TADOQuery& query, const TLoaderQuery& from);
// A window's own query (QueryMain) run through its binding, the transports given the
// user and password: its open record set, or none after a failure the binding showed.
ado::RecordsetPtr RunWindowQuery(TDataDialogBinding& binding, TADOQuery& query,
                                 const TLoaderQuery& from, const TCookies& cookies,
                                 const WideString& userID, const WideString& password);
// A runner on a data manager, which reports its own failures; other exceptions pass.
TLoaderRunner DataMgrRunner(TMMDataMgr& manager);

// How the two windows differ. The defaults are the address-labels window's.
struct TMergeWithStyle {
  // Main-table names compared through UPPER on both sides, else as stored.
  bool UpperCaseNames = false;
  // FIRSTNAME and LASTNAME equivalents read as well.
  bool NameFields = false;
  // A related table named like the main entity is passed over ignoring case, else
  // only when the names are equal.
  bool SkipIgnoringCase = false;
};

// One group of a list: "Family: Name" as shown, and the group's PLUGINID.
struct TGroupEntry {
  WideString Text;
  std::string PluginID;
  bool operator==(const TGroupEntry&) const = default;
};
using TGroupEntries = std::vector<TGroupEntry>;

// Every main table with its contact-equivalent fields, in the order of MM_MAINTABLE.
std::vector<TMainTableInfo> LoadMainTables(const TLoaderRunner& run);
// The main table of that name (compared in upper case) read into table when there is
// one; its contact-equivalent fields read in the style's way in any case.
void LoadMainTable(const TLoaderRunner& run, WideStringView name, TMainTableInfo& table,
                   const TMergeWithStyle& style);
// Related table name (TABLENAME) to the name of its main table, in query order.
using TRelatedTableMap = std::vector<std::pair<WideString, WideString>>;
TRelatedTableMap LoadRelatedTableMap(const TLoaderRunner& run);
// The main table a choice's table name stands for: the first whose name is the name
// upper-cased, or the one the related-table map gives for it; -1 when none is.
int FindMainTable(const std::vector<TMainTableInfo>& tables, const TRelatedTableMap& map,
                  WideStringView name);

// The kind of the database the runner reaches (kDatabaseOracle, kDatabaseOther), or
// kind unchanged when the answer names no provider.
int DetectDatabaseKind(const TLoaderRunner& run, bool http, int kind);

// A security code's name: trimmed, then one trailing and one leading comma dropped.
WideString CleanSecCodeName(WideStringView text);
// Every security code, every user (with the user's default code) and the process user.
void LoadSecurityCodes(const TLoaderRunner& run, TSecCodes& codes);

// Gives the helper its four answers: the trimmed user id, Oracle for kind 2, an
// owner's name and type letter from the codes ("Unknown Owner" and 'X' when absent),
// the user's default security code. The arguments must outlive the helper's use.
void AnswerPluginQuestions(TMailMergeKnownPluginHelper& helper, const WideString& userID,
                           const int& databaseKind, TSecCodes& codes);
// A temporary would be gone when the helper asks.
void AnswerPluginQuestions(TMailMergeKnownPluginHelper&, WideString&&, const int&,
                           TSecCodes&) = delete;

// The groups the user may see, each once, as "Family: Name" (both parts translated):
// lead groups (plug-in type 23) for a LEAD record, else the account, contact and
// opportunity groups (type 8). Raises EKnownPluginLoadError as the records do.
TGroupEntries LoadGroups(const TLoaderRunner& run, TMailMergeKnownPluginHelper& helper,
                         WideStringView entityType);

// The display names whose groups belong to a main table: its own singular name
// (IsMainTable) and those of its related tables that can merge to groups.
struct TGroupSource {
  WideString DisplayName;
  bool IsMainTable = false;
};
TLoaderQuery SpecificGroupsQuery(WideStringView mainTableName, const TMergeWithStyle& style);
// The groups whose text begins with a source's translated display name (ignoring
// case), source by source; a related table named like the main entity adds nothing.
TGroupEntries FilterSpecificGroups(const std::vector<TGroupSource>& sources,
                                   const TGroupEntries& groups, WideStringView entityNameSingular,
                                   const TMergeWithStyle& style);
TGroupEntries LoadSpecificGroups(const TLoaderRunner& run, const TMainTableInfo& mainTable,
                                 const TGroupEntries& groups, const TMergeWithStyle& style);

// The related tables of a main table whose definitions are shown in the lookup list,
// in the order of their ids. A definition that cannot be read raises.
TLoaderQuery LookupTablesQuery(WideStringView mainTableName, const TMergeWithStyle& style);
std::vector<std::unique_ptr<TLookupInfo>> LoadLookupTables(const TLoaderRunner& run,
                                                           WideStringView mainTableName,
                                                           const TMergeWithStyle& style);

// The CONTACT fields a main table's fields can stand for, in the order of the query.
WideString* ContactEquivalentField(TMainTableInfo& table, WideStringView contactField,
                                   const TMergeWithStyle& style);
TLoaderQuery ContactEquivalentsQuery(WideStringView mainTableID, const TMergeWithStyle& style);
// CONTACT's own names for CONTACT; for another table those its fields declare (a field
// without one stays empty).
void LoadContactEquivalents(const TLoaderRunner& run, TMainTableInfo& table,
                            const TMergeWithStyle& style);

}  // namespace qdx
