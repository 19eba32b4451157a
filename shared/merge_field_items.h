// TMergeFieldItems: the data columns of one merge job. Each template field and
// each column every merge needs (key, names, do-not flags, e-mail or fax) is one
// item with the Word merge-field name that is also its data-source column, and a
// query layout the host turns into SQL:
//
//   |<data path>|<alias>|<Word merge-field name>||<format string>|<format type>|||
//
// (the alias is empty when sent; the host fills it). A data path is the base
// table, a colon, one hop per join, the field: CONTACT:ADDRESSID=ADDRESSID.ADDRESS!CITY
// (from-field, = inner / > left / < right, to-field, a point, to-table, '!').
// Names compare ignoring case. One thread per object.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/types.h"
#include "platform/com/variant.h"

namespace qdx {

class TMainTableFields;
struct TTableAndField;

class EMergeFieldItemsError : public Exception {
 public:
  using Exception::Exception;
};

enum TFieldBaseTable { btMainTable = 0, btAddressTable = 1, btUserInfoTable = 2 };

struct TMergeFieldItem {
  WideString Alias;
  bool Calculated = false;
  bool DoNotFormat = false;
  TFieldBaseTable FieldBaseTable = btMainTable;
  WideString FieldBaseTableName;
  WideString FieldName;
  WideString FormatString;
  int FormatType = 0;
  WideString OriginalWordMergeField;
  WideString PickListCode;
  bool Preserve = false;
  WideString QDQueryLayout;
  WideString SQLFieldName;
  WideString TextAfter;
  WideString TextBefore;
  Variant Value;
  WideString WordMergeFieldCodeText;
  WideString WordMergeFieldName;
  WideString XML;

  // Copies every property but PickListCode, TextAfter, TextBefore and Value.
  void Assign(const TMergeFieldItem& source);
};

// The Word merge-field names of one job, unique ignoring case. A name already
// taken gets the job's next number appended, and the numbered name is taken too,
// so no two columns of the data source share a name.
class TMergeFieldNames {
 public:
  // False when the name is taken already.
  bool Add(WideStringView name);
  // The name itself when free, else name + the next free number of the job; taken.
  WideString MakeUnique(WideStringView name);
  bool Contains(WideStringView name) const;
  // Sorted ignoring case.
  std::vector<WideString> Names() const;
  // The names, one a line, as UTF-16 little-endian text with a byte-order mark.
  void SaveToFile(const std::filesystem::path& path) const;

 private:
  struct Less {
    bool operator()(const WideString& a, const WideString& b) const;
  };
  std::set<WideString, Less> m_names;
  int m_counter = 0;
};

class TMergeFieldItems {
 public:
  TMergeFieldItem& Add();
  TMergeFieldItem& GetItem(int index);
  const TMergeFieldItem& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }

  TMergeFieldItem& AddRequiredItem(WideStringView table, WideStringView field,
                                   TFieldBaseTable baseTable, WideStringView dataPath);
  // The address id and address entity id items, those the main table maps; their
  // names go into names (EMergeFieldItemsError when one is taken).
  void AddAddressKeyFields(const TMainTableFields& map, TMergeFieldNames& names);
  // The columns every merge needs, and for the output type (the engine's
  // OutputType: 0 printer, 1 file, 2 e-mail, 3 fax) its do-not flag and address.
  void AddRequiredFields(const TMainTableFields& map, int outputType, TMergeFieldNames& names);
  static TFieldBaseTable GetFieldBaseTable(const TMainTableFields& map, WideStringView tableName);

  // The data path and the layout of an item from its QDXMergeField element;
  // sets SQLFieldName. EMergeFieldItemsError for another element or a join whose
  // type is not inner, left or right.
  static WideString BuildQueryLayout(TMergeFieldItem& item, WideStringView elementXML);

  int CountAddressItems() const;
  bool HasMainTableItems() const;
  bool HasUserInfoItems() const;
  WideString FindAddressAlias(WideStringView fieldName) const;
  TMergeFieldItem* FindByWordMergeFieldName(WideStringView name);
  std::vector<WideString> GetQueryLayouts(TFieldBaseTable baseTable) const;
  static WideString GetAliasFromLayout(WideStringView layout);
  static WideString GetNameFromLayout(WideStringView layout);
  // A debug listing: a header and one line per item of twelve quoted values,
  // UTF-16 little-endian with a byte-order mark, CR LF line ends.
  void SaveToFile(const std::filesystem::path& path) const;

 private:
  TMergeFieldItem* addRole(const TTableAndField& role, TFieldBaseTable baseTable,
                           TMergeFieldNames& names);
  std::vector<std::unique_ptr<TMergeFieldItem>> m_items;
};

}  // namespace qdx
