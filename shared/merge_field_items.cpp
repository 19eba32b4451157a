#include "shared/merge_field_items.h"

#include "platform/base/code_page.h"
#include "shared/main_table_fields.h"
#include "shared/merge_field_xml.h"
#include "shared/merge_text_util.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

bool same(WideStringView a, WideStringView b) {
  return WideCompareText(a, b) == 0;
}

WideString decimal(int value) {
  return ansiToWide(std::to_string(value));
}

WideString withoutAtSigns(WideStringView text) {
  WideString out;
  for (WCHAR c : text)
    if (c != u'@') out += c;
  return out;
}

// One hop of a data path: from-field, join character, to-field, '.', to-table, '!'.
WideString hopOf(const pugi::xml_node& join, const TMergeFieldItem& item) {
  const WideString type = mergexml::Attribute(join, "type");
  WCHAR character = 0;
  switch (type.empty() ? u'\0' : type.front()) {
    case u'I':
    case u'i':
      character = u'=';
      break;
    case u'L':
    case u'l':
      character = u'>';
      break;
    case u'R':
    case u'r':
      character = u'<';
      break;
    default:
      // Without a known type the path would carry a character the host cannot read.
      throw EMergeFieldItemsError(
          "The join type \"%s\" of the merge field \"%s\" is not inner, left or right.",
          {FormatArg(wideToAnsi(type)), FormatArg(wideToAnsi(item.WordMergeFieldName))});
  }
  const pugi::xml_node to = join.child("To");
  return mergexml::Attribute(join.child("From"), "field") + character +
         mergexml::Attribute(to, "field") + u"." + mergexml::Attribute(to, "table") + u"!";
}

// A value of the listing: in double quotes, inner quotes doubled and line breaks
// and tabs dropped when asked.
WideString csvValue(WideStringView text, bool clean = false) {
  WideString out = u"\"";
  for (WCHAR c : text) {
    if (clean && (c == u'\r' || c == u'\n' || c == u'\t')) continue;
    if (clean && c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

}  // namespace

void TMergeFieldItem::Assign(const TMergeFieldItem& source) {
  const WideString pickListCode = PickListCode, textAfter = TextAfter, textBefore = TextBefore;
  Variant value = Value;
  *this = source;
  PickListCode = pickListCode;
  TextAfter = textAfter;
  TextBefore = textBefore;
  Value = std::move(value);
}

// ---- TMergeFieldNames ------------------------------------------------------------

bool TMergeFieldNames::Less::operator()(const WideString& a, const WideString& b) const {
  return WideCompareText(a, b) < 0;
}

bool TMergeFieldNames::Add(WideStringView name) {
  return m_names.insert(WideString(name)).second;
}

WideString TMergeFieldNames::MakeUnique(WideStringView name) {
  const WideString trimmed = WideTrim(name);
  if (Add(trimmed)) return trimmed;
  WideString candidate;
  do candidate = WideTrim(trimmed + decimal(++m_counter));
  while (Contains(candidate));
  Add(candidate);
  return candidate;
}

bool TMergeFieldNames::Contains(WideStringView name) const {
  return m_names.count(WideString(name)) != 0;
}

std::vector<WideString> TMergeFieldNames::Names() const {
  return {m_names.begin(), m_names.end()};
}

void TMergeFieldNames::SaveToFile(const std::filesystem::path& path) const {
  WideString text;
  for (const WideString& name : m_names) text += name + u"\r\n";
  mergexml::SaveUtf16File(path, text);
}

// ---- TMergeFieldItems ------------------------------------------------------------

TMergeFieldItem& TMergeFieldItems::Add() {
  return *m_items.emplace_back(std::make_unique<TMergeFieldItem>());
}

TMergeFieldItem& TMergeFieldItems::GetItem(int index) {
  return *m_items.at(static_cast<std::size_t>(index));
}

const TMergeFieldItem& TMergeFieldItems::GetItem(int index) const {
  return *m_items.at(static_cast<std::size_t>(index));
}

TMergeFieldItem& TMergeFieldItems::AddRequiredItem(WideStringView table, WideStringView field,
                                                   TFieldBaseTable baseTable,
                                                   WideStringView dataPath) {
  TMergeFieldItem& item = Add();
  item.FieldBaseTable = baseTable;
  item.FieldBaseTableName = table;
  item.FieldName = field;
  item.SQLFieldName = dataPath;
  item.WordMergeFieldName = WideString(table) + u"_" + WideString(field);
  item.QDQueryLayout = u"|" + WideString(dataPath) + u"||" + item.WordMergeFieldName + u"|||0|||";
  item.XML = u"<QDXMergeField name=\"" + mergexml::EscapeAttribute(item.WordMergeFieldName) +
             u"\" calculated=\"false\" formatType=\"0\" formatString=\"\" mergeFieldName=\"" +
             mergexml::EscapeAttribute(item.WordMergeFieldName) + u"\"></QDXMergeField>";
  return item;
}

TMergeFieldItem* TMergeFieldItems::addRole(const TTableAndField& role, TFieldBaseTable baseTable,
                                           TMergeFieldNames& names) {
  if (!role.Found) return nullptr;
  TMergeFieldItem& item = AddRequiredItem(role.TableName, role.FieldName, baseTable, role.DataPath);
  if (!names.Add(item.WordMergeFieldName))
    throw EMergeFieldItemsError("The merge field name \"%s\" is required twice.",
                                {FormatArg(wideToAnsi(item.WordMergeFieldName))});
  return &item;
}

void TMergeFieldItems::AddAddressKeyFields(const TMainTableFields& map, TMergeFieldNames& names) {
  addRole(map.AddressID(), btAddressTable, names);
  addRole(map.AddressEntityID(), btAddressTable, names);
}

void TMergeFieldItems::AddRequiredFields(const TMainTableFields& map, int outputType,
                                         TMergeFieldNames& names) {
  for (const TTableAndField& role :
       {map.Account(), map.AccountID(), map.ContactID(), map.DoNotSolicit(), map.FirstName(),
        map.LastName(), map.WorkPhone()})
    addRole(role, btMainTable, names);
  // The security column comes with the key's table, mapped or not.
  const WideString keyTable = map.ContactID().TableName;
  TTableAndField security{keyTable, u"SECCODEID", keyTable + u":SECCODEID", {}, true};
  addRole(security, btMainTable, names);
  switch (outputType) {
    case 0:  // printer
    case 1:  // file
      addRole(map.DoNotMail(), btMainTable, names);
      break;
    case 2:  // e-mail
      addRole(map.DoNotEmail(), btMainTable, names);
      addRole(map.Email(), btMainTable, names);
      break;
    case 3:  // fax
      addRole(map.DoNotFax(), btMainTable, names);
      addRole(map.Fax(), btMainTable, names);
      break;
    default:
      break;
  }
}

TFieldBaseTable TMergeFieldItems::GetFieldBaseTable(const TMainTableFields& map,
                                                    WideStringView tableName) {
  if (same(tableName, map.GetAddressTableName())) return btAddressTable;
  if (same(tableName, u"USERINFO")) return btUserInfoTable;
  return btMainTable;
}

WideString TMergeFieldItems::BuildQueryLayout(TMergeFieldItem& item, WideStringView elementXML) {
  pugi::xml_document document;
  mergexml::Parse(document, elementXML);
  const pugi::xml_node element = document.document_element();
  if (!element || std::string_view(element.name()) != "QDXMergeField")
    throw EMergeFieldItemsError("Invalid merge field XML DOM element");
  // Each deeper join is the hop nearer the base table, so it comes first.
  WideString hops;
  for (pugi::xml_node join = element.child("Join"); join; join = join.child("Join"))
    hops = hopOf(join, item) + hops;
  const bool atSign = item.Calculated && !item.FieldName.starts_with(u"@");
  item.SQLFieldName =
      item.FieldBaseTableName + u":" + hops + (atSign ? u"@" : u"") + item.FieldName;
  return u"|" + withoutAtSigns(item.SQLFieldName) + u"||" + item.WordMergeFieldName + u"||" +
         item.FormatString + u"|" + decimal(item.FormatType) + u"|||";
}

int TMergeFieldItems::CountAddressItems() const {
  int count = 0;
  for (const auto& item : m_items) count += item->FieldBaseTable == btAddressTable;
  return count;
}

bool TMergeFieldItems::HasMainTableItems() const {
  for (const auto& item : m_items)
    if (item->FieldBaseTable == btMainTable) return true;
  return false;
}

bool TMergeFieldItems::HasUserInfoItems() const {
  for (const auto& item : m_items)
    if (item->FieldBaseTable == btUserInfoTable) return true;
  return false;
}

WideString TMergeFieldItems::FindAddressAlias(WideStringView fieldName) const {
  for (const auto& item : m_items)
    if (item->FieldBaseTable == btAddressTable && same(item->FieldName, fieldName))
      return item->Alias;
  return {};
}

TMergeFieldItem* TMergeFieldItems::FindByWordMergeFieldName(WideStringView name) {
  for (auto& item : m_items)
    if (same(item->WordMergeFieldName, name)) return item.get();
  return nullptr;
}

std::vector<WideString> TMergeFieldItems::GetQueryLayouts(TFieldBaseTable baseTable) const {
  std::vector<WideString> layouts;
  for (const auto& item : m_items)
    if (item->FieldBaseTable == baseTable) layouts.push_back(item->QDQueryLayout);
  return layouts;
}

void TMergeFieldItems::SaveToFile(const std::filesystem::path& path) const {
  WideString text =
      u"\"Calculated\",\"FieldBaseTable\",\"FieldBaseTableName\",\"FieldName\",\"FormatString\","
      u"\"FormatType\",\"OriginalWordMergeField\",\"QDQueryLayout\",\"SQLFieldName\","
      u"\"WordMergeFieldCodeText\",\"WordMergeFieldName\",\"XML\"\r\n";
  for (const auto& item : m_items) {
    const WideString values[] = {csvValue(item->Calculated ? u"True" : u"False"),
                                 csvValue(decimal(item->FieldBaseTable)),
                                 csvValue(item->FieldBaseTableName),
                                 csvValue(item->FieldName),
                                 csvValue(item->FormatString),
                                 csvValue(decimal(item->FormatType)),
                                 csvValue(item->OriginalWordMergeField, true),
                                 csvValue(item->QDQueryLayout),
                                 csvValue(item->SQLFieldName),
                                 csvValue(item->WordMergeFieldCodeText, true),
                                 csvValue(item->WordMergeFieldName),
                                 csvValue(item->XML, true)};
    for (const WideString& value : values) text += (&value == values ? u"" : u",") + value;
    text += u"\r\n";
  }
  mergexml::SaveUtf16File(path, text);
}

WideString TMergeFieldItems::GetAliasFromLayout(WideStringView layout) {
  return GetPipeField(layout, 2);
}

WideString TMergeFieldItems::GetNameFromLayout(WideStringView layout) {
  return GetPipeField(layout, 3);
}

}  // namespace qdx
