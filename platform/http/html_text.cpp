#include "platform/http/html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/base/unicode.h"

namespace qdx::http {
namespace {

bool isNamed(const xmlNode* node, const char* name) {
  return xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

enum class Kind { Inline, Block, Cell, LineBreak, Hidden };

// What an element does to the text; one look-up per element, as a letter has
// hundreds of them.
Kind kindOf(const xmlNode* node) {
  static const std::unordered_map<std::string_view, Kind> kinds = [] {
    std::unordered_map<std::string_view, Kind> m;
    for (const char* name :
         {"p",     "div", "h1",  "h2",         "h3",    "h4",   "h5", "h6", "li", "ul", "ol",
          "table", "tr",  "pre", "blockquote", "title", "form", "hr", "dl", "dt", "dd", "section"})
      m.emplace(name, Kind::Block);
    for (const char* name : {"td", "th"}) m.emplace(name, Kind::Cell);
    for (const char* name : {"script", "style", "head"}) m.emplace(name, Kind::Hidden);
    m.emplace("br", Kind::LineBreak);
    return m;
  }();
  char lower[16];
  const char* name = reinterpret_cast<const char*>(node->name);
  size_t n = 0;
  for (; name[n]; ++n) {
    if (n == sizeof lower) return Kind::Inline;  // longer than any name above
    const char c = name[n];
    lower[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const auto found = kinds.find(std::string_view(lower, n));
  return found == kinds.end() ? Kind::Inline : found->second;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Appends text with white space collapsed to single blanks; line breaks are kept as
// they were added by the block rules.
void appendText(std::string& out, const char* text) {
  const char* p = text;
  while (*p) {
    if (isSpace(*p)) {
      while (isSpace(*p)) ++p;
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
    } else {
      const char* run = p;
      while (*p && !isSpace(*p)) ++p;
      out.append(run, p);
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
      const Kind kind = kindOf(node);
      if (kind == Kind::Hidden) continue;
      if (kind == Kind::LineBreak) {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\r\n";
        continue;
      }
      if (kind == Kind::Block) breakLine(out);
      if (kind == Kind::Cell && !out.empty() && out.back() != '\n') out += '\t';
      walk(node->children, out);
      if (kind == Kind::Block) breakLine(out);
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
    if (node->type == XML_ELEMENT_NODE && isNamed(node, "body")) return node;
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
  text.reserve(utf8.size());  // the text is never longer than its page
  if (body) walk(body->children, text);
  return utf8ToUtf16(trim(text));
}

}  // namespace qdx::http
