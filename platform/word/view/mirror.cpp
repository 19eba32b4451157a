#include "platform/word/view/mirror.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/base/unicode.h"
#include "platform/storage/package_properties.h"
#include "platform/word/engine/document.h"
#include "platform/word/engine/package.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word::view {

namespace {

constexpr const char* kStylesRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr double kTwipsPerPixel = 15.0;  // 1440 twips an inch, 96 pixels an inch
constexpr double kEmuPerPixel = 9525.0;
constexpr int kMaxTableDepth = 16;  // deeper tables show their paragraphs one under another
constexpr int kMaxStyleChain = 16;

double twips(pugi::xml_node n, const char* attribute, double fallback) {
  pugi::xml_attribute a = n.attribute(attribute);
  return a ? a.as_double() / kTwipsPerPixel : fallback;
}

// A toggle property: present without a value, or with a true value, is on.
bool isOn(pugi::xml_node n) {
  const char* v = n.attribute("w:val").value();
  return !n.attribute("w:val") ||
         !(std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0 || std::strcmp(v, "off") == 0);
}

// Run formatting as it is built up from the defaults through the styles to the run.
struct RunLook {
  QString family = QStringLiteral("Times New Roman");
  double size = 10;  // points
  bool bold = false, italic = false, underline = false, strike = false;
  QColor color = Qt::black;

  void apply(pugi::xml_node rPr) {
    if (!rPr) return;
    pugi::xml_node fonts = rPr.child("w:rFonts");
    for (const char* a : {"w:ascii", "w:hAnsi", "w:cs"})
      if (fonts.attribute(a)) {
        family = QString::fromUtf8(fonts.attribute(a).value());
        break;
      }
    if (pugi::xml_node sz = rPr.child("w:sz")) size = sz.attribute("w:val").as_double(20) / 2;
    if (pugi::xml_node b = rPr.child("w:b")) bold = isOn(b);
    if (pugi::xml_node i = rPr.child("w:i")) italic = isOn(i);
    if (pugi::xml_node s = rPr.child("w:strike")) strike = isOn(s);
    if (pugi::xml_node u = rPr.child("w:u"))
      underline = std::strcmp(u.attribute("w:val").value(), "none") != 0;
    if (pugi::xml_node c = rPr.child("w:color")) {
      const QString v = QString::fromUtf8(c.attribute("w:val").value());
      const QColor parsed(QStringLiteral("#") + v);
      color = v == QStringLiteral("auto") || !parsed.isValid() ? QColor(Qt::black) : parsed;
    }
  }

  QTextCharFormat format() const {
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(size > 0 ? size : 10);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    f.setFontStrikeOut(strike);
    f.setForeground(color);
    return f;
  }
};

struct ParagraphLook {
  Qt::Alignment alignment = Qt::AlignLeft;
  double left = 0, right = 0, firstLine = 0, before = 0, after = 0;
  double lineFactor = 1.0;

  void apply(pugi::xml_node pPr) {
    if (!pPr) return;
    if (pugi::xml_node jc = pPr.child("w:jc")) {
      const std::string v = jc.attribute("w:val").value();
      if (v == "center")
        alignment = Qt::AlignHCenter;
      else if (v == "right" || v == "end")
        alignment = Qt::AlignRight;
      else if (v == "both" || v == "distribute")
        alignment = Qt::AlignJustify;
      else
        alignment = Qt::AlignLeft;
    }
    if (pugi::xml_node ind = pPr.child("w:ind")) {
      left = twips(ind, "w:start", twips(ind, "w:left", left));
      right = twips(ind, "w:end", twips(ind, "w:right", right));
      if (ind.attribute("w:hanging"))
        firstLine = -twips(ind, "w:hanging", 0);
      else
        firstLine = twips(ind, "w:firstLine", firstLine);
    }
    if (pugi::xml_node sp = pPr.child("w:spacing")) {
      before = twips(sp, "w:before", before);
      after = twips(sp, "w:after", after);
      const std::string rule = sp.attribute("w:lineRule").value();
      if (sp.attribute("w:line") && (rule.empty() || rule == "auto"))
        lineFactor = sp.attribute("w:line").as_double(240) / 240;
    }
  }

  QTextBlockFormat format() const {
    QTextBlockFormat f;
    f.setAlignment(alignment);
    f.setLeftMargin(std::max(0.0, left));
    f.setRightMargin(std::max(0.0, right));
    f.setTextIndent(firstLine);
    f.setTopMargin(before);
    f.setBottomMargin(after);
    if (lineFactor > 0 && lineFactor != 1.0)
      f.setLineHeight(lineFactor * 100, QTextBlockFormat::ProportionalHeight);
    return f;
  }
};

}  // namespace

// The style sheet (word/styles.xml): document defaults and styles by id.
class MirrorStyles {
 public:
  explicit MirrorStyles(WordDocument& doc) {
    Package& package = doc.package();
    const std::string part = package.targetOfType(doc.mainPart(), kStylesRelationship);
    if (part.empty() || !package.has(part)) return;
    // A style sheet that cannot be read leaves the text in the defaults; the view
    // still shows the story, and the part is never written.
    if (!m_xml.load_string(package.read(part).c_str())) return;
    pugi::xml_node root = m_xml.document_element();
    m_defaultRun = root.child("w:docDefaults").child("w:rPrDefault").child("w:rPr");
    m_defaultParagraph = root.child("w:docDefaults").child("w:pPrDefault").child("w:pPr");
    for (pugi::xml_node s : root.children("w:style")) {
      m_byId.emplace(s.attribute("w:styleId").value(), s);
      const std::string isDefault = s.attribute("w:default").value();
      if (std::strcmp(s.attribute("w:type").value(), "paragraph") == 0 &&
          (isDefault == "1" || isDefault == "true" || isDefault == "on"))
        m_normal = s.attribute("w:styleId").value();
    }
  }

  // The chain from the root ancestor down to the style itself.
  std::vector<pugi::xml_node> chain(const std::string& id) const {
    std::vector<pugi::xml_node> styles;
    std::string next = id;
    while (!next.empty() && styles.size() < kMaxStyleChain) {
      auto it = m_byId.find(next);
      if (it == m_byId.end()) break;
      styles.insert(styles.begin(), it->second);
      next = it->second.child("w:basedOn").attribute("w:val").value();
    }
    return styles;
  }

  std::string paragraphStyle(pugi::xml_node pPr) const {
    pugi::xml_attribute id = pPr.child("w:pStyle").attribute("w:val");
    return id ? id.value() : m_normal;
  }

  RunLook run(const std::string& paraStyle, pugi::xml_node rPr) const {
    RunLook look;
    look.apply(m_defaultRun);
    for (pugi::xml_node s : chain(paraStyle)) look.apply(s.child("w:rPr"));
    if (pugi::xml_attribute rs = rPr.child("w:rStyle").attribute("w:val"))
      for (pugi::xml_node s : chain(rs.value())) look.apply(s.child("w:rPr"));
    look.apply(rPr);
    return look;
  }

  ParagraphLook paragraph(const std::string& paraStyle, pugi::xml_node pPr) const {
    ParagraphLook look;
    look.apply(m_defaultParagraph);
    for (pugi::xml_node s : chain(paraStyle)) look.apply(s.child("w:pPr"));
    look.apply(pPr);
    return look;
  }

 private:
  pugi::xml_document m_xml;
  pugi::xml_node m_defaultRun, m_defaultParagraph;
  std::map<std::string, pugi::xml_node, std::less<>> m_byId;
  std::string m_normal;
};

namespace {

bool isBlockWrapper(pugi::xml_node n) {
  return isElement(n, "w:sdt") || isElement(n, "w:sdtContent") || isElement(n, "w:customXml") ||
         isElement(n, "w:ins") || isElement(n, "w:moveTo");
}

bool isInlineContainer(pugi::xml_node n) {
  return isElement(n, "w:hyperlink") || isElement(n, "w:smartTag") || isElement(n, "w:ins") ||
         isElement(n, "w:sdt") || isElement(n, "w:sdtContent") || isElement(n, "w:customXml") ||
         isElement(n, "w:moveTo") || isElement(n, "w:bdo") || isElement(n, "w:dir");
}

// The children of container named name, looking through content controls and
// custom XML around them (rows of a table, cells of a row).
void collect(pugi::xml_node container, const char* name, std::vector<pugi::xml_node>& out) {
  for (pugi::xml_node c : container.children()) {
    if (isElement(c, name))
      out.push_back(c);
    else if (isBlockWrapper(c))
      collect(c, name, out);
  }
}

// Whether some installed font draws the character: Qt falls back through every
// font for it, and where none has it draws the first font's "missing" glyph, which
// many fonts leave empty. Answers are kept for the process (GUI thread only).
bool someFontHas(char32_t c, const QFont& font) {
  static std::unordered_map<char32_t, bool> known;
  if (const auto found = known.find(c); found != known.end()) return found->second;
  QTextLayout layout(QString::fromUcs4(&c, 1), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  bool drawn = !runs.isEmpty();
  for (const QGlyphRun& run : runs)
    for (const quint32 glyph : run.glyphIndexes()) drawn = drawn && glyph != 0;
  return known[c] = drawn;
}

// Each character of the text that no font can draw becomes the replacement mark
// (U+FFFD), so that the reader sees that something stands there; a pair of
// surrogates becomes the mark and a zero-width non-joiner, which keeps the
// mirror's text as long as the story's and the caret out of the pair.
void markUndrawable(QString& text, const QFont& font) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.unicode() < 0x80) continue;
    const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    const char32_t code = pair ? QChar::surrogateToUcs4(c, text[i + 1]) : c.unicode();
    switch (QChar::category(code)) {
      // Nothing to draw for these, or drawn with the character before them.
      case QChar::Separator_Space:
      case QChar::Separator_Line:
      case QChar::Separator_Paragraph:
      case QChar::Other_Control:
      case QChar::Other_Format:
      case QChar::Other_Surrogate:
      case QChar::Mark_NonSpacing:
      case QChar::Mark_SpacingCombining:
      case QChar::Mark_Enclosing:
        break;
      default:
        if (!someFontHas(code, font)) {
          text[i] = QChar::ReplacementCharacter;
          if (pair) text[i + 1] = QChar(0x200C);
        }
    }
    if (pair) ++i;
  }
}

QString displayText(std::u16string_view text, const QFont& font) {
  QString s = QString::fromStdU16String(std::u16string(text));
  for (QChar& c : s)
    if (c == u'\t' || c == u'\v' || c == u'\f' || c == QChar::LineSeparator) c = u' ';
  markUndrawable(s, font);
  return s;
}

}  // namespace

class MirrorBuilder {
 public:
  MirrorBuilder(WordDocument& doc, QTextDocument& out, Mirror& mirror)
      : m_doc(doc), m_out(out), m_mirror(mirror), m_styles(*mirror.m_styles), m_cursor(&out) {}

  void run() {
    pugi::xml_node body = m_doc.mainXml().document_element().child("w:body");
    pageSetup(body.child("w:sectPr"));
    blocks(body, 0);
  }

  // Lays one paragraph out again in its own block; returns its new entry.
  MirrorParagraph again(const MirrorParagraph& old) {
    m_cursor.setPosition(old.block.position());
    m_cursor.setPosition(old.block.position() + old.block.length() - 1, QTextCursor::KeepAnchor);
    m_cursor.removeSelectedText();
    m_storyPos = old.storyStart;
    m_fresh = true;
    std::vector<MirrorParagraph> one;
    one.swap(m_mirror.m_paragraphs);
    paragraph(old.node);
    MirrorParagraph made = std::move(m_mirror.m_paragraphs.back());
    m_mirror.m_paragraphs.swap(one);
    return made;
  }

 private:
  void pageSetup(pugi::xml_node sectPr) {
    PageSetup& page = m_mirror.m_page;
    pugi::xml_node size = sectPr.child("w:pgSz");
    pugi::xml_node margins = sectPr.child("w:pgMar");
    page.size =
        QSizeF(twips(size, "w:w", page.size.width()), twips(size, "w:h", page.size.height()));
    if (isElement(size, "w:pgSz") &&
        std::strcmp(size.attribute("w:orient").value(), "landscape") == 0 &&
        page.size.width() < page.size.height())
      page.size.transpose();
    page.margins = QMarginsF(twips(margins, "w:left", page.margins.left()),
                             std::abs(twips(margins, "w:top", page.margins.top())),
                             twips(margins, "w:right", page.margins.right()),
                             std::abs(twips(margins, "w:bottom", page.margins.bottom())));
    // Margins wider than the page leave a sliver to write in.
    if (page.margins.left() + page.margins.right() > page.size.width() - 48)
      page.margins.setLeft(24), page.margins.setRight(24);
    if (page.margins.top() + page.margins.bottom() > page.size.height() - 48)
      page.margins.setTop(24), page.margins.setBottom(24);
  }

  void blocks(pugi::xml_node container, int depth) {
    for (pugi::xml_node c : container.children()) {
      if (isElement(c, "w:p"))
        paragraph(c);
      else if (isElement(c, "w:tbl"))
        depth < kMaxTableDepth ? table(c, depth + 1) : flatTable(c, depth);
      else if (isBlockWrapper(c) || isElement(c, "w:tr") || isElement(c, "w:tc"))
        blocks(c, depth);
    }
  }

  void flatTable(pugi::xml_node tbl, int depth) {
    for (pugi::xml_node c : tbl.children())
      if (isElement(c, "w:tr") || isBlockWrapper(c)) blocks(c, depth);
  }

  void table(pugi::xml_node tbl, int depth) {
    std::vector<double> grid;
    for (pugi::xml_node col : tbl.child("w:tblGrid").children("w:gridCol"))
      grid.push_back(std::max(8.0, twips(col, "w:w", 96)));
    std::vector<pugi::xml_node> rows;
    collect(tbl, "w:tr", rows);
    if (rows.empty()) return;
    // Where each cell goes: row, grid column, span; a cell that continues a
    // vertical merge joins the cell above.
    struct Place {
      pugi::xml_node cell;
      int row, column, span;
    };
    std::vector<Place> places;
    int columns = static_cast<int>(grid.size());
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      std::vector<pugi::xml_node> cells;
      collect(rows[r], "w:tc", cells);
      int column = rows[r].child("w:trPr").child("w:gridBefore").attribute("w:val").as_int(0);
      for (pugi::xml_node cell : cells) {
        const int span = std::clamp(
            cell.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1), 1, 63);
        places.push_back(Place{cell, r, column, span});
        column += span;
      }
      columns = std::clamp(column, columns, 63);
    }
    if (columns == 0) return;
    grid.resize(columns, grid.empty() ? 96 : grid.back());

    QTextTableFormat format;
    QList<QTextLength> widths;
    for (double w : grid) widths.append(QTextLength(QTextLength::FixedLength, w));
    format.setColumnWidthConstraints(widths);
    format.setBorder(1);
    format.setBorderBrush(QColor(0x40, 0x40, 0x40));
    format.setBorderCollapse(true);
    format.setCellPadding(4);
    format.setCellSpacing(0);
    const std::string jc = tbl.child("w:tblPr").child("w:jc").attribute("w:val").value();
    if (jc == "center") format.setAlignment(Qt::AlignHCenter);
    if (jc == "right" || jc == "end") format.setAlignment(Qt::AlignRight);
    // The table goes in at a block of its own, kept one pixel high: a table put in
    // at a paragraph's end would split that paragraph's block.
    if (!m_fresh) m_cursor.insertBlock();
    QTextBlockFormat sliver;
    sliver.setLineHeight(1, QTextBlockFormat::FixedHeight);
    m_cursor.setBlockFormat(sliver);
    QTextCharFormat tiny;
    tiny.setFontPointSize(1);
    m_cursor.setBlockCharFormat(tiny);
    QTextTable* qt = m_cursor.insertTable(static_cast<int>(rows.size()), columns, format);

    // Spans first, so that every cell's content goes into the cell it is drawn in.
    std::map<int, int> mergeStart;  // grid column to the row its vertical merge began in
    for (Place& p : places) {
      p.column = std::min(p.column, columns - 1);
      p.span = std::min(p.span, columns - p.column);
      pugi::xml_node vMerge = p.cell.child("w:tcPr").child("w:vMerge");
      const bool continues =
          vMerge && std::strcmp(vMerge.attribute("w:val").value(), "restart") != 0;
      auto start = mergeStart.find(p.column);
      if (continues && start != mergeStart.end()) {
        qt->mergeCells(start->second, p.column, p.row - start->second + 1, p.span);
      } else {
        if (p.span > 1) qt->mergeCells(p.row, p.column, 1, p.span);
        if (vMerge)
          mergeStart[p.column] = p.row;
        else
          mergeStart.erase(p.column);
      }
    }
    std::vector<std::pair<int, int>> used;
    for (const Place& p : places) {
      const QTextTableCell cell = qt->cellAt(p.row, p.column);
      const std::pair<int, int> origin{cell.row(), cell.column()};
      m_cursor = cell.lastCursorPosition();
      m_fresh = std::find(used.begin(), used.end(), origin) == used.end();
      used.push_back(origin);
      blocks(p.cell, depth);
    }
    m_cursor = qt->lastCursorPosition();
    m_cursor.movePosition(QTextCursor::NextBlock);
    m_fresh = true;
  }

  // ---- one paragraph --------------------------------------------------------------

  struct Open {
    pugi::xml_node key;
    bool inCode;
  };

  void paragraph(pugi::xml_node p) {
    if (!m_fresh) m_cursor.insertBlock();
    m_fresh = false;
    pugi::xml_node pPr = p.child("w:pPr");
    m_paraStyle = m_styles.paragraphStyle(pPr);
    QTextBlockFormat blockFormat = m_styles.paragraph(m_paraStyle, pPr).format();
    if (m_pageBreakPending) blockFormat.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    m_pageBreakPending = false;
    m_cursor.setBlockFormat(blockFormat);
    // An empty paragraph is as high as its mark's font. Merged, not set: the first
    // block of a table cell carries the cell's spans in the same format.
    m_cursor.mergeBlockCharFormat(m_styles.run(m_paraStyle, pPr.child("w:rPr")).format());

    MirrorParagraph para;
    para.node = p;
    para.storyStart = m_storyPos;
    para.block = m_cursor.block();
    m_para = &para;
    m_open.clear();
    walkTree(
        p,
        [&](pugi::xml_node c) {
          if (isElement(c, "w:r")) {
            runContent(c);
            return false;
          }
          if (isElement(c, "w:fldSimple")) {
            // The chip takes the look of the field's first result run.
            if (m_open.empty())
              beginChip(c, utf8ToUtf16(c.attribute("w:instr").value()),
                        m_styles.run(m_paraStyle, c.child("w:r").child("w:rPr")).format());
            m_open.push_back(Open{c, false});
            return true;
          }
          return isInlineContainer(c);
        },
        [&](pugi::xml_node c) {
          if (isElement(c, "w:fldSimple") && !m_open.empty()) {
            m_open.pop_back();
            if (m_open.empty()) endChip();
          }
        });
    // A field left open does not reach into the next paragraph.
    if (!m_open.empty()) endChip();
    m_open.clear();
    para.storyEnd = m_storyPos;
    m_storyPos += 1;  // the paragraph mark
    m_para = nullptr;
    m_mirror.m_paragraphs.push_back(std::move(para));
  }

  bool inCode() const {
    return std::any_of(m_open.begin(), m_open.end(), [](const Open& o) { return o.inCode; });
  }

  void runContent(pugi::xml_node run) {
    const QTextCharFormat format = m_styles.run(m_paraStyle, run.child("w:rPr")).format();
    for (pugi::xml_node e : run.children()) {
      if (e.type() != pugi::node_element) continue;
      if (isElement(e, "w:fldChar")) {
        const char* type = e.attribute("w:fldCharType").value();
        if (std::strcmp(type, "begin") == 0) {
          if (m_open.empty()) beginChip(e, {}, format);
          m_open.push_back(Open{e, true});
        } else if (std::strcmp(type, "separate") == 0) {
          if (!m_open.empty()) m_open.back().inCode = false;
        } else if (std::strcmp(type, "end") == 0 && !m_open.empty()) {
          m_open.pop_back();
          if (m_open.empty()) endChip();
        }
        continue;
      }
      if (isElement(e, "w:instrText") && m_open.size() == 1 && m_open.back().inCode) {
        m_chipCode += utf8ToUtf16(e.text().get());
        continue;
      }
      if (inCode()) continue;
      if (isElement(e, "w:t"))
        text(utf8ToUtf16(e.text().get()), format);
      else if (isElement(e, "w:tab"))
        text(u"\t", format);
      else if (isElement(e, "w:br"))
        std::strcmp(e.attribute("w:type").value(), "page") == 0 ? pageBreak(format)
                                                                : text(u"\v", format);
      else if (isElement(e, "w:cr"))
        text(u"\v", format);
      else if (isElement(e, "w:noBreakHyphen"))
        text(u"\x1E", format);
      else if (isElement(e, "w:drawing") && m_open.empty())
        picture(e);
    }
  }

  int blockOffset() const { return m_cursor.position() - m_para->block.position(); }
  std::size_t storyOffset() const { return m_storyPos - m_para->storyStart; }

  void text(std::u16string_view s, const QTextCharFormat& format) {
    if (s.empty()) return;
    if (!m_open.empty()) {
      m_chipResult += s;
      m_storyPos += s.size();
      return;
    }
    QString shown = QString::fromStdU16String(std::u16string(s));
    for (QChar& c : shown) {
      if (c == u'\v') c = QChar::LineSeparator;
      if (c == u'\x1E') c = QChar(0x2011);
    }
    markUndrawable(shown, format.font());
    appendPiece(MirrorParagraph::Kind::Text, s.size(), static_cast<int>(s.size()));
    m_cursor.insertText(shown, format);
    m_storyPos += s.size();
  }

  void pageBreak(const QTextCharFormat& format) {
    if (!m_open.empty()) return text(u"\f", format);
    appendPiece(MirrorParagraph::Kind::PageBreak, 1, 1);
    m_cursor.insertText(QString(QChar::LineSeparator), format);
    m_storyPos += 1;
    m_pageBreakPending = true;
  }

  void appendPiece(MirrorParagraph::Kind kind, std::size_t storyLength, int viewLength) {
    std::vector<MirrorParagraph::Piece>& pieces = m_para->pieces;
    const int at = blockOffset();
    if (kind == MirrorParagraph::Kind::Text && !pieces.empty() &&
        pieces.back().kind == MirrorParagraph::Kind::Text) {
      pieces.back().storyLength += storyLength;
      pieces.back().viewLength += viewLength;
      return;
    }
    pieces.push_back(
        MirrorParagraph::Piece{kind, storyOffset(), storyLength, at, viewLength, {}, {}});
  }

  void beginChip(pugi::xml_node key, const std::u16string& code,
                 const QTextCharFormat& format = {}) {
    m_chipKey = key;
    m_chipCode = code;
    m_chipResult.clear();
    m_chipStart = m_storyPos;
    m_chipFormat = format.isValid() ? format : m_styles.run(m_paraStyle, {}).format();
  }

  void endChip() {
    m_open.clear();
    QTextCharFormat format = m_chipFormat;
    format.setObjectType(kChipObjectType);
    const QFont font = format.font();
    QString shown = displayText(m_chipResult, font).trimmed().isEmpty()
                        ? displayText(storage::unescapePackageText(m_chipCode), font).simplified()
                        : displayText(m_chipResult, font);
    if (shown.isEmpty()) shown = QStringLiteral(" ");
    format.setProperty(kChipTextProperty, shown);
    const std::size_t length = m_storyPos - m_chipStart;
    m_para->pieces.push_back(MirrorParagraph::Piece{MirrorParagraph::Kind::Chip,
                                                    m_chipStart - m_para->storyStart, length,
                                                    blockOffset(), 1, m_chipKey, m_chipResult});
    m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
  }

  void picture(pugi::xml_node drawing) {
    pugi::xml_node inline_ = drawing.child("wp:inline");
    if (!inline_) return;  // floating shapes stay where they are anchored, undrawn
    pugi::xml_node extent = inline_.child("wp:extent");
    const double width = extent.attribute("cx").as_double() / kEmuPerPixel;
    const double height = extent.attribute("cy").as_double() / kEmuPerPixel;
    pugi::xml_node blip =
        inline_.find_node([](pugi::xml_node n) { return isElement(n, "a:blip"); });
    const std::string id = blip.attribute("r:embed").value();
    QImage image = this->image(id);
    if (image.isNull()) {
      image = QImage(8, 8, QImage::Format_RGB32);
      image.fill(QColor(0xdd, 0xdd, 0xdd));
    }
    const QString name = QStringLiteral("qdx-picture:") + QString::fromStdString(id);
    m_out.addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(width > 0 ? width : image.width());
    format.setHeight(height > 0 ? height : image.height());
    appendPiece(MirrorParagraph::Kind::Picture, 0, 1);
    m_cursor.insertImage(format);
  }

  QImage image(const std::string& id) {
    if (id.empty()) return {};
    if (auto it = m_images.find(id); it != m_images.end()) return it->second;
    QImage image;
    Package& package = m_doc.package();
    for (const Relationship& r : package.relationships(m_doc.mainPart()))
      if (r.id == id && !r.external) {
        const std::string part = Package::resolveTarget(m_doc.mainPart(), r.target);
        if (package.has(part)) {
          const std::string bytes = package.read(part);
          image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                             static_cast<int>(bytes.size()));
        }
      }
    m_images.emplace(id, image);
    return image;
  }

  WordDocument& m_doc;
  QTextDocument& m_out;
  Mirror& m_mirror;
  const MirrorStyles& m_styles;
  QTextCursor m_cursor;
  bool m_fresh = true;  // the cursor's block is empty and belongs to no paragraph yet
  bool m_pageBreakPending = false;
  std::size_t m_storyPos = 0;
  MirrorParagraph* m_para = nullptr;
  std::string m_paraStyle;
  std::vector<Open> m_open;
  pugi::xml_node m_chipKey;
  std::u16string m_chipCode, m_chipResult;
  std::size_t m_chipStart = 0;
  QTextCharFormat m_chipFormat;
  std::map<std::string, QImage> m_images;
};

Mirror Mirror::build(WordDocument& doc, QTextDocument& out) {
  out.clear();
  Mirror mirror;
  mirror.m_styles = std::make_shared<MirrorStyles>(doc);
  MirrorBuilder(doc, out, mirror).run();
  return mirror;
}

bool Mirror::layOutAgain(WordDocument& doc, QTextDocument& out, pugi::xml_node para) {
  auto it = std::find_if(m_paragraphs.begin(), m_paragraphs.end(),
                         [&](const MirrorParagraph& p) { return p.node == para; });
  if (it == m_paragraphs.end() || !it->block.isValid()) return false;
  auto breaksPage = [](const MirrorParagraph& p) {
    return std::any_of(p.pieces.begin(), p.pieces.end(), [](const MirrorParagraph::Piece& x) {
      return x.kind == MirrorParagraph::Kind::PageBreak;
    });
  };
  // A page break sets the next paragraph's look, which only a whole build gives.
  if (breaksPage(*it)) return false;
  MirrorParagraph made = MirrorBuilder(doc, out, *this).again(*it);
  if (breaksPage(made)) return false;
  const long shift = static_cast<long>(made.storyEnd) - static_cast<long>(it->storyEnd);
  *it = std::move(made);
  for (++it; it != m_paragraphs.end(); ++it) {
    it->storyStart += shift;
    it->storyEnd += shift;
  }
  return true;
}

const MirrorParagraph* Mirror::paragraphAt(std::size_t storyPos) const {
  auto it = std::upper_bound(
      m_paragraphs.begin(), m_paragraphs.end(), storyPos,
      [](std::size_t pos, const MirrorParagraph& p) { return pos < p.storyStart; });
  if (it == m_paragraphs.begin()) return nullptr;
  --it;
  return storyPos <= it->storyEnd ? &*it : nullptr;
}

int Mirror::toView(std::size_t storyPos) const {
  const MirrorParagraph* p = paragraphAt(storyPos);
  if (!p)
    return m_paragraphs.empty()
               ? 0
               : m_paragraphs.back().block.position() + m_paragraphs.back().block.length() - 1;
  const std::size_t offset = storyPos - p->storyStart;
  int view = p->block.length() - 1;  // at the mark
  for (const MirrorParagraph::Piece& piece : p->pieces) {
    if (offset < piece.storyOffset) break;
    if (offset < piece.storyOffset + piece.storyLength) {
      view = piece.kind == MirrorParagraph::Kind::Text
                 ? piece.viewOffset + static_cast<int>(offset - piece.storyOffset)
                 : piece.viewOffset;
      return p->block.position() + view;
    }
    if (offset == piece.storyOffset && piece.storyLength == 0) continue;
    view = piece.viewOffset + piece.viewLength;
  }
  return p->block.position() + view;
}

long Mirror::toStory(int viewPos) const {
  const QTextBlock block = m_paragraphs.empty()
                               ? QTextBlock()
                               : m_paragraphs.front().block.document()->findBlock(viewPos);
  for (const MirrorParagraph& p : m_paragraphs) {
    if (p.block != block) continue;
    const int offset = viewPos - block.position();
    std::size_t story = p.storyEnd - p.storyStart;
    for (const MirrorParagraph::Piece& piece : p.pieces) {
      if (offset < piece.viewOffset) {
        story = piece.storyOffset;
        break;
      }
      if (offset < piece.viewOffset + piece.viewLength) {
        story = piece.kind == MirrorParagraph::Kind::Text
                    ? piece.storyOffset + static_cast<std::size_t>(offset - piece.viewOffset)
                    : piece.storyOffset;
        break;
      }
    }
    return static_cast<long>(p.storyStart + story);
  }
  return -1;
}

std::pair<std::size_t, std::size_t> Mirror::coverChips(std::size_t start, std::size_t end) const {
  for (const MirrorParagraph* p : {paragraphAt(start), paragraphAt(end)}) {
    if (!p) continue;
    for (const MirrorParagraph::Piece& piece : p->pieces) {
      if (piece.kind != MirrorParagraph::Kind::Chip) continue;
      const std::size_t a = p->storyStart + piece.storyOffset, b = a + piece.storyLength;
      const bool touches = start == end ? a < start && start < b : a < end && start < b;
      if (touches) start = std::min(start, a), end = std::max(end, b);
    }
  }
  return {start, end};
}

std::vector<std::pair<std::size_t, std::size_t>> Mirror::outsideChips(std::size_t start,
                                                                      std::size_t end) const {
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  std::size_t from = start;
  auto first = std::upper_bound(
      m_paragraphs.begin(), m_paragraphs.end(), start,
      [](std::size_t pos, const MirrorParagraph& p) { return pos < p.storyStart; });
  if (first != m_paragraphs.begin()) --first;
  for (auto p = first; p != m_paragraphs.end() && p->storyStart < end; ++p)
    for (const MirrorParagraph::Piece& piece : p->pieces) {
      if (piece.kind != MirrorParagraph::Kind::Chip) continue;
      const std::size_t a = p->storyStart + piece.storyOffset, b = a + piece.storyLength;
      if (b <= from || a >= end) continue;
      if (a > from) parts.emplace_back(from, a);
      from = std::max(from, b);
    }
  if (from < end) parts.emplace_back(from, end);
  return parts;
}

std::u16string Mirror::storyText() const {
  std::u16string out;
  for (const MirrorParagraph& p : m_paragraphs) {
    const std::u16string block = p.block.text().toStdU16String();
    for (const MirrorParagraph::Piece& piece : p.pieces) {
      switch (piece.kind) {
        case MirrorParagraph::Kind::Text:
          for (char16_t c : block.substr(piece.viewOffset, piece.viewLength))
            out += c == QChar::LineSeparator ? u'\v' : c == 0x2011 ? u'\x1E' : c;
          break;
        case MirrorParagraph::Kind::PageBreak:
          out += u'\f';
          break;
        case MirrorParagraph::Kind::Chip:
          out += piece.result;
          break;
        case MirrorParagraph::Kind::Picture:
          break;
      }
    }
    out += u'\r';
  }
  return out;
}

}  // namespace qdx::word::view
