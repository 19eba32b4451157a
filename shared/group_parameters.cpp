#include "shared/group_parameters.h"

#include <algorithm>

#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/convert.h"
#include "platform/base/date_text.h"
#include "shared/iso_dates.h"
#include "shared/merge_text_util.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

constexpr char kWrongValueCount[] =
    "The parameter data %s has the wrong number of expected values.";
constexpr char kNotAnIdentifier[] =
    "The parameter %s names the field \"%s\" of the table \"%s\"; only plain names "
    "(letters, digits, underscores and one point) are allowed.";

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

bool IsPlainIdentifier(std::string_view name) {
  if (name.empty()) return false;
  int points = 0;
  char previous = '.';
  for (char c : name) {
    const bool word =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (c == '.') {
      if (previous == '.' || ++points > 1) return false;
    } else if (!word) {
      return false;
    }
    previous = c;
  }
  return previous != '.';
}

Variant TGroupParameter::GetValue() const {
  if (m_collection && SameText(Value, u":USERID")) return Variant(m_collection->UserID);
  if (SameText(Value, u":NOW")) return Variant::fromDate(nowAsDate());
  const std::string text = wideToAnsi(Value);
  switch (DataType) {
    case fieldtype::ftSmallint:
    case fieldtype::ftInteger:
    case fieldtype::ftLargeint: {
      int number = 0;
      if (!TryStrToInt(text, number)) number = 0;
      return Variant(number);
    }
    case fieldtype::ftFloat:
    case fieldtype::ftCurrency: {
      double number = 0;
      if (!TryStrToFloat(text, number)) number = 0;
      return Variant(number);
    }
    case fieldtype::ftDate:
    case fieldtype::ftTime:
    case fieldtype::ftDateTime:
      return Variant::fromDate(ISOToDateDef(Value, 0));
    default:
      return Variant(Value);
  }
}

bool TGroupParameter::HasFieldSource() const {
  return DataType == fieldtype::ftString && !trimmed(FieldName).empty() &&
         !trimmed(TableName).empty();
}

std::string TGroupParameter::GetFieldSizeSQL() const {
  if (!HasFieldSource()) return {};
  const std::string field = trimmed(FieldName);
  const std::string table = trimmed(TableName);
  if (!IsPlainIdentifier(field) || !IsPlainIdentifier(table))
    throw EGroupParametersError(kNotAnIdentifier, {wideToAnsi(Name), field, table});
  return "SELECT " + field + " FROM " + table + " WHERE 1=2";
}

void TGroupParameter::TakeColumnType(const ado::Field& column) {
  switch (column.Type()) {
    case ado::adWChar:
    case ado::adVarWChar:
    case ado::adLongVarWChar:
      DataType = fieldtype::ftWideString;
      break;
    case ado::adChar:
      DataType = fieldtype::ftFixedChar;
      break;
    default:
      DataType = fieldtype::ftString;
      break;
  }
  FieldSize = static_cast<int>(column.DefinedSize());
}

TGroupParameter& TGroupParameters::GetItem(int index) const {
  if (index < 0 || index >= Count())
    throw EGroupParametersError("List index out of bounds (%d)", {index});
  return *m_items[static_cast<size_t>(index)];
}

TGroupParameter& TGroupParameters::Add() {
  m_items.push_back(std::make_unique<TGroupParameter>());
  m_items.back()->m_collection = this;
  return *m_items.back();
}

void TGroupParameters::SetParametersText(WideStringView text) {
  Clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == WideStringView::npos) end = text.size();
    const WideStringView line = text.substr(start, end - start);
    if (!line.empty()) AddFromDelimited(line);
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
      ++end;
    start = end + 1;
  }
}

TGroupParameter* TGroupParameters::AddFromDelimited(WideStringView line) {
  const WideString decoded = DecodeXMLEntities(line);
  if (decoded.empty()) return nullptr;
  const auto separators = std::count(decoded.begin(), decoded.end(), u'|');
  if (decoded.front() != u'|' || decoded.back() != u'|' || separators != 8)
    throw EGroupParametersError(kWrongValueCount, {wideToAnsi(decoded)});
  const WideString name = GetPipeField(decoded, 1);
  if (SameText(WideTrim(GetPipeField(decoded, 7)), u"IN") || SameText(name, u"USERID"))
    return nullptr;
  TGroupParameter& item = Add();
  item.Name = name;
  item.Value = GetPipeField(decoded, 2);
  int type = 0;
  const std::string typeText = wideToAnsi(GetPipeField(decoded, 3));
  // Only plain decimal numbers name a type; hexadecimal forms are no type.
  const bool decimal =
      !typeText.empty() && typeText.find_first_not_of(" 0123456789+-") == std::string::npos;
  if (!decimal || !TryStrToInt(typeText, type) || type < 0 || type > fieldtype::kMaxFieldType)
    type = fieldtype::ftUnknown;
  item.DataType = type;
  item.DataPath = wideToAnsi(GetPipeField(decoded, 4));
  item.TableName = wideToAnsi(GetPipeField(decoded, 5));
  item.FieldName = wideToAnsi(GetPipeField(decoded, 6));
  item.Operator = wideToAnsi(GetPipeField(decoded, 7));
  return &item;
}

void TGroupParameters::Assign(const TGroupParameters& source) {
  if (&source == this) return;
  Clear();
  for (const auto& from : source.m_items) {
    TGroupParameter& to = Add();
    to.Name = from->Name;
    to.Value = from->Value;
    to.DataType = from->DataType;
    to.DataPath = from->DataPath;
    to.TableName = from->TableName;
    to.FieldName = from->FieldName;
    to.Operator = from->Operator;
    to.FieldSize = from->FieldSize;
  }
}

namespace {

bool isTextType(int dataType) {
  return dataType == fieldtype::ftString || dataType == fieldtype::ftDateTime ||
         dataType == fieldtype::ftFixedChar || dataType == fieldtype::ftWideString;
}

// One SQL string literal: enclosed in single quotes, every inner quote doubled.
bool isQuotedLiteral(WideStringView value) {
  if (value.size() < 2 || value.front() != u'\'' || value.back() != u'\'') return false;
  const WideStringView inner = value.substr(1, value.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != u'\'') continue;
    if (i + 1 >= inner.size() || inner[i + 1] != u'\'') return false;
    ++i;
  }
  return true;
}

// Optional sign, digits, optional fraction: what may stand bare in numeric SQL.
bool isPlainNumber(WideStringView value) {
  size_t i = 0;
  if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) ++i;
  size_t digits = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) ++digits;
  if (i < value.size() && value[i] == u'.') {
    ++i;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) ++digits;
  }
  return digits > 0 && i == value.size();
}

WideString quoted(WideStringView value) {
  WideString result = u"'";
  for (char16_t c : value) {
    if (c == u'\'') result += u'\'';
    result += c;
  }
  result += u'\'';
  return result;
}

}  // namespace

namespace {

bool parameterPositions(WideStringView SQL, std::vector<int>& Positions) {
  Positions.clear();
  if (std::count(SQL.begin(), SQL.end(), u'\'') % 2 != 0) return false;
  bool inQuote = false;
  for (size_t i = 0; i < SQL.size(); ++i) {
    if (SQL[i] == u'\'') {
      inQuote = !inQuote;
    } else if (SQL[i] == u'?' && !inQuote) {
      Positions.push_back(static_cast<int>(i + 1));
    }
  }
  return true;
}

}  // namespace

bool GetParameterPositions(WideStringView SQL, std::vector<int>& Positions) {
  return parameterPositions(SQL, Positions);
}

void TGroupParameters::ApplyToSQL(WideStringView SQL, WideString& Text) const {
  Text = WideString(SQL);
  std::vector<int> positions;
  if (!parameterPositions(WideStringView(Text), positions)) positions.clear();
  if (positions.size() != m_items.size()) return;
  for (size_t i = m_items.size(); i-- > 0;) {
    const TGroupParameter& param = *m_items[i];
    WideString value = param.Value;
    const bool bare =
        isQuotedLiteral(value) || (!isTextType(param.DataType) && isPlainNumber(value));
    if (!bare) value = quoted(value);
    if (positions[i] > 0) Text.replace(static_cast<size_t>(positions[i] - 1), 1, value);
  }
}

}  // namespace qdx
