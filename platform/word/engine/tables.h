// Tables of the main story: turning paragraphs of delimited text into a table
// (Word's ConvertToTable), and the table's rows, columns, cells, widths,
// auto-fit and shading as the automation objects reach them. A table is known
// by its w:tbl node; cells keep their text in paragraphs, so converting text
// into a table keeps the story's length (each separator becomes a cell's mark).
// One thread, like the document.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace qdx::word {

class WordDocument;
struct RangeEnds;

struct TableOptions {
  char16_t separator = u'\t';
  int format = 0;  // Word's table format number, 0 for none
  bool applyBorders = true, applyShading = true, applyFont = true, applyColor = true;
  bool applyHeadingRows = true, applyLastRow = false, applyFirstColumn = true,
       applyLastColumn = false;
  bool autoFit = false;
  int autoFitBehavior = 0;       // 0 fixed widths, 1 to the content, 2 to the window
  int defaultTableBehavior = 0;  // 0 plain, 1 with borders and content fit
};

// Turns the paragraphs the range touches into a table, one row per paragraph,
// cells split at the separator; the range then covers the table. Throws
// com::AutomationError when the paragraphs cannot form one table.
pugi::xml_node convertToTable(WordDocument& doc, RangeEnds& range, const TableOptions& options);

std::vector<pugi::xml_node> tableRows(pugi::xml_node table);
std::vector<pugi::xml_node> rowCells(pugi::xml_node row);
int tableColumnCount(pugi::xml_node table);
// The cells of a column (1-based), one per row that reaches it.
std::vector<pugi::xml_node> columnCells(pugi::xml_node table, int column);
// Throws com::AutomationError (the member does not exist) for an index out of range.
pugi::xml_node tableRow(pugi::xml_node table, int row);
pugi::xml_node rowCell(pugi::xml_node row, int cell);

double columnWidth(pugi::xml_node table, int column);  // points
void setColumnWidth(WordDocument& doc, pugi::xml_node table, int column, double points);
void autoFitTable(WordDocument& doc, pugi::xml_node table, int behavior);

// Word's Shading: a texture (wdTexture number) over two colours given as Word's
// BGR colour numbers, -16777216 being automatic.
struct CellShading {
  int texture = 0;
  int foreground = -16777216, background = -16777216;
};
CellShading cellShading(pugi::xml_node cell);
void setCellShading(WordDocument& doc, pugi::xml_node cell, const CellShading& shading);

// The story span of a table part (a cell or a row): from its first paragraph
// to the mark of its last one.
std::pair<std::size_t, std::size_t> tableSpan(WordDocument& doc, pugi::xml_node part);

}  // namespace qdx::word
