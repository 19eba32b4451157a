// TCRMJobData: the steps of a job that reach the CRM database, over the engine's
// data access (either transport): data components, the main table and its fields,
// the recipients and their counts, the template row, the template's merge fields,
// the job's data source and the failed-recipients group. One per engine object;
// one apartment thread.
#pragma once

#include <memory>

#include "engine/data/recipient_criteria.h"
#include "engine/data/recipient_selection.h"
#include "engine/job_data.h"
#include "shared/group_info.h"
#include "shared/merge_field_items.h"
#include "shared/table_entities.h"

namespace qdx::engine {

class TEngineDataAccess;

// The count of label reports of a main table the user (or the system) owns, and
// the name of one report.
TBoundQuery LabelCountQuery(const std::u16string& baseTable, const std::u16string& userID);
TBoundQuery LabelNameQuery(const std::u16string& labelID);
// The count of a record's addresses, as THE_COUNT.
TBoundQuery AddressCountQuery(const std::u16string& entityID);
// Whether the job asks the host which of a contact's addresses to merge to: more
// than two of the template's items come from the address table, the main table is
// CONTACT, and the job merges many records or one record with several addresses
// (counted over data).
bool AddressPromptNeeded(TJobContext& engine, TEngineDataAccess& data,
                         const TMergeFieldItems& items, std::u16string_view mainTable);

class TCRMJobData final : public IJobData {
 public:
  TCRMJobData();
  ~TCRMJobData() override;

  void CreateDataComponents(TJobContext& engine) override;
  void LoadMainTable(TJobContext& engine) override;
  InitialData GetInitialData(TJobContext& engine) override;
  void ValidateRecipients(TJobContext& engine) override;
  std::optional<TemplateRow> ReadTemplate(TJobContext& engine, const std::u16string& pluginID,
                                          const std::u16string& fileName) override;
  void ProcessMergeFields(TJobContext& engine, const LateBound& document) override;
  std::u16string GetPreviewEntity(TJobContext& engine) override;
  std::u16string PopulateDataSource(TJobContext& engine) override;
  void CheckAllRecipientsExcluded(TJobContext& engine) override;
  std::u16string GetIssuesGroupName(TJobContext& engine, DATE moment) override;
  void CreateFailedMergeGroup(TJobContext& engine, std::u16string& groupName) override;
  std::u16string MainTableName() const override { return m_mainTable; }
  bool ContinueAddressPrompt(TJobContext& engine) override;
  int GetAddressLabelPluginCount(TJobContext& engine) override;
  std::u16string GetLabelName(TJobContext& engine, const std::u16string& labelID) override;
  Variant GetLabelSortFields(TJobContext& engine) override;
  void CleanUpDataComponents(TJobContext& engine) noexcept override;
  TEngineDataAccess* DataAccess() override { return m_data.get(); }
  std::optional<std::vector<std::u16string>> ReadFirstRow(TJobContext& engine,
                                                          const TBoundQuery& query) override;
  std::u16string UserDetail(std::u16string_view column) override;
  void GetAccountManagerInfo(TJobContext& engine) override;
  bool IsOpportunityMerge(TJobContext& engine) override;

 private:
  // Whether a selection carries the document's id lists: a large group's ids are
  // copied only for the steps that read them.
  enum class IdLists { Read, Left };
  TRecipientSelection Selection(TJobContext& engine, IdLists lists = IdLists::Read) const;
  TEngineDataAccess& Data();

  std::unique_ptr<TEngineDataAccess> m_data;
  std::u16string m_mainTable;
  TGroupInfo m_group;
  TMergeFieldItems m_items;
  TTableEntities m_entities;
  int m_databaseType = 0;
  WideString m_labelSortOrder;    // from the job's data source fill
  TRecipientCriteria m_criteria;  // the recipients, from the same fill, until read
};

}  // namespace qdx::engine
