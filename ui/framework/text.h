// The one way windows move text between Qt and the system: QString and the system's
// wide strings hold the same UTF-16 units, so qs and ws lose nothing (no code page is
// involved); tx gives a program's English caption or message in the user's language,
// looked up in the run-time dictionary as wide text. Pure functions, any thread.
#pragma once

#include <QString>

#include "platform/base/types.h"

namespace qdx {

inline QString qs(WideStringView text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline WideString ws(const QString& text) {
  return text.toStdU16String();
}

// An English text of the program (ASCII), translated.
QString tx(const char* text);
// A wide English text (a caption from a table of the system, a name read with its
// table), translated.
QString tx(WideStringView text);

}  // namespace qdx
