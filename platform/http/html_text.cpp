#include "platform/http/html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

#include "platform/base/unicode.h"

namespace qdx::http {
namespace {

bool isNamed(const xmlNode* node, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0) return true;
  return false;
}

bool isBlock(const xmlNode* node) {
  return isNamed(node, {"p",    "div", "h1", "h2",    "h3", "h4",     "h5",         "h6",
                        "li",   "ul",  "ol", "table", "tr", "pre",    "blockquote", "title",
                        "form", "hr",  "dl", "dt",    "dd", "section"});
}

// Appends text with white space collapsed to single blanks; line breaks are kept as
// they were added by the block rules.
void appendText(std::string& out, const char* text) {
  for (const char* p = text; *p; ++p) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
    } else {
      out += c;
    }
  }
}

void breakLine(std::string& out) {
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (!out.empty() && out.back() != '\n') out += "\r\n";
}

void walk(const xmlNode* node, std::string& out) {
  for (; node; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content) appendText(out, reinterpret_cast<const char*>(node->content));
    } else if (node->type == XML_ELEMENT_NODE) {
      if (isNamed(node, {"script", "style", "head"})) continue;
      if (isNamed(node, {"br"})) {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\r\n";
        continue;
      }
      bool block = isBlock(node);
      if (block) breakLine(out);
      if (isNamed(node, {"td", "th"}) && !out.empty() && out.back() != '\n') out += '\t';
      walk(node->children, out);
      if (block) breakLine(out);
    }
  }
}

std::string trim(const std::string& text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

const xmlNode* findBody(const xmlNode* node) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && isNamed(node, {"body"})) return node;
    if (const xmlNode* found = findBody(node->children)) return found;
  }
  return nullptr;
}

}  // namespace

std::u16string htmlToPlainText(std::u16string_view html) {
  std::string utf8 = utf16ToUtf8(html);
  if (utf8.empty()) return {};
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
      htmlReadMemory(
          utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
          HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
      xmlFreeDoc);
  if (!doc) return {};
  const xmlNode* body = findBody(xmlDocGetRootElement(doc.get()));
  std::string text;
  if (body) walk(body->children, text);
  return utf8ToUtf16(trim(text));
}

}  // namespace qdx::http
