#include "ui/templates/fields/main_table_check.h"

#include "platform/ado/recordset.h"
#include "platform/com/late_bound.h"
#include "shared/qdx_merge_fields.h"
#include "shared/table_entities.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_mgr.h"
#include "ui/templates/fields/field_menu.h"

namespace qdx {
namespace {

constexpr int kWordMergeField = 59;
constexpr char16_t kSelectTables[] =
    u"SELECT TABLENAME, DISPLAYNAME FROM RESYNCTABLEDEFS ORDER BY TABLENAME";

bool sameName(WideStringView a, WideStringView b) {
  return WideCompareText(a, b) == 0;
}

}  // namespace

void CollectMergeFields(IDispatch* document, TQDXMergeFields& fields) {
  const LateBound all(LateBound(ComPtr<IDispatch>(document)).get(u"Fields"));
  const int count = all.get(u"Count").toInt32();
  for (int i = 1; i <= count; ++i) {
    const Variant item = all.call(u"Item", {Variant(i)});
    const LateBound field(item);
    if (field.get(u"Type").toInt32() != kWordMergeField) continue;
    const WideString code = field.object(u"Code").get(u"Text").toString();
    if (WideUpperCase(code).find(u"QDXMERGEFIELD") == WideString::npos) continue;
    fields.AddField(item.toDispatch(), code);
  }
}

WideString GetAddressTable(const TNewDataMgr& newDataMgr, WideStringView mainTable) {
  if (mainTable == u"CONTACT") return u"ADDRESS";
  if (mainTable == u"LEAD") return u"LEAD_ADDRESS";
  const std::shared_ptr<TMMDataMgr> manager = newDataMgr();
  // Bound, not spliced: the main table may come from the template file.
  manager->DoQuery(kSelectAddressTable, {WideString(mainTable)});
  const ado::RecordsetPtr& rs = manager->ADOQuery().Recordset();
  if (!rs || rs->atEOF()) return {};
  const Variant value = rs->field(u"ADDRESSTABLE_NAME").Value();
  return value.vt == VT_NULL ? WideString() : value.toString();
}

bool MergeFieldsMatchMainTable(IDispatch* document, WideStringView mainTable,
                               const TNewDataMgr& newDataMgr) {
  if (!document) return false;
  TQDXMergeFields fields;
  CollectMergeFields(document, fields);
  if (fields.Count() == 0) return true;
  const WideString addressTable = GetAddressTable(newDataMgr, mainTable);
  std::unique_ptr<TTableEntities> entities;
  for (int i = 0; i < fields.Count(); ++i) {
    const TQDXMergeField& field = fields.GetItem(i);
    if (field.Type_ != ftRegular) continue;
    if (!entities) {
      entities = std::make_unique<TTableEntities>();
      const std::shared_ptr<TMMDataMgr> manager = newDataMgr();
      manager->DoQuery(kSelectTables);
      if (const ado::RecordsetPtr& rs = manager->ADOQuery().Recordset())
        entities->LoadFromRecordset(*rs);
    }
    const WideString table = ResolveTableName(*entities, field.Source);
    if (!sameName(table, u"USERINFO") && !sameName(table, mainTable) &&
        !sameName(table, addressTable))
      return false;
  }
  return true;
}

}  // namespace qdx
