// What the providers' sessions share: text lengths as the platform counts them,
// the typing of expression columns from their values, the choice of the bound
// value for each parameter marker, the width check of a batch update's texts and
// the cursor over rows a session made itself and the list of a session's open
// cursors. Internal to the data-access layer;
// plain functions, any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/dialect.h"
#include "platform/ado/provider.h"

namespace qdx::ado {

// Text length as the platform counts it: UTF-16 code units.
size_t utf16Length(std::string_view utf8);
bool isTextType(DataTypeEnum t);

// Expression columns (definedSize 0 and no base column) take the type of their values.
void typeFromValues(std::vector<ColumnInfo>& cinfo, std::span<const std::vector<DbValue>> rows);

// The value for each marker of a statement, in marker order. A marker's name (with or
// without its ':' / '@' mark; empty for '?') binds by name, case-insensitively; unnamed
// markers take the values in order, and so does a named marker when the value at its
// position has no name. A named marker left without a value fails as a missing one.
std::vector<const BoundValue*> chooseBoundValues(const std::vector<std::string>& markerNames,
                                                 const std::vector<BoundValue>& params);

// The arguments of a procedure call: literals as written, placeholders from params.
std::vector<DbValue> procedureArguments(const TranslatedStatement& st,
                                        const std::vector<BoundValue>& params);

// Refuses a text longer than its column's declared width before it is written, as a
// multiple-step error that names the column. source names the provider.
void checkTextWidths(const std::vector<ColumnInfo>& tableColumns,
                     const std::vector<std::string>& columns, const std::vector<DbValue>& values,
                     const char16_t* source, std::int32_t nativeError);

// Counts the rows of a result as a session loads them against its bounds.
class LoadedRows {
 public:
  explicit LoadedRows(const ResultBounds& bounds) : m_bounds(bounds) {}
  // Counts the row just read; raises ResultTooLarge when it passes a bound. The
  // bytes are those of its texts and binaries, which no answer made of the rows
  // holds in fewer; the row bound caps the other values.
  void count(const std::vector<DbValue>& row);

 private:
  ResultBounds m_bounds;
  std::uint64_t m_rows = 0;
  std::uint64_t m_bytes = 0;
};

// A procedure's rows, which the session makes itself, handed out one at a time.
// Running it again would hand out new keys, so restart reads the same rows.
class ResultCursor final : public RowCursor {
 public:
  explicit ResultCursor(ResultSet rows) : m_rows(std::move(rows)) {}
  const std::vector<ColumnInfo>& columns() const override { return m_rows.columns; }
  bool next() override;
  void read(std::vector<DbValue>& row) override { row = m_rows.rows[m_current]; }
  void restart() override { m_next = 0; }

 private:
  ResultSet m_rows;
  size_t m_next = 0;
  size_t m_current = 0;
};

// The cursors a session has open, closed with it so that their record sets then
// report it closed. A cursor's close() takes it off the list.
template <class Cursor>
class OpenCursors {
 public:
  void add(Cursor* cursor) { m_cursors.push_back(cursor); }
  void remove(Cursor* cursor) {
    m_cursors.erase(std::find(m_cursors.begin(), m_cursors.end(), cursor));
  }
  void closeAll() {
    while (!m_cursors.empty()) m_cursors.back()->close();
  }

 private:
  std::vector<Cursor*> m_cursors;
};

}  // namespace qdx::ado
