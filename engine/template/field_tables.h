// The tables that SQL fields and opportunity product tables put into a merged
// document: lines of cells separated by "|" become a Word table with the field's
// table format, auto-fit, column widths and alignments, and, in the engine's own
// format, shaded even rows. The engine's apartment thread.
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "platform/com/late_bound.h"

namespace qdx {
class TQDXMergeField;
class TTableColumns;
}  // namespace qdx

namespace qdx::engine {

// The table format the engine draws itself (Word's format 21 plus own shading).
inline constexpr int kOwnTableFormat = 43;

struct TFieldTable {
  LateBound Table;
  bool OwnFormat = false;
};

// Writes the lines into the range, one paragraph each, and converts them into a
// table with the field's options; columns may be null (no widths or alignments).
TFieldTable InsertFieldTable(const LateBound& word, const LateBound& range,
                             const std::vector<WideString>& lines, const TQDXMergeField& field,
                             const TTableColumns* columns, int defaultFormatIndex);
// Shades the even rows below the header of an own-format table, the last row
// only when withLastRow.
void ShadeEvenRows(const LateBound& table, bool withLastRow);

}  // namespace qdx::engine
