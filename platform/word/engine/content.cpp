#include "platform/word/engine/content.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/base/case_map.h"
#include "platform/base/unicode.h"
#include "platform/word/engine/document.h"
#include "platform/word/engine/fields.h"
#include "platform/word/engine/package.h"
#include "platform/word/engine/tables.h"
#include "platform/word/engine/word_error.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word {

namespace {

constexpr HRESULT kNotAValidFileName = wordHResult(5152);
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr long kEmuPerPixel = 9525;          // at 96 pixels an inch
constexpr long kMaxPictureEmu = 5486400;     // six inches: fits the text width
constexpr long kDefaultPictureEmu = 914400;  // one inch, when the size is unknown

constexpr const char* kAlignments[] = {"left", "center", "right", "both"};

void setAttr(pugi::xml_node n, const char* name, const char* value) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) a = n.append_attribute(name);
  a = value;
}

pugi::xml_node pPrOf(pugi::xml_node para) {
  pugi::xml_node pPr = para.child("w:pPr");
  return pPr ? pPr : para.prepend_child("w:pPr");
}

pugi::xml_node rPrOf(pugi::xml_node run) {
  pugi::xml_node rPr = run.child("w:rPr");
  return rPr ? rPr : run.prepend_child("w:rPr");
}

bool isOn(pugi::xml_node toggle) {
  if (!toggle) return false;
  const char* v = toggle.attribute("w:val").value();
  return !(std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0 || std::strcmp(v, "off") == 0);
}

// The child of para that holds node.
pugi::xml_node topLevel(pugi::xml_node node, pugi::xml_node para) {
  while (node && node.parent() != para) node = node.parent();
  return node;
}

pugi::xml_node paragraphOf(pugi::xml_node node) {
  while (node && !isElement(node, "w:p")) node = node.parent();
  return node;
}

// The relationships prefix: bound on the part's root, else declared on the node.
const char* relPrefixFor(pugi::xml_node node) {
  pugi::xml_node root = node.root().first_child();
  while (root && root.type() != pugi::node_element) root = root.next_sibling();
  if (std::strcmp(root.attribute("xmlns:r").value(), kRelNs) != 0) setAttr(node, "xmlns:r", kRelNs);
  return "r";
}

// A relationship target for a part, from the main part's folder where it lies.
std::string targetFrom(const std::string& sourcePart, const std::string& part) {
  const auto slash = sourcePart.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : sourcePart.substr(0, slash + 1);
  return part.starts_with(folder) ? part.substr(folder.size()) : "/" + part;
}

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw com::AutomationError(err::kFileNotFound,
                               "The file \"" + path.string() + "\" cannot be read.");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- pictures ----------------------------------------------------------------

struct PictureKind {
  const char* extension;
  const char* contentType;
  long width = 0, height = 0;  // pixels; 0 when the header does not say
};

unsigned be16(const std::string& b, std::size_t at) {
  return (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]);
}
unsigned long be32(const std::string& b, std::size_t at) {
  return (static_cast<unsigned long>(be16(b, at)) << 16) | be16(b, at + 2);
}
unsigned le16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
long le32(const std::string& b, std::size_t at) {
  return static_cast<long>(static_cast<std::int32_t>(le16(b, at) | (le16(b, at + 2) << 16)));
}

// What the file's first bytes say it is; nothing when it is no picture.
std::optional<PictureKind> pictureKind(const std::string& b) {
  if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0 && b.compare(12, 4, "IHDR") == 0)
    return PictureKind{"png", "image/png", static_cast<long>(be32(b, 16)),
                       static_cast<long>(be32(b, 20))};
  if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
    return PictureKind{"gif", "image/gif", static_cast<long>(le16(b, 6)),
                       static_cast<long>(le16(b, 8))};
  if (b.size() >= 26 && b.compare(0, 2, "BM") == 0)
    return PictureKind{"bmp", "image/bmp", std::abs(le32(b, 18)), std::abs(le32(b, 22))};
  if (b.size() >= 4 && b.compare(0, 3, "\xFF\xD8\xFF") == 0) {
    PictureKind k{"jpeg", "image/jpeg"};
    // The frame header (SOFn) holds the size.
    for (std::size_t at = 2; at + 9 < b.size();) {
      if (static_cast<unsigned char>(b[at]) != 0xFF) break;
      const unsigned marker = static_cast<unsigned char>(b[at + 1]);
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        k.height = be16(b, at + 5);
        k.width = be16(b, at + 7);
        break;
      }
      at += 2 + be16(b, at + 2);
    }
    return k;
  }
  if (b.size() >= 4 && (b.compare(0, 4, "II*\0", 4) == 0 || b.compare(0, 4, "MM\0*", 4) == 0))
    return PictureKind{"tiff", "image/tiff"};
  if (b.size() >= 44 && le32(b, 0) == 1 && b.compare(40, 4, " EMF") == 0)
    return PictureKind{"emf", "image/x-emf"};
  if (b.size() >= 4 && b.compare(0, 4, "\xD7\xCD\xC6\x9A") == 0)
    return PictureKind{"wmf", "image/x-wmf"};
  return std::nullopt;
}

bool isWebAddress(const std::u16string& name) {
  const std::string s = utf16ToUtf8(name);
  auto starts = [&](const char* p) {
    return s.size() > std::strlen(p) && strncasecmp(s.c_str(), p, std::strlen(p)) == 0;
  };
  return starts("http://") || starts("https://");
}

std::string fileUrl(const std::filesystem::path& path) {
  std::string out = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

unsigned nextDrawingId(pugi::xml_node root) {
  unsigned highest = 0;
  for (pugi::xpath_node n : root.select_nodes("//*[local-name()='docPr']"))
    highest = std::max(highest, n.node().attribute("id").as_uint());
  return highest + 1;
}

std::string newMediaName(const Package& package, const char* extension) {
  for (int n = 1;; ++n) {
    const std::string name = "word/media/image" + std::to_string(n) + "." + extension;
    if (!package.has(name)) return name;
  }
}

void buildDrawing(pugi::xml_node run, long cx, long cy, unsigned id, const std::string& name,
                  const std::string& embedId, const std::string& linkId) {
  pugi::xml_node drawing = run.append_child("w:drawing");
  pugi::xml_node inl = drawing.append_child("wp:inline");
  inl.append_attribute("xmlns:wp") =
      "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
  for (const char* d : {"distT", "distB", "distL", "distR"}) inl.append_attribute(d) = "0";
  pugi::xml_node extent = inl.append_child("wp:extent");
  extent.append_attribute("cx") = std::to_string(cx).c_str();
  extent.append_attribute("cy") = std::to_string(cy).c_str();
  pugi::xml_node docPr = inl.append_child("wp:docPr");
  docPr.append_attribute("id") = id;
  docPr.append_attribute("name") = ("Picture " + std::to_string(id)).c_str();
  docPr.append_attribute("descr") = name.c_str();
  pugi::xml_node locks =
      inl.append_child("wp:cNvGraphicFramePr").append_child("a:graphicFrameLocks");
  locks.append_attribute("xmlns:a") = "http://schemas.openxmlformats.org/drawingml/2006/main";
  locks.append_attribute("noChangeAspect") = "1";
  pugi::xml_node graphic = inl.append_child("a:graphic");
  graphic.append_attribute("xmlns:a") = "http://schemas.openxmlformats.org/drawingml/2006/main";
  pugi::xml_node data = graphic.append_child("a:graphicData");
  data.append_attribute("uri") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
  pugi::xml_node pic = data.append_child("pic:pic");
  pic.append_attribute("xmlns:pic") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
  pugi::xml_node nv = pic.append_child("pic:nvPicPr");
  pugi::xml_node cNvPr = nv.append_child("pic:cNvPr");
  cNvPr.append_attribute("id") = "0";
  cNvPr.append_attribute("name") = name.c_str();
  nv.append_child("pic:cNvPicPr");
  pugi::xml_node fill = pic.append_child("pic:blipFill");
  pugi::xml_node blip = fill.append_child("a:blip");
  blip.append_attribute("xmlns:r") = kRelNs;
  if (!embedId.empty()) blip.append_attribute("r:embed") = embedId.c_str();
  if (!linkId.empty()) blip.append_attribute("r:link") = linkId.c_str();
  fill.append_child("a:stretch").append_child("a:fillRect");
  pugi::xml_node sp = pic.append_child("pic:spPr");
  pugi::xml_node xfrm = sp.append_child("a:xfrm");
  pugi::xml_node off = xfrm.append_child("a:off");
  off.append_attribute("x") = "0";
  off.append_attribute("y") = "0";
  pugi::xml_node ext = xfrm.append_child("a:ext");
  ext.append_attribute("cx") = std::to_string(cx).c_str();
  ext.append_attribute("cy") = std::to_string(cy).c_str();
  pugi::xml_node geom = sp.append_child("a:prstGeom");
  geom.append_attribute("prst") = "rect";
  geom.append_child("a:avLst");
}

// ---- lists -------------------------------------------------------------------

pugi::xml_node addLevel(pugi::xml_node abstractNum, int level, ListKind kind) {
  pugi::xml_node lvl = abstractNum.append_child("w:lvl");
  lvl.append_attribute("w:ilvl") = level;
  lvl.append_child("w:start").append_attribute("w:val") = "1";
  lvl.append_child("w:numFmt").append_attribute("w:val") =
      kind == ListKind::Bullets ? "bullet" : "decimal";
  const std::string text =
      kind == ListKind::Bullets ? "\xE2\x80\xA2" : "%" + std::to_string(level + 1) + ".";
  lvl.append_child("w:lvlText").append_attribute("w:val") = text.c_str();
  lvl.append_child("w:lvlJc").append_attribute("w:val") = "left";
  pugi::xml_node ind = lvl.append_child("w:pPr").append_child("w:ind");
  ind.append_attribute("w:left") = std::to_string(720 * (level + 1)).c_str();
  ind.append_attribute("w:hanging") = "360";
  return lvl;
}

// Whether a node a range kept is still in the document; compared as handles,
// never followed, since a removed node's memory is gone.
bool stillThere(WordDocument& doc, pugi::xml_node node, const char* xpath, bool parent) {
  for (pugi::xpath_node n : doc.mainXml().select_nodes(xpath))
    if ((parent ? n.node().parent() : n.node()) == node) return true;
  return false;
}

void checkMarks(WordDocument& doc, const RangeEnds& range) {
  if (range.table && !stillThere(doc, range.table, "//w:tbl", false))
    throw com::AutomationError(err::kNoSuchMember, "The selected table has been deleted.");
  if (range.shape && !stillThere(doc, range.shape, "//w:drawing", true))
    throw com::AutomationError(err::kNoSuchMember, "The picture has been deleted.");
}

}  // namespace

// ---- paragraphs and runs -----------------------------------------------------------

std::vector<pugi::xml_node> rangeParagraphs(WordDocument& doc, const RangeEnds& range) {
  checkMarks(doc, range);
  if (range.table && range.column > 0) {
    std::vector<pugi::xml_node> paras;
    for (pugi::xml_node cell : columnCells(range.table, range.column))
      for (pugi::xpath_node p : cell.select_nodes(".//w:p")) paras.push_back(p.node());
    return paras;
  }
  return doc.story().paragraphsIn(range.start, range.end);
}

int paragraphAlignment(WordDocument& doc, const RangeEnds& range) {
  std::optional<int> seen;
  for (pugi::xml_node p : rangeParagraphs(doc, range)) {
    const char* v = p.child("w:pPr").child("w:jc").attribute("w:val").value();
    int a = 0;
    if (std::strcmp(v, "center") == 0) a = 1;
    if (std::strcmp(v, "right") == 0 || std::strcmp(v, "end") == 0) a = 2;
    if (std::strcmp(v, "both") == 0) a = 3;
    if (seen && *seen != a) return kUndefined;
    seen = a;
  }
  return seen.value_or(0);
}

void setParagraphAlignment(WordDocument& doc, const RangeEnds& range, int alignment) {
  if (alignment < 0 || alignment > 3)
    throw com::AutomationError(err::kBadArgument, "The value is out of range.");
  for (pugi::xml_node p : rangeParagraphs(doc, range))
    setAttr(orderedChild(pPrOf(p), "w:jc", kParagraphPropertyOrder), "w:val",
            kAlignments[alignment]);
  doc.noteEdit(0, 0, 0);
}

namespace {

// The runs a range's text is in (split at its ends), and the paragraphs whose
// mark it covers, whose later text takes the mark's formatting.
std::vector<pugi::xml_node> rangeRuns(WordDocument& doc, RangeEnds& range,
                                      std::vector<pugi::xml_node>* marks) {
  std::vector<pugi::xml_node> runs;
  if (range.table && range.column > 0) {
    for (pugi::xml_node p : rangeParagraphs(doc, range)) {
      for (pugi::xpath_node r : p.select_nodes(".//w:r")) runs.push_back(r.node());
      if (marks) marks->push_back(p);
    }
    return runs;
  }
  runs = doc.story().isolateRuns(range.start, range.end);
  if (marks)
    for (pugi::xml_node p : doc.story().paragraphsIn(range.start, range.end)) {
      const auto span = doc.story().paragraphSpan(p);
      if (span && range.start <= span->second - 1 && span->second <= range.end) marks->push_back(p);
    }
  doc.noteEdit(0, 0, 0);
  return runs;
}

}  // namespace

int rangeBold(WordDocument& doc, RangeEnds& range) {
  std::optional<bool> seen;
  for (pugi::xml_node r : rangeRuns(doc, range, nullptr)) {
    const bool b = isOn(r.child("w:rPr").child("w:b"));
    if (seen && *seen != b) return kUndefined;
    seen = b;
  }
  return seen.value_or(false) ? -1 : 0;
}

void setRangeBold(WordDocument& doc, RangeEnds& range, bool bold) {
  setRangeFont(doc, range, FontToggle::Bold, bold);
}

void setRangeFont(WordDocument& doc, RangeEnds& range, FontToggle toggle, bool on) {
  std::vector<pugi::xml_node> marks;
  std::vector<pugi::xml_node> runs = rangeRuns(doc, range, &marks);
  for (pugi::xml_node p : marks) {
    pugi::xml_node rPr = orderedChild(pPrOf(p), "w:rPr", kParagraphPropertyOrder);
    runs.push_back(rPr.parent());  // the mark's properties take the same toggle
  }
  for (pugi::xml_node r : runs) {
    pugi::xml_node rPr = isElement(r, "w:pPr") ? r.child("w:rPr") : rPrOf(r);
    if (toggle == FontToggle::Underline) {
      setAttr(orderedChild(rPr, "w:u", kRunPropertyOrder), "w:val", on ? "single" : "none");
      continue;
    }
    const bool bold = toggle == FontToggle::Bold;
    for (const char* name : {bold ? "w:b" : "w:i", bold ? "w:bCs" : "w:iCs"}) {
      pugi::xml_node b = orderedChild(rPr, name, kRunPropertyOrder);
      b.remove_attribute("w:val");
      if (!on) b.append_attribute("w:val") = "0";
    }
  }
  doc.noteEdit(0, 0, 0);
}

// ---- lists -------------------------------------------------------------------

void applyDefaultList(WordDocument& doc, const RangeEnds& range, ListKind kind) {
  Package& package = doc.package();
  std::string part = package.targetOfType(doc.mainPart(), rt::kNumbering);
  pugi::xml_document numbering;
  if (part.empty() || !package.has(part)) {
    part = "word/numbering.xml";
    const std::string xml = std::string("<w:numbering xmlns:w=\"") + kWordNs + "\"/>";
    parseXml(numbering, xml, part);
    package.addRelationship(doc.mainPart(), rt::kNumbering, targetFrom(doc.mainPart(), part));
    package.setContentTypeOverride(part, ct::kNumbering);
  } else {
    parseXml(numbering, package.read(part), part);
  }
  pugi::xml_node root = numbering.document_element();
  int abstractId = 0, numId = 0;
  for (pugi::xml_node a : root.children("w:abstractNum"))
    abstractId = std::max(abstractId, a.attribute("w:abstractNumId").as_int() + 1);
  for (pugi::xml_node n : root.children("w:num"))
    numId = std::max(numId, n.attribute("w:numId").as_int());
  ++numId;
  // Abstract definitions come before the numbering instances.
  pugi::xml_node firstNum = root.child("w:num");
  pugi::xml_node abstractNum = firstNum ? root.insert_child_before("w:abstractNum", firstNum)
                                        : root.append_child("w:abstractNum");
  abstractNum.append_attribute("w:abstractNumId") = abstractId;
  abstractNum.append_child("w:multiLevelType").append_attribute("w:val") = "hybridMultilevel";
  for (int level = 0; level < 9; ++level) addLevel(abstractNum, level, kind);
  pugi::xml_node num = root.append_child("w:num");
  num.append_attribute("w:numId") = numId;
  num.append_child("w:abstractNumId").append_attribute("w:val") = abstractId;
  package.write(part, serializeXml(numbering));

  for (pugi::xml_node p : rangeParagraphs(doc, range)) {
    pugi::xml_node numPr = orderedChild(pPrOf(p), "w:numPr", kParagraphPropertyOrder);
    numPr.remove_children();
    numPr.append_child("w:ilvl").append_attribute("w:val") = "0";
    numPr.append_child("w:numId").append_attribute("w:val") = numId;
  }
  doc.noteEdit(0, 0, 0);
}

// ---- pictures ----------------------------------------------------------------

void addPicture(WordDocument& doc, RangeEnds& range, const std::u16string& fileName, bool link,
                bool saveWithDocument) {
  if (!link && !saveWithDocument)
    throw com::AutomationError(
        err::kBadArgument,
        "A picture must be linked to its file, saved with the document, or both.");
  const bool web = isWebAddress(fileName);
  std::optional<PictureKind> kind;
  std::string bytes;
  std::filesystem::path path;
  if (web) {
    if (saveWithDocument)
      throw com::AutomationError(kNotAValidFileName,
                                 "Only a linked picture can come from a web address.");
  } else {
    std::error_code ec;
    if (!fileName.empty()) path = std::filesystem::absolute(pathFromWide(fileName), ec);
    if (fileName.empty() || ec || !std::filesystem::is_regular_file(path, ec))
      throw com::AutomationError(kNotAValidFileName,
                                 "This is not a valid file name.\n(" + path.string() + ")");
    bytes = readBytes(path);
    kind = pictureKind(bytes);
    if (!kind)
      throw com::AutomationError(err::kCommandFailed, "The file \"" + path.string() +
                                                          "\" is not a picture Word can insert.");
  }
  long cx = kDefaultPictureEmu, cy = kDefaultPictureEmu;
  if (kind && kind->width > 0 && kind->height > 0) {
    cx = kind->width * kEmuPerPixel;
    cy = kind->height * kEmuPerPixel;
    if (cx > kMaxPictureEmu) {
      cy = static_cast<long>(static_cast<double>(cy) * kMaxPictureEmu / cx);
      cx = kMaxPictureEmu;
    }
  }

  Package& package = doc.package();
  std::string embedId, linkId;
  if (saveWithDocument) {
    const std::string media = newMediaName(package, kind->extension);
    package.write(media, std::move(bytes));
    package.setContentTypeDefault(kind->extension, kind->contentType);
    embedId =
        package.addRelationship(doc.mainPart(), rt::kImage, targetFrom(doc.mainPart(), media));
  }
  if (link)
    linkId = package.addRelationship(doc.mainPart(), rt::kImage,
                                     web ? utf16ToUtf8(fileName) : fileUrl(path), true);

  // A marker character makes the run the picture goes into; the picture itself
  // takes no room in the story's text.
  doc.setText(range, u"\uE000");
  const std::size_t at = range.start;
  std::vector<pugi::xml_node> runs = doc.story().isolateRuns(at, at + 1);
  if (runs.size() != 1)
    throw com::AutomationError(err::kCommandFailed, "The picture could not be placed.");
  pugi::xml_node run = runs.front();
  for (pugi::xml_node c = run.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (!isElement(c, "w:rPr")) run.remove_child(c);
    c = next;
  }
  const std::string name = web ? utf16ToUtf8(fileName) : path.filename().string();
  buildDrawing(run, cx, cy, nextDrawingId(doc.mainXml()), name, embedId, linkId);
  doc.noteEdit(at, 1, 0);
  range.clearMarks();
  range.start = range.end = at;
  range.shape = run;
}

// ---- hyperlinks --------------------------------------------------------------------

void addHyperlink(WordDocument& doc, RangeEnds& range, const HyperlinkSpec& link) {
  if (link.address.empty() && link.subAddress.empty())
    throw com::AutomationError(err::kBadArgument,
                               "A hyperlink needs an address or a place in the document.");
  checkMarks(doc, range);
  std::vector<pugi::xml_node> runs;
  if (range.shape) {
    runs.push_back(range.shape);
  } else {
    if (!link.textToDisplay.empty() || range.start == range.end)
      doc.setText(range, xmlSafe(!link.textToDisplay.empty() ? link.textToDisplay
                                 : !link.address.empty()     ? link.address
                                                             : link.subAddress));
    runs = doc.story().isolateRuns(range.start, range.end);
    if (runs.empty()) throw com::AutomationError(err::kCommandFailed, "There is no text to link.");
  }
  Package& package = doc.package();
  std::string relId;
  if (!link.address.empty())
    relId =
        package.addRelationship(doc.mainPart(), rt::kHyperlink, utf16ToUtf8(link.address), true);

  // One hyperlink per paragraph the runs are in.
  std::size_t i = 0;
  while (i < runs.size()) {
    pugi::xml_node para = paragraphOf(runs[i]);
    std::size_t j = i;
    while (j + 1 < runs.size() && paragraphOf(runs[j + 1]) == para) ++j;
    pugi::xml_node first = topLevel(runs[i], para), last = topLevel(runs[j], para);
    pugi::xml_node h = para.insert_child_before("w:hyperlink", first);
    if (!relId.empty()) {
      const std::string prefix = relPrefixFor(h);
      h.append_attribute((prefix + ":id").c_str()) = relId.c_str();
    }
    if (!link.subAddress.empty())
      h.append_attribute("w:anchor") = utf16ToUtf8(xmlSafe(link.subAddress)).c_str();
    if (!link.screenTip.empty())
      h.append_attribute("w:tooltip") = utf16ToUtf8(xmlSafe(link.screenTip)).c_str();
    if (!link.target.empty())
      h.append_attribute("w:tgtFrame") = utf16ToUtf8(xmlSafe(link.target)).c_str();
    h.append_attribute("w:history") = "1";
    for (pugi::xml_node n = first; n;) {
      pugi::xml_node next = n.next_sibling();
      const bool end = n == last;
      if (isElement(n, "w:hyperlink")) {  // hyperlinks do not nest: the inner one gives way
        for (pugi::xml_node c = n.first_child(); c;) {
          pugi::xml_node nc = c.next_sibling();
          h.append_move(c);
          c = nc;
        }
        para.remove_child(n);
      } else {
        h.append_move(n);
      }
      if (end) break;
      n = next;
    }
    // Text runs look like a link; a picture stays as it is.
    for (pugi::xpath_node r : h.select_nodes(".//w:r[w:t]")) {
      pugi::xml_node rPr = rPrOf(r.node());
      setAttr(orderedChild(rPr, "w:color", kRunPropertyOrder), "w:val", "0563C1");
      setAttr(orderedChild(rPr, "w:u", kRunPropertyOrder), "w:val", "single");
    }
    i = j + 1;
  }
  doc.noteEdit(0, 0, 0);
}

int hyperlinkCount(WordDocument& doc) {
  return static_cast<int>(doc.mainXml().select_nodes("//w:hyperlink").size());
}

// ---- merge fields ---------------------------------------------------------------------

pugi::xml_node addMergeField(WordDocument& doc, RangeEnds& range, std::u16string_view code) {
  MergeFieldInstruction instruction;
  if (fieldTypeOf(code) != kFieldMergeField || !parseMergeField(code, instruction))
    throw com::AutomationError(err::kBadArgument, "The field code is not a merge field.");
  checkMarks(doc, range);
  doc.setText(range, u"\u00AB" + xmlSafe(instruction.name) + u"\u00BB");
  const std::vector<pugi::xml_node> runs = doc.story().isolateRuns(range.start, range.end);
  if (runs.empty()) throw com::AutomationError(err::kCommandFailed, "The field has no place.");
  auto marker = [](pugi::xml_node before, pugi::xml_node model, const char* type) {
    pugi::xml_node run = makeRunLike(model.parent(), before, model);
    pugi::xml_node mark = run.append_child("w:fldChar");
    mark.append_attribute("w:fldCharType") = type;
    return mark;
  };
  FieldNodes field;
  field.begin = marker(runs.front(), runs.front(), "begin");
  field.separate = marker(runs.front(), runs.front(), "separate");
  field.end = marker(runs.back().next_sibling(), runs.back(), "end");
  setFieldCode(field, code);
  doc.changed();
  // As after typing: what follows the field is where work goes on.
  const std::shared_ptr<RangeEnds> selection = doc.selection();
  if (selection.get() != &range && selection->start >= range.start && selection->end <= range.end) {
    selection->start = selection->end = range.end;
    selection->clearMarks();
  }
  range.start = range.end;
  return field.begin;
}

// ---- bookmarks ------------------------------------------------------------------------

namespace {

constexpr std::size_t kMaxBookmarkName = 40;

bool validBookmarkName(const std::u16string& name) {
  auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (name.empty() || name.size() > kMaxBookmarkName || !letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char16_t c) {
    return letter(c) || (c >= u'0' && c <= u'9') || c == u'_';
  });
}

// The named bookmark's start mark and its end mark (same w:id).
std::pair<pugi::xml_node, pugi::xml_node> findBookmark(WordDocument& doc,
                                                       const std::u16string& name) {
  pugi::xml_node body = doc.mainXml().document_element();
  for (pugi::xpath_node s : body.select_nodes(".//w:bookmarkStart")) {
    if (!SameText(utf8ToUtf16(s.node().attribute("w:name").value()), name)) continue;
    const std::string id = s.node().attribute("w:id").value();
    for (pugi::xpath_node e : body.select_nodes(".//w:bookmarkEnd"))
      if (id == e.node().attribute("w:id").value()) return {s.node(), e.node()};
    return {s.node(), {}};
  }
  return {};
}

}  // namespace

void addBookmark(WordDocument& doc, const std::u16string& name, const RangeEnds& range) {
  if (!validBookmarkName(name)) throw com::AutomationError(err::kBadArgument, "Bad bookmark name.");
  checkMarks(doc, range);
  deleteBookmark(doc, name);
  long id = -1;
  for (pugi::xpath_node s : doc.mainXml().select_nodes("//w:bookmarkStart"))
    id = std::max(id, static_cast<long>(s.node().attribute("w:id").as_int()));
  const std::string idText = std::to_string(id + 1);
  // The end first: putting it in does not move the text before it.
  pugi::xml_node end = doc.story().insertMark(range.end, "w:bookmarkEnd");
  end.append_attribute("w:id") = idText.c_str();
  pugi::xml_node start = doc.story().insertMark(range.start, "w:bookmarkStart");
  start.append_attribute("w:id") = idText.c_str();
  start.append_attribute("w:name") = utf16ToUtf8(name).c_str();
  doc.changed();
}

std::optional<std::pair<std::size_t, std::size_t>> bookmarkSpan(WordDocument& doc,
                                                                const std::u16string& name) {
  const auto [start, end] = findBookmark(doc, name);
  if (!start) return std::nullopt;
  const std::optional<std::size_t> from = doc.story().markPosition(start);
  if (!from) return std::nullopt;
  const std::optional<std::size_t> to = end ? doc.story().markPosition(end) : from;
  return std::make_pair(*from, std::max(*from, to.value_or(*from)));
}

void deleteBookmark(WordDocument& doc, const std::u16string& name) {
  const auto [start, end] = findBookmark(doc, name);
  if (!start) return;
  start.parent().remove_child(start);
  if (end) end.parent().remove_child(end);
  doc.changed();
}

// ---- another document's content ----------------------------------------------------

void insertDocumentFile(WordDocument& doc, RangeEnds& range, const std::filesystem::path& file) {
  const Package source = Package::open(file);
  std::string sourceMain = source.targetOfType("", rt::kOfficeDocument);
  if (sourceMain.empty() || !source.has(sourceMain))
    throw com::AutomationError(err::kBadFile,
                               "The file \"" + file.string() + "\" holds no document.");
  pugi::xml_document src;
  parseXml(src, source.read(sourceMain), sourceMain);
  pugi::xml_node srcBody = src.document_element().child("w:body");
  if (!srcBody)
    throw com::AutomationError(err::kBadFile,
                               "The file \"" + file.string() + "\" holds no document.");

  // The blocks to insert, without section breaks, in a scratch tree first.
  pugi::xml_document scratch;
  pugi::xml_node holder = scratch.append_child("holder");
  for (pugi::xml_node c : srcBody.children()) {
    if (c.type() != pugi::node_element || isElement(c, "w:sectPr")) continue;
    holder.append_copy(c);
  }
  for (pugi::xpath_node s : holder.select_nodes(".//w:pPr/w:sectPr"))
    s.node().parent().remove_child(s.node());

  // Relationships the content points at: pictures are copied, links kept; a
  // reference to anything else is dropped with the element that carries it.
  Package& package = doc.package();
  const auto rels = source.relationships(sourceMain);
  std::vector<pugi::xml_node> dropped;
  unsigned drawingId = nextDrawingId(doc.mainXml());
  std::vector<pugi::xml_node> all;
  walkTree(
      holder,
      [&](pugi::xml_node n) {
        if (n.type() == pugi::node_element) all.push_back(n);
        return true;
      },
      [](pugi::xml_node) {});
  for (pugi::xml_node n : all) {
    if (std::strcmp(n.name(), "wp:docPr") == 0) n.attribute("id") = drawingId++;
    for (const char* name : {"r:id", "r:embed", "r:link"}) {
      pugi::xml_attribute a = n.attribute(name);
      if (!a) continue;
      const Relationship* rel = nullptr;
      for (const Relationship& r : rels)
        if (r.id == a.value()) rel = &r;
      std::string id;
      if (rel && rel->type == rt::kHyperlink && rel->external) {
        id = package.addRelationship(doc.mainPart(), rt::kHyperlink, rel->target, true);
      } else if (rel && rel->type == rt::kImage && rel->external) {
        id = package.addRelationship(doc.mainPart(), rt::kImage, rel->target, true);
      } else if (rel && rel->type == rt::kImage) {
        const std::string from = Package::resolveTarget(sourceMain, rel->target);
        if (source.has(from)) {
          const std::string bytes = source.read(from);
          if (auto kind = pictureKind(bytes)) {
            const std::string media = newMediaName(package, kind->extension);
            package.write(media, bytes);
            package.setContentTypeDefault(kind->extension, kind->contentType);
            id = package.addRelationship(doc.mainPart(), rt::kImage,
                                         targetFrom(doc.mainPart(), media));
          }
        }
      }
      if (id.empty()) {
        dropped.push_back(n);
      } else {
        a = id.c_str();
        relPrefixFor(n);
      }
    }
  }
  for (pugi::xml_node n : dropped) {
    // A link without its target stays as its text; other content goes with its run.
    if (isElement(n, "w:hyperlink")) {
      n.remove_attribute("r:id");
      continue;
    }
    pugi::xml_node up = n;
    while (up.parent() != holder && !isElement(up, "w:r")) up = up.parent();
    up.parent().remove_child(up);
  }

  // Cut the paragraph at the range and put the blocks between its halves.
  doc.setText(range, u"\r");
  const std::size_t pos = range.start;
  Story& story = doc.story();
  const std::size_t before = story.length();
  std::vector<pugi::xml_node> paras = story.paragraphsIn(pos, pos);
  pugi::xml_node head = paras.empty() ? pugi::xml_node() : paras.front();
  if (!head)
    throw com::AutomationError(err::kCommandFailed, "The file could not be inserted here.");
  pugi::xml_node tail = head.next_sibling();
  while (tail && tail.type() != pugi::node_element) tail = tail.next_sibling();
  pugi::xml_node lastInserted;
  pugi::xml_node after = head;
  for (pugi::xml_node c : holder.children()) {
    after = head.parent().insert_copy_after(c, after);
    lastInserted = after;
  }
  // A paragraph with no text, nothing drawn and no section break.
  auto empty = [&](pugi::xml_node p) {
    const auto span = story.paragraphSpan(p);
    return span && span->second - span->first == 1 && !p.child("w:pPr").child("w:sectPr") &&
           !p.select_node(".//w:drawing | .//w:pict | .//w:object");
  };
  if (lastInserted) {
    story.invalidate();
    const bool dropHead = empty(head);
    const bool dropTail = isElement(lastInserted, "w:p") && isElement(tail, "w:p") && empty(tail);
    if (dropHead) head.parent().remove_child(head);
    if (dropTail) tail.parent().remove_child(tail);
  }
  story.invalidate();
  const std::size_t now = story.length();
  const std::size_t inserted = now + 1 >= before ? now + 1 - before : 0;
  doc.noteEdit(pos, 1, inserted);
  range.clearMarks();
  range.start = pos;
  range.end = pos + inserted;
}

}  // namespace qdx::word
