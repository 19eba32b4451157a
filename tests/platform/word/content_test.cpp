// What the engine puts into merged documents through ranges: tables from
// delimited lines, lists, pictures, hyperlinks, alignment and another file's
// content, each driven late-bound as the engine drives it and the saved file
// read back by python-docx and LibreOffice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/word/engine/word_error.h"
#include "tests/platform/word/automation_fixture.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::word {
namespace {

using namespace qdx::word::test;

constexpr HRESULT kNotAValidFileName = static_cast<HRESULT>(0x800A1420);

// A small real picture, written by Debian's Python.
std::filesystem::path writePng(const std::filesystem::path& path, int width, int height) {
  const std::string script =
      "import struct, sys, zlib\n"
      "w, h = " +
      std::to_string(width) + ", " + std::to_string(height) +
      "\n"
      "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', "
      "zlib.crc32(t + d))\n"
      "raw = b''.join(b'\\x00' + b'\\xff\\x00\\x00' * w for _ in range(h))\n"
      "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, "
      "0))"
      " + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')\n"
      "open(sys.argv[1], 'wb').write(png)\n";
  const auto scriptPath = path.parent_path() / "png.py";
  qdx::test::writeFile(scriptPath, script);
  EXPECT_EQ(qdx::test::runCommand("/usr/bin/python3 '" + scriptPath.string() + "' '" +
                                  path.string() + "'"),
            0);
  return path;
}

// Runs a python-docx script over a document (sys.argv[1]); its output, or the error.
std::string readWithScript(const std::filesystem::path& file, const std::string& body) {
  const std::string script =
      "import sys, docx\nfrom docx.oxml.ns import qn\nd = docx.Document(sys.argv[1])\n" + body;
  const auto scriptPath = file.parent_path() / "check.py";
  qdx::test::writeFile(scriptPath, script);
  std::string out;
  const int rc = qdx::test::runCommand(
      "/usr/bin/python3 '" + scriptPath.string() + "' '" + file.string() + "' 2>&1", &out);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

class WordContent : public WordAutomation {
 protected:
  Late newDocument() { return Late(word->obj(u"Documents").call(u"Add")); }
  // Lines put in one by one, as the engine fills a placeholder's range.
  static void fill(Late& range, const std::vector<std::u16string>& lines) {
    for (const auto& line : lines) {
      range.call(u"InsertAfter", {Variant(line)});
      range.call(u"InsertParagraphAfter");
    }
  }
  std::filesystem::path save(Late& doc, const std::string& name) {
    const auto file = dir / name;
    doc.call(u"SaveAs", {}, {{u"FileName", Variant(u16(file))}, {u"FileFormat", Variant(0)}});
    return file;
  }
  HRESULT failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const AutomationFailure& e) {
      return e.scode;
    }
    return S_OK;
  }
};

TEST_F(WordContent, DelimitedLinesBecomeATableWithWidthsShadingAlignmentAndBold) {
  Late doc = newDocument();
  doc.obj(u"Range").set(u"Text", Variant(u"Before"));
  Late at = doc.obj(u"Range", {Variant(6), Variant(6)});
  at.call(u"InsertParagraphAfter");
  at.call(u"Collapse", {Variant(0)});
  // Header, two products (one short of cells), the sum line; XML specials in cells.
  fill(at, {u"Product|Price|Total", u"A & <B> \"q\"|1.00|2.00", u"Short", u"||Sum 2.00"});
  Late table = Late(at.call(u"ConvertToTable", {},
                            {{u"Separator", Variant(u"|")},
                             {u"Format", Variant(21)},
                             {u"ApplyBorders", Variant(true)},
                             {u"ApplyShading", Variant(true)},
                             {u"ApplyFont", Variant(true)},
                             {u"ApplyColor", Variant(true)},
                             {u"ApplyHeadingRows", Variant(true)},
                             {u"ApplyLastRow", Variant(true)},
                             {u"ApplyFirstColumn", Variant(true)},
                             {u"ApplyLastColumn", Variant(true)},
                             {u"AutoFit", Variant(false)},
                             {u"AutoFitBehavior", Variant(0)},
                             {u"DefaultTableBehavior", Variant(0)}}));
  Late columns = table.obj(u"Columns");
  ASSERT_EQ(columns.prop(u"Count").toInt32(), 3);
  Late rows = table.obj(u"Rows");
  ASSERT_EQ(rows.prop(u"Count").toInt32(), 4);
  const double widths[] = {2.5, 1.0, 1.25};
  for (int i = 1; i <= 3; ++i)
    columns.obj(u"Item", {Variant(i)}).call(u"SetWidth", {Variant(widths[i - 1] * 72), Variant(0)});
  EXPECT_FLOAT_EQ(static_cast<float>(columns.obj(u"Item", {Variant(1)}).prop(u"Width").toDouble()),
                  180.0f);
  columns.obj(u"Item", {Variant(3)}).call(u"Select");
  word->obj(u"Selection").obj(u"ParagraphFormat").set(u"Alignment", Variant(2));
  Late shading = rows.obj(u"Item", {Variant(2)}).obj(u"Shading");
  shading.set(u"Texture", Variant(0));
  shading.set(u"ForegroundPatternColor", Variant(-16777216));
  shading.set(u"BackgroundPatternColor", Variant(15132390));
  EXPECT_EQ(shading.prop(u"BackgroundPatternColor").toInt32(), 15132390);
  Late last = rows.obj(u"Item", {Variant(4)});
  last.obj(u"Cells")
      .obj(u"Item", {Variant(3)})
      .obj(u"Range")
      .obj(u"ParagraphFormat")
      .set(u"Alignment", Variant(2));
  last.obj(u"Range").obj(u"Font").set(u"Bold", Variant(true));
  EXPECT_EQ(last.obj(u"Range").obj(u"Font").prop(u"Bold").toInt32(), -1);
  EXPECT_EQ(rows.obj(u"Item", {Variant(3)}).obj(u"Range").obj(u"Font").prop(u"Bold").toInt32(), 0);
  // Text after the table is where it was: the story kept its length.
  EXPECT_EQ(
      doc.obj(u"Range").prop(u"Text").toString(),
      u"Before\rProduct\rPrice\rTotal\rA & <B> \"q\"\r1.00\r2.00\rShort\r\r\r\r\rSum 2.00\r\r");

  const auto file = save(doc, "table.docx");
  const std::string out = readWithScript(
      file,
      "t = d.tables[0]\n"
      "for r in t.rows: print('|'.join(c.text for c in r.cells))\n"
      "print('fill', [c._tc.tcPr.find(qn('w:shd')).get(qn('w:fill')) for c in t.rows[1].cells])\n"
      "print('width', [c.width.pt for c in t.rows[0].cells])\n"
      "print('align', [str(c.paragraphs[0].alignment) for c in t.columns[2].cells])\n"
      "print('bold', all(r.bold for c in t.rows[3].cells for p in c.paragraphs for r in p.runs))\n"
      "print('after', [p.text for p in d.paragraphs])\n");
  EXPECT_NE(out.find("Product|Price|Total\nA & <B> \"q\"|1.00|2.00\nShort||\n||Sum 2.00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("fill ['E6E6E6', 'E6E6E6', 'E6E6E6']"), std::string::npos) << out;
  EXPECT_NE(out.find("width [180.0, 72.0, 90.0]"), std::string::npos) << out;
  EXPECT_NE(out.find("align ['RIGHT (2)', 'RIGHT (2)', 'RIGHT (2)', 'RIGHT (2)']"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("bold True"), std::string::npos) << out;
  EXPECT_NE(out.find("after ['Before', '']"), std::string::npos) << out;
  const auto texts = readWithLibreOffice({file});
  EXPECT_NE(texts.at("table").find("A & <B> \"q\""), std::string::npos) << texts.at("table");
  EXPECT_NE(texts.at("table").find("Sum 2.00"), std::string::npos) << texts.at("table");
}

// Lines put in at placeholders in the middle of one paragraph, the later one first
// (as the engine fills them): each table splits the paragraph, so the text before
// and after stays outside, and neither table lands in the other's cell.
TEST_F(WordContent, TablesConvertedWithinAParagraphSplitItAroundThem) {
  Late doc = newDocument();
  doc.obj(u"Range").set(u"Text", Variant(u"Dear Smith [1][2] Regards"));
  for (const auto& [placeholder, lines] :
       std::vector<std::pair<std::u16string, std::vector<std::u16string>>>{
           {u"[2]", {u"e|f", u"g|h"}}, {u"[1]", {u"a|b", u"c|d"}}}) {
    Late range = doc.obj(u"Range");
    range.obj(u"Find").call(u"Execute", {},
                            {{u"FindText", Variant(placeholder)},
                             {u"ReplaceWith", Variant(u"")},
                             {u"Replace", Variant(1)}});
    fill(range, lines);
    range.call(u"ConvertToTable", {}, {{u"Separator", Variant(u"|")}});
  }
  const auto file = save(doc, "split.docx");
  const std::string out = readWithScript(
      file,
      "import docx.table\n"
      "for e in d.element.body.iterchildren():\n"
      "  if e.tag == qn('w:p'): print('P', ''.join(t.text or '' for t in e.iter(qn('w:t'))))\n"
      "  if e.tag == qn('w:tbl'): print('T', [c.text for c in docx.table.Table(e, d)._cells])\n");
  EXPECT_EQ(out, "P Dear Smith \nT ['a', 'b', 'c', 'd']\nP \nT ['e', 'f', 'g', 'h']\nP  Regards\n")
      << out;
  // A refused range (from the greeting into the first table) leaves the text whole.
  const int end = doc.obj(u"Range").prop(u"End").toInt32();
  Late across = doc.obj(u"Range", {Variant(5), Variant(13)});
  EXPECT_EQ(failure([&] {
              across.call(u"ConvertToTable", {}, {{u"Separator", Variant(u"|")}});
            }),
            err::kNotAvailable);
  EXPECT_EQ(doc.obj(u"Range").prop(u"End").toInt32(), end);
}

TEST_F(WordContent, AutoFitTablesAndWrongTableArguments) {
  Late doc = newDocument();
  Late at = doc.obj(u"Range", {Variant(0), Variant(0)});
  fill(at, {u"a\tb", u"c\td"});
  Late table = Late(at.call(u"ConvertToTable", {},
                            {{u"Separator", Variant(1)},
                             {u"AutoFit", Variant(true)},
                             {u"AutoFitBehavior", Variant(2)},
                             {u"DefaultTableBehavior", Variant(1)}}));
  table.call(u"AutoFitBehavior", {Variant(1)});
  EXPECT_EQ(table.obj(u"Columns").prop(u"Count").toInt32(), 2);
  EXPECT_EQ(failure([&] { table.obj(u"Rows").obj(u"Item", {Variant(3)}); }), err::kNoSuchMember);
  EXPECT_EQ(failure([&] { table.call(u"AutoFitBehavior", {Variant(7)}); }), err::kBadArgument);
  Late more = doc.obj(u"Range", {Variant(0), Variant(0)});
  EXPECT_EQ(failure([&] {
              more.call(u"ConvertToTable", {}, {{u"Separator", Variant(u"")}});
            }),
            err::kBadArgument);
  const auto file = save(doc, "autofit.docx");
  const std::string out =
      readWithScript(file,
                     "t = d.tables[0]\nprint([c.text for r in t.rows for c in r.cells])\n"
                     "print(t._tbl.tblPr.find(qn('w:tblW')).get(qn('w:type')))\n");
  EXPECT_NE(out.find("['a', 'b', 'c', 'd']\nauto"), std::string::npos) << out;
}

TEST_F(WordContent, ListsPicturesAndHyperlinksAreWrittenAsTheirParts) {
  const auto png = writePng(dir / "logo.png", 200, 100);
  Late doc = newDocument();
  Late bullets = doc.obj(u"Range", {Variant(0), Variant(0)});
  fill(bullets, {u"one", u"two"});
  bullets.obj(u"ListFormat").call(u"ApplyBulletDefault", {Variant(1)});
  Late numbers = doc.obj(u"Range", {Variant(8), Variant(8)});
  fill(numbers, {u"first", u"second"});
  numbers.obj(u"ListFormat").call(u"ApplyNumberDefault", {Variant(1)});

  Late at = doc.obj(u"Range", {Variant(21), Variant(21)});
  Late shape = Late(at.obj(u"InlineShapes")
                        .call(u"AddPicture", {},
                              {{u"FileName", Variant(u16(png))},
                               {u"LinkToFile", Variant(false)},
                               {u"SaveWithDocument", Variant(true)}}));
  Late links = doc.obj(u"Hyperlinks");
  links.call(u"Add", {},
             {{u"Anchor", Variant(shape.prop(u"Range"))},
              {u"Address", Variant(u"https://example.com/?a=1&b=\"2\"")},
              {u"SubAddress", Variant(u"")},
              {u"ScreenTip", Variant(u"Tip <x> & y")},
              {u"TextToDisplay", Variant(u"")},
              {u"Target", Variant(u"_blank")}});
  // Linked from the web (the engine links file names starting with HTTP).
  Late web = doc.obj(u"Range", {Variant(21), Variant(21)});
  web.obj(u"InlineShapes")
      .call(u"AddPicture", {},
            {{u"FileName", Variant(u"HTTP://example.com/p.png")},
             {u"LinkToFile", Variant(true)},
             {u"SaveWithDocument", Variant(false)}});
  // A text link over text just put in, as the engine's text fields do.
  Late text = doc.obj(u"Range", {Variant(21), Variant(21)});
  text.set(u"Text", Variant(u"Visit <us>"));
  text.call(u"Select");
  links.call(u"Add", {},
             {{u"Anchor", Variant(word->prop(u"Selection"))},
              {u"Address", Variant(u"mailto:a@example.com")},
              {u"TextToDisplay", Variant(u"")}});
  EXPECT_EQ(links.prop(u"Count").toInt32(), 2);
  EXPECT_EQ(doc.obj(u"Application").prop(u"Visible").toBool(), false);
  word->set(u"ScreenUpdating", Variant(false));
  EXPECT_FALSE(word->prop(u"ScreenUpdating").toBool());

  const auto file = save(doc, "content.docx");
  const std::string out = readWithScript(
      file,
      "for p in d.paragraphs:\n"
      "  n = p._p.pPr.numPr if p._p.pPr is not None else None\n"
      "  print(repr(''.join(t.text for t in p._p.iter(qn('w:t')))), n.numId.val if n is not None "
      "else '-')\n"
      "fmts = [l.find(qn('w:numFmt')).get(qn('w:val')) for l in "
      "d.part.numbering_part.element.findall(qn('w:abstractNum') + '/' + qn('w:lvl'))]\n"
      "print('formats', sorted(set(fmts)))\n"
      "from docx.shape import InlineShape\n"
      "shapes = [InlineShape(i) for i in d.element.body.iter(qn('wp:inline'))]\n"
      "print('shapes', len(shapes), sorted(int(s.width.inches * 100) for s in shapes))\n"
      "print('blob', [s._inline.graphic.graphicData.pic.blipFill.blip.embed is not None for s in "
      "shapes])\n"
      "rels = sorted((r.reltype.split('/')[-1], r.is_external, r.target_ref) for r in "
      "d.part.rels.values())\n"
      "for r in rels: print(r)\n"
      "for h in d.element.body.iter(qn('w:hyperlink')): print('tip', h.get(qn('w:tooltip')), "
      "h.get(qn('w:tgtFrame')))\n");
  EXPECT_NE(out.find("'one' 1\n'two' 1\n'first' 2\n'second' 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("formats ['bullet', 'decimal']"), std::string::npos) << out;
  // 200 pixels at 96 an inch is about two inches; the linked picture gets one inch.
  EXPECT_NE(out.find("shapes 2 [100, 208]"), std::string::npos) << out;
  EXPECT_NE(out.find("blob [True, False]"), std::string::npos) << out;
  EXPECT_NE(out.find("('hyperlink', True, 'https://example.com/?a=1&b=\"2\"')"), std::string::npos)
      << out;
  EXPECT_NE(out.find("('hyperlink', True, 'mailto:a@example.com')"), std::string::npos) << out;
  EXPECT_NE(out.find("('image', True, 'HTTP://example.com/p.png')"), std::string::npos) << out;
  EXPECT_NE(out.find("('image', False, 'media/image1.png')"), std::string::npos) << out;
  EXPECT_NE(out.find("('numbering', False, 'numbering.xml')"), std::string::npos) << out;
  EXPECT_NE(out.find("tip Tip <x> & y _blank"), std::string::npos) << out;
  EXPECT_NE(out.find("'Visit <us>'"), std::string::npos) << out;
  const auto texts = readWithLibreOffice({file});
  EXPECT_NE(texts.at("content").find("Visit <us>"), std::string::npos) << texts.at("content");
  EXPECT_NE(texts.at("content").find("second"), std::string::npos) << texts.at("content");
}

TEST_F(WordContent, PicturesThatAreMissingOrNoPicturesAreRefused) {
  Late doc = newDocument();
  doc.obj(u"Range").set(u"Text", Variant(u"Kept"));
  qdx::test::writeFile(dir / "fake.png", "this is text, not a picture");
  Late at = doc.obj(u"Range", {Variant(0), Variant(0)});
  auto add = [&](const std::u16string& name, bool link, bool save) {
    return failure([&] {
      at.obj(u"InlineShapes")
          .call(u"AddPicture", {},
                {{u"FileName", Variant(name)},
                 {u"LinkToFile", Variant(link)},
                 {u"SaveWithDocument", Variant(save)}});
    });
  };
  EXPECT_EQ(add(u16(dir / "missing.png"), false, true), kNotAValidFileName);
  EXPECT_EQ(add(u"", false, true), kNotAValidFileName);
  EXPECT_EQ(add(u16(dir), false, true), kNotAValidFileName);
  EXPECT_EQ(add(u16(dir / "fake.png"), false, true), err::kCommandFailed);
  EXPECT_EQ(add(u"https://example.com/x.png", false, true), kNotAValidFileName);
  EXPECT_EQ(failure([&] {
              doc.obj(u"Hyperlinks").call(u"Add", {}, {{u"Anchor", Variant(at.get())}});
            }),
            err::kBadArgument);
  // Nothing of the refused calls is left in the document.
  EXPECT_EQ(doc.obj(u"Range").prop(u"Text").toString(), u"Kept\r");
  const auto file = save(doc, "refused.docx");
  EXPECT_NE(readWithScript(file, "print(len(d.inline_shapes), [p.text for p in d.paragraphs])\n")
                .find("0 ['Kept']"),
            std::string::npos);
}

TEST_F(WordContent, InsertFileReplacesTheSelectionWithTheFilesContent) {
  // A signature document with a link and a picture of its own.
  const auto png = writePng(dir / "sig.png", 10, 10);
  const std::string drawing =
      "<w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
      "wordprocessingDrawing\"><wp:extent cx=\"95250\" cy=\"95250\"/><wp:docPr id=\"1\" "
      "name=\"p\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr>"
      "<pic:cNvPr id=\"0\" name=\"p\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
      "r:embed=\"rIdPic\"/></pic:blipFill><pic:spPr/></pic:pic></a:graphicData></a:graphic>"
      "</wp:inline></w:drawing></w:r>";
  const auto signature = writePackage(
      dir / "signature.docx",
      "<w:p><w:r><w:t>Best regards &amp; &lt;thanks&gt;</w:t></w:r></w:p>"
      "<w:p><w:hyperlink r:id=\"rIdLink\"><w:r><w:t>our site</w:t></w:r></w:hyperlink>" +
          drawing + "</w:p><w:sectPr/>",
      {{"word/media/sig.png", qdx::test::readFile(png)}},
      "rIdLink|http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "hyperlink|https://example.com/sig|External\n"
      "rIdPic|http://schemas.openxmlformats.org/officeDocument/2006/relationships/image|media/"
      "sig.png",
      false);
  Late doc = newDocument();
  doc.obj(u"Range").set(u"Text", Variant(u"Hello\rSIG\rBye"));
  Late selection = word->obj(u"Selection");
  ASSERT_TRUE(
      selection.obj(u"Find")
          .call(u"Execute", {}, {{u"FindText", Variant(u"SIG")}, {u"Forward", Variant(true)}})
          .toBool());
  auto insert = [&](const std::u16string& name) {
    return failure([&] {
      selection.call(u"InsertFile", {},
                     {{u"FileName", Variant(name)},
                      {u"Range", Variant(u"")},
                      {u"ConfirmConversions", Variant(false)},
                      {u"Link", Variant(false)},
                      {u"Attachment", Variant(false)}});
    });
  };
  EXPECT_EQ(insert(u16(dir / "none.docx")), err::kFileNotFound);
  EXPECT_EQ(insert(u16(signature)), S_OK);
  EXPECT_EQ(doc.obj(u"Range").prop(u"Text").toString(),
            u"Hello\rBest regards & <thanks>\rour site\rBye\r");
  const auto file = save(doc, "signed.docx");
  const std::string out = readWithScript(
      file,
      "print([''.join(t.text for t in p._p.iter(qn('w:t'))) for p in d.paragraphs])\n"
      "print('shapes', len(list(d.element.body.iter(qn('wp:inline')))))\n"
      "print(sorted(r.target_ref for r in d.part.rels.values() if r.reltype.endswith(('image', "
      "'hyperlink'))))\n");
  EXPECT_NE(out.find("['Hello', 'Best regards & <thanks>', 'our site', 'Bye']"), std::string::npos)
      << out;
  EXPECT_NE(out.find("shapes 1"), std::string::npos) << out;
  EXPECT_NE(out.find("['https://example.com/sig', 'media/image1.png']"), std::string::npos) << out;
  const auto texts = readWithLibreOffice({file});
  EXPECT_NE(texts.at("signed").find("Best regards & <thanks>"), std::string::npos);
}

}  // namespace
}  // namespace qdx::word
