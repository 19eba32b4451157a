// IJobData: the steps of a job that reach the CRM database (data components, the
// main table, the recipients, the job's initial data, the template row and the
// data source Word merges from). The job calls them in its order; an engine
// without them fails the job at the first one. One apartment thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/types.h"
#include "platform/com/variant.h"

namespace qdx {
class LateBound;
}

namespace qdx::engine {

struct TBoundQuery;
class TJobContext;
class TEngineDataAccess;

// One row of PLUGIN for a template.
struct TemplateRow {
  bool dataNull = false;  // DATA is Null: no file was written
  std::u16string name;
  std::u16string family;  // empty when Null
  int type = 0;
};

// What GetInitialData draws for a job.
struct InitialData {
  std::u16string jobID;
  std::u16string userName;
};

class IJobData {
 public:
  virtual ~IJobData() = default;
  virtual void CreateDataComponents(TJobContext& engine) = 0;
  // DetermineMainTableName and LoadMainTableFields; GetGroupSQL for group merges.
  virtual void LoadMainTable(TJobContext& engine) = 0;
  virtual InitialData GetInitialData(TJobContext& engine) = 0;
  // SetDatabaseType and ValidateCountData.
  virtual void ValidateRecipients(TJobContext& engine) = 0;
  // Writes the template's DATA unchanged to fileName (replacing it); nothing when
  // there is no row.
  virtual std::optional<TemplateRow> ReadTemplate(TJobContext& engine,
                                                  const std::u16string& pluginID,
                                                  const std::u16string& fileName) = 0;
  // The template's merge fields become plain merge fields over the data source's
  // columns (the template is open in Word as `document`).
  virtual void ProcessMergeFields(TJobContext& engine, const LateBound& document) = 0;
  // The record a preview merges with: the document's current entity when it is a
  // record of the main table, else the main table's first record.
  virtual std::u16string GetPreviewEntity(TJobContext& engine) = 0;
  // Creates and fills the job's data source and the status list; the data source's
  // file name.
  virtual std::u16string PopulateDataSource(TJobContext& engine) = 0;
  virtual void CheckAllRecipientsExcluded(TJobContext& engine) = 0;
  // The name of the ad hoc group of failed recipients for a moment, and the group
  // itself (made from the status list's failed entries, if any), named groupName
  // (a new name when empty).
  virtual std::u16string GetIssuesGroupName(TJobContext& engine, DATE moment) = 0;
  virtual void CreateFailedMergeGroup(TJobContext& engine, std::u16string& groupName) = 0;
  // The job's main table (CONTACT, LEAD...), known from LoadMainTable on.
  virtual std::u16string MainTableName() const = 0;
  // The address prompt is needed: the template merges more than two address fields
  // of a CONTACT job whose recipients may have several addresses.
  virtual bool ContinueAddressPrompt(TJobContext& engine) = 0;
  // Label reports of the main table the user may use; -1 when the count has no row.
  virtual int GetAddressLabelPluginCount(TJobContext& engine) = 0;
  // The NAME of a label report.
  virtual std::u16string GetLabelName(TJobContext& engine, const std::u16string& labelID) = 0;
  // The label report's sort fields (the two-column array of the label sort order).
  virtual Variant GetLabelSortFields(TJobContext& engine) = 0;
  // Never throws.
  virtual void CleanUpDataComponents(TJobContext& engine) noexcept = 0;
  // The job's data components, for the steps that write the CRM rows; null when
  // there are none.
  virtual TEngineDataAccess* DataAccess() { return nullptr; }
  // For the fax steps: the first row of a query as texts (Null: empty), none when
  // there is no row; the merging user's details read by GetInitialData.
  virtual std::optional<std::vector<std::u16string>> ReadFirstRow(TJobContext& engine,
                                                                  const TBoundQuery& query) = 0;
  virtual std::u16string UserDetail(std::u16string_view column) = 0;
  // The account managers of the job's accounts into the engine's list, which is
  // emptied first; after CheckAllRecipientsExcluded.
  virtual void GetAccountManagerInfo(TJobContext& engine) { (void)engine; }
  // The job merges with an opportunity or a group of opportunities.
  virtual bool IsOpportunityMerge(TJobContext& engine) {
    (void)engine;
    return false;
  }
};

}  // namespace qdx::engine
