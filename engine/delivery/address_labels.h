// The record-selection formula of a label report: the one recipient of a job, or
// every delivered one, as strings of the report engine.
#pragma once

#include <string>

#include "engine/mail_merge_status.h"

namespace qdx::engine {

// mainTable CONTACT selects by CONTACT.CONTACTID, any other by LEAD.LEADID.
std::u16string LabelSelectionFormula(const TMailMergeStatusList& list,
                                     const std::u16string& mainTable);

}  // namespace qdx::engine
