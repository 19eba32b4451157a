// The two Excel calls page script makes through the scripting object, late-bound on
// the application or workbook it hands over: a pivot table over a named range, and one
// of the application's international settings. Anything that is not Excel's object
// gives null; Excel's own failures raise. The caller's apartment thread.
#pragma once

#include "platform/base/types.h"
#include "platform/com/variant.h"

namespace qdx {

// PivotCaches.Add(a range source, sourceName).CreatePivotTable("", tableName).
Variant AddPivotTable(const VARIANT& workbook, WideStringView sourceName, WideStringView tableName);
// Application.International(which).
Variant ExcelInternationalValue(const VARIANT& application, LONG which);

}  // namespace qdx
