// The job's main table: which CRM table a template merges with, read from its
// PLUGIN row, and the field map of that table loaded and checked for the job; the
// table-name resolution through the database's table entities. The map is the
// process's one map: jobs run one at a time and each reloads it. The engine's thread.
#pragma once

#include <filesystem>

#include "platform/base/types.h"

namespace qdx {
class LateBound;
class TMainTableFields;
class TTableEntities;
}  // namespace qdx

namespace qdx::engine {

class TJobContext;
class TEngineDataAccess;

// The process-wide main-table map.
TMainTableFields& MainTableFields();

// The main table of the template the job description names (info, the merge
// document's MailMergeInformation), "CONTACT" when its PLUGIN row names none; 532
// when the template is not there. It becomes the job description's BaseTable.
WideString DetermineMainTableName(TJobContext& engine, TEngineDataAccess& data,
                                  const LateBound& info);

// Loads the map for the job, narrowed to baseTable; 582 when the tables hold nothing
// or do not know mainTable. In debug mode the map is listed in debugFolder.
void LoadMainTableFields(TJobContext& engine, TEngineDataAccess& data, WideStringView baseTable,
                         WideStringView mainTable, const std::filesystem::path& debugFolder);

// The table name for a table name or a display name; entities are loaded on the
// first call that finds the list empty.
WideString ResolveTableName(TEngineDataAccess& data, TTableEntities& entities, WideStringView text);

}  // namespace qdx::engine
