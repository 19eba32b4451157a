// An HTML page parsed for a mail body, as the browser's document object offers it
// to the mail code: the pictures it shows in document order with their addresses
// (read and rewritten), the markup of its html element, and its body text. Parsed
// with libxml2's forgiving HTML parser without network access. One thread per
// document.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qdx {

class HtmlDocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HtmlDocument {
 public:
  // Throws HtmlDocumentError when the file cannot be read.
  static HtmlDocument fromFile(const std::filesystem::path& file);
  // UTF-8 markup; a fragment gains the html and body elements the parser implies.
  static HtmlDocument fromText(std::string_view html);
  ~HtmlDocument();
  HtmlDocument(HtmlDocument&&) noexcept;
  HtmlDocument& operator=(HtmlDocument&&) noexcept;

  size_t imageCount() const;
  // The src attribute of picture i (UTF-8); empty when it has none.
  std::string imageSource(size_t i) const;
  void setImageSource(size_t i, std::string_view src);
  // The html element with everything in it, as UTF-8 markup.
  std::string outerHtml() const;
  // The text of the body, as a browser's body text shows it.
  std::u16string bodyText() const;

 private:
  struct Impl;
  explicit HtmlDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qdx
