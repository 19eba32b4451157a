// Small helpers over pugixml for WordprocessingML parts: parsing with the
// options that keep every blank of the text, writing with the declaration Word
// writes, and the few element tests the engine repeats. Any thread.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace qdx::word {

// Parses a part; throws WordError (bad file) naming the part on malformed XML.
void parseXml(pugi::xml_document& doc, const std::string& xml, const std::string& partName);
// The part's bytes: the XML declaration Word writes, then the tree unindented.
std::string serializeXml(const pugi::xml_document& doc);
// One node's XML text without declaration.
std::string nodeXml(pugi::xml_node node);

bool isElement(pugi::xml_node node, const char* qualifiedName);
// Removes characters that XML 1.0 cannot hold (control characters other than
// tab, line feed and carriage return); Word refuses files that contain them.
std::u16string xmlSafe(std::u16string_view text);
// Escapes text for XML character data or a double-quoted attribute value.
void appendEscaped(std::string& out, std::string_view utf8);

}  // namespace qdx::word
