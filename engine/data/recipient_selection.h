// Recipient selection: whom a merge job goes to, as a criteria text the host turns
// into data SQL, the two count queries that check an e-mail or fax job before it
// runs, the refusal of a job whose recipients were all excluded, and the name of the
// group of failed recipients. Pure functions over the job's selection values; the
// engine supplies those values and runs the queries. Any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/types.h"

namespace qdx {
class TGroupInfo;
struct TFormatSettings;
}  // namespace qdx

namespace qdx::engine {

// The entry method that started a job.
enum TMergeSource { msMerge = 0, msMergeFromFile = 1, msMergeFromPlugin = 2, msMergePreview = 3 };
// The document's MergeWith.
enum TMergeWith {
  withCurrentEntity = 0,
  withCurrentGroup = 1,
  withSpecificGroup = 2,
  withAccount = 3,
  withOpportunity = 4,
  withEntityIDs = 5,
  withExtEntityName = 6
};
inline constexpr int otEmail = 2;
inline constexpr int otFax = 3;
// The database type of a job: it picks the engine's few SQL dialect choices.
inline constexpr int dbUnknown = 0;
inline constexpr int dbOther = 1;
inline constexpr int dbOracle = 2;

// The job's values that decide its recipients.
struct TRecipientSelection {
  int MergeSource = msMerge;
  int MergeWith = withEntityIDs;
  WideString CurrentContactID;
  WideString CurrentEntityID;
  WideString ContactIDs;
  WideString EntityIDs;
  WideString GroupID;
  WideString AccountID;
  WideString OpportunityID;
  WideString BaseTable;
  int OutputTo = 0;
  int DatabaseType = dbUnknown;
  // The group answered by the host; needed for the group kinds only.
  const TGroupInfo* Group = nullptr;
  // The main table's columns standing for CONTACT.EMAIL and CONTACT.FAX.
  WideString EmailFieldName;
  WideString FaxFieldName;
};

// An id as 8-bit text in single quotes, inner single quotes doubled.
std::string QuoteId(WideStringView id);
// A comma-text id list (commas or blanks between items, items may be double-quoted,
// a final comma gives a final empty item): one item quoted alone, otherwise every
// item quoted and joined by ",".
std::string QuoteIdList(WideStringView list);
// The items of a comma text, as the platform's string lists read them.
std::vector<WideString> SplitCommaText(WideStringView text);
// The same items one at a time, each in a buffer the visit may take over.
void ForEachCommaItem(WideStringView text, const std::function<void(WideString&)>& visit);

bool IsContactMainTable(const TRecipientSelection& selection);
bool IsLeadMainTable(const TRecipientSelection& selection);
bool UseCurrentContactID(const TRecipientSelection& selection);
bool UseContactIDs(const TRecipientSelection& selection);

// The job's comma list of ids where its criteria is a list of them; null otherwise.
const WideString* GetRecipientIdList(const TRecipientSelection& selection);
// The criteria text: a quoted id, a quoted id list or a sub-query yielding ids.
WideString GetContactsCriteria(const TRecipientSelection& selection);

struct TCountSQL {
  std::string Total;
  std::string Missing;
};
// Both empty for a preview, for other outputs and for unknown MergeWith values.
TCountSQL GetValidateCountSQL(const TRecipientSelection& selection);

// The verdict on the two counts of an e-mail or fax job: raises 562 or 563, or
// returns the question to ask when some recipients lack the address (empty: go on).
WideString JudgeCounts(long long missing, long long total, int outputTo);

// One recipient of the status list, as the exclusion check sees it.
struct TExclusionEntry {
  bool Skipped = false;
  int Reason = 0;
  int DoNotContactKind = 0;  // the status entry's value, shown by its text
};
// Raises 561 (584 for a LEAD base table) when every recipient was excluded.
void CheckAllRecipientsExcluded(const TRecipientSelection& selection,
                                const std::vector<TExclusionEntry>& entries);

// "MM Issues " and the time in the order of the short date format.
WideString GetIssuesGroupName(DATE when, const TFormatSettings& settings);

}  // namespace qdx::engine
