#include "platform/word/engine/tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/word/engine/document.h"
#include "platform/word/engine/word_error.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word {

namespace {

constexpr int kAutomaticColour = -16777216;  // wdColorAutomatic
constexpr int kFallbackTextWidth = 9026;     // twips: A4 with one-inch margins

struct TextureName {
  int texture;
  const char* name;
};
constexpr TextureName kTextures[] = {
    {0, "clear"},   {1000, "solid"}, {50, "pct5"},   {100, "pct10"}, {125, "pct12"},
    {150, "pct15"}, {200, "pct20"},  {250, "pct25"}, {300, "pct30"}, {350, "pct35"},
    {375, "pct37"}, {400, "pct40"},  {450, "pct45"}, {500, "pct50"}, {550, "pct55"},
    {600, "pct60"}, {625, "pct62"},  {650, "pct65"}, {700, "pct70"}, {750, "pct75"},
    {800, "pct80"}, {850, "pct85"},  {875, "pct87"}, {900, "pct90"}, {950, "pct95"},
};

pugi::xml_node nextElement(pugi::xml_node n) {
  n = n.next_sibling();
  while (n && n.type() != pugi::node_element) n = n.next_sibling();
  return n;
}

void setAttr(pugi::xml_node n, const char* name, const std::string& value) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) a = n.append_attribute(name);
  a = value.c_str();
}

void setWidth(pugi::xml_node parent, const char* element, const char* type, long w,
              std::initializer_list<const char*> order) {
  pugi::xml_node e = orderedChild(parent, element, order);
  setAttr(e, "w:w", std::to_string(w));
  setAttr(e, "w:type", type);
}

// The width text may take: the last section's page less its margins.
long textWidth(pugi::xml_node table) {
  pugi::xml_node body = table;
  while (body && !isElement(body, "w:body")) body = body.parent();
  pugi::xml_node sect = body.child("w:sectPr");
  const long page = sect.child("w:pgSz").attribute("w:w").as_int(0);
  const long left = sect.child("w:pgMar").attribute("w:left").as_int(0);
  const long right = sect.child("w:pgMar").attribute("w:right").as_int(0);
  return page - left - right > 720 ? page - left - right : kFallbackTextWidth;
}

std::string colourText(int colour) {
  if (colour == kAutomaticColour) return "auto";
  if (colour < 0 || colour > 0xFFFFFF)
    throw com::AutomationError(err::kBadArgument, "The value is out of range.");
  // Word's colour numbers are blue-green-red; the file holds red-green-blue.
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return hex;
}

int colourNumber(const char* text) {
  if (!*text || std::strcmp(text, "auto") == 0) return kAutomaticColour;
  const long rgb = std::strtol(text, nullptr, 16);
  return static_cast<int>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

void setBorders(pugi::xml_node tblPr) {
  pugi::xml_node borders = orderedChild(tblPr, "w:tblBorders", kTablePropertyOrder);
  for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
    pugi::xml_node b = borders.append_child(side);
    b.append_attribute("w:val") = "single";
    b.append_attribute("w:sz") = "4";
    b.append_attribute("w:space") = "0";
    b.append_attribute("w:color") = "auto";
  }
}

void makeBold(pugi::xml_node part) {
  for (pugi::xpath_node x : part.select_nodes(".//w:r")) {
    pugi::xml_node r = x.node();
    pugi::xml_node rPr = r.child("w:rPr");
    if (!rPr) rPr = r.prepend_child("w:rPr");
    orderedChild(rPr, "w:b", kRunPropertyOrder);
  }
}

void checkConvertible(const std::vector<pugi::xml_node>& paras) {
  if (paras.empty()) throw com::AutomationError(err::kNotAvailable, "There is no text to convert.");
  for (std::size_t i = 0; i < paras.size(); ++i) {
    if (paras[i].child("w:pPr").child("w:sectPr"))
      throw com::AutomationError(err::kNotAvailable, "A table cannot hold a section break.");
    if (i + 1 < paras.size() && nextElement(paras[i]) != paras[i + 1])
      throw com::AutomationError(err::kNotAvailable,
                                 "The text to convert must be paragraphs that follow each other.");
  }
}

// A table cannot sit inside a paragraph: a range that begins or ends within one
// has the paragraph split there, so that the text before and after it stays in
// paragraphs of its own instead of going into the first or last cell. The end
// goes first, so that the start's position holds.
void splitAroundRange(WordDocument& doc, RangeEnds& range) {
  if (range.start >= range.end) return;
  Story& story = doc.story();
  // A cut inside a field's result would cut the field in two; such a range
  // converts whole paragraphs, as before.
  auto inField = [&](std::size_t pos) {
    const pugi::xml_node key = story.fieldAt(pos);
    const auto span = key ? story.fieldSpan(key) : std::nullopt;
    return span && span->first < pos;
  };
  auto splitAt = [&](std::size_t pos) {
    if (inField(pos)) return false;
    RangeEnds mark;
    mark.start = mark.end = pos;
    doc.setText(mark, u"\r");
    return true;
  };
  const std::vector<pugi::xml_node> paras = story.paragraphsIn(range.start, range.end);
  if (paras.empty()) return;
  const auto last = story.paragraphSpan(paras.back());
  // Text after the end, before the last paragraph's mark.
  if (last && range.end > last->first && range.end + 1 < last->second) splitAt(range.end);
  const auto first = story.paragraphSpan(paras.front());
  // Text before the start; a range that starts on a mark leaves it as it was.
  if (first && range.start > first->first && range.start + 1 < first->second) {
    // The new mark ends the paragraph before the table; the range begins after it
    // (a range the document tracks has moved its end already, a local one has not).
    const std::size_t start = range.start, end = range.end;
    if (splitAt(start)) {
      range.start = start + 1;
      range.end = end + 1;
    }
  }
}

}  // namespace

std::vector<pugi::xml_node> tableRows(pugi::xml_node table) {
  std::vector<pugi::xml_node> rows;
  for (pugi::xml_node r : table.children("w:tr")) rows.push_back(r);
  return rows;
}

std::vector<pugi::xml_node> rowCells(pugi::xml_node row) {
  std::vector<pugi::xml_node> cells;
  for (pugi::xml_node c : row.children("w:tc")) cells.push_back(c);
  return cells;
}

int tableColumnCount(pugi::xml_node table) {
  int n = 0;
  for (pugi::xml_node c : table.child("w:tblGrid").children("w:gridCol")) {
    (void)c;
    ++n;
  }
  return n;
}

std::vector<pugi::xml_node> columnCells(pugi::xml_node table, int column) {
  std::vector<pugi::xml_node> cells;
  for (pugi::xml_node row : tableRows(table)) {
    int at = 1;
    for (pugi::xml_node c : rowCells(row)) {
      const int span =
          std::max(1, c.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1));
      if (column >= at && column < at + span) {
        cells.push_back(c);
        break;
      }
      at += span;
    }
  }
  return cells;
}

pugi::xml_node tableRow(pugi::xml_node table, int row) {
  const auto rows = tableRows(table);
  if (row < 1 || row > static_cast<int>(rows.size()))
    throw com::AutomationError(err::kNoSuchMember,
                               "The requested member of the collection does not exist.");
  return rows[row - 1];
}

pugi::xml_node rowCell(pugi::xml_node row, int cell) {
  const auto cells = rowCells(row);
  if (cell < 1 || cell > static_cast<int>(cells.size()))
    throw com::AutomationError(err::kNoSuchMember,
                               "The requested member of the collection does not exist.");
  return cells[cell - 1];
}

double columnWidth(pugi::xml_node table, int column) {
  int i = 1;
  for (pugi::xml_node c : table.child("w:tblGrid").children("w:gridCol"))
    if (i++ == column) return c.attribute("w:w").as_int(0) / 20.0;
  throw com::AutomationError(err::kNoSuchMember,
                             "The requested member of the collection does not exist.");
}

void setColumnWidth(WordDocument& doc, pugi::xml_node table, int column, double points) {
  if (!(points >= 0 && points <= 1584))  // Word's limit: 22 inches
    throw com::AutomationError(err::kBadArgument, "The value is out of range.");
  const long twips = std::lround(points * 20);
  long total = 0;
  int i = 1;
  bool found = false;
  for (pugi::xml_node c : table.child("w:tblGrid").children("w:gridCol")) {
    if (i++ == column) {
      setAttr(c, "w:w", std::to_string(twips));
      found = true;
    }
    total += c.attribute("w:w").as_int(0);
  }
  if (!found)
    throw com::AutomationError(err::kNoSuchMember,
                               "The requested member of the collection does not exist.");
  for (pugi::xml_node cell : columnCells(table, column)) {
    pugi::xml_node tcPr = cell.child("w:tcPr");
    if (!tcPr) tcPr = cell.prepend_child("w:tcPr");
    setWidth(tcPr, "w:tcW", "dxa", twips, kCellPropertyOrder);
  }
  pugi::xml_node tblPr = table.child("w:tblPr");
  if (std::strcmp(tblPr.child("w:tblW").attribute("w:type").value(), "dxa") == 0)
    setWidth(tblPr, "w:tblW", "dxa", total, kTablePropertyOrder);
  doc.noteEdit(0, 0, 0);
}

void autoFitTable(WordDocument& doc, pugi::xml_node table, int behavior) {
  if (behavior < 0 || behavior > 2)
    throw com::AutomationError(err::kBadArgument, "The value is out of range.");
  pugi::xml_node tblPr = table.child("w:tblPr");
  std::vector<long> grid;
  for (pugi::xml_node c : table.child("w:tblGrid").children("w:gridCol"))
    grid.push_back(c.attribute("w:w").as_int(0));
  long total = 0;
  for (long w : grid) total += w;
  const int columns = std::max<int>(1, static_cast<int>(grid.size()));
  if (behavior == 0)
    setWidth(tblPr, "w:tblW", "dxa", total, kTablePropertyOrder);
  else if (behavior == 1)
    setWidth(tblPr, "w:tblW", "auto", 0, kTablePropertyOrder);
  else
    setWidth(tblPr, "w:tblW", "pct", 5000, kTablePropertyOrder);
  setAttr(orderedChild(tblPr, "w:tblLayout", kTablePropertyOrder), "w:type",
          behavior == 0 ? "fixed" : "autofit");
  for (pugi::xml_node row : tableRows(table)) {
    int i = 0;
    for (pugi::xml_node cell : rowCells(row)) {
      pugi::xml_node tcPr = cell.child("w:tcPr");
      if (!tcPr) tcPr = cell.prepend_child("w:tcPr");
      if (behavior == 0)
        setWidth(tcPr, "w:tcW", "dxa",
                 i < columns && i < static_cast<int>(grid.size()) ? grid[i] : 0,
                 kCellPropertyOrder);
      else if (behavior == 1)
        setWidth(tcPr, "w:tcW", "auto", 0, kCellPropertyOrder);
      else
        setWidth(tcPr, "w:tcW", "pct", 5000 / columns, kCellPropertyOrder);
      ++i;
    }
  }
  doc.noteEdit(0, 0, 0);
}

CellShading cellShading(pugi::xml_node cell) {
  pugi::xml_node shd = cell.child("w:tcPr").child("w:shd");
  CellShading s;
  const char* val = shd.attribute("w:val").value();
  for (const TextureName& t : kTextures)
    if (std::strcmp(t.name, val) == 0) s.texture = t.texture;
  s.foreground = colourNumber(shd.attribute("w:color").value());
  s.background = colourNumber(shd.attribute("w:fill").value());
  return s;
}

void setCellShading(WordDocument& doc, pugi::xml_node cell, const CellShading& shading) {
  const char* texture = nullptr;
  for (const TextureName& t : kTextures)
    if (t.texture == shading.texture) texture = t.name;
  if (!texture) throw com::AutomationError(err::kBadArgument, "The value is out of range.");
  const std::string fg = colourText(shading.foreground), bg = colourText(shading.background);
  pugi::xml_node tcPr = cell.child("w:tcPr");
  if (!tcPr) tcPr = cell.prepend_child("w:tcPr");
  pugi::xml_node shd = orderedChild(tcPr, "w:shd", kCellPropertyOrder);
  setAttr(shd, "w:val", texture);
  setAttr(shd, "w:color", fg);
  setAttr(shd, "w:fill", bg);
  doc.noteEdit(0, 0, 0);
}

std::pair<std::size_t, std::size_t> tableSpan(WordDocument& doc, pugi::xml_node part) {
  pugi::xpath_node_set paras = part.select_nodes(".//w:p");
  if (paras.empty()) throw com::AutomationError(err::kNoSuchMember, "The object has been deleted.");
  const auto first = doc.story().paragraphSpan(paras.first().node());
  const auto last = doc.story().paragraphSpan(paras[paras.size() - 1].node());
  if (!first || !last)
    throw com::AutomationError(err::kNoSuchMember, "The object has been deleted.");
  return {first->first, last->second};
}

pugi::xml_node convertToTable(WordDocument& doc, RangeEnds& range, const TableOptions& options) {
  Story& story = doc.story();
  // Checked before the split too, so that a refused range leaves the text as it was.
  checkConvertible(story.paragraphsIn(range.start, range.end));
  splitAroundRange(doc, range);
  std::vector<pugi::xml_node> paras = story.paragraphsIn(range.start, range.end);
  checkConvertible(paras);
  // Cells per row: the separators in plain text (not inside fields).
  std::vector<std::vector<std::size_t>> separators;
  std::size_t columns = 1;
  for (pugi::xml_node p : paras) {
    const auto span = story.paragraphSpan(p);
    std::vector<std::size_t> at;
    const std::u16string text = story.textOf(span->first, span->second - 1);
    for (std::size_t k = 0; k < text.size(); ++k)
      if (text[k] == options.separator && !story.fieldAt(span->first + k))
        at.push_back(span->first + k);
    columns = std::max(columns, at.size() + 1);
    separators.push_back(std::move(at));
  }
  // From the last row back, so that earlier positions hold: each separator
  // becomes a paragraph mark, and short rows get empty cells at their end.
  std::vector<std::size_t> cellsPerRow;
  for (std::size_t i = paras.size(); i-- > 0;) {
    const auto span = story.paragraphSpan(paras[i]);
    for (std::size_t pad = separators[i].size() + 1; pad < columns; ++pad) {
      RangeEnds mark;
      mark.start = mark.end = span->second - 1;
      doc.setText(mark, u"\r");
    }
    for (auto it = separators[i].rbegin(); it != separators[i].rend(); ++it) {
      RangeEnds sep;
      sep.start = *it;
      sep.end = *it + 1;
      doc.setText(sep, u"\r");
    }
  }
  // The cell paragraphs, in order, from the first row's start.
  pugi::xml_node first = paras.front();
  std::vector<pugi::xml_node> cellParas;
  for (pugi::xml_node p = first; p && cellParas.size() < paras.size() * columns; p = nextElement(p))
    cellParas.push_back(p);
  if (cellParas.size() != paras.size() * columns)
    throw com::AutomationError(err::kCommandFailed, "The text could not be converted to a table.");

  const long width = textWidth(first);
  const long columnTwips = width / static_cast<long>(columns);
  const int behavior = options.autoFit ? options.autoFitBehavior : 0;
  const bool formatted = options.format != 0;

  pugi::xml_node table = first.parent().insert_child_before("w:tbl", first);
  pugi::xml_node tblPr = table.append_child("w:tblPr");
  if (options.defaultTableBehavior == 1 || (formatted && options.applyBorders)) setBorders(tblPr);
  pugi::xml_node look = orderedChild(tblPr, "w:tblLook", kTablePropertyOrder);
  const bool heading = formatted && options.applyHeadingRows;
  look.append_attribute("w:firstRow") = heading ? "1" : "0";
  look.append_attribute("w:lastRow") = formatted && options.applyLastRow ? "1" : "0";
  look.append_attribute("w:firstColumn") = formatted && options.applyFirstColumn ? "1" : "0";
  look.append_attribute("w:lastColumn") = formatted && options.applyLastColumn ? "1" : "0";
  look.append_attribute("w:noHBand") = "0";
  look.append_attribute("w:noVBand") = "1";
  pugi::xml_node grid = table.append_child("w:tblGrid");
  for (std::size_t c = 0; c < columns; ++c)
    grid.append_child("w:gridCol").append_attribute("w:w") = std::to_string(columnTwips).c_str();
  for (std::size_t r = 0; r < paras.size(); ++r) {
    pugi::xml_node row = table.append_child("w:tr");
    if (r == 0 && heading) row.append_child("w:trPr").append_child("w:tblHeader");
    for (std::size_t c = 0; c < columns; ++c) {
      pugi::xml_node cell = row.append_child("w:tc");
      cell.append_child("w:tcPr");
      cell.append_move(cellParas[r * columns + c]);
    }
    if (r == 0 && heading && options.applyFont) makeBold(row);
    if (r + 1 == paras.size() && r > 0 && formatted && options.applyLastRow && options.applyFont)
      makeBold(row);
  }
  if (heading && options.applyShading)
    for (pugi::xml_node cell : rowCells(tableRows(table).front())) {
      pugi::xml_node shd = orderedChild(cell.child("w:tcPr"), "w:shd", kCellPropertyOrder);
      shd.append_attribute("w:val") = "clear";
      shd.append_attribute("w:color") = "auto";
      shd.append_attribute("w:fill") = options.applyColor ? "D9D9D9" : "auto";
    }
  doc.noteEdit(0, 0, 0);
  autoFitTable(doc, table, behavior);

  // A table cannot end a story or a cell: a paragraph follows it.
  const auto span = tableSpan(doc, table);
  pugi::xml_node after = nextElement(table);
  if (!isElement(after, "w:p")) {
    table.parent().insert_child_after("w:p", table);
    doc.noteEdit(span.second, 0, 1);
  }
  range.clearMarks();
  range.start = span.first;
  range.end = span.second;
  return table;
}

}  // namespace qdx::word
