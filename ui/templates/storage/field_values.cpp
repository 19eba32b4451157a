#include "ui/templates/storage/field_values.h"

#include <cmath>

#include "platform/ado/recordset.h"

namespace qdx {

double FieldAsFloat(const ado::Field& field) {
  const Variant value = field.Value();
  if (value.isNull() || value.isEmpty()) return 0;
  return value.toDouble();
}

std::int32_t FieldAsInteger(const ado::Field& field) {
  // Through the number, so that a text column holding "1.0" reads as 1.
  return static_cast<std::int32_t>(std::lround(FieldAsFloat(field)));
}

DATE FieldAsDateTime(const ado::Field& field) {
  const Variant value = field.Value();
  if (value.isNull() || value.isEmpty()) return 0;
  return value.toDate();
}

bool FieldAsBoolean(const ado::Field& field) {
  const Variant value = field.Value();
  if (value.isNull() || value.isEmpty()) return false;
  if (value.vt == VT_BSTR) {
    const std::u16string text = value.toString();
    return !text.empty() &&
           (text[0] == u'T' || text[0] == u't' || text[0] == u'Y' || text[0] == u'y');
  }
  return value.toBool();
}

}  // namespace qdx
