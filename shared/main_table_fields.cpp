#include "shared/main_table_fields.h"

#include <set>

#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "shared/merge_field_xml.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

bool same(WideStringView a, WideStringView b) {
  return WideCompareText(a, b) == 0;
}

// A column as text; Null counts as empty.
WideString text(ado::Recordset& recordset, std::u16string_view name) {
  const Variant value = recordset.fields().Item(name).Value();
  return value.isNull() || value.isEmpty() ? WideString() : value.toString();
}

// Only an upper-case T is true; Null counts as F.
bool flag(ado::Recordset& recordset, std::u16string_view name) {
  return text(recordset, name) == u"T";
}

}  // namespace

TRelatedTable& TRelatedTables::Add() {
  return *m_items.emplace_back(std::make_unique<TRelatedTable>());
}

const TRelatedTable& TRelatedTables::GetItem(int index) const {
  return *m_items.at(static_cast<std::size_t>(index));
}

bool TRelatedTables::Exists(WideStringView mainTable, WideStringView tableName) const {
  for (const auto& item : m_items)
    if (same(item->MainTable, mainTable) && same(item->TableName, tableName)) return true;
  return false;
}

void TMainTableFields::LoadFromRecordset(ado::Recordset& recordset) {
  Clear();
  if (recordset.atBOF() && recordset.atEOF()) return;
  std::set<WideString> seen;
  for (recordset.MoveFirst(); !recordset.atEOF(); recordset.MoveNext()) {
    const WideString id = text(recordset, u"MM_MAINTABLE_FIELDID");
    if (id.empty()) continue;
    WideString mainTable;
    if (seen.insert(id).second) {
      TMainTableField& field = Add();
      field.AddressTableBindField = text(recordset, u"ADDRESSTABLE_BINDFIELD");
      field.AddressTableSuppMultiAddr = flag(recordset, u"ADDRESSTABLE_SUPPMULTIADDR");
      field.AddressTableName = text(recordset, u"ADDRESSTABLE_NAME");
      field.ContactEquivalentFieldID = WideTrim(text(recordset, u"CONTACT_EQUIVALENT"));
      field.DataPath = text(recordset, u"DATAPATH");
      field.EntityNamePlural = text(recordset, u"ENTITYNAME_PLURAL");
      field.EntityNameSingular = text(recordset, u"ENTITYNAME_SINGULAR");
      field.FieldID = id;
      field.FieldName = text(recordset, u"FIELDNAME");
      field.IsPrimary = flag(recordset, u"ISPRIMARY");
      field.MainTableBindField = text(recordset, u"MAINTABLE_BINDFIELD");
      field.MainTableID = text(recordset, u"MM_MAINTABLEID");
      field.MainTableName = text(recordset, u"MAINTABLE_NAME");
      field.TableName = text(recordset, u"TABLENAME");
      mainTable = field.MainTableName;
    } else {
      mainTable = text(recordset, u"MAINTABLE_NAME");
    }
    const WideString related = text(recordset, u"RELATED_TABLENAME");
    if (!m_related.Exists(mainTable, related)) {
      TRelatedTable& table = m_related.Add();
      table.CanMergeToGroup = flag(recordset, u"CANMERGETOGROUP");
      table.Data = text(recordset, u"DATA");
      table.DisplayName = text(recordset, u"DISPLAYNAME");
      table.MainTable = mainTable;
      table.TableName = related;
    }
  }
}

void TMainTableFields::FilterRecordsFor(WideStringView name) {
  if (name.empty())
    throw EMainTableFieldsError(
        "The TargetMainTableName value has not been defined in FilterRecordsFor.");
  if (!IsMappedMainTable(name))
    throw EMainTableFieldsError(
        "The TargetMainTableName value of \"%s\" does not represent a mapped main table.",
        {FormatArg(wideToAnsi(name))});
  m_target = name;
}

void TMainTableFields::CheckTargetMainTable() const {
  if (m_target.empty())
    throw EMainTableFieldsError("The TargetMainTableName has not been defined.");
}

bool TMainTableFields::IsMappedMainTable(WideStringView name) const {
  if (name.empty()) return false;
  for (const auto& item : m_items)
    if (same(item->MainTableName, name)) return true;
  return false;
}

const TMainTableField* TMainTableFields::FindField(WideStringView table,
                                                   WideStringView field) const {
  CheckTargetMainTable();
  WideString contactFieldID;
  for (const auto& item : m_items) {
    if (!same(item->TableName, table) || !same(item->FieldName, field)) continue;
    if (!same(item->MainTableName, u"CONTACT")) continue;
    if (same(m_target, u"CONTACT")) return item.get();
    contactFieldID = item->FieldID;
    break;
  }
  if (contactFieldID.empty()) return nullptr;
  for (const auto& item : m_items)
    if (same(item->ContactEquivalentFieldID, contactFieldID) && same(item->MainTableName, m_target))
      return item.get();
  return nullptr;
}

TTableAndField TMainTableFields::GetTableAndField(WideStringView table,
                                                  WideStringView field) const {
  TTableAndField answer;
  if (const TMainTableField* found = FindField(table, field)) {
    answer.TableName = found->TableName;
    answer.FieldName = found->FieldName;
    answer.DataPath = found->DataPath;
    answer.MergeFieldName = found->TableName + u"_" + found->FieldName;
    answer.Found = true;
  }
  return answer;
}

WideString TMainTableFields::GetAddressTableName() const {
  const TMainTableField* found = FindField(u"ADDRESS", u"ADDRESSID");
  if (!found) throw EMainTableFieldsError("Unable to determine the Address table to use.");
  return found->AddressTableName;
}

WideString TMainTableFields::GetXML() const {
  WideString xml = u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n<MainTableFields>";
  auto text = [&](const char16_t* name, const WideString& value) {
    xml += u"\r\n\t\t<" + WideString(name) + u">" + mergexml::CData(value) + u"</" + name + u">";
  };
  auto flag = [&](const char16_t* name, bool value) {
    xml +=
        u"\r\n\t\t<" + WideString(name) + u">" + (value ? u"True" : u"False") + u"</" + name + u">";
  };
  for (const auto& field : m_items) {
    xml += u"\r\n\t<MainTableField>";
    text(u"AddressTableBindField", field->AddressTableBindField);
    flag(u"AddressTableSuppMultiAddr", field->AddressTableSuppMultiAddr);
    text(u"AddressTableName", field->AddressTableName);
    text(u"ContactEquivalentFieldID", field->ContactEquivalentFieldID);
    text(u"DataPath", field->DataPath);
    text(u"EntityNamePlural", field->EntityNamePlural);
    text(u"EntityNameSingular", field->EntityNameSingular);
    text(u"FieldID", field->FieldID);
    text(u"FieldName", field->FieldName);
    flag(u"IsPrimary", field->IsPrimary);
    text(u"MainTableBindField", field->MainTableBindField);
    text(u"MainTableID", field->MainTableID);
    text(u"MainTableName", field->MainTableName);
    text(u"TableName", field->TableName);
    xml += u"\r\n\t</MainTableField>";
  }
  return xml + u"\r\n</MainTableFields>";
}

void TMainTableFields::SaveToFile(const std::filesystem::path& path) const {
  mergexml::SaveUtf16File(path, GetXML() + u"\r\n");
}

TMainTableField& TMainTableFields::Add() {
  return *m_items.emplace_back(std::make_unique<TMainTableField>());
}

const TMainTableField& TMainTableFields::GetItem(int index) const {
  return *m_items.at(static_cast<std::size_t>(index));
}

void TMainTableFields::Clear() {
  m_items.clear();
  m_related.Clear();
}

}  // namespace qdx
