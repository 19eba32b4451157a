// The typed readings of a record-set field that the template and library lists make
// of CRM rows: numbers, dates and flags through the value's own conversion, where a
// NULL gives 0 (or false). Any thread.
#pragma once

#include <cstdint>

#include "platform/base/date_time.h"
#include "platform/base/types.h"

namespace qdx {

namespace ado {
class Field;
}

double FieldAsFloat(const ado::Field& field);
std::int32_t FieldAsInteger(const ado::Field& field);
DATE FieldAsDateTime(const ado::Field& field);
// A text is true when it starts with T or Y (either case), a number when it is not 0.
bool FieldAsBoolean(const ado::Field& field);

}  // namespace qdx
