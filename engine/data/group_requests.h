// The engine's group and preview questions: the SQL parts of a group asked of the
// host (stored in the group description with the FROM part in the database's
// dialect and the string parameters sized from the database), the group's sort
// order for the data request, and the record a preview merges with. The engine's
// thread.
#pragma once

#include "platform/base/types.h"

namespace qdx {
class TGroupInfo;
class TMainTableFields;
}  // namespace qdx

namespace qdx::engine {

class TJobContext;
class TEngineDataAccess;

// 539 without a group id or for a refused answer, 549 for a refusal without any
// error text; a failure while storing the answer becomes 536.
void GetGroupSQL(TJobContext& engine, TEngineDataAccess& data, TGroupInfo& group,
                 WideStringView groupID);
WideString GetCrystalOrderBySQL(TJobContext& engine, WideStringView groupID);

// The document's current entity id when it suits the main table, otherwise the
// main table's first record (534 when it has none).
WideString GetPreviewEntity(TJobContext& engine, TEngineDataAccess& data,
                            const TMainTableFields& map, WideStringView mainTable,
                            WideStringView currentEntityID);

}  // namespace qdx::engine
