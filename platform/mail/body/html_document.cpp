#include "platform/mail/body/html_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/xmlsave.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/http/html_text.h"

namespace qdx {

struct HtmlDocument::Impl {
  htmlDocPtr doc = nullptr;
  std::vector<xmlNodePtr> images;
  ~Impl() {
    if (doc) xmlFreeDoc(doc);
  }
  void collect(xmlNodePtr node) {
    for (; node; node = node->next) {
      if (node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST "img") == 0)
        images.push_back(node);
      collect(node->children);
    }
  }
};

namespace {
constexpr int kOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
}

HtmlDocument::HtmlDocument(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
  if (m_impl->doc) m_impl->collect(xmlDocGetRootElement(m_impl->doc));
}
HtmlDocument::~HtmlDocument() = default;
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;

HtmlDocument HtmlDocument::fromFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in || std::filesystem::is_directory(file))
    throw HtmlDocumentError("The HTML file \"" + file.string() + "\" cannot be read.");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto impl = std::make_unique<Impl>();
  // The page's own meta charset decides its encoding, as a browser reads a file.
  impl->doc =
      htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kOptions);
  return HtmlDocument(std::move(impl));
}

HtmlDocument HtmlDocument::fromText(std::string_view html) {
  auto impl = std::make_unique<Impl>();
  impl->doc =
      htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", kOptions);
  return HtmlDocument(std::move(impl));
}

size_t HtmlDocument::imageCount() const {
  return m_impl->images.size();
}

std::string HtmlDocument::imageSource(size_t i) const {
  xmlChar* src = xmlGetProp(m_impl->images.at(i), BAD_CAST "src");
  if (!src) return {};
  std::string text(reinterpret_cast<const char*>(src));
  xmlFree(src);
  return text;
}

void HtmlDocument::setImageSource(size_t i, std::string_view src) {
  const std::string value(src);
  xmlSetProp(m_impl->images.at(i), BAD_CAST "src", BAD_CAST value.c_str());
}

std::string HtmlDocument::outerHtml() const {
  xmlNodePtr root = m_impl->doc ? xmlDocGetRootElement(m_impl->doc) : nullptr;
  if (!root) return {};
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlOutputBufferPtr out = xmlOutputBufferCreateBuffer(buffer, xmlFindCharEncodingHandler("UTF-8"));
  htmlNodeDumpFormatOutput(out, m_impl->doc, root, "UTF-8", 0);
  xmlOutputBufferClose(out);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return text;
}

std::u16string HtmlDocument::bodyText() const {
  return http::htmlToPlainText(utf8ToUtf16(outerHtml()));
}

}  // namespace qdx
