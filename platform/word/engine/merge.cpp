#include "platform/word/engine/merge.h"

#include <algorithm>
#include <cstring>

#include "platform/base/unicode.h"
#include "platform/word/engine/data_source.h"
#include "platform/word/engine/word_error.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word {

namespace {

// Markers put into the tree before it is written out, then cut back out.
constexpr const char* kSlot = "qdxslot";
constexpr const char* kCondBegin = "qdxcb";
constexpr const char* kCondEnd = "qdxce";
constexpr const char* kBodyBegin = "qdxbb";
constexpr const char* kFinalSect = "qdxfinal";
constexpr const char* kSectInPPr = "qdxsect";
constexpr const char* kSectPara = "qdxsectp";

constexpr std::size_t kStreamChunk = 256 * 1024;

bool isBlank(const char* s) {
  for (; *s; ++s)
    if (!std::isspace(static_cast<unsigned char>(*s))) return false;
  return true;
}

// A paragraph that holds merge fields and nothing else visible; with blank
// lines suppressed it goes when all of them are empty.
bool isBlankable(pugi::xml_node p) {
  if (p.child("w:pPr").child("w:sectPr")) return false;
  // A cell must end with a paragraph, and a header, footer or text box must
  // hold one: their last one stays even when the lines before it go too.
  const pugi::xml_node container = p.parent();
  if ((isElement(container, "w:tc") || isElement(container, "w:hdr") || isElement(container, "w:ftr") ||
       isElement(container, "w:txbxContent")) &&
      !p.next_sibling("w:p"))
    return false;
  bool hasSlot = false;
  for (pugi::xml_node n = p.first_child(); n;) {
    if (n.type() == pugi::node_element) {
      const char* name = n.name();
      if (std::strcmp(name, kSlot) == 0) hasSlot = true;
      if (std::strcmp(name, "w:t") == 0 && !isBlank(n.text().get())) return false;
      for (const char* visible : {"w:tab", "w:br", "w:cr", "w:drawing", "w:pict", "w:object", "w:fldChar",
                                  "w:fldSimple", "w:sym", "w:noBreakHyphen", "w:ptab"})
        if (std::strcmp(name, visible) == 0) return false;
    }
    if (n.first_child() && !isElement(n, "w:pPr") && !isElement(n, "w:rPr")) {
      n = n.first_child();
      continue;
    }
    while (n && n != p && !n.next_sibling()) n = n.parent();
    if (!n || n == p) break;
    n = n.next_sibling();
  }
  return hasSlot;
}

void collectParagraphs(pugi::xml_node node, std::vector<pugi::xml_node>& out) {
  for (pugi::xml_node c : node.children()) {
    if (c.type() != pugi::node_element) continue;
    if (isElement(c, "w:p")) out.push_back(c);
    collectParagraphs(c, out);
  }
}

void collectSlots(pugi::xml_node node, std::vector<int>& out) {
  for (pugi::xml_node c : node.children()) {
    if (isElement(c, kSlot)) out.push_back(c.attribute("n").as_int());
    collectSlots(c, out);
  }
}

// Appends value as run content: text escaped, tabs and line breaks as their
// elements, characters XML cannot hold dropped.
void appendRunContent(std::string& out, std::string_view value) {
  bool plain = true;
  for (unsigned char c : value)
    if (c < 0x20 || c == '&' || c == '<' || c == '>') {
      plain = false;
      break;
    }
  if (plain) {
    out += "<w:t xml:space=\"preserve\">";
    out += value;
    out += "</w:t>";
    return;
  }
  bool open = false;
  auto openText = [&] {
    if (!open) out += "<w:t xml:space=\"preserve\">";
    open = true;
  };
  auto closeText = [&] {
    if (open) out += "</w:t>";
    open = false;
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\t': closeText(); out += "<w:tab/>"; break;
      case '\r':
        if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
        [[fallthrough]];
      case '\n':
      case '\v': closeText(); out += "<w:br/>"; break;
      case '&': openText(); out += "&amp;"; break;
      case '<': openText(); out += "&lt;"; break;
      case '>': openText(); out += "&gt;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) {
          openText();
          out.push_back(c);
        }
    }
  }
  closeText();
}

}  // namespace

std::string documentContentTypeFor(const std::string& type) {
  if (type == ct::kTemplateMain) return ct::kDocumentMain;
  if (type == ct::kMacroTemplateMain) return ct::kMacroDocumentMain;
  return type;
}

struct MergeProgram::Part {
  enum class OpKind : std::uint8_t { Literal, Slot, CondBegin, CondEnd, BodyBegin, FinalSect, SectInPPr, SectPara };
  struct Op {
    OpKind kind;
    std::size_t a = 0, b = 0;  // literal: offset and length; slot and conditions: index
  };
  struct Slot {
    int column;
    MergeFieldSpec spec;
    bool formatted;  // the value needs \b, \f or \* applied
    std::string runOpen;
  };
  struct Cond {
    std::vector<int> slots;
    std::size_t endOp = 0;
    bool hasSect = false;
  };
  std::string name;
  std::string relId;  // headers and footers: the main part's relationship to them
  std::string text;
  std::vector<Op> ops;
  std::vector<Slot> slots;
  std::vector<Cond> conds;
  std::size_t bodyBegin = 0, bodyEnd = 0;  // op range of the body (main part)
};

MergeProgram::~MergeProgram() = default;

MergeProgram::MergeProgram(const Package& package, const std::string& mainPart, const pugi::xml_document& main,
                           const DataSource& source)
    : m_package(package), m_mainPart(mainPart) {
  m_main = std::make_unique<Part>();
  m_main->name = mainPart;
  pugi::xml_document copy;
  copy.reset(main);
  compile(*m_main, copy, true, source);

  for (const Relationship& r : m_package.relationships(mainPart)) {
    if (r.external || (r.type != rt::kHeader && r.type != rt::kFooter)) continue;
    const std::string name = Package::resolveTarget(mainPart, r.target);
    if (!m_package.has(name)) continue;
    pugi::xml_document doc;
    parseXml(doc, m_package.read(name), name);
    bool hasMergeFields = false;
    for (const FieldNodes& f : scanFields(doc, false))
      if (f.depth == 0 && fieldTypeOf(fieldCode(f)) == kFieldMergeField) hasMergeFields = true;
    if (!hasMergeFields) continue;
    auto part = std::make_unique<Part>();
    part->name = name;
    part->relId = r.id;
    compile(*part, doc, false, source);
    m_others.push_back(std::move(part));
  }

  // The merged documents are documents, not templates, and are bound to no
  // data source of their own.
  const std::string type = m_package.contentType(mainPart);
  if (documentContentTypeFor(type) != type) m_package.setContentTypeOverride(mainPart, documentContentTypeFor(type));
  const std::string settingsPart = m_package.targetOfType(mainPart, rt::kSettings);
  if (!settingsPart.empty() && m_package.has(settingsPart)) {
    pugi::xml_document settings;
    parseXml(settings, m_package.read(settingsPart), settingsPart);
    if (settings.document_element().remove_child("w:mailMerge")) m_package.write(settingsPart, serializeXml(settings));
  }
}

void MergeProgram::compile(Part& part, pugi::xml_document& doc, bool isMain, const DataSource& source) {
  // 1. Every merge field becomes a slot marker where the field stood.
  for (FieldNodes& f : scanFields(doc, false)) {
    if (f.depth != 0) continue;
    const std::u16string code = fieldCode(f);
    MergeFieldSpec spec;
    if (fieldTypeOf(code) != kFieldMergeField || !parseMergeField(code, spec)) continue;
    const int column = source.columnIndex(spec.name);
    if (column < 0)
      throw WordError(err::kDataSource, "The merge field \"" + utf16ToUtf8(spec.name) +
                                            "\" is not a field of the data source.");
    pugi::xml_node model;
    if (f.isSimple()) {
      model = f.simple.child("w:r");
    } else {
      pugi::xml_node sepRun = f.separate ? enclosingRun(f.separate) : pugi::xml_node();
      model = sepRun ? sepRun.next_sibling("w:r") : pugi::xml_node();
      if (!model || model == enclosingRun(f.end)) model = enclosingRun(f.begin);
    }
    std::string runOpen = "<w:r>";
    if (model && model.child("w:rPr")) runOpen += nodeXml(model.child("w:rPr"));
    const int index = static_cast<int>(part.slots.size());
    const bool formatted = !spec.textBefore.empty() || !spec.textAfter.empty() || !spec.caseFormat.empty();
    part.slots.push_back(Part::Slot{column, spec, formatted, runOpen});

    pugi::xml_node marker;
    if (f.isSimple()) {
      marker = f.simple.parent().insert_child_before(kSlot, f.simple);
      f.simple.parent().remove_child(f.simple);
    } else {
      pugi::xml_node beginRun = enclosingRun(f.begin), endRun = enclosingRun(f.end);
      if (beginRun.parent() == endRun.parent()) {
        pugi::xml_node parent = beginRun.parent();
        marker = parent.insert_child_before(kSlot, beginRun);
        for (pugi::xml_node n = beginRun; n;) {
          pugi::xml_node next = n.next_sibling();
          const bool last = n == endRun;
          // Bookmarks and comment anchors inside the field stay where they were.
          const bool anchor = isElement(n, "w:bookmarkStart") || isElement(n, "w:bookmarkEnd") ||
                              isElement(n, "w:commentRangeStart") || isElement(n, "w:commentRangeEnd");
          if (!anchor) parent.remove_child(n);
          if (last) break;
          n = next;
        }
      } else {
        // A field spread over several paragraphs keeps its frame; the value
        // becomes its result.
        setFieldResult(f, u"");
        pugi::xml_node sepRun = enclosingRun(f.separate);
        pugi::xml_node empty = sepRun.next_sibling();
        marker = sepRun.parent().insert_child_after(kSlot, sepRun);
        if (isElement(empty, "w:r")) empty.parent().remove_child(empty);
      }
    }
    marker.append_attribute("n") = index;
  }

  // 2. Paragraphs that only hold merge fields may be dropped per record.
  std::vector<pugi::xml_node> paragraphs;
  collectParagraphs(doc, paragraphs);
  for (pugi::xml_node p : paragraphs) {
    if (!isBlankable(p)) continue;
    Part::Cond cond;
    collectSlots(p, cond.slots);
    const int index = static_cast<int>(part.conds.size());
    part.conds.push_back(std::move(cond));
    p.parent().insert_child_before(kCondBegin, p).append_attribute("n") = index;
    p.parent().insert_child_after(kCondEnd, p).append_attribute("n") = index;
  }

  // 3. The main part's body: where records start, where sections end.
  if (isMain) {
    pugi::xml_node body = doc.document_element().child("w:body");
    if (!body) throw WordError(err::kBadFile, "The document has no body.");
    body.prepend_child(kBodyBegin);
    pugi::xml_node last = body.last_child();
    while (last && last.type() != pugi::node_element) last = last.previous_sibling();
    if (isElement(last, "w:sectPr")) {
      m_sectFinal = nodeXml(last);
      pugi::xml_document middle;
      pugi::xml_node copy = middle.append_copy(last);
      // Each record starts on a new page, whatever the template's own break.
      copy.remove_child("w:type");
      m_sectMiddle = nodeXml(copy);
      body.insert_child_before(kFinalSect, last);
      body.remove_child(last);
    } else {
      m_sectMiddle = "<w:sectPr/>";
      body.append_child(kFinalSect);
    }
    pugi::xml_node end = body.child(kFinalSect).previous_sibling();
    while (end && (end.type() != pugi::node_element || isElement(end, kCondEnd))) end = end.previous_sibling();
    pugi::xml_node lastPara = isElement(end, "w:p") && !end.child("w:pPr").child("w:sectPr") ? end : pugi::xml_node();
    if (lastPara) {
      pugi::xml_node pPr = lastPara.child("w:pPr");
      if (!pPr) pPr = lastPara.prepend_child("w:pPr");
      if (pugi::xml_node change = pPr.child("w:pPrChange"))
        pPr.insert_child_before(kSectInPPr, change);
      else
        pPr.append_child(kSectInPPr);
      if (isElement(lastPara.next_sibling(), kCondEnd))
        part.conds[lastPara.next_sibling().attribute("n").as_uint()].hasSect = true;
    } else if (end) {
      body.insert_child_after(kSectPara, end);
    } else {
      body.insert_child_before(kSectPara, body.child(kFinalSect));
    }
  }

  // 4. Write the tree once and cut it at the markers.
  part.text = serializeXml(doc);
  const std::string& t = part.text;
  std::size_t literalStart = 0;
  std::vector<std::size_t> openConds;
  for (std::size_t pos = t.find("<qdx"); pos != std::string::npos; pos = t.find("<qdx", pos)) {
    const std::size_t close = t.find('>', pos);
    std::size_t nameEnd = pos + 1;
    while (nameEnd < close && t[nameEnd] != ' ' && t[nameEnd] != '/') ++nameEnd;
    const std::string name = t.substr(pos + 1, nameEnd - pos - 1);
    std::size_t n = 0;
    if (const std::size_t q = t.find("n=\"", nameEnd); q != std::string::npos && q < close)
      n = std::strtoul(t.c_str() + q + 3, nullptr, 10);
    if (pos > literalStart) part.ops.push_back({Part::OpKind::Literal, literalStart, pos - literalStart});
    using K = Part::OpKind;
    if (name == kSlot) {
      part.ops.push_back({K::Slot, n});
    } else if (name == kCondBegin) {
      part.ops.push_back({K::CondBegin, n});
    } else if (name == kCondEnd) {
      part.conds[n].endOp = part.ops.size();
      part.ops.push_back({K::CondEnd, n});
    } else if (name == kBodyBegin) {
      part.bodyBegin = part.ops.size() + 1;
      part.ops.push_back({K::BodyBegin});
    } else if (name == kFinalSect) {
      part.bodyEnd = part.ops.size();
      part.ops.push_back({K::FinalSect});
    } else if (name == kSectInPPr) {
      part.ops.push_back({K::SectInPPr});
    } else if (name == kSectPara) {
      part.ops.push_back({K::SectPara});
    }
    literalStart = pos = close + 1;
  }
  if (literalStart < t.size()) part.ops.push_back({Part::OpKind::Literal, literalStart, t.size() - literalStart});
  if (!isMain) {
    part.bodyBegin = 0;
    part.bodyEnd = part.ops.size();
  }
}

void MergeProgram::renderRange(std::string& out, const Part& part, std::size_t from, std::size_t to,
                               const std::vector<std::string>& values, const std::string* middle,
                               bool suppress) const {
  using K = Part::OpKind;
  for (std::size_t i = from; i < to; ++i) {
    const Part::Op& op = part.ops[i];
    switch (op.kind) {
      case K::Literal: out.append(part.text, op.a, op.b); break;
      case K::Slot: {
        const Part::Slot& slot = part.slots[op.a];
        const std::string& value = values[static_cast<std::size_t>(slot.column)];
        if (value.empty()) break;
        out += slot.runOpen;
        if (slot.formatted)
          appendRunContent(out, utf16ToUtf8(applyMergeFormat(slot.spec, utf8ToUtf16(value))));
        else
          appendRunContent(out, value);
        out += "</w:r>";
        break;
      }
      case K::CondBegin: {
        if (!suppress) break;
        const Part::Cond& cond = part.conds[op.a];
        const bool allEmpty = std::all_of(cond.slots.begin(), cond.slots.end(), [&](int s) {
          return values[static_cast<std::size_t>(part.slots[static_cast<std::size_t>(s)].column)].empty();
        });
        if (!allEmpty) break;
        if (middle && cond.hasSect) out += "<w:p><w:pPr>" + *middle + "</w:pPr></w:p>";
        i = cond.endOp;
        break;
      }
      case K::SectInPPr:
        if (middle) out += *middle;
        break;
      case K::SectPara:
        if (middle) out += "<w:p><w:pPr>" + *middle + "</w:pPr></w:p>";
        break;
      case K::CondEnd:
      case K::BodyBegin:
      case K::FinalSect: break;
    }
  }
}

void MergeProgram::seekOrFail(DataSource& source, long n) {
  if (!source.seek(n))
    throw WordError(err::kDataSource, "The data source has no record " + std::to_string(n) + ".");
}

std::string MergeProgram::sectionFor(const std::string& sect, long record, long first) const {
  if (record == first || m_others.empty()) return sect;
  // Later sections show their own copies of the headers and footers.
  std::string out = sect;
  for (const auto& other : m_others) {
    const std::string from = "r:id=\"" + other->relId + "\"";
    const std::string to = "r:id=\"" + copyRelId(*other, record) + "\"";
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
      out.replace(at, from.size(), to);
  }
  return out;
}

std::string MergeProgram::copyRelId(const Part& part, long record) {
  return part.relId + "q" + std::to_string(record);
}

std::string MergeProgram::copyName(const Part& part, long record) {
  const auto dot = part.name.rfind('.');
  return part.name.substr(0, dot) + "q" + std::to_string(record) + part.name.substr(dot);
}

std::string MergeProgram::renderMain(DataSource& source, long first, long last, bool suppress, ZipWriter* zip) {
  const Part& p = *m_main;
  std::string out;
  std::string& buf = zip ? m_scratch : out;
  buf.clear();
  renderRange(buf, p, 0, p.bodyBegin, {}, nullptr, false);
  for (long n = first; n <= last; ++n) {
    seekOrFail(source, n);
    const std::string sect = n != last ? sectionFor(m_sectMiddle, n, first) : std::string();
    renderRange(buf, p, p.bodyBegin, p.bodyEnd, source.values(), n != last ? &sect : nullptr, suppress);
    if (zip && buf.size() >= kStreamChunk) {
      zip->writeStream(buf);
      buf.clear();
    }
  }
  buf += sectionFor(last > first ? m_sectMiddle : m_sectFinal, last, first);
  renderRange(buf, p, p.bodyEnd, p.ops.size(), {}, nullptr, false);
  if (zip) {
    zip->writeStream(buf);
    buf.clear();
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> MergeProgram::headerCopies(DataSource& source, long record,
                                                                            bool suppress) {
  std::vector<std::pair<std::string, std::string>> parts;
  seekOrFail(source, record);
  for (const auto& other : m_others) {
    std::string xml;
    renderRange(xml, *other, 0, other->ops.size(), source.values(), nullptr, suppress);
    parts.emplace_back(copyName(*other, record), std::move(xml));
  }
  return parts;
}

std::pair<std::string, std::string> MergeProgram::copiesRelsAndTypes(long first, long last) const {
  const std::string relsName = Package::relsPartName(m_mainPart);
  std::string rels = m_package.read(relsName), types = m_package.read("[Content_Types].xml");
  std::string moreRels, moreTypes;
  for (long k = first + 1; k <= last; ++k)
    for (const auto& other : m_others) {
      const std::string name = copyName(*other, k);
      for (const Relationship& r : m_package.relationships(m_mainPart))
        if (r.id == other->relId) {
          moreRels += "<Relationship Id=\"" + copyRelId(*other, k) + "\" Type=\"" + r.type + "\" Target=\"/" +
                      name + "\"/>";
        }
      moreTypes += "<Override PartName=\"/" + name + "\" ContentType=\"" + m_package.contentType(other->name) +
                   "\"/>";
    }
  rels.insert(rels.rfind("</Relationships>"), moreRels);
  types.insert(types.rfind("</Types>"), moreTypes);
  return {std::move(rels), std::move(types)};
}

void MergeProgram::write(const std::filesystem::path& path, DataSource& source, long first, long last,
                         bool suppress) {
  if (m_entries.empty()) {
    // The unchanged parts' stored bytes, ready to be copied into every document.
    std::vector<std::string> names = m_package.partNames();
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n == "[Content_Types].xml"; });
    for (const std::string& name : names) {
      const bool rendered = name == m_mainPart || std::any_of(m_others.begin(), m_others.end(),
                                                              [&](const auto& p) { return p->name == name; });
      m_entries.push_back(rendered ? StoredEntry{name, 0, 0, 0, {}} : m_package.stored(name, m_deflater));
    }
  }
  // A combined document gives each section its own headers and footers when
  // they hold merge fields; the relationships and content types then grow.
  const bool copies = last > first && !m_others.empty();
  const std::string relsName = Package::relsPartName(m_mainPart);
  ZipWriter zip(path);
  for (const StoredEntry& entry : m_entries) {
    if (copies && (entry.name == relsName || entry.name == "[Content_Types].xml")) continue;
    if (entry.name == m_mainPart) {
      zip.beginStream(entry.name, m_deflater);
      renderMain(source, first, last, suppress, &zip);
      zip.endStream();
      continue;
    }
    const auto other =
        std::find_if(m_others.begin(), m_others.end(), [&](const auto& p) { return p->name == entry.name; });
    if (other != m_others.end()) {
      seekOrFail(source, first);
      m_scratch.clear();
      renderRange(m_scratch, **other, 0, (*other)->ops.size(), source.values(), nullptr, suppress);
      zip.addDeflated(entry.name, m_scratch, m_deflater);
      continue;
    }
    zip.addStored(entry);
  }
  if (copies) {
    for (long k = first + 1; k <= last; ++k) {
      for (auto& [name, xml] : headerCopies(source, k, suppress)) zip.addDeflated(name, xml, m_deflater);
      for (const auto& other : m_others) {
        const std::string otherRels = Package::relsPartName(other->name);
        if (!m_package.has(otherRels)) continue;
        StoredEntry copy = m_package.stored(otherRels, m_deflater);
        copy.name = Package::relsPartName(copyName(*other, k));
        zip.addStored(copy);
      }
    }
    auto [rels, types] = copiesRelsAndTypes(first, last);
    zip.addDeflated(relsName, rels, m_deflater);
    zip.addDeflated("[Content_Types].xml", types, m_deflater);
  }
  zip.commit();
}

Package MergeProgram::build(DataSource& source, long first, long last, bool suppress) {
  Package package = m_package;
  package.write(m_mainPart, renderMain(source, first, last, suppress, nullptr));
  for (const auto& other : m_others) {
    seekOrFail(source, first);
    std::string xml;
    renderRange(xml, *other, 0, other->ops.size(), source.values(), nullptr, suppress);
    package.write(other->name, std::move(xml));
  }
  if (last > first && !m_others.empty()) {
    for (long k = first + 1; k <= last; ++k) {
      for (auto& [name, xml] : headerCopies(source, k, suppress)) package.write(name, std::move(xml));
      for (const auto& other : m_others)
        if (m_package.has(Package::relsPartName(other->name)))
          package.write(Package::relsPartName(copyName(*other, k)),
                        m_package.read(Package::relsPartName(other->name)));
    }
    auto [rels, types] = copiesRelsAndTypes(first, last);
    package.write(Package::relsPartName(m_mainPart), std::move(rels));
    package.write("[Content_Types].xml", std::move(types));
  }
  return package;
}

}  // namespace qdx::word
