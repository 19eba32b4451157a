#include "ui/frontend/scripting/excel_calls.h"

#include "platform/com/guid.h"
#include "platform/com/late_bound.h"

namespace qdx {
namespace {

// Excel's application and workbook interfaces: the calls drive only these.
constexpr IID IID_ExcelApplication = makeGuid("{000208D5-0000-0000-C000-000000000046}");
constexpr IID IID_ExcelWorkbook = makeGuid("{000208DA-0000-0000-C000-000000000046}");
constexpr LONG kDatabaseSource = 1;  // a pivot cache over a range

ComPtr<IDispatch> excelObject(const VARIANT& value, const IID& iid) {
  if (value.vt != VT_DISPATCH || !value.pdispVal) return nullptr;
  ComPtr<IDispatch> object;
  if (FAILED(value.pdispVal->QueryInterface(iid, object.putVoid()))) return nullptr;
  return object;
}

}  // namespace

Variant AddPivotTable(const VARIANT& workbook, WideStringView sourceName,
                      WideStringView tableName) {
  const ComPtr<IDispatch> book = excelObject(workbook, IID_ExcelWorkbook);
  if (!book) return Variant::null();
  const LateBound cache = LateBound(book)
                              .object(u"PivotCaches")
                              .object(u"Add", {Variant(static_cast<int>(kDatabaseSource)),
                                               Variant(WideString(sourceName))});
  return cache.call(u"CreatePivotTable",
                    {Variant(u""), Variant(WideString(tableName)), Variant::missing()});
}

Variant ExcelInternationalValue(const VARIANT& application, LONG which) {
  const ComPtr<IDispatch> app = excelObject(application, IID_ExcelApplication);
  if (!app) return Variant::null();
  return LateBound(app).get(u"International", {Variant(static_cast<int>(which))});
}

}  // namespace qdx
