// The merge program's compiler: a template part becomes literal XML and
// operations in four steps (merge fields to slots, blank-line conditions, the
// body's record and section bounds, then the cut at the markers).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "platform/base/unicode.h"
#include "platform/storage/package_properties.h"
#include "platform/word/engine/data_source.h"
#include "platform/word/engine/merge.h"
#include "platform/word/engine/merge_part.h"
#include "platform/word/engine/word_error.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word {

namespace {

// Markers put into the tree before it is written out, then cut back out.
constexpr const char* kSlot = "qdxslot";
constexpr const char* kCondBegin = "qdxcb";
constexpr const char* kCondEnd = "qdxce";
constexpr const char* kRecordsBegin = "qdxbb";
constexpr const char* kRecordsEnd = "qdxfinal";
constexpr const char* kSectInPPr = "qdxsect";
constexpr const char* kSectPara = "qdxsectp";
constexpr const char* kSectIfRestGone = "qdxsectr";
constexpr const char* kIf = "qdxif";
constexpr const char* kEmptyRefs = "qdxempty";
constexpr const char* kFirstOnlyBegin = "qdxfb";
constexpr const char* kFirstOnlyEnd = "qdxfe";
// An id attribute to renumber holds this prefix and the id's index instead of
// its value.
constexpr const char* kIdPrefix = "qdx#";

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
  if ((isElement(container, "w:tc") || isElement(container, "w:hdr") ||
       isElement(container, "w:ftr") || isElement(container, "w:txbxContent") ||
       isElement(container, "w:footnote") || isElement(container, "w:endnote") ||
       isElement(container, "w:comment")) &&
      !p.next_sibling("w:p"))
    return false;
  bool hasSlot = false;
  for (pugi::xml_node n = p.first_child(); n;) {
    if (n.type() == pugi::node_element) {
      const char* name = n.name();
      if (std::strcmp(name, kSlot) == 0) hasSlot = true;
      if (std::strcmp(name, "w:t") == 0 && !isBlank(n.text().get())) return false;
      for (const char* visible :
           {"w:tab", "w:br", "w:cr", "w:drawing", "w:pict", "w:object", "w:fldChar", "w:fldSimple",
            "w:sym", "w:noBreakHyphen", "w:ptab", kIf})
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
  walkTree(
      node,
      [&](pugi::xml_node c) {
        if (isElement(c, "w:p")) out.push_back(c);
        return c.type() == pugi::node_element;
      },
      [](pugi::xml_node) {});
}

void collectSlots(pugi::xml_node node, std::vector<int>& out) {
  walkTree(
      node,
      [&](pugi::xml_node c) {
        if (isElement(c, kSlot)) out.push_back(c.attribute("n").as_int());
        return true;
      },
      [](pugi::xml_node) {});
}

pugi::xml_node enclosingParagraph(pugi::xml_node node) {
  for (pugi::xml_node n = node; n; n = n.parent())
    if (isElement(n, "w:p")) return n;
  return {};
}

bool isAnchor(pugi::xml_node n) {
  return isElement(n, "w:bookmarkStart") || isElement(n, "w:bookmarkEnd") ||
         isElement(n, "w:commentRangeStart") || isElement(n, "w:commentRangeEnd");
}

// Removes the runs from beginRun to endRun within their paragraph, also when
// they sit in different wrappers (a tracked insertion, a hyperlink); bookmarks
// and comment anchors inside the field stay, wrappers left empty go.
void removeFieldRuns(pugi::xml_node para, pugi::xml_node beginRun, pugi::xml_node endRun) {
  // Walked from beginRun on, not from the paragraph's start: a paragraph of many
  // fields would be walked once per field.
  std::vector<pugi::xml_node> runs;
  for (pugi::xml_node n = beginRun; n;) {
    bool descend = false;
    if (n.type() == pugi::node_element) {
      if (isElement(n, "w:r") || isElement(n, "w:pPr")) {
        runs.push_back(n);
        if (n == endRun) break;
      } else if (!isAnchor(n) && !n.first_child()) {
        runs.push_back(n);
      } else {
        descend = n.first_child();
      }
    }
    if (descend) {
      n = n.first_child();
      continue;
    }
    while (n != para && !n.next_sibling()) n = n.parent();
    n = n == para ? pugi::xml_node() : n.next_sibling();
  }
  for (pugi::xml_node n : runs) {
    if (isElement(n, "w:pPr")) continue;
    pugi::xml_node parent = n.parent();
    parent.remove_child(n);
    while (parent != para && !parent.first_child()) {
      pugi::xml_node up = parent.parent();
      up.remove_child(parent);
      parent = up;
    }
  }
}

// Whether a field from beginRun to endRun covers whole paragraphs between its
// first and last, its markers sitting in them directly and no section ending
// inside.
bool spansWholeParagraphs(pugi::xml_node beginRun, pugi::xml_node endRun) {
  const pugi::xml_node first = beginRun.parent(), last = endRun.parent();
  if (!isElement(first, "w:p") || !isElement(last, "w:p") || first.parent() != last.parent())
    return false;
  for (pugi::xml_node p = first; p != last; p = p.next_sibling()) {
    if (!p || !isElement(p, "w:p") || p.child("w:pPr").child("w:sectPr")) return false;
  }
  return true;
}

// Content of the body a section break must follow: paragraphs, tables and
// the controls and custom markup that hold them.
bool isBlock(pugi::xml_node n) {
  return isElement(n, "w:p") || isElement(n, "w:tbl") || isElement(n, "w:sdt") ||
         isElement(n, "w:customXml") || isElement(n, "w:altChunk");
}

// A footnote, endnote or comment of the text, not a separator.
bool isRegularNote(pugi::xml_node n) {
  if (n.parent().parent() != n.root()) return false;
  if (!isElement(n, "w:footnote") && !isElement(n, "w:endnote") && !isElement(n, "w:comment"))
    return false;
  const std::string type = n.attribute("w:type").value();
  return type.empty() || type == "normal";
}

bool hasRegularNotes(const pugi::xml_document& doc) {
  for (pugi::xml_node n : doc.document_element().children())
    if (isRegularNote(n)) return true;
  return false;
}

bool hasMergeFields(const pugi::xml_document& doc) {
  for (const FieldNodes& f : scanFields(doc, false)) {
    if (f.depth != 0) continue;
    const int type = fieldTypeOf(fieldCode(f));
    if (type == kFieldMergeField || type == kFieldIf) return true;
  }
  return false;
}

// Calls fn(attribute name, space) for each id attribute of n that must be
// unique in a document.
template <typename Fn>
void forEachIdAttribute(pugi::xml_node n, Fn&& fn) {
  struct Kind {
    const char* element;
    IdSpace space;
    const char* attribute;
  };
  static constexpr Kind kKinds[] = {
      {"wp:docPr", IdSpace::Drawing, "id"},
      {"w:bookmarkStart", IdSpace::Bookmark, "w:id"},
      {"w:bookmarkEnd", IdSpace::Bookmark, "w:id"},
      {"w:footnoteReference", IdSpace::Footnote, "w:id"},
      {"w:endnoteReference", IdSpace::Endnote, "w:id"},
      {"w:commentRangeStart", IdSpace::Comment, "w:id"},
      {"w:commentRangeEnd", IdSpace::Comment, "w:id"},
      {"w:commentReference", IdSpace::Comment, "w:id"},
      {"w:footnote", IdSpace::Footnote, "w:id"},
      {"w:endnote", IdSpace::Endnote, "w:id"},
      {"w:comment", IdSpace::Comment, "w:id"},
  };
  // Tracked changes: insertions, deletions, moves and property changes.
  static constexpr const char* kRevisions[] = {"w:ins",
                                               "w:del",
                                               "w:moveFrom",
                                               "w:moveTo",
                                               "w:moveFromRangeStart",
                                               "w:moveFromRangeEnd",
                                               "w:moveToRangeStart",
                                               "w:moveToRangeEnd",
                                               "w:rPrChange",
                                               "w:pPrChange",
                                               "w:sectPrChange",
                                               "w:tblPrChange",
                                               "w:tblPrExChange",
                                               "w:tblGridChange",
                                               "w:trPrChange",
                                               "w:tcPrChange",
                                               "w:numberingChange",
                                               "w:cellIns",
                                               "w:cellDel",
                                               "w:cellMerge",
                                               "w:customXmlInsRangeStart",
                                               "w:customXmlInsRangeEnd",
                                               "w:customXmlDelRangeStart",
                                               "w:customXmlDelRangeEnd",
                                               "w:customXmlMoveFromRangeStart",
                                               "w:customXmlMoveFromRangeEnd",
                                               "w:customXmlMoveToRangeStart",
                                               "w:customXmlMoveToRangeEnd"};
  const char* name = n.name();
  for (const Kind& k : kKinds) {
    if (std::strcmp(name, k.element) != 0) continue;
    // The notes themselves only where they are notes of the text.
    if (std::strcmp(k.element, "w:footnote") == 0 || std::strcmp(k.element, "w:endnote") == 0 ||
        std::strcmp(k.element, "w:comment") == 0) {
      if (!isRegularNote(n)) return;
    }
    fn(k.attribute, k.space);
    return;
  }
  if (name[0] == 'w' && name[1] == ':') {
    for (const char* revision : kRevisions)
      if (std::strcmp(name, revision) == 0) {
        fn("w:id", IdSpace::Revision);
        return;
      }
    if (std::strcmp(name, "w:p") == 0 || std::strcmp(name, "w:tr") == 0) {
      if (n.attribute("w14:paraId")) fn("w14:paraId", IdSpace::ParaId);
      if (n.attribute("w14:textId")) fn("w14:textId", IdSpace::TextId);
    }
    return;
  }
  if (name[0] == 'v' && name[1] == ':' && n.attribute("id")) fn("id", IdSpace::Shape);
  if (n.attribute("o:spid")) fn("o:spid", IdSpace::Shape);
  if (std::strcmp(name, "o:OLEObject") == 0 && n.attribute("ShapeID"))
    fn("ShapeID", IdSpace::Shape);
}

// A non-negative id that fits the format's 32-bit numbers; nothing otherwise.
// Paragraph and text ids are hexadecimal, VML ones carry their prefix (whose
// letter goes to vmlKind); other VML ids are names and are left alone.
std::optional<long> idValue(const char* text, IdSpace space, char& vmlKind) {
  int base = 10;
  if (space == IdSpace::Shape) {
    static constexpr char kPrefix[] = "_x0000_";
    if (std::strncmp(text, kPrefix, sizeof kPrefix - 1) != 0) return std::nullopt;
    text += sizeof kPrefix - 1;
    if (*text != 's' && *text != 'i') return std::nullopt;
    vmlKind = *text++;
  } else if (space == IdSpace::ParaId || space == IdSpace::TextId) {
    base = 16;
  }
  if (!*text || !std::isalnum(static_cast<unsigned char>(*text))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, base);
  if (errno != 0 || *end || value < 0 || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return value;
}

}  // namespace

MergeProgram::MergeProgram(const Package& package, const std::string& mainPart,
                           const pugi::xml_document& main, const DataSource& source)
    : m_package(package), m_mainPart(mainPart) {
  // Headers, footers and notes first: the main part's references to them are
  // marked by what they became.
  std::set<std::string> seen;
  for (const Relationship& r : m_package.relationships(mainPart)) {
    const bool headerFooter = r.type == rt::kHeader || r.type == rt::kFooter;
    const bool notes =
        r.type == rt::kFootnotes || r.type == rt::kEndnotes || r.type == rt::kComments;
    if (r.external || (!headerFooter && !notes)) continue;
    const std::string name = Package::resolveTarget(mainPart, r.target);
    if (!m_package.has(name)) continue;
    pugi::xml_document doc;
    parseXml(doc, m_package.read(name), name);
    // A part left as it is still holds ids the renumbered ones must not meet.
    if (!seen.insert(name).second || (notes && !hasRegularNotes(doc)) ||
        (headerFooter && !hasMergeFields(doc))) {
      markIds(nullptr, doc);
      continue;
    }
    auto part = std::make_unique<Part>();
    part->kind = notes ? Part::Kind::Notes : Part::Kind::HeaderFooter;
    part->name = name;
    part->relId = r.id;
    compile(*part, doc, source);
    (notes ? m_notes : m_others).push_back(std::move(part));
  }
  m_main = std::make_unique<Part>();
  m_main->name = mainPart;
  pugi::xml_document copy;
  copy.reset(main);
  compile(*m_main, copy, source);
  rankIds();

  // The merged documents are documents, not templates, and are bound to no
  // data source of their own.
  const std::string type = m_package.contentType(mainPart);
  if (documentContentTypeFor(type) != type)
    m_package.setContentTypeOverride(mainPart, documentContentTypeFor(type));
  const std::string settingsPart = m_package.targetOfType(mainPart, rt::kSettings);
  if (!settingsPart.empty() && m_package.has(settingsPart)) {
    pugi::xml_document settings;
    parseXml(settings, m_package.read(settingsPart), settingsPart);
    if (settings.document_element().remove_child("w:mailMerge"))
      m_package.write(settingsPart, serializeXml(settings));
  }
}

void MergeProgram::compile(Part& part, pugi::xml_document& doc, const DataSource& source) {
  keepMarkersApart(part, doc);
  markMergeFields(part, doc, source);
  markBlankableParagraphs(part, doc);
  if (part.kind == Part::Kind::Main) {
    markFirstSection(doc);
    markBody(part, doc);
  }
  if (part.kind == Part::Kind::Notes) markNotes(doc);
  markIds(&part, doc);
  markBookmarks(doc);
  cutAtMarkers(part, doc);
}

// The cut finds the markers by name in the written part: an element of the
// template named like one would be read as one, with whatever number it carries,
// and so would one written in a CDATA section (written as it is, unescaped).
void MergeProgram::keepMarkersApart(const Part& part, pugi::xml_document& doc) {
  std::vector<pugi::xml_node> sections;
  walkTree(
      doc,
      [&](pugi::xml_node n) {
        if (n.type() == pugi::node_cdata) sections.push_back(n);
        if (n.type() != pugi::node_element) return false;
        if (std::strncmp(n.name(), "qdx", 3) == 0)
          throw com::AutomationError(
              err::kBadFile, "The part \"" + part.name + "\" holds the element \"" + n.name() +
                                 "\", a name the merge keeps for its own marks.");
        return true;
      },
      [](pugi::xml_node) {});
  // The same text as plain character data, which the writer escapes.
  for (pugi::xml_node cdata : sections) {
    cdata.parent().insert_child_before(pugi::node_pcdata, cdata).set_value(cdata.value());
    cdata.parent().remove_child(cdata);
  }
}

namespace {

int columnOf(const DataSource& source, const MergeFieldInstruction& instruction) {
  const int column = source.columnIndex(instruction.name);
  if (column < 0)
    throw com::AutomationError(err::kDataSource, "The merge field \"" +
                                                     utf16ToUtf8(instruction.name) +
                                                     "\" is not a field of the data source.");
  return column;
}

}  // namespace

// An IF field's code with its nested fields: merge fields become slots, any
// other field gives its cached result. Returns the IF field's index.
std::size_t MergeProgram::addIfField(Part& part, const FieldNodes& f, const DataSource& source) {
  Part::IfField field;
  if (f.isSimple()) {
    field.code.push_back({fieldCode(f)});
    for (pugi::xpath_node t : f.simple.select_nodes(".//w:t"))
      field.cached += utf8ToUtf16(t.node().text().get());
    part.ifs.push_back(std::move(field));
    return part.ifs.size() - 1;
  }
  bool inResult = false;
  pugi::xml_node codePara;
  // A field nested at the IF's own level: its markers, and the text of its result.
  FieldNodes nested;
  std::string nestedResult;
  forEachFieldContent(f.begin, f.end, [&](pugi::xml_node n, int level) {
    if (n == f.separate) {
      inResult = true;
      return;
    }
    if (inResult) {
      if (isElement(n, "w:t")) field.cached += utf8ToUtf16(n.text().get());
      return;
    }
    const bool marker = isElement(n, "w:fldChar");
    const std::string type = marker ? n.attribute("w:fldCharType").value() : "";
    if (level == 0 && type == "begin") {
      nested = FieldNodes{};
      nested.begin = n;
      nestedResult.clear();
    } else if (level == 0 && type == "end") {
      nested.end = n;
      MergeFieldInstruction instruction;
      const std::u16string code = fieldCode(nested);
      const int nestedType = fieldTypeOf(code);
      if (nestedType == kFieldMergeField && parseMergeField(code, instruction)) {
        const int column = columnOf(source, instruction);
        const bool formatted = instruction.formatsValue();
        field.code.push_back({{}, static_cast<int>(part.slots.size())});
        part.slots.push_back(Part::Slot{column, instruction, formatted, {}});
      } else if (nestedType == kFieldIf) {
        // Evaluated per record before this one, which compares or shows its result.
        const std::size_t index = addIfField(part, nested, source);
        field.code.push_back({{}, -2, static_cast<int>(index)});
      } else {
        field.code.push_back({utf8ToUtf16(nestedResult), -2});
      }
    } else if (level == 1 && type == "separate" && !nested.separate) {
      nested.separate = n;
    } else if (level == 0 && isElement(n, "w:instrText")) {
      // Code over several paragraphs: each paragraph mark is part of it.
      const pugi::xml_node para = enclosingParagraph(n);
      if (codePara && para != codePara) field.code.push_back({u"\r"});
      codePara = para;
      field.code.push_back({storage::unescapePackageText(utf8ToUtf16(n.text().get()))});
    } else if (nested.separate && isElement(n, "w:t")) {
      nestedResult += n.text().get();
    }
  });
  part.ifs.push_back(std::move(field));
  return part.ifs.size() - 1;
}

// 1. Every merge field becomes a slot marker where the field stood, every IF
// field a marker for its result.
void MergeProgram::markMergeFields(Part& part, pugi::xml_document& doc, const DataSource& source) {
  isolateFieldMarkers(doc);
  for (FieldNodes& f : scanFields(doc, false)) {
    if (f.depth != 0) continue;
    const std::u16string code = fieldCode(f);
    const int type = fieldTypeOf(code);
    MergeFieldInstruction instruction;
    std::optional<std::size_t> ifField;
    int column = -1;
    if (type == kFieldIf) {
      ifField = addIfField(part, f, source);
    } else if (type == kFieldMergeField && parseMergeField(code, instruction)) {
      column = columnOf(source, instruction);
    } else {
      continue;
    }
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
    const char* markerName = kSlot;
    int index;
    if (ifField) {
      markerName = kIf;
      index = static_cast<int>(*ifField);
      part.ifs[*ifField].runOpen = runOpen;
    } else {
      index = static_cast<int>(part.slots.size());
      part.slots.push_back(Part::Slot{column, instruction, instruction.formatsValue(), runOpen});
    }

    pugi::xml_node marker;
    if (f.isSimple()) {
      marker = f.simple.parent().insert_child_before(markerName, f.simple);
      f.simple.parent().remove_child(f.simple);
    } else {
      pugi::xml_node beginRun = enclosingRun(f.begin), endRun = enclosingRun(f.end);
      pugi::xml_node para = enclosingParagraph(beginRun);
      const pugi::xml_node lastPara = enclosingParagraph(endRun);
      if (para && para == lastPara) {
        marker = beginRun.parent().insert_child_before(markerName, beginRun);
        removeFieldRuns(para, beginRun, endRun);
      } else if (ifField && spansWholeParagraphs(beginRun, endRun)) {
        // An IF over several paragraphs goes with them: its result takes their
        // place, the text after it joins the first one.
        marker = para.insert_child_before(markerName, beginRun);
        pugi::xml_document pPr;
        if (pugi::xml_node own = para.child("w:pPr"))
          pPr.append_copy(own).remove_child("w:pPrChange");
        part.ifs[*ifField].paragraphBreak =
            "</w:r></w:p><w:p>" + nodeXml(pPr.first_child()) + runOpen;
        while (marker.next_sibling()) para.remove_child(marker.next_sibling());
        while (para.next_sibling() != lastPara) para.parent().remove_child(para.next_sibling());
        pugi::xml_node after = endRun.next_sibling();
        while (after) {
          pugi::xml_node next = after.next_sibling();
          para.append_move(after);
          after = next;
        }
        para.parent().remove_child(lastPara);
      } else {
        // A field spread over several paragraphs keeps its frame; the value
        // becomes its result.
        setFieldResult(f, u"");
        pugi::xml_node sepRun = enclosingRun(f.separate);
        pugi::xml_node empty = sepRun.next_sibling();
        marker = sepRun.parent().insert_child_after(markerName, sepRun);
        if (isElement(empty, "w:r")) empty.parent().remove_child(empty);
      }
    }
    marker.append_attribute("n") = index;
  }
}

// 2. Paragraphs that only hold merge fields may be dropped per record.
void MergeProgram::markBlankableParagraphs(Part& part, pugi::xml_document& doc) {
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
}

// 3. The main part's body: where records start, where sections end.
void MergeProgram::markBody(Part& part, pugi::xml_document& doc) {
  pugi::xml_node body = doc.document_element().child("w:body");
  if (!body) throw com::AutomationError(err::kBadFile, "The document has no body.");
  body.prepend_child(kRecordsBegin);
  pugi::xml_node last = body.last_child();
  while (last && last.type() != pugi::node_element) last = last.previous_sibling();
  if (isElement(last, "w:sectPr")) {
    m_sectFinal = nodeXml(last);
    pugi::xml_document middle;
    pugi::xml_node copy = middle.append_copy(last);
    // Each record starts on a new page, whatever the template's own break.
    copy.remove_child("w:type");
    m_sectMiddle = nodeXml(copy);
    body.insert_child_before(kRecordsEnd, last);
    body.remove_child(last);
  } else {
    m_sectMiddle = "<w:sectPr/>";
    body.append_child(kRecordsEnd);
  }
  // The record's last block; range ends (bookmarks, comments, permissions)
  // after it need no paragraph of their own to hold the section break.
  pugi::xml_node end = body.child(kRecordsEnd).previous_sibling();
  while (end && !isBlock(end)) end = end.previous_sibling();
  pugi::xml_node lastPara =
      isElement(end, "w:p") && !end.child("w:pPr").child("w:sectPr") ? end : pugi::xml_node();
  auto putInPPr = [](pugi::xml_node para, const char* marker) {
    pugi::xml_node pPr = para.child("w:pPr");
    if (!pPr) pPr = para.prepend_child("w:pPr");
    if (pugi::xml_node change = pPr.child("w:pPrChange"))
      return pPr.insert_child_before(marker, change);
    return pPr.append_child(marker);
  };
  if (lastPara) {
    putInPPr(lastPara, kSectInPPr);
    if (isElement(lastPara.next_sibling(), kCondEnd)) {
      // The record may end in blank lines that go: the last paragraph kept
      // before them takes the section break instead, as in a single document.
      std::vector<pugi::xml_node> tail{lastPara};
      pugi::xml_node before = lastPara.previous_sibling().previous_sibling();
      for (;;) {
        while (before && !isBlock(before) && !isElement(before, kCondEnd))
          before = before.previous_sibling();
        if (!isElement(before, kCondEnd)) break;
        tail.push_back(before.previous_sibling());
        before = tail.back().previous_sibling().previous_sibling();
      }
      std::reverse(tail.begin(), tail.end());
      for (pugi::xml_node p : tail)
        part.tailConds.push_back(p.next_sibling().attribute("n").as_uint());
      part.conds[part.tailConds.back()].hasSect = true;
      // A paragraph without properties gets them only when it takes the break.
      auto mayTakeBreak = [&](pugi::xml_node para, std::size_t rest) {
        const bool bare = !para.child("w:pPr");
        pugi::xml_node marker =
            bare ? para.prepend_child(kSectIfRestGone) : putInPPr(para, kSectIfRestGone);
        marker.append_attribute("n") = rest;
        if (bare) marker.append_attribute("p") = 1;
      };
      for (std::size_t i = 0; i + 1 < tail.size(); ++i) mayTakeBreak(tail[i], i + 1);
      if (isElement(before, "w:p") && !before.child("w:pPr").child("w:sectPr")) {
        mayTakeBreak(before, 0);
        part.tailHead = true;
      }
    }
  } else if (end) {
    body.insert_child_after(kSectPara, end);
  } else {
    body.insert_child_before(kSectPara, body.child(kRecordsEnd));
  }
}

// 3b. A notes part: each record repeats the notes of the text (separators
// stay once), so they are brought together between the records markers.
void MergeProgram::markNotes(pugi::xml_document& doc) {
  pugi::xml_node root = doc.document_element();
  pugi::xml_node firstNote, lastNote;
  std::vector<pugi::xml_node> late;
  for (pugi::xml_node n : root.children()) {
    if (isRegularNote(n)) {
      if (!firstNote) firstNote = n;
      lastNote = n;
    } else if (firstNote) {
      late.push_back(n);
    }
  }
  for (pugi::xml_node n : late) root.insert_move_before(n, firstNote);
  root.insert_child_before(kRecordsBegin, firstNote);
  root.insert_child_after(kRecordsEnd, lastNote);
}

// 3c. Ids a document must hold once: the attribute takes the id's index, to be
// written per record. Without a part, only the highest ids are noted.
void MergeProgram::markIds(Part* part, pugi::xml_document& doc) {
  walkTree(
      doc,
      [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element) return false;
        if (part && part->kind == Part::Kind::Main &&
            (isElement(n, "w:headerReference") || isElement(n, "w:footerReference"))) {
          // A section inside the body refers to the headers of its record.
          pugi::xml_attribute rel = n.attribute("r:id");
          for (std::size_t i = 0; i < m_others.size(); ++i)
            if (m_others[i]->relId == rel.value()) {
              rel.set_value((kIdPrefix + std::to_string(part->ids.size())).c_str());
              part->ids.push_back({IdSpace::HeaderFooter, static_cast<long>(i)});
              break;
            }
          return false;
        }
        forEachIdAttribute(n, [&](const char* name, IdSpace space) {
          pugi::xml_attribute attribute = n.attribute(name);
          char vmlKind = 0;
          const std::optional<long> value = idValue(attribute.value(), space, vmlKind);
          if (!value) return;
          const auto s = static_cast<std::size_t>(space);
          m_maxId[s] = std::max(m_maxId[s], *value);
          m_idValues[s].insert(*value);
          if (part) {
            attribute.set_value((kIdPrefix + std::to_string(part->ids.size())).c_str());
            part->ids.push_back({space, *value, 0, vmlKind});
          }
        });
        return true;
      },
      [](pugi::xml_node) {});
}

// 3e. A document holds each bookmark name once: later records leave theirs out.
void MergeProgram::markBookmarks(pugi::xml_document& doc) {
  std::vector<pugi::xml_node> bookmarks;
  walkTree(
      doc,
      [&](pugi::xml_node n) {
        if (isElement(n, "w:bookmarkStart") || isElement(n, "w:bookmarkEnd")) {
          bookmarks.push_back(n);
          return false;
        }
        return n.type() == pugi::node_element;
      },
      [](pugi::xml_node) {});
  for (pugi::xml_node b : bookmarks) {
    b.parent().insert_child_before(kFirstOnlyBegin, b);
    b.parent().insert_child_after(kFirstOnlyEnd, b);
  }
}

// Once every part is compiled: each id's rank among its space's ids.
void MergeProgram::rankIds() {
  std::array<std::vector<long>, kIdSpaces> sorted;
  for (std::size_t s = 0; s < kIdSpaces; ++s) {
    sorted[s].assign(m_idValues[s].begin(), m_idValues[s].end());
    m_idValues[s].clear();
  }
  // Only the ids of rendered parts are renumbered; the others' are taken.
  std::array<std::set<long>, kIdSpaces> renumbered;
  auto collect = [&](const Part& part) {
    for (const Part::Id& id : part.ids)
      if (id.space != IdSpace::HeaderFooter)
        renumbered[static_cast<std::size_t>(id.space)].insert(id.value);
  };
  collect(*m_main);
  for (auto& p : m_others) collect(*p);
  for (auto& p : m_notes) collect(*p);
  for (std::size_t s = 0; s < kIdSpaces; ++s) {
    const auto space = static_cast<IdSpace>(s);
    if (space == IdSpace::ParaId || space == IdSpace::TextId) m_taken[s] = sorted[s];
    sorted[s].assign(renumbered[s].begin(), renumbered[s].end());
    m_idCount[s] = static_cast<long>(sorted[s].size());
  }
  auto rank = [&](Part& part) {
    for (Part::Id& id : part.ids) {
      if (id.space == IdSpace::HeaderFooter) continue;
      const auto& values = sorted[static_cast<std::size_t>(id.space)];
      id.rank = std::lower_bound(values.begin(), values.end(), id.value) - values.begin();
    }
  };
  rank(*m_main);
  for (auto& p : m_others) rank(*p);
  for (auto& p : m_notes) rank(*p);
}

// 3d. A section names the headers and footers it does not inherit; a record's
// first section must not inherit those of the record before.
void MergeProgram::markFirstSection(pugi::xml_document& doc) {
  pugi::xml_node body = doc.document_element().child("w:body");
  std::vector<pugi::xml_node> sections;
  walkTree(
      body,
      [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element || isElement(n, "w:tbl") ||
            isElement(n, "w:txbxContent") || isElement(n, "w:pPrChange"))
          return false;
        if (isElement(n, "w:sectPr")) {
          if (isElement(n.parent(), "w:pPr") || n.parent() == body) sections.push_back(n);
          return false;
        }
        return true;
      },
      [](pugi::xml_node) {});
  if (sections.size() < 2) return;
  auto named = [](pugi::xml_node sect) {
    std::set<std::pair<std::string, std::string>> refs;
    for (pugi::xml_node r : sect.children()) {
      if (!isElement(r, "w:headerReference") && !isElement(r, "w:footerReference")) continue;
      const std::string type = r.attribute("w:type").value();
      refs.insert({r.name(), type.empty() ? "default" : type});
    }
    return refs;
  };
  const auto first = named(sections.front());
  std::set<std::pair<std::string, std::string>> missing;
  for (std::size_t i = 1; i < sections.size(); ++i)
    for (const auto& ref : named(sections[i]))
      if (!first.count(ref)) missing.insert(ref);
  if (missing.empty()) return;

  std::set<std::string> relIds;
  for (const Relationship& r : m_package.relationships(m_mainPart)) relIds.insert(r.id);
  const std::string dir = m_mainPart.substr(0, m_mainPart.rfind('/') + 1);
  auto emptyPart = [&](bool header) -> const EmptyPart& {
    const std::string kind = header ? "header" : "footer";
    for (const EmptyPart& p : m_emptyParts)
      if (p.relType == (header ? rt::kHeader : rt::kFooter)) return p;
    EmptyPart p;
    p.name = dir + kind + "qempty.xml";
    while (m_package.has(p.name)) p.name.insert(p.name.size() - 4, "x");
    p.relId = "rIdq" + kind;
    while (relIds.count(p.relId)) p.relId += "x";
    p.relType = header ? rt::kHeader : rt::kFooter;
    p.contentType = header ? ct::kHeader : ct::kFooter;
    p.xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n") +
            "<w:" + (header ? "hdr" : "ftr") +
            " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p/></w:" +
            (header ? "hdr" : "ftr") + ">";
    m_emptyParts.push_back(std::move(p));
    return m_emptyParts.back();
  };
  for (const auto& [element, type] : missing) {
    const EmptyPart& p = emptyPart(element == "w:headerReference");
    m_emptyRefs += "<" + element + " w:type=\"" + type + "\" r:id=\"" + p.relId + "\"/>";
  }
  // References come first in a section's properties.
  sections.front().prepend_child(kEmptyRefs);
}

// 4. Write the tree once and cut it at the markers and marked ids.
void MergeProgram::cutAtMarkers(Part& part, const pugi::xml_document& doc) {
  part.text = serializeXml(doc);
  const std::string& t = part.text;
  using K = Part::OpKind;
  std::size_t literalStart = 0, nextId = 0, firstOnly = 0;
  auto literalUpTo = [&](std::size_t pos) {
    if (pos > literalStart) part.ops.push_back({K::Literal, literalStart, pos - literalStart});
  };
  const std::string idQuote = std::string("\"") + kIdPrefix;
  std::size_t pos = t.find("<qdx"), idAt = t.find(idQuote);
  while (pos != std::string::npos || idAt != std::string::npos) {
    if (idAt < pos) {
      // Ids were marked in document order; anything else that looks like one
      // is text of the part.
      const std::size_t valueAt = idAt + 1, end = t.find('"', valueAt);
      const std::size_t n = std::strtoul(t.c_str() + valueAt + idQuote.size() - 1, nullptr, 10);
      if (end != std::string::npos && n == nextId && n < part.ids.size()) {
        literalUpTo(valueAt);
        part.ops.push_back({K::Id, n});
        ++nextId;
        literalStart = end;
      }
      idAt = t.find(idQuote, idAt + 1);
      continue;
    }
    const std::size_t close = t.find('>', pos);
    std::size_t nameEnd = pos + 1;
    while (nameEnd < close && t[nameEnd] != ' ' && t[nameEnd] != '/') ++nameEnd;
    const std::string name = t.substr(pos + 1, nameEnd - pos - 1);
    std::size_t n = 0;
    if (const std::size_t q = t.find("n=\"", nameEnd); q != std::string::npos && q < close)
      n = std::strtoul(t.c_str() + q + 3, nullptr, 10);
    literalUpTo(pos);
    if (name == kSlot) {
      part.ops.push_back({K::Slot, n});
    } else if (name == kCondBegin) {
      part.ops.push_back({K::CondBegin, n});
    } else if (name == kCondEnd) {
      part.conds[n].endOp = part.ops.size();
      part.ops.push_back({K::CondEnd, n});
    } else if (name == kRecordsBegin) {
      part.recordsBegin = part.ops.size() + 1;
      part.ops.push_back({K::RecordsBegin});
    } else if (name == kRecordsEnd) {
      part.recordsEnd = part.ops.size();
      part.ops.push_back({K::RecordsEnd});
    } else if (name == kSectInPPr) {
      part.ops.push_back({K::SectInPPr});
    } else if (name == kSectIfRestGone) {
      const std::size_t p = t.find(" p=\"1\"", nameEnd);
      part.ops.push_back({K::SectIfRestGone, n, p != std::string::npos && p < close});
    } else if (name == kSectPara) {
      part.ops.push_back({K::SectPara});
    } else if (name == kIf) {
      part.ops.push_back({K::If, n});
    } else if (name == kEmptyRefs) {
      part.ops.push_back({K::EmptyRefs});
    } else if (name == kFirstOnlyBegin) {
      firstOnly = part.ops.size();
      part.ops.push_back({K::FirstOnlyBegin});
    } else if (name == kFirstOnlyEnd) {
      part.ops[firstOnly].a = part.ops.size();
      part.ops.push_back({K::FirstOnlyEnd});
    }
    literalStart = close + 1;
    pos = t.find("<qdx", literalStart);
    if (idAt != std::string::npos && idAt < literalStart) idAt = t.find(idQuote, literalStart);
  }
  literalUpTo(t.size());
  if (part.kind == Part::Kind::HeaderFooter) {
    part.recordsBegin = 0;
    part.recordsEnd = part.ops.size();
  }
}

}  // namespace qdx::word
