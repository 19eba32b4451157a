#include "shared/report_formula.h"

namespace qdx {

WideString ReportFormulaString(WideStringView value) {
  WideString out = u"\"";
  for (char16_t c : value) {
    if (c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

WideString RecordIdsFormula(WideStringView table, WideStringView field,
                            const std::vector<WideString>& ids) {
  if (ids.empty()) return {};
  const WideString name = u"{" + WideString(table) + u"." + WideString(field) + u"}";
  if (ids.size() == 1) return u"(" + name + u" = " + ReportFormulaString(ids.front()) + u")";
  WideString list;
  for (const WideString& id : ids) {
    if (!list.empty()) list += u',';
    list += ReportFormulaString(id);
  }
  return u"(" + name + u" in [" + list + u"])";
}

}  // namespace qdx
