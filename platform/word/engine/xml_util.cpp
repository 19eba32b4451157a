#include "platform/word/engine/xml_util.h"

#include <cstring>

#include "platform/word/engine/word_error.h"

namespace qdx::word {

namespace {

struct StringWriter : pugi::xml_writer {
  std::string* out;
  void write(const void* data, size_t size) override {
    out->append(static_cast<const char*>(data), size);
  }
};

constexpr char kWordNamespace[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The engine names WordprocessingML elements "w:..." as Word writes them; a part
// that binds the namespace to another prefix (or makes it the default) is
// renamed to that form once, so that elements match by namespace.
void useWordPrefix(pugi::xml_document& doc) {
  pugi::xml_node root = doc.document_element();
  if (std::strcmp(root.attribute("xmlns:w").value(), kWordNamespace) == 0) return;
  std::string prefix;
  bool found = false;
  for (pugi::xml_attribute a : root.attributes()) {
    const std::string_view name = a.name();
    if (std::strcmp(a.value(), kWordNamespace) != 0) continue;
    if (name == "xmlns") {
      found = true;
    } else if (name.starts_with("xmlns:")) {
      prefix = std::string(name.substr(6)) + ":";
      found = true;
    } else {
      continue;
    }
    root.remove_attribute(a);
    break;
  }
  if (!found || root.attribute("xmlns:w")) return;
  root.append_attribute("xmlns:w") = kWordNamespace;
  auto rename = [&](auto item) {
    const std::string_view name = item.name();
    if (prefix.empty() ? name.find(':') == std::string_view::npos : name.starts_with(prefix))
      item.set_name(("w:" + std::string(name.substr(prefix.size()))).c_str());
  };
  walkTree(
      doc,
      [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element) return false;
        rename(n);
        // Unprefixed attributes are in no namespace.
        if (!prefix.empty())
          for (pugi::xml_attribute a : n.attributes()) rename(a);
        return true;
      },
      [](pugi::xml_node) {});
}

}  // namespace

void parseXml(pugi::xml_document& doc, const std::string& xml, const std::string& partName) {
  // parse_ws_pcdata keeps blank-only text such as <w:t xml:space="preserve"> </w:t>.
  const auto result =
      doc.load_buffer(xml.data(), xml.size(),
                      pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration);
  if (!result)
    throw com::AutomationError(err::kBadFile, "The document part \"" + partName +
                                                  "\" is damaged: " + result.description() +
                                                  " at offset " + std::to_string(result.offset) +
                                                  ".");
  if (pugi::xml_node decl = doc.first_child(); decl.type() == pugi::node_declaration)
    doc.remove_child(decl);
  useWordPrefix(doc);
}

std::string serializeXml(const pugi::xml_document& doc) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  StringWriter w;
  w.out = &out;
  doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out;
}

std::string nodeXml(pugi::xml_node node) {
  std::string out;
  StringWriter w;
  w.out = &out;
  node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
  return out;
}

bool isElement(pugi::xml_node node, const char* qualifiedName) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), qualifiedName) == 0;
}

pugi::xml_node drawnShape(pugi::xml_node runChild) {
  if (isElement(runChild, "w:drawing") || isElement(runChild, "w:pict")) return runChild;
  if (!isElement(runChild, "mc:AlternateContent")) return {};
  for (const char* branch : {"mc:Choice", "mc:Fallback"})
    for (pugi::xml_node b = runChild.child(branch); b; b = b.next_sibling(branch))
      for (pugi::xml_node c : b.children())
        if (isElement(c, "w:drawing") || isElement(c, "w:pict")) return c;
  return {};
}

pugi::xml_node textBoxContent(pugi::xml_node shape) {
  if (!shape) return {};
  return shape.find_node([](pugi::xml_node n) { return isElement(n, "w:txbxContent"); });
}

std::u16string xmlSafe(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') {
      if (c == 0xFFFE || c == 0xFFFF) continue;
      out.push_back(c);
    }
  return out;
}

pugi::xml_node orderedChild(pugi::xml_node parent, const char* name,
                            std::initializer_list<const char*> order) {
  if (pugi::xml_node found = parent.child(name)) return found;
  // Rank of each name in the order; unknown elements keep their place.
  auto rank = [&](const char* n) {
    int i = 0;
    for (const char* o : order) {
      if (std::strcmp(o, n) == 0) return i;
      ++i;
    }
    return -1;
  };
  const int mine = rank(name);
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && rank(c.name()) > mine)
      return parent.insert_child_before(name, c);
  return parent.append_child(name);
}

const std::initializer_list<const char*> kParagraphPropertyOrder = {"w:pStyle",
                                                                    "w:keepNext",
                                                                    "w:keepLines",
                                                                    "w:pageBreakBefore",
                                                                    "w:framePr",
                                                                    "w:widowControl",
                                                                    "w:numPr",
                                                                    "w:suppressLineNumbers",
                                                                    "w:pBdr",
                                                                    "w:shd",
                                                                    "w:tabs",
                                                                    "w:suppressAutoHyphens",
                                                                    "w:kinsoku",
                                                                    "w:wordWrap",
                                                                    "w:overflowPunct",
                                                                    "w:topLinePunct",
                                                                    "w:autoSpaceDE",
                                                                    "w:autoSpaceDN",
                                                                    "w:bidi",
                                                                    "w:adjustRightInd",
                                                                    "w:snapToGrid",
                                                                    "w:spacing",
                                                                    "w:ind",
                                                                    "w:contextualSpacing",
                                                                    "w:mirrorIndents",
                                                                    "w:suppressOverlap",
                                                                    "w:jc",
                                                                    "w:textDirection",
                                                                    "w:textAlignment",
                                                                    "w:textboxTightWrap",
                                                                    "w:outlineLvl",
                                                                    "w:divId",
                                                                    "w:cnfStyle",
                                                                    "w:rPr",
                                                                    "w:sectPr",
                                                                    "w:pPrChange"};
const std::initializer_list<const char*> kRunPropertyOrder = {"w:rStyle",
                                                              "w:rFonts",
                                                              "w:b",
                                                              "w:bCs",
                                                              "w:i",
                                                              "w:iCs",
                                                              "w:caps",
                                                              "w:smallCaps",
                                                              "w:strike",
                                                              "w:dstrike",
                                                              "w:outline",
                                                              "w:shadow",
                                                              "w:emboss",
                                                              "w:imprint",
                                                              "w:noProof",
                                                              "w:snapToGrid",
                                                              "w:vanish",
                                                              "w:webHidden",
                                                              "w:color",
                                                              "w:spacing",
                                                              "w:w",
                                                              "w:kern",
                                                              "w:position",
                                                              "w:sz",
                                                              "w:szCs",
                                                              "w:highlight",
                                                              "w:u",
                                                              "w:effect",
                                                              "w:bdr",
                                                              "w:shd",
                                                              "w:fitText",
                                                              "w:vertAlign",
                                                              "w:rtl",
                                                              "w:cs",
                                                              "w:em",
                                                              "w:lang",
                                                              "w:eastAsianLayout",
                                                              "w:specVanish",
                                                              "w:oMath",
                                                              "w:ins",
                                                              "w:del",
                                                              "w:rPrChange"};
const std::initializer_list<const char*> kTablePropertyOrder = {"w:tblStyle",
                                                                "w:tblpPr",
                                                                "w:tblOverlap",
                                                                "w:bidiVisual",
                                                                "w:tblStyleRowBandSize",
                                                                "w:tblStyleColBandSize",
                                                                "w:tblW",
                                                                "w:jc",
                                                                "w:tblCellSpacing",
                                                                "w:tblInd",
                                                                "w:tblBorders",
                                                                "w:shd",
                                                                "w:tblLayout",
                                                                "w:tblCellMar",
                                                                "w:tblLook"};
const std::initializer_list<const char*> kCellPropertyOrder = {
    "w:cnfStyle", "w:tcW",   "w:gridSpan",      "w:hMerge",    "w:vMerge", "w:tcBorders", "w:shd",
    "w:noWrap",   "w:tcMar", "w:textDirection", "w:tcFitText", "w:vAlign", "w:hideMark"};

}  // namespace qdx::word
