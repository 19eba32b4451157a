// An Office Open XML package held in memory: every part keeps the compressed
// bytes it was read with, so that saving copies unchanged parts as they are and
// deflates only the parts that were replaced. Also the package's relationships
// and content types, the little of them a WordprocessingML document needs.
// Opening normalises entry names to part names (no leading '/'), refuses two
// parts whose names differ only in ASCII case, and refuses a package that would
// inflate past limits read from the environment, in megabytes:
// QDX_WORD_MAX_XML_PART_MB (one XML part, default 64), QDX_WORD_MAX_PART_MB (any
// other part, default 512) and QDX_WORD_MAX_PACKAGE_MB (all parts, default 1024).
// One thread per package.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/zip/zip_writer.h"

namespace qdx::word {

namespace ct {
inline constexpr const char* kDocumentMain =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline constexpr const char* kTemplateMain =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
inline constexpr const char* kMacroDocumentMain =
    "application/vnd.ms-word.document.macroEnabled.main+xml";
inline constexpr const char* kMacroTemplateMain =
    "application/vnd.ms-word.template.macroEnabledTemplate.main+xml";
inline constexpr const char* kSettings =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
inline constexpr const char* kHeader =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
inline constexpr const char* kFooter =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";
inline constexpr const char* kNumbering =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";
inline constexpr const char* kCustomProperties =
    "application/vnd.openxmlformats-officedocument.custom-properties+xml";
}  // namespace ct

namespace rt {
inline constexpr const char* kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* kCustomProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
inline constexpr const char* kSettings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
inline constexpr const char* kImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr const char* kHeader =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
inline constexpr const char* kFooter =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
inline constexpr const char* kFootnotes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes";
inline constexpr const char* kEndnotes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes";
inline constexpr const char* kComments =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr const char* kHyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr const char* kNumbering =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
}  // namespace rt

struct Relationship {
  std::string id, type, target;
  bool external = false;
};

class Package {
 public:
  // Reads a zip package; throws com::AutomationError for anything that is not one (with a
  // message naming the binary Word format when the file is a compound file).
  static Package open(const std::filesystem::path& path);
  static Package fromBytes(const std::string& bytes, const std::string& displayName);
  // An empty package, to be filled with write().
  static Package create() { return Package(); }

  bool has(const std::string& partName) const;
  // The part's uncompressed bytes; throws when the part is missing.
  std::string read(const std::string& partName) const;
  // Replaces or adds a part; it is deflated again when the package is saved.
  void write(const std::string& partName, std::string data);
  void remove(const std::string& partName);
  std::vector<std::string> partNames() const;

  // The part's entry as it will be written: the original compressed bytes for
  // an unchanged part, freshly deflated ones for a replaced part.
  zip::StoredEntry stored(const std::string& partName, zip::Deflater& deflater) const;
  void save(const std::filesystem::path& path) const;

  // Relationships of a part ("" for the package itself).
  std::vector<Relationship> relationships(const std::string& sourcePart) const;
  // Resolves a relationship target against its source part: "word/media/x.png".
  static std::string resolveTarget(const std::string& sourcePart, const std::string& target);
  static std::string relsPartName(const std::string& sourcePart);
  // The first internal target of that type, resolved; empty when none.
  std::string targetOfType(const std::string& sourcePart, const std::string& type) const;
  std::string contentType(const std::string& partName) const;
  void setContentTypeOverride(const std::string& partName, const std::string& type);
  // The content type of every part with that extension (no dot), unless one is set.
  void setContentTypeDefault(const std::string& extension, const std::string& type);
  // Adds a relationship from sourcePart (an external one points outside the
  // package, a URL); returns its new id.
  std::string addRelationship(const std::string& sourcePart, const std::string& type,
                              const std::string& target, bool external = false);

 private:
  struct Part {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::string raw;
    std::optional<std::string> data;  // set when the part was replaced
  };
  const Part* find(const std::string& partName) const;
  Part* find(const std::string& partName);
  static Package readZip(void* zipArchive, const std::string& displayName);

  std::vector<Part> m_parts;
};

}  // namespace qdx::word
