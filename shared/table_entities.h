// TTableEntities: the CRM's tables with their display names, used to turn the
// table part of a template's merge-field name (a table or display name) into a
// table name. Lookups compare ignoring case and do not depend on the order the
// database returned the rows in. One thread per object.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/types.h"

namespace qdx::ado {
class Recordset;
}

namespace qdx {

struct TTableEntity {
  WideString DisplayName;
  WideString TableName;
};

class TTableEntities {
 public:
  enum TFindBy { fbDisplayName, fbTableName };

  // Clears, then one entity per row: column 0 the table name, column 1 the display
  // name (by position); Null gives an empty text.
  void LoadFromRecordset(ado::Recordset& recordset);
  // The first entity whose name of that kind equals text ignoring case; null when none.
  const TTableEntity* Find(WideStringView text, TFindBy by) const;
  TTableEntity& Add();
  const TTableEntity& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }

 private:
  std::vector<std::unique_ptr<TTableEntity>> m_items;
};

// The table name for a table name or display name: the text itself when it is a
// table's name or nobody's display name, else the table of that display name.
WideString ResolveTableName(const TTableEntities& entities, WideStringView text);

}  // namespace qdx
