// Record-selection formulas in the host report engine's syntax: a field of a table is
// {TABLE.FIELD}, a string is in double quotes with an inner double quote doubled, and
// "in [...]" tests membership. Pure functions; any thread.
#pragma once

#include <vector>

#include "platform/base/types.h"

namespace qdx {

// The value as a string of the report engine, so that no id can change the formula.
WideString ReportFormulaString(WideStringView value);
// "({T.F} = "id")" for one id, "({T.F} in ["a","b"])" for several; empty for none.
WideString RecordIdsFormula(WideStringView table, WideStringView field,
                            const std::vector<WideString>& ids);

}  // namespace qdx
