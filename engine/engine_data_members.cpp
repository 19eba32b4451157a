// The engine object's data members, made on first use.
#include "engine/data_access.h"
#include "engine/mail_merge_engine.h"
#include "engine/mail_merge_status.h"
#include "shared/group_info.h"
#include "shared/table_entities.h"

namespace qdx::engine {

TGroupInfo& TMailMergeEngine::GroupInfo() {
  if (!m_groupInfo) m_groupInfo = std::make_unique<TGroupInfo>();
  return *m_groupInfo;
}

TEngineDataAccess& TMailMergeEngine::DataAccess() {
  if (!m_dataAccess) {
    m_dataAccess = std::make_unique<TEngineDataAccess>(*this);
    m_dataAccess->GroupInfo = &GroupInfo();
  }
  return *m_dataAccess;
}

TMailMergeStatusList& TMailMergeEngine::StatusList() {
  if (!m_statusList) m_statusList = std::make_unique<TMailMergeStatusList>();
  return *m_statusList;
}

TTableEntities& TMailMergeEngine::TableEntities() {
  if (!m_tableEntities) m_tableEntities = std::make_unique<TTableEntities>();
  return *m_tableEntities;
}

}  // namespace qdx::engine
