#include "shared/table_columns.h"

#include <algorithm>

#include "platform/base/convert.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "shared/merge_field_xml.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

const TFormatSettings& pointSettings() {
  static const TFormatSettings settings = [] {
    TFormatSettings s;
    s.DecimalSeparator = u'.';
    s.ThousandSeparator = 0;
    return s;
  }();
  return settings;
}

int intOr0(WideStringView text) {
  int value = 0;
  return TryStrToInt(utf16ToUtf8(text), value) ? value : 0;
}

// An ordinal outside the enumeration counts as its first value.
int inRange(int value, int last) {
  return value >= 0 && value <= last ? value : 0;
}

}  // namespace

TTableColumns& TTableColumns::operator=(const TTableColumns& other) {
  if (this == &other) return *this;
  std::vector<std::unique_ptr<TTableColumn>> copy;
  for (const auto& item : other.m_items) copy.push_back(std::make_unique<TTableColumn>(*item));
  m_items = std::move(copy);
  MultiCurrency = other.MultiCurrency;
  return *this;
}

TTableColumn& TTableColumns::Add() {
  return *m_items.emplace_back(std::make_unique<TTableColumn>());
}

TTableColumn& TTableColumns::GetItem(int index) {
  return *m_items.at(static_cast<std::size_t>(index));
}

const TTableColumn& TTableColumns::GetItem(int index) const {
  return *m_items.at(static_cast<std::size_t>(index));
}

void TTableColumns::Delete(int index) {
  if (index < 0 || index >= Count())
    throw ETableColumnsError("List index out of bounds (%d)", {index});
  m_items.erase(m_items.begin() + index);
}

void TTableColumns::Exchange(int index1, int index2) {
  for (int index : {index1, index2})
    if (index < 0 || index >= Count())
      throw ETableColumnsError("List index out of bounds (%d)", {index});
  std::swap(*m_items[static_cast<std::size_t>(index1)], *m_items[static_cast<std::size_t>(index2)]);
}

WideString TTableColumns::GetXML() const {
  std::vector<const TTableColumn*> ordered;
  for (const auto& item : m_items) ordered.push_back(item.get());
  std::stable_sort(
      ordered.begin(), ordered.end(),
      [](const TTableColumn* a, const TTableColumn* b) { return a->Position < b->Position; });
  WideString xml = u"<Columns multiCurrency=\"";
  xml += MultiCurrency ? u"true" : u"false";
  xml += u"\">";
  for (const TTableColumn* column : ordered) {
    xml += u"<Column width=\"" + FormatWidth(column->Width) + u"\" alignment=\"" +
           utf8ToUtf16(std::to_string(static_cast<int>(column->Alignment))) + u"\" formatType=\"" +
           utf8ToUtf16(std::to_string(static_cast<int>(column->FormatType))) +
           u"\" formatString=\"" + mergexml::EscapeAttribute(column->FormatString) + u"\">" +
           mergexml::CData(column->Caption) + u"</Column>";
  }
  xml += u"</Columns>";
  return xml;
}

void TTableColumns::LoadFromXML(WideStringView xml) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = mergexml::Parse(document, xml);
  const pugi::xml_node root = document.document_element();
  if (!parsed || std::string_view(root.name()) != "Columns")
    throw ETableColumnsError("The text is not a Columns element.");
  if (!root.attribute("multiCurrency"))
    throw ETableColumnsError("The multiCurrency attribute is missing from the Columns element.");
  m_items.clear();
  MultiCurrency = WideCompareText(mergexml::Attribute(root, "multiCurrency"), u"true") == 0;
  int position = 0;
  for (const pugi::xml_node& element : root.children("Column")) {
    TTableColumn& column = Add();
    column.Position = position++;
    column.Caption = mergexml::Text(element);
    column.Alignment = static_cast<TColumnAlignment>(
        inRange(intOr0(mergexml::Attribute(element, "alignment")), caCenter));
    column.FormatType = static_cast<TFormatType>(
        inRange(intOr0(mergexml::Attribute(element, "formatType")), ftTimeZone));
    column.FormatString = mergexml::Attribute(element, "formatString");
    column.Width =
        element.attribute("width") ? StrToFloatDot(mergexml::Attribute(element, "width")) : 1.0;
  }
}

WideString FormatWidth(double width) {
  const FormatArg args[] = {FormatArg(width)};
  return utf8ToUtf16(Format("%.2f", args, pointSettings()));
}

double StrToFloatDot(WideStringView text) {
  std::string value = utf16ToUtf8(text);
  if (const auto comma = value.find(',');
      comma != std::string::npos && value.find('.') == std::string::npos)
    value[comma] = '.';
  double number = 0;
  return TryStrToFloat(value, number, pointSettings()) ? number : 1.0;
}

}  // namespace qdx
