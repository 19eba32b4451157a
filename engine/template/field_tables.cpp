#include "engine/template/field_tables.h"

#include <algorithm>

#include "engine/template/special_fields.h"
#include "shared/qdx_merge_fields.h"
#include "shared/table_columns.h"

namespace qdx::engine {

namespace {

// Word's table format for each entry of the field editors' list of formats.
// clang-format off
constexpr int kTableFormats[] = {
    kOwnTableFormat,                 // (Quendrel)
    32, 33, 34,                      // 3D effects 1-3
    4,  5,  6,  7,                   // Classic 1-4
    8,  9,  10,                      // Colorful 1-3
    11, 12, 13, 14, 15,              // Columns 1-5
    35,                              // Contemporary
    36,                              // Elegant
    16, 17, 18, 19, 20, 21, 22, 23,  // Grid 1-8
    24, 25, 26, 27, 28, 29, 30, 31,  // List 1-8
    0,                               // Normal
    37,                              // Professional
    1,  2,  3,                       // Simple 1-3
    38, 39,                          // Subtle 1-2
    40, 41, 42,                      // Web 1-3
};
// clang-format on
constexpr int kAutoFitBehaviors[] = {1, 2};

constexpr int kWordOwnFormat = 21;
constexpr LONG kShadeColour = 15132390;       // light grey
constexpr LONG kAutomaticColour = -16777216;  // wdColorAutomatic

}  // namespace

int TableFormatOfIndex(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kTableFormats))) return kOwnTableFormat;
  return kTableFormats[index];
}

TFieldTable InsertFieldTable(const LateBound& word, const LateBound& range,
                             const std::vector<WideString>& lines, const TQDXMergeField& field,
                             const TTableColumns* columns, int defaultFormatIndex) {
  for (const WideString& line : lines) {
    range.call(u"InsertAfter", {Variant(line)});
    range.call(u"InsertParagraphAfter");
  }
  const int format =
      TableFormatOfIndex(FieldParameterInt(field, u"TableFormat", defaultFormatIndex));
  const bool own = format == kOwnTableFormat;
  const bool autoFit = FieldParameterInt(field, u"AutoFit", 1) != 0;
  const int behaviorIndex = FieldParameterInt(field, u"AutoFitBehavior", 1);
  const int behavior = autoFit ? kAutoFitBehaviors[behaviorIndex == 0 ? 0 : 1] : 0;
  std::vector<NamedArg> options{{u"Separator", Variant(u"|")},
                                {u"Format", Variant(own ? kWordOwnFormat : format)}};
  for (const char16_t* flag :
       {u"ApplyBorders", u"ApplyShading", u"ApplyFont", u"ApplyColor", u"ApplyHeadingRows",
        u"ApplyLastRow", u"ApplyFirstColumn", u"ApplyLastColumn"})
    options.push_back({flag, Variant(own || FieldParameterInt(field, flag, 1) != 0)});
  options.push_back({u"AutoFitBehavior", Variant(behavior)});
  options.push_back({u"DefaultTableBehavior", Variant(autoFit ? 1 : 0)});
  TFieldTable result{LateBound(range.call(u"ConvertToTable", {}, std::move(options))), own};
  const LateBound& table = result.Table;

  if (columns) {
    const LateBound tableColumns = table.object(u"Columns");
    const int count = std::min(columns->Count(), tableColumns.get(u"Count").toInt32());
    for (int i = 1; i <= count; ++i) {
      const TTableColumn& column = columns->GetItem(i - 1);
      const LateBound wordColumn = tableColumns.object(u"Item", {Variant(i)});
      if (!autoFit) wordColumn.put(u"Width", Variant(column.Width * 72.0));
      int alignment = -1;
      if (column.Alignment == caLeftJustify) alignment = 0;
      if (column.Alignment == caRightJustify) alignment = 2;
      if (column.Alignment == caCenter) alignment = 1;
      if (alignment < 0) continue;
      wordColumn.call(u"Select");
      word.object(u"Selection").object(u"ParagraphFormat").put(u"Alignment", Variant(alignment));
    }
  }
  if (autoFit) table.call(u"AutoFitBehavior", {Variant(behavior)});
  return result;
}

void ShadeEvenRows(const LateBound& table, bool withLastRow) {
  const LateBound rows = table.object(u"Rows");
  const int count = rows.get(u"Count").toInt32();
  for (int r = 2; r <= count; r += 2) {
    if (r == count && !withLastRow) break;
    const LateBound shading = rows.object(u"Item", {Variant(r)}).object(u"Shading");
    shading.put(u"Texture", Variant(0));
    shading.put(u"ForegroundPatternColor", Variant(kAutomaticColour));
    shading.put(u"BackgroundPatternColor", Variant(kShadeColour));
  }
}

}  // namespace qdx::engine
