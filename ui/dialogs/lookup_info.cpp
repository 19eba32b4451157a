#include "ui/dialogs/lookup_info.h"

#include <pugixml.hpp>

#include "platform/base/case_map.h"
#include "platform/base/unicode.h"

namespace qdx {
namespace {

constexpr char kDefaultBlock[] =
    "<externalentity><table dbname=\"\" displayname=\"\" /><showlookup>false</showlookup>"
    "<lookupsql><![CDATA[]]></lookupsql><entityidsql><![CDATA[]]></entityidsql><lookupcolumns>"
    "<lookupcolumn dbname=\"\" displayname=\"\" format=\"\" /></lookupcolumns><lookupcaption>"
    "</lookupcaption><lookupsearchfield dbname=\"\" displayname=\"\" /><extentitynamefield "
    "dbname=\"\" displayname=\"\" /><extentityidfield dbname=\"\" /><entitycountinfo><fromsql>"
    "<![CDATA[]]></fromsql><id /><email /><donotemail /><fax /><donotfax /><donotsolicit />"
    "<donotmail /></entitycountinfo><detailentitysql><![CDATA[]]></detailentitysql>"
    "<gridentitysql><![CDATA[]]></gridentitysql></externalentity>";

WideString wide(const char* text) {
  return utf8ToUtf16(text);
}

pugi::xml_node child(const pugi::xml_document& document, const char* name) {
  return document.document_element().child(name);
}

pugi::xml_node countChild(const pugi::xml_document& document, const char* name) {
  return child(document, "entitycountinfo").child(name);
}

// The text of an SQL element: its first child node (CDATA as a rule).
WideString sqlText(pugi::xml_node element, const char* name) {
  if (!element) return {};
  const pugi::xml_node first = element.first_child();
  if (!first) throw ELookupInfoError(std::string("The element ") + name + " has no SQL text.");
  return wide(first.value());
}

}  // namespace

TLookupInfo::TLookupInfo(WideStringView xml) : m_document(std::make_unique<pugi::xml_document>()) {
  const std::string text = xml.empty() ? std::string(kDefaultBlock) : utf16ToUtf8(xml);
  // CDATA and blanks kept as written: the SQL texts are the CDATA nodes themselves.
  const pugi::xml_parse_result result = m_document->load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result)
    throw ELookupInfoError(std::string(result.description()) + " (at offset " +
                           std::to_string(result.offset) + ")");
}

TLookupInfo::~TLookupInfo() = default;

WideString TLookupInfo::GetTableDBName() const {
  return wide(child(*m_document, "table").attribute("dbname").value());
}

WideString TLookupInfo::GetTableDisplayName() const {
  return wide(child(*m_document, "table").attribute("displayname").value());
}

bool TLookupInfo::GetShowLookup() const {
  return UpperCase(child(*m_document, "showlookup").child_value()) == "TRUE";
}

WideString TLookupInfo::GetLookupSQL() const {
  return sqlText(child(*m_document, "lookupsql"), "lookupsql");
}

WideString TLookupInfo::GetEntityIDSQL() const {
  return sqlText(child(*m_document, "entityidsql"), "entityidsql");
}

const TLookupColumns& TLookupInfo::GetLookupColumns() const {
  if (!m_columns) {
    m_columns = std::make_unique<TLookupColumns>();
    for (pugi::xml_node column : child(*m_document, "lookupcolumns").children())
      m_columns->push_back({wide(column.attribute("dbname").value()),
                            wide(column.attribute("displayname").value()),
                            wide(column.attribute("format").value())});
  }
  return *m_columns;
}

WideString TLookupInfo::GetLookupCaption() const {
  return wide(child(*m_document, "lookupcaption").child_value());
}

WideString TLookupInfo::GetSearchFieldDisplayName() const {
  return wide(child(*m_document, "lookupsearchfield").attribute("displayname").value());
}

WideString TLookupInfo::GetNameFieldDBName() const {
  return wide(child(*m_document, "extentitynamefield").attribute("dbname").value());
}

WideString TLookupInfo::GetIDFieldDBName() const {
  return wide(child(*m_document, "extentityidfield").attribute("dbname").value());
}

WideString TLookupInfo::GetCountFromSQL() const {
  return sqlText(countChild(*m_document, "fromsql"), "fromsql");
}

WideString TLookupInfo::GetCountIDField() const {
  return wide(countChild(*m_document, "id").child_value());
}

WideString TLookupInfo::GetCountTableAlias() const {
  return wide(countChild(*m_document, "entitytablealias").child_value());
}

}  // namespace qdx
