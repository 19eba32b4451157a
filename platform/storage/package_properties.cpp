#include "platform/storage/package_properties.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>

#include "platform/base/date_time.h"
#include "platform/base/unicode.h"
#include "platform/zip/archive.h"

namespace qdx::storage {

namespace {

constexpr char kCustomPropertiesRelationship[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
// Where Word puts the part; used when the package's relationships cannot be read.
constexpr char kDefaultCustomPart[] = "docProps/custom.xml";

// Custom properties store their dates as UTC text to the second.
double isoToOleDate(const char* iso) {
  std::tm tm{};
  if (!strptime(iso, "%Y-%m-%dT%H:%M:%S", &tm)) return 0;
  using namespace std::chrono;
  // Out-of-range fields carry over (31 February is 3 March), as the C library's do.
  const sys_days month{year{tm.tm_year + 1900} /
                       std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)} / 1};
  return dateFromTime(month + days{tm.tm_mday - 1} + hours{tm.tm_hour} + minutes{tm.tm_min} +
                      seconds{tm.tm_sec});
}

bool isOneOf(std::string_view type, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (type == name) return true;
  return false;
}

pugi::xml_node valueElement(pugi::xml_node property) {
  for (pugi::xml_node c : property.children())
    if (c.type() == pugi::node_element) return c;
  return {};
}

// A part name from a package relationship target: no leading '/'.
std::string partName(std::string target) {
  while (!target.empty() && target.front() == '/') target.erase(0, 1);
  return target;
}

const zip::MemoryArchive::Entry* findEntry(const zip::MemoryArchive& archive,
                                           const std::string& name) {
  for (std::size_t i = 0; i < archive.count(); ++i)
    if (partName(archive.entry(i).name) == name) return &archive.entry(i);
  return nullptr;
}

// The part the package relationships name as custom properties; Word's usual
// name when the package has no readable relationships part.
std::string customPartName(const zip::MemoryArchive& archive) {
  const zip::MemoryArchive::Entry* rels = findEntry(archive, "_rels/.rels");
  if (!rels) return kDefaultCustomPart;
  pugi::xml_document doc;
  if (!doc.load_buffer(rels->content.data(), rels->content.size())) return kDefaultCustomPart;
  for (pugi::xml_node r : doc.document_element().children("Relationship")) {
    if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0) continue;
    if (std::strcmp(r.attribute("Type").value(), kCustomPropertiesRelationship) == 0)
      return partName(r.attribute("Target").value());
  }
  return {};
}

bool isHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int hexValue(char16_t c) {
  return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
}

// Whether "_xHHHH_" begins at text[i].
bool isEscapeAt(std::u16string_view text, std::size_t i) {
  if (i + 7 > text.size() || text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_')
    return false;
  for (std::size_t k = i + 2; k < i + 6; ++k)
    if (!isHexDigit(text[k])) return false;
  return true;
}

bool xmlCanHold(char16_t c) {
  return (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') && c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

std::u16string escapePackageText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (xmlCanHold(c) && !isEscapeAt(text, i)) {
      out.push_back(c);
      continue;
    }
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    out += u"_x";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
    out.push_back(u'_');
  }
  return out;
}

std::u16string unescapePackageText(std::u16string_view text) {
  if (text.find(u"_x") == std::u16string_view::npos) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isEscapeAt(text, i)) {
      out.push_back(text[i]);
      continue;
    }
    int value = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) value = value * 16 + hexValue(text[k]);
    out.push_back(static_cast<char16_t>(value));
    i += 6;
  }
  return out;
}

PackagePropertyValue decodePackagePropertyValue(std::string_view type, const char* text) {
  PackagePropertyValue value;
  if (type == "vt:bool") {
    value.type = PackagePropertyValue::Type::Bool;
    value.flag = std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0;
  } else if (isOneOf(type, {"vt:i1", "vt:i2", "vt:i4", "vt:i8", "vt:int", "vt:ui1", "vt:ui2",
                            "vt:ui4", "vt:ui8", "vt:uint"})) {
    value.type = PackagePropertyValue::Type::Int;
    value.integer = std::strtoll(text, nullptr, 10);
  } else if (isOneOf(type, {"vt:r4", "vt:r8", "vt:decimal"})) {
    value.type = PackagePropertyValue::Type::Double;
    value.number = std::strtod(text, nullptr);
  } else if (type == "vt:filetime" || type == "vt:date") {
    value.type = PackagePropertyValue::Type::Date;
    value.number = isoToOleDate(text);
  } else {
    value.text = unescapePackageText(utf8ToUtf16(text));
  }
  return value;
}

std::vector<PackageProperty> parseCustomPropertiesPart(std::span<const std::uint8_t> xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size()))
    throw PackageError("The custom properties of the package are not well-formed XML.");
  std::vector<PackageProperty> properties;
  for (pugi::xml_node p : doc.document_element().children("property")) {
    const pugi::xml_node v = valueElement(p);
    properties.push_back({unescapePackageText(utf8ToUtf16(p.attribute("name").value())),
                          p.attribute("pid").as_int(),
                          decodePackagePropertyValue(v.name(), v.text().get())});
  }
  return properties;
}

bool isZipPackage(const std::u16string& fileName) {
  std::ifstream in(pathFromWide(fileName), std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof magic) && std::memcmp(magic, "PK\x03\x04", 4) == 0;
}

std::optional<std::vector<PackageProperty>> readPackageCustomProperties(
    const std::u16string& fileName) {
  std::ifstream in(pathFromWide(fileName), std::ios::binary);
  if (!in) throw PackageError("The package \"" + utf16ToUtf8(fileName) + "\" cannot be read.");
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  zip::MemoryArchive archive;
  try {
    archive = zip::MemoryArchive::open(bytes);
  } catch (const zip::ZipLimitError&) {
    throw;
  } catch (const zip::ZipError& e) {
    throw PackageError(std::string("The file is no package: ") + e.what());
  }
  const std::string name = customPartName(archive);
  const zip::MemoryArchive::Entry* part = name.empty() ? nullptr : findEntry(archive, name);
  if (!part) return std::nullopt;
  return parseCustomPropertiesPart(part->content);
}

}  // namespace qdx::storage
