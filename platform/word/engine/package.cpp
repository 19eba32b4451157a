#include "platform/word/engine/package.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <unordered_set>

#include "platform/base/case_map.h"
#include "platform/word/engine/save_policy.h"
#include "platform/word/engine/word_error.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word {

namespace {

constexpr std::size_t kMaxParts = 10000;
// Deflate's densest code: a match of 258 bytes in 2 bits.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint64_t kReadChunk = 1 << 20;

// Limits on what a package may inflate to, in megabytes, so that a small file
// cannot make the engine hold gigabytes. XML parts are held again as trees (and
// the main part as text), several times their size, hence their lower limit.
struct InflationLimit {
  const char* variable;
  std::uint64_t defaultMegabytes;
  const char* what;
};
constexpr InflationLimit kXmlPartLimit{"QDX_WORD_MAX_XML_PART_MB", 64, "an XML part"};
constexpr InflationLimit kPartLimit{"QDX_WORD_MAX_PART_MB", 512, "a part"};
constexpr InflationLimit kPackageLimit{"QDX_WORD_MAX_PACKAGE_MB", 1024, "the whole package"};

std::uint64_t limitBytes(const InflationLimit& limit) {
  std::uint64_t megabytes = limit.defaultMegabytes;
  if (const char* value = std::getenv(limit.variable); value && *value) {
    char* end = nullptr;
    const unsigned long long given = std::strtoull(value, &end, 10);
    if (*end == '\0' && given > 0 && given < (1ull << 20)) megabytes = given;
  }
  return megabytes << 20;
}

bool isXmlPart(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  return SameText(ext, "xml") || SameText(ext, "rels") || SameText(ext, "vml");
}

// what: "the part \"x\"" or "the parts".
[[noreturn]] void tooLarge(const std::string& displayName, const std::string& what,
                           std::uint64_t size, const InflationLimit& limit) {
  throw com::AutomationError(
      err::kBadFile, "Word cannot open \"" + displayName + "\": " + what + " inflate" +
                         (what == "the parts" ? "" : "s") + " to " + std::to_string(size >> 20) +
                         " MB, more than the " + std::to_string(limitBytes(limit) >> 20) +
                         " MB allowed for " + limit.what + " (" + limit.variable + ").");
}

// A zip entry name as a part name: the package format keeps no leading '/' in
// entry names, and refuses empty, "." and ".." segments. Empty when invalid.
std::string partNameOf(const std::string& entryName) {
  std::string name = entryName;
  while (!name.empty() && name[0] == '/') name.erase(0, 1);
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto slash = name.find('/', start);
    const std::string_view segment = std::string_view(name).substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return {};
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return name;
}

const char kCompoundFileSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0',
                                        '\xA1', '\xB1', '\x1A', '\xE1'};

std::string stripLeadingSlash(const std::string& name) {
  return !name.empty() && name[0] == '/' ? name.substr(1) : name;
}

[[noreturn]] void notAWordDocument(const std::string& name) {
  throw com::AutomationError(
      err::kBadFile,
      "Word cannot open \"" + name + "\": the file is not a Word document or it is damaged.");
}

[[noreturn]] void sizeLie(const std::string& displayName, const std::string& part,
                          std::uint64_t size) {
  throw com::AutomationError(err::kBadFile, "Word cannot open \"" + displayName +
                                                "\": the part \"" + part + "\" does not hold the " +
                                                std::to_string(size) + " bytes it claims.");
}

std::string inflateRaw(const std::string& raw, std::uint64_t size, const std::string& name) {
  std::string out(size, '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const bool ok = rc == Z_STREAM_END && z.avail_out == 0;
  inflateEnd(&z);
  if (!ok && !(size == 0 && rc == Z_STREAM_END)) notAWordDocument(name);
  return out;
}

}  // namespace

Package Package::open(const std::filesystem::path& path) {
  // A folder opens as a stream on Linux and fails only on the first read.
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open())
    throw com::AutomationError(err::kFileNotFound,
                               "This file could not be found. (" + path.string() + ")");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return fromBytes(bytes, path.string());
}

Package Package::fromBytes(const std::string& bytes, const std::string& displayName) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kCompoundFileSignature, 8) == 0)
    throw com::AutomationError(
        err::kBadFormat, "Word cannot open \"" + displayName +
                             "\": this format (binary Word 97-2003 document) cannot be opened.");
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) throw std::bad_alloc();
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);
    notAWordDocument(displayName);
  }
  std::unique_ptr<zip_t, decltype(&zip_discard)> owner(archive, &zip_discard);
  return readZip(archive, displayName);
}

Package Package::readZip(void* zipArchive, const std::string& displayName) {
  auto* archive = static_cast<zip_t*>(zipArchive);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count <= 0 || static_cast<std::size_t>(count) > kMaxParts) notAWordDocument(displayName);
  const std::uint64_t xmlPartLimit = limitBytes(kXmlPartLimit), partLimit = limitBytes(kPartLimit),
                      packageLimit = limitBytes(kPackageLimit);
  std::uint64_t inflated = 0;
  std::unordered_set<std::string> seen;  // part names in upper case
  Package package;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0)
      notAWordDocument(displayName);
    const std::string entryName = st.name ? st.name : "";
    if (entryName.empty() || entryName.back() == '/') continue;  // folder entries carry nothing
    const std::string name = partNameOf(entryName);
    if (name.empty()) notAWordDocument(displayName);
    // Part names differ only by more than ASCII case; two that do not are one part twice.
    if (!seen.insert(UpperCase(name)).second)
      throw com::AutomationError(err::kBadFile, "Word cannot open \"" + displayName +
                                                    "\": the part \"" + name +
                                                    "\" is in the file twice.");
    if (st.encryption_method != ZIP_EM_NONE) notAWordDocument(displayName);
    if (st.size > (isXmlPart(name) ? xmlPartLimit : partLimit))
      tooLarge(displayName, "the part \"" + name + "\"", st.size,
               isXmlPart(name) ? kXmlPartLimit : kPartLimit);
    if (st.comp_size > partLimit) notAWordDocument(displayName);
    inflated += st.size;
    if (inflated > packageLimit) tooLarge(displayName, "the parts", inflated, kPackageLimit);
    Part part;
    part.name = name;
    part.size = st.size;
    part.crc = st.crc;
    const bool copyable = st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE;
    // The size an entry claims is checked before anything is held for it: a stored
    // part is its bytes, and deflate writes at most 258 bytes for 2 bits of input.
    if (st.comp_method == ZIP_CM_STORE ? st.size != st.comp_size
                                       : copyable && st.size / kMaxDeflateRatio > st.comp_size)
      sizeLie(displayName, name, st.size);
    zip_file_t* file =
        zip_fopen_index(archive, static_cast<zip_uint64_t>(i), copyable ? ZIP_FL_COMPRESSED : 0);
    if (!file) notAWordDocument(displayName);
    const std::uint64_t expected = copyable ? st.comp_size : st.size;
    // Other methods have no such bound: what is held grows with what they inflate.
    std::string buf;
    while (buf.size() < expected) {
      const std::size_t have = buf.size();
      buf.resize(have +
                 static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, expected - have)));
      const zip_int64_t got = zip_fread(file, buf.data() + have, buf.size() - have);
      buf.resize(have + static_cast<std::size_t>(std::max<zip_int64_t>(got, 0)));
      if (got <= 0) break;
    }
    zip_fclose(file);
    if (buf.size() != expected) {
      if (copyable) notAWordDocument(displayName);
      sizeLie(displayName, name, st.size);
    }
    if (copyable) {
      part.method = static_cast<std::uint16_t>(st.comp_method);
      part.raw = std::move(buf);
      // Check every part once now, so a damaged package is refused at open
      // rather than copied on into every document made from it.
      const std::string data =
          part.method == 0 ? part.raw : inflateRaw(part.raw, part.size, displayName);
      if (crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()) != part.crc)
        notAWordDocument(displayName);
    } else {
      part.data = std::move(buf);  // other methods are written again deflated
    }
    package.m_parts.push_back(std::move(part));
  }
  if (!package.has("[Content_Types].xml")) notAWordDocument(displayName);
  return package;
}

const Package::Part* Package::find(const std::string& partName) const {
  const std::string name = stripLeadingSlash(partName);
  for (const Part& p : m_parts)
    if (SameText(p.name, name)) return &p;
  return nullptr;
}

Package::Part* Package::find(const std::string& partName) {
  return const_cast<Part*>(static_cast<const Package*>(this)->find(partName));
}

bool Package::has(const std::string& partName) const {
  return find(partName) != nullptr;
}

std::string Package::read(const std::string& partName) const {
  const Part* p = find(partName);
  if (!p)
    throw com::AutomationError(err::kBadFile, "The document has no part \"" + partName + "\".");
  if (p->data) return *p->data;
  if (p->method == 0) return p->raw;
  return inflateRaw(p->raw, p->size, p->name);
}

void Package::write(const std::string& partName, std::string data) {
  Part* p = find(partName);
  if (!p) {
    m_parts.push_back(Part{});
    p = &m_parts.back();
    p->name = stripLeadingSlash(partName);
  }
  p->raw.clear();
  p->data = std::move(data);
}

void Package::remove(const std::string& partName) {
  const std::string name = stripLeadingSlash(partName);
  std::erase_if(m_parts, [&](const Part& p) { return SameText(p.name, name); });
}

std::vector<std::string> Package::partNames() const {
  std::vector<std::string> names;
  for (const Part& p : m_parts) names.push_back(p.name);
  return names;
}

zip::StoredEntry Package::stored(const std::string& partName, zip::Deflater& deflater) const {
  const Part* p = find(partName);
  if (!p)
    throw com::AutomationError(err::kBadFile, "The document has no part \"" + partName + "\".");
  if (p->data) return zip::deflateEntry(p->name, *p->data, deflater);
  return zip::StoredEntry{p->name, p->method, p->crc, p->size, p->raw};
}

void Package::save(const std::filesystem::path& path) const {
  zip::Deflater deflater;
  zip::ZipWriter zip = savedZip(path);
  // [Content_Types].xml first, as readers that stream the archive expect.
  if (const Part* types = find("[Content_Types].xml")) zip.addStored(stored(types->name, deflater));
  for (const Part& p : m_parts) {
    if (p.name == "[Content_Types].xml") continue;
    zip.addStored(stored(p.name, deflater));
  }
  zip.commit();
}

std::string Package::relsPartName(const std::string& sourcePart) {
  const std::string src = stripLeadingSlash(sourcePart);
  const auto slash = src.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : src.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? src : src.substr(slash + 1);
  return dir + "_rels/" + file + ".rels";
}

std::vector<Relationship> Package::relationships(const std::string& sourcePart) const {
  std::vector<Relationship> rels;
  const std::string relsName = relsPartName(sourcePart);
  if (!has(relsName)) return rels;
  pugi::xml_document doc;
  const std::string xml = read(relsName);
  if (!doc.load_buffer(xml.data(), xml.size())) return rels;
  for (pugi::xml_node r : doc.document_element().children()) {
    if (std::strcmp(r.name(), "Relationship") != 0) continue;
    rels.push_back(Relationship{r.attribute("Id").value(), r.attribute("Type").value(),
                                r.attribute("Target").value(),
                                std::strcmp(r.attribute("TargetMode").value(), "External") == 0});
  }
  return rels;
}

std::string Package::resolveTarget(const std::string& sourcePart, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string src = stripLeadingSlash(sourcePart);
  const auto slash = src.rfind('/');
  std::vector<std::string> segments;
  if (slash != std::string::npos) {
    std::string dir = src.substr(0, slash);
    std::size_t start = 0;
    while (start <= dir.size()) {
      const auto next = dir.find('/', start);
      segments.push_back(
          dir.substr(start, next == std::string::npos ? std::string::npos : next - start));
      if (next == std::string::npos) break;
      start = next + 1;
    }
  }
  std::size_t start = 0;
  while (start <= target.size()) {
    const auto next = target.find('/', start);
    const std::string seg =
        target.substr(start, next == std::string::npos ? std::string::npos : next - start);
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    if (next == std::string::npos) break;
    start = next + 1;
  }
  std::string out;
  for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

std::string Package::targetOfType(const std::string& sourcePart, const std::string& type) const {
  for (const Relationship& r : relationships(sourcePart))
    if (!r.external && r.type == type) return resolveTarget(sourcePart, r.target);
  return {};
}

std::string Package::contentType(const std::string& partName) const {
  pugi::xml_document doc;
  const std::string xml = read("[Content_Types].xml");
  if (!doc.load_buffer(xml.data(), xml.size())) return {};
  const std::string name = "/" + stripLeadingSlash(partName);
  const auto dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::string byDefault;
  for (pugi::xml_node n : doc.document_element().children()) {
    if (std::strcmp(n.name(), "Override") == 0 && SameText(n.attribute("PartName").value(), name))
      return n.attribute("ContentType").value();
    if (std::strcmp(n.name(), "Default") == 0 && SameText(n.attribute("Extension").value(), ext))
      byDefault = n.attribute("ContentType").value();
  }
  return byDefault;
}

void Package::setContentTypeOverride(const std::string& partName, const std::string& type) {
  pugi::xml_document doc;
  const std::string xml = read("[Content_Types].xml");
  if (!doc.load_buffer(xml.data(), xml.size())) notAWordDocument("[Content_Types].xml");
  const std::string name = "/" + stripLeadingSlash(partName);
  pugi::xml_node types = doc.document_element();
  pugi::xml_node found;
  for (pugi::xml_node n : types.children("Override"))
    if (SameText(n.attribute("PartName").value(), name)) found = n;
  if (!found) {
    found = types.append_child("Override");
    found.append_attribute("PartName") = name.c_str();
    found.append_attribute("ContentType");
  }
  found.attribute("ContentType") = type.c_str();
  write("[Content_Types].xml", serializeXml(doc));
}

void Package::setContentTypeDefault(const std::string& extension, const std::string& type) {
  pugi::xml_document doc;
  const std::string xml = read("[Content_Types].xml");
  if (!doc.load_buffer(xml.data(), xml.size())) notAWordDocument("[Content_Types].xml");
  pugi::xml_node types = doc.document_element();
  for (pugi::xml_node n : types.children("Default"))
    if (SameText(n.attribute("Extension").value(), extension)) return;
  // Defaults come before overrides.
  pugi::xml_node d = types.child("Override")
                         ? types.insert_child_before("Default", types.child("Override"))
                         : types.append_child("Default");
  d.append_attribute("Extension") = extension.c_str();
  d.append_attribute("ContentType") = type.c_str();
  write("[Content_Types].xml", serializeXml(doc));
}

std::string Package::addRelationship(const std::string& sourcePart, const std::string& type,
                                     const std::string& target, bool external) {
  const std::string relsName = relsPartName(sourcePart);
  pugi::xml_document doc;
  if (has(relsName)) {
    parseXml(doc, read(relsName), relsName);
  } else {
    doc.append_child("Relationships").append_attribute("xmlns") =
        "http://schemas.openxmlformats.org/package/2006/relationships";
  }
  pugi::xml_node root = doc.document_element();
  std::string id;
  for (int n = 1;; ++n) {
    id = "rId" + std::to_string(n);
    bool used = false;
    for (pugi::xml_node r : root.children())
      if (id == r.attribute("Id").value()) used = true;
    if (!used) break;
  }
  pugi::xml_node r = root.append_child("Relationship");
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = type.c_str();
  r.append_attribute("Target") = target.c_str();
  if (external) r.append_attribute("TargetMode") = "External";
  write(relsName, serializeXml(doc));
  return id;
}

}  // namespace qdx::word
