// What address labels print: the label layouts a user can choose from and the
// record-selection formulas, in the host report engine's syntax, of the records a
// label run covers. Pure rules apart from the layouts' loader, which runs its query
// through the caller's runner. GUI thread only (runners wait there).
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/dialogs/main_table_info.h"
#include "ui/dialogs/merge_with_loaders.h"

namespace qdx {

class TMailMergeKnownPluginHelper;

// One label layout of the list: its display text and PLUGINID.
struct TLabelLayout {
  WideString Text;
  std::string PluginID;
  bool operator==(const TLabelLayout&) const = default;
};
// The layouts (plug-in type 19, family Labels) for LEAD records or for contacts.
std::vector<TLabelLayout> LoadLabelLayouts(const TLoaderRunner& run,
                                           TMailMergeKnownPluginHelper& helper,
                                           WideStringView entityType);

// Record-selection formulas of the report engine (T the main table, B its bind field,
// S and M its do-not-solicit and do-not-mail fields).
// The current record: {T.B} = "id"; without do-not-solicit records, whose do-not-mail
// field may also be an empty text.
WideString CurrentRecordFormula(const TMainTableInfo& table, WideStringView id,
                                bool excludeDoNotSolicit);
// The main-table records of one related record; the formula unchanged when empty.
WideString RelatedRecordFormula(const TMainTableInfo& table, const std::vector<WideString>& ids,
                                bool excludeDoNotSolicit);
// A main-table group's WHERE text (without the keyword) that leaves out do-not-solicit
// and do-not-mail records of A1.
WideString DoNotSolicitGroupWhere(const TMainTableInfo& table, WideStringView whereSQL);

}  // namespace qdx
