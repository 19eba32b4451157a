// Tables: Table, its Columns and Rows, Cells and their Shading.
#include "platform/word/engine/content.h"
#include "platform/word/server/arguments.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

using com::DispatchMap;

WordDocument& TableRef::live() const {
  WordDocument& d = server::live(state, doc);
  // Compared as handles, never followed: a table removed since is not read.
  for (pugi::xpath_node t : d.mainXml().select_nodes("//w:tbl"))
    if (t.node() == table) return d;
  throw com::AutomationError(err::kNoSuchMember, "The object has been deleted.");
}

namespace {

LONG index(const VARIANT& v) {
  required(v, "Index");
  return number(v, "Index", 0);
}

// A range over a table part, kept in step with later edits.
void putPartRange(VARIANT* r, const TableRef& ref, pugi::xml_node part) {
  WordDocument& d = ref.live();
  const auto span = tableSpan(d, part);
  putObject<WdRange>(r, ref.state, ref.doc, d.newRange(span.first, span.second));
}

}  // namespace

// ---- Table -------------------------------------------------------------------------

const DispatchMap<WdTable>& WdTable::dispatchMap() {
  static const DispatchMap<WdTable> map{QDX_DISP_GET(WdTable, Columns), QDX_DISP_GET(WdTable, Rows),
                                        QDX_DISP_METHOD(WdTable, AutoFitBehavior),
                                        QDX_DISP_GET(WdTable, Range),
                                        QDX_DISP_METHOD(WdTable, Select)};
  return map;
}

HRESULT WdTable::get_Columns(VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    putObject<WdColumns>(r, m_ref);
  });
}

HRESULT WdTable::get_Rows(VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    putObject<WdRows>(r, m_ref);
  });
}

HRESULT WdTable::AutoFitBehavior(VARIANT behavior, VARIANT*) {
  return guarded([&] {
    WordDocument& d = m_ref.live();
    required(behavior, "Behavior");
    autoFitTable(d, m_ref.table, number(behavior, "Behavior", 0));
  });
}

HRESULT WdTable::get_Range(VARIANT* r) {
  return guarded([&] { putPartRange(r, m_ref, m_ref.table); });
}

HRESULT WdTable::Select(VARIANT*) {
  return guarded([&] {
    WordDocument& d = m_ref.live();
    const auto span = tableSpan(d, m_ref.table);
    auto selection = d.selection();
    selection->clearMarks();
    selection->start = span.first;
    selection->end = span.second;
    m_ref.state->activate(m_ref.doc);
  });
}

// ---- Columns -------------------------------------------------------------------------

const DispatchMap<WdColumns>& WdColumns::dispatchMap() {
  static const DispatchMap<WdColumns> map{QDX_DISP_METHOD(WdColumns, Item),
                                          QDX_DISP_GET(WdColumns, Count)};
  return map;
}

HRESULT WdColumns::Item(VARIANT i, VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    const LONG n = index(i);
    if (n < 1 || n > tableColumnCount(m_ref.table))
      throw com::AutomationError(err::kNoSuchMember,
                                 "The requested member of the collection does not exist.");
    putObject<WdColumn>(r, m_ref, static_cast<int>(n));
  });
}

HRESULT WdColumns::get_Count(VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    put(r, Variant(tableColumnCount(m_ref.table)));
  });
}

const DispatchMap<WdColumn>& WdColumn::dispatchMap() {
  static const DispatchMap<WdColumn> map{
      QDX_DISP_GET(WdColumn, Width), QDX_DISP_PUT(WdColumn, Width),
      QDX_DISP_METHOD(WdColumn, SetWidth), QDX_DISP_METHOD(WdColumn, Select),
      QDX_DISP_GET(WdColumn, Index)};
  return map;
}

HRESULT WdColumn::get_Width(VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    put(r, Variant(static_cast<float>(columnWidth(m_ref.table, m_index))));
  });
}

HRESULT WdColumn::put_Width(VARIANT v) {
  return guarded([&] {
    WordDocument& d = m_ref.live();
    double points = 0;
    try {
      points = Variant(deref(v)).toDouble();
    } catch (...) {
      mismatch("Width");
    }
    setColumnWidth(d, m_ref.table, m_index, points);
  });
}

HRESULT WdColumn::SetWidth(VARIANT columnWidth, VARIANT, VARIANT*) {
  return guarded([&] {
    WordDocument& d = m_ref.live();
    required(columnWidth, "ColumnWidth");
    double points = 0;
    try {
      points = Variant(deref(columnWidth)).toDouble();
    } catch (...) {
      mismatch("ColumnWidth");
    }
    // Only this column changes (wdAdjustNone, whatever the ruler style asks).
    setColumnWidth(d, m_ref.table, m_index, points);
  });
}

HRESULT WdColumn::Select(VARIANT*) {
  return guarded([&] {
    WordDocument& d = m_ref.live();
    const auto cells = columnCells(m_ref.table, m_index);
    auto selection = d.selection();
    selection->clearMarks();
    if (!cells.empty()) {
      selection->start = tableSpan(d, cells.front()).first;
      selection->end = tableSpan(d, cells.back()).second;
    }
    selection->table = m_ref.table;
    selection->column = m_index;
    m_ref.state->activate(m_ref.doc);
  });
}

HRESULT WdColumn::get_Index(VARIANT* r) {
  return guarded([&] { put(r, Variant(m_index)); });
}

// ---- Rows and cells ----------------------------------------------------------------------

const DispatchMap<WdRows>& WdRows::dispatchMap() {
  static const DispatchMap<WdRows> map{QDX_DISP_METHOD(WdRows, Item), QDX_DISP_GET(WdRows, Count)};
  return map;
}

HRESULT WdRows::Item(VARIANT i, VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    const LONG n = index(i);
    tableRow(m_ref.table, n);
    putObject<WdRow>(r, m_ref, static_cast<int>(n));
  });
}

HRESULT WdRows::get_Count(VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    put(r, Variant(static_cast<int>(tableRows(m_ref.table).size())));
  });
}

const DispatchMap<WdRow>& WdRow::dispatchMap() {
  static const DispatchMap<WdRow> map{QDX_DISP_GET(WdRow, Range), QDX_DISP_GET(WdRow, Shading),
                                      QDX_DISP_GET(WdRow, Cells), QDX_DISP_GET(WdRow, Index)};
  return map;
}

HRESULT WdRow::get_Range(VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    putPartRange(r, m_ref, tableRow(m_ref.table, m_index));
  });
}

HRESULT WdRow::get_Shading(VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    tableRow(m_ref.table, m_index);
    putObject<WdShading>(r, m_ref, m_index, 0);
  });
}

HRESULT WdRow::get_Cells(VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    tableRow(m_ref.table, m_index);
    putObject<WdCells>(r, m_ref, m_index);
  });
}

HRESULT WdRow::get_Index(VARIANT* r) {
  return guarded([&] { put(r, Variant(m_index)); });
}

const DispatchMap<WdCells>& WdCells::dispatchMap() {
  static const DispatchMap<WdCells> map{QDX_DISP_METHOD(WdCells, Item),
                                        QDX_DISP_GET(WdCells, Count)};
  return map;
}

HRESULT WdCells::Item(VARIANT i, VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    const LONG n = index(i);
    rowCell(tableRow(m_ref.table, m_row), n);
    putObject<WdCell>(r, m_ref, m_row, static_cast<int>(n));
  });
}

HRESULT WdCells::get_Count(VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    put(r, Variant(static_cast<int>(rowCells(tableRow(m_ref.table, m_row)).size())));
  });
}

const DispatchMap<WdCell>& WdCell::dispatchMap() {
  static const DispatchMap<WdCell> map{QDX_DISP_GET(WdCell, Range), QDX_DISP_GET(WdCell, Shading)};
  return map;
}

HRESULT WdCell::get_Range(VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    putPartRange(r, m_ref, rowCell(tableRow(m_ref.table, m_row), m_cell));
  });
}

HRESULT WdCell::get_Shading(VARIANT* r) {
  return guarded([&] {
    m_ref.live();
    rowCell(tableRow(m_ref.table, m_row), m_cell);
    putObject<WdShading>(r, m_ref, m_row, m_cell);
  });
}

// ---- Shading ---------------------------------------------------------------------------

const DispatchMap<WdShading>& WdShading::dispatchMap() {
  static const DispatchMap<WdShading> map{QDX_DISP_GET(WdShading, Texture),
                                          QDX_DISP_PUT(WdShading, Texture),
                                          QDX_DISP_GET(WdShading, ForegroundPatternColor),
                                          QDX_DISP_PUT(WdShading, ForegroundPatternColor),
                                          QDX_DISP_GET(WdShading, BackgroundPatternColor),
                                          QDX_DISP_PUT(WdShading, BackgroundPatternColor)};
  return map;
}

std::vector<pugi::xml_node> WdShading::cells() const {
  m_ref.live();
  pugi::xml_node row = tableRow(m_ref.table, m_row);
  if (m_cell > 0) return {rowCell(row, m_cell)};
  return rowCells(row);
}

HRESULT WdShading::read(int CellShading::*member, VARIANT* r) {
  return guarded([&] {
    const auto all = cells();
    int value = all.empty() ? 0 : cellShading(all.front()).*member;
    for (pugi::xml_node c : all)
      if (cellShading(c).*member != value) value = kUndefined;
    put(r, Variant(value));
  });
}

HRESULT WdShading::write(int CellShading::*member, const VARIANT& v, const char* what) {
  return guarded([&] {
    const LONG value = number(v, what, 0);
    for (pugi::xml_node c : cells()) {
      CellShading s = cellShading(c);
      s.*member = value;
      setCellShading(*m_ref.doc, c, s);
    }
  });
}

HRESULT WdShading::get_Texture(VARIANT* r) {
  return read(&CellShading::texture, r);
}
HRESULT WdShading::put_Texture(VARIANT v) {
  return write(&CellShading::texture, v, "Texture");
}
HRESULT WdShading::get_ForegroundPatternColor(VARIANT* r) {
  return read(&CellShading::foreground, r);
}
HRESULT WdShading::put_ForegroundPatternColor(VARIANT v) {
  return write(&CellShading::foreground, v, "ForegroundPatternColor");
}
HRESULT WdShading::get_BackgroundPatternColor(VARIANT* r) {
  return read(&CellShading::background, r);
}
HRESULT WdShading::put_BackgroundPatternColor(VARIANT v) {
  return write(&CellShading::background, v, "BackgroundPatternColor");
}

}  // namespace qdx::word::server
