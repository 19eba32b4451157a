#include "shared/table_entities.h"

#include "platform/ado/recordset.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

// The text whole, whatever width the column is declared with: the database holds
// Unicode text in every column.
WideString columnText(ado::Field& field) {
  const Variant value = field.Value();
  if (value.isNull() || value.isEmpty()) return {};
  return value.toString();
}

}  // namespace

void TTableEntities::LoadFromRecordset(ado::Recordset& recordset) {
  m_items.clear();
  if (recordset.atBOF() && recordset.atEOF()) return;
  recordset.MoveFirst();
  for (; !recordset.atEOF(); recordset.MoveNext()) {
    TTableEntity& entity = Add();
    entity.TableName = columnText(recordset.fields().Item(0));
    entity.DisplayName = columnText(recordset.fields().Item(1));
  }
}

const TTableEntity* TTableEntities::Find(WideStringView text, TFindBy by) const {
  for (const auto& entity : m_items) {
    const WideString& name = by == fbDisplayName ? entity->DisplayName : entity->TableName;
    if (WideCompareText(name, text) == 0) return entity.get();
  }
  return nullptr;
}

TTableEntity& TTableEntities::Add() {
  return *m_items.emplace_back(std::make_unique<TTableEntity>());
}

const TTableEntity& TTableEntities::GetItem(int index) const {
  return *m_items.at(static_cast<std::size_t>(index));
}

WideString ResolveTableName(const TTableEntities& entities, WideStringView text) {
  if (entities.Find(text, TTableEntities::fbTableName)) return WideString(text);
  if (const TTableEntity* entity = entities.Find(text, TTableEntities::fbDisplayName))
    return entity->TableName;
  return WideString(text);
}

}  // namespace qdx
