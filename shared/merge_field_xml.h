// The XML pieces the merge-field units write and read: escaped attribute values,
// CDATA sections that survive any text, and the DOM helpers over pugixml (element
// text, outer XML, attributes as UTF-16). Internal to the merge-field units. Pure
// functions, any thread.
#pragma once

#include <filesystem>
#include <pugixml.hpp>

#include "platform/base/types.h"

namespace qdx::mergexml {

// The text as an attribute value between double quotes: & < > and " as entities.
WideString EscapeAttribute(WideStringView text);
// The text as element content: & < and > as entities.
WideString EscapeText(WideStringView text);
// One or more CDATA sections whose content reads back as the text: a "]]>" inside
// it ends one section after "]]" and starts the next with ">".
WideString CData(WideStringView text);

// Parses UTF-16 text with white space kept; the result's status tells failure.
pugi::xml_parse_result Parse(pugi::xml_document& document, WideStringView text);
// The node and its children as one line of XML text (no declaration, no indent).
WideString OuterXML(const pugi::xml_node& node);
// The document's XML text (its declaration only when it had one).
WideString DocumentXML(const pugi::xml_document& document);
// Every text and CDATA descendant joined, as a DOM's text property gives them.
WideString Text(const pugi::xml_node& node);
WideString Attribute(const pugi::xml_node& node, const char* name);

// Writes the text as UTF-16 little-endian with a byte-order mark, owner-only (the
// listings and exports of merge fields may hold a template's SQL).
void SaveUtf16File(const std::filesystem::path& path, WideStringView text);

}  // namespace qdx::mergexml
