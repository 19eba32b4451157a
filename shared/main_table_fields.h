// TMainTableFields: how each CRM main table (CONTACT, LEAD...) maps the fields a
// merge needs, from MM_MAINTABLE, MM_MAINTABLE_FIELD and MM_MAINTABLE_REL. Every
// field is tied to the CONTACT field it stands for, so a role is named by its
// CONTACT identity ("CONTACT", "EMAIL") and answered with the target main table's
// own table, column and data path. Names compare ignoring case. One thread per
// object.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/types.h"

namespace qdx::ado {
class Recordset;
}

namespace qdx {

class EMainTableFieldsError : public Exception {
 public:
  using Exception::Exception;
};

struct TMainTableField {
  WideString AddressTableBindField;
  bool AddressTableSuppMultiAddr = false;
  WideString AddressTableName;
  WideString ContactEquivalentFieldID;
  WideString DataPath;
  WideString EntityNamePlural;
  WideString EntityNameSingular;
  WideString FieldID;
  WideString FieldName;
  bool IsPrimary = false;
  WideString MainTableBindField;
  WideString MainTableID;
  WideString MainTableName;
  WideString TableName;
};

struct TRelatedTable {
  bool CanMergeToGroup = false;
  WideString Data;
  WideString DisplayName;
  WideString MainTable;
  WideString TableName;
};

class TRelatedTables {
 public:
  TRelatedTable& Add();
  const TRelatedTable& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }
  bool Exists(WideStringView mainTable, WideStringView tableName) const;

 private:
  std::vector<std::unique_ptr<TRelatedTable>> m_items;
};

// The answer of a role lookup; Found false leaves the texts empty.
struct TTableAndField {
  WideString TableName;
  WideString FieldName;
  WideString DataPath;
  WideString MergeFieldName;  // TableName_FieldName, the merge data's column
  bool Found = false;
};

class TMainTableFields {
 public:
  // Clears, then one field per distinct MM_MAINTABLE_FIELDID and one related table
  // per distinct (main table, related table).
  void LoadFromRecordset(ado::Recordset& recordset);
  void FilterRecordsFor(WideStringView name);
  void CheckTargetMainTable() const;
  bool IsMappedMainTable(WideStringView name) const;
  const TMainTableField* FindField(WideStringView table, WideStringView field) const;
  TTableAndField GetTableAndField(WideStringView table, WideStringView field) const;
  WideString GetAddressTableName() const;

  // The roles the engine asks for.
  TTableAndField AddressID() const { return GetTableAndField(u"ADDRESS", u"ADDRESSID"); }
  TTableAndField AddressEntityID() const { return GetTableAndField(u"ADDRESS", u"ENTITYID"); }
  TTableAndField Account() const { return GetTableAndField(u"CONTACT", u"ACCOUNT"); }
  TTableAndField AccountID() const { return GetTableAndField(u"CONTACT", u"ACCOUNTID"); }
  TTableAndField ContactID() const { return GetTableAndField(u"CONTACT", u"CONTACTID"); }
  TTableAndField DoNotEmail() const { return GetTableAndField(u"CONTACT", u"DONOTEMAIL"); }
  TTableAndField DoNotFax() const { return GetTableAndField(u"CONTACT", u"DONOTFAX"); }
  TTableAndField DoNotMail() const { return GetTableAndField(u"CONTACT", u"DONOTMAIL"); }
  TTableAndField DoNotSolicit() const { return GetTableAndField(u"CONTACT", u"DONOTSOLICIT"); }
  TTableAndField Email() const { return GetTableAndField(u"CONTACT", u"EMAIL"); }
  TTableAndField Fax() const { return GetTableAndField(u"CONTACT", u"FAX"); }
  TTableAndField FirstName() const { return GetTableAndField(u"CONTACT", u"FIRSTNAME"); }
  TTableAndField LastName() const { return GetTableAndField(u"CONTACT", u"LASTNAME"); }
  TTableAndField WorkPhone() const { return GetTableAndField(u"CONTACT", u"WORKPHONE"); }

  // The map as XML for debugging: a declaration, then one element per field with
  // one child per property in declaration order (texts in CDATA, flags True or
  // False), TAB-indented, CR LF between lines.
  WideString GetXML() const;
  // GetXML and a CR LF as UTF-16 little-endian text with a byte-order mark.
  void SaveToFile(const std::filesystem::path& path) const;

  TMainTableField& Add();
  const TMainTableField& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear();

  TRelatedTables& RelatedTables() { return m_related; }
  const WideString& TargetMainTableName() const { return m_target; }

 private:
  std::vector<std::unique_ptr<TMainTableField>> m_items;
  TRelatedTables m_related;
  WideString m_target;
};

}  // namespace qdx
