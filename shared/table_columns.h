// TTableColumns: the columns of a table merge field (caption, width in inches,
// alignment, value format, output position) and their Columns XML, one line:
//
//   <Columns multiCurrency="false|true">
//     <Column width="1.25" alignment="2" formatType="5"
//     formatString="..."><![CDATA[caption]]></Column>...
//   </Columns>
//
// Columns are written in ascending Position. Widths are written with a point and
// read with a point or a comma, so a template moves between locales unchanged.
// Plain values; one thread per object.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/types.h"
#include "shared/mail_merge_const.h"

namespace qdx {

class ETableColumnsError : public Exception {
 public:
  using Exception::Exception;
};

struct TTableColumn {
  TColumnAlignment Alignment = caDefault;
  WideString Caption;
  WideString FormatString;
  TFormatType FormatType = ftNone;
  int Position = 0;
  double Width = 1.0;
};

class TTableColumns {
 public:
  TTableColumns() = default;
  TTableColumns(const TTableColumns& other) { *this = other; }
  TTableColumns& operator=(const TTableColumns& other);

  TTableColumn& Add();
  TTableColumn& GetItem(int index);
  const TTableColumn& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }
  // Removes the item; ETableColumnsError for an index outside the list.
  void Delete(int index);
  // Swaps two items with all their properties, Position included; ETableColumnsError
  // "List index out of bounds (%d)" naming the first index outside the list.
  void Exchange(int index1, int index2);

  WideString GetXML() const;
  // Replaces the content by a Columns element; ETableColumnsError when the text is
  // no such element or lacks multiCurrency. Positions are the columns' order.
  void LoadFromXML(WideStringView xml);

  bool MultiCurrency = false;

 private:
  std::vector<std::unique_ptr<TTableColumn>> m_items;
};

// A column width as written: two decimals and a point, whatever the locale.
WideString FormatWidth(double width);
// A width as read: a point or a comma before the decimals; 1.0 for anything else.
double StrToFloatDot(WideStringView text);

}  // namespace qdx
