#include "ui/framework/leaders_store.h"

#include "shared/wide_string_util.h"

namespace qdx {

const TLeader* TLeaders::FindByID(WideStringView id) const {
  for (const TLeader& leader : m_items)
    if (WideCompareText(leader.ID, id) == 0) return &leader;
  return nullptr;
}

}  // namespace qdx
