#include "shared/merge_field_xml.h"

#include <sstream>

#include "platform/base/atomic_file.h"
#include "platform/base/unicode.h"
#include "platform/base/xml_escape.h"

namespace qdx::mergexml {

WideString EscapeAttribute(WideStringView text) {
  return xmlEscaped(text, EscapeQuotes::Yes);
}

WideString EscapeText(WideStringView text) {
  return xmlEscaped(text, EscapeQuotes::No);
}

WideString CData(WideStringView text) {
  WideString out = u"<![CDATA[";
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(u"]]>", at);
    if (end == WideStringView::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, end + 2 - at);
    out += u"]]><![CDATA[";
    at = end + 2;
  }
  out += u"]]>";
  return out;
}

pugi::xml_parse_result Parse(pugi::xml_document& document, WideStringView text) {
  const std::string utf8 = utf16ToUtf8(text);
  return document.load_buffer(utf8.data(), utf8.size(),
                              pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration,
                              pugi::encoding_utf8);
}

WideString OuterXML(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
  return utf8ToUtf16(out.str());
}

WideString DocumentXML(const pugi::xml_document& document) {
  std::ostringstream out;
  for (const pugi::xml_node& child : document.children())
    child.print(out, "", pugi::format_raw, pugi::encoding_utf8);
  return utf8ToUtf16(out.str());
}

WideString Text(const pugi::xml_node& node) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
    return utf8ToUtf16(node.value());
  WideString out;
  for (const pugi::xml_node& child : node.children()) out += Text(child);
  return out;
}

WideString Attribute(const pugi::xml_node& node, const char* name) {
  return utf8ToUtf16(node.attribute(name).value());
}

void SaveUtf16File(const std::filesystem::path& path, WideStringView text) {
  std::string bytes = "\xFF\xFE";
  for (WCHAR c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  writeFileAtomically(path, bytes, FileAccess::OwnerOnly);
}

}  // namespace qdx::mergexml
