#include "tests/platform/word/word_fixture.h"

#include <sqlite3.h>
#include <zip.h>

#include <QBuffer>
#include <QImage>
#include <stdexcept>

#include "platform/zip/zip_writer.h"
#include "tests/common/test_support.h"

namespace qdx::word::test {

namespace {

const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const char* kMainNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"";

std::string styles() {
  return std::string(kDecl) +
         "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
         "w:val=\"Normal\"/></w:style>"
         "</w:styles>";
}

std::string custom() {
  return std::string(kDecl) +
         "<Properties "
         "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
         "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"QDXSubject\">"
         "<vt:lpwstr>Your order &amp; more</vt:lpwstr></property>"
         "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"3\" "
         "name=\"QDXEmailFormat\">"
         "<vt:i4>1</vt:i4></property></Properties>";
}

constexpr const char* kImageRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// A run with an instruction piece.
std::string instr(const std::string& text) {
  return "<w:r><w:instrText xml:space=\"preserve\">" + text + "</w:instrText></w:r>";
}

}  // namespace

std::string letterBody() {
  return
      // Dear «FIRSTNAME», with the instruction split over three runs.
      "<w:p><w:r><w:t xml:space=\"preserve\">Dear </w:t></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>" +
      instr(" MERGE") + instr("FIELD FIRST") + instr("NAME \\* MERGEFORMAT ") +
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
      "<w:r><w:rPr><w:b/></w:rPr><w:t>\xC2\xAB"
      "FIRSTNAME\xC2\xBB</w:t></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
      "<w:r><w:t>,</w:t></w:r></w:p>"
      // A simple field.
      "<w:p><w:r><w:t xml:space=\"preserve\">Name: </w:t></w:r>"
      "<w:fldSimple w:instr=\" MERGEFIELD LASTNAME "
      "\"><w:r><w:t>\xC2\xABLASTNAME\xC2\xBB</w:t></w:r></w:fldSimple>"
      "</w:p>"
      // A paragraph with nothing but a field: dropped when the value is blank.
      "<w:p><w:fldSimple w:instr=\" MERGEFIELD ADDRESS2 \"><w:r><w:t>\xC2\xAB"
      "ADDRESS2\xC2\xBB</w:t></w:r>"
      "</w:fldSimple></w:p>"
      // A field whose code carries its XML description.
      "<w:p><w:r><w:t xml:space=\"preserve\">City: </w:t></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>" +
      instr("MERGEFIELD CONTACT_CITY &lt;QDXMergeField name=\"CITY\" calculated=\"false\" ") +
      instr(
          "formatType=\"0\" formatString=\"\"&gt;&lt;PreserveFormatting&gt;&lt;![CDATA[ \\* "
          "MERGEFORMAT "
          "]]&gt;&lt;/PreserveFormatting&gt;&lt;/QDXMergeField&gt;") +
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
      "<w:r><w:t>\xC2\xAB"
      "CONTACT_CITY\xC2\xBB</w:t></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
      "<w:p><w:r><w:t>Regards</w:t></w:r></w:p>"
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>";
}

std::filesystem::path writePackage(const std::filesystem::path& path, const std::string& body,
                                   const std::map<std::string, std::string>& extraParts,
                                   const std::string& documentRels, bool asTemplate) {
  const std::string mainType =
      asTemplate
          ? "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"
          : "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
  std::string types =
      std::string(kDecl) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"" +
      mainType +
      "\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "<Override PartName=\"/word/settings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/"
      ">"
      "<Override PartName=\"/docProps/custom.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.custom-properties+xml\"/>"
      "";
  // Headers, footers and notes by the start of their part name.
  for (const auto& extra : extraParts)
    for (const char* kind : {"header", "footer", "footnotes", "endnotes", "comments"})
      if (extra.first.rfind(std::string("word/") + kind, 0) == 0)
        types +=
            "<Override PartName=\"/" + extra.first +
            "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml." +
            kind + "+xml\"/>";
  types += "</Types>";
  std::string rootRels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/>"
      "<Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "custom-properties\" "
      "Target=\"docProps/custom.xml\"/></Relationships>";
  std::string docRels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdS1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "<Relationship Id=\"rIdS2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
      "Target=\"settings.xml\"/>";
  std::size_t start = 0;
  while (start < documentRels.size()) {
    std::size_t end = documentRels.find('\n', start);
    if (end == std::string::npos) end = documentRels.size();
    const std::string line = documentRels.substr(start, end - start);
    // "Id|Type|Target", or "Id|Type|Target|External".
    const std::string external = "|External";
    const bool isExternal = line.ends_with(external);
    const std::string rel = isExternal ? line.substr(0, line.size() - external.size()) : line;
    const auto a = rel.find('|'), b = rel.rfind('|');
    docRels += "<Relationship Id=\"" + rel.substr(0, a) + "\" Type=\"" +
               rel.substr(a + 1, b - a - 1) + "\" Target=\"" + rel.substr(b + 1) + "\"" +
               (isExternal ? " TargetMode=\"External\"" : "") + "/>";
    start = end + 1;
  }
  docRels += "</Relationships>";
  const std::string document =
      std::string(kDecl) + "<w:document " + kMainNs + "><w:body>" + body + "</w:body></w:document>";
  const std::string settings =
      std::string(kDecl) +
      "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:zoom w:percent=\"100\"/><w:defaultTabStop w:val=\"720\"/></w:settings>";

  zip::Deflater deflater;
  zip::ZipWriter zip(path, FileAccess::OwnerOnly, Durability::Unsynced);
  zip.addDeflated("[Content_Types].xml", types, deflater);
  zip.addDeflated("_rels/.rels", rootRels, deflater);
  const auto ownMain = extraParts.find("word/document.xml");
  zip.addDeflated("word/document.xml", ownMain != extraParts.end() ? ownMain->second : document,
                  deflater);
  zip.addDeflated("word/_rels/document.xml.rels", docRels, deflater);
  const auto ownStyles = extraParts.find("word/styles.xml");
  zip.addDeflated("word/styles.xml", ownStyles != extraParts.end() ? ownStyles->second : styles(),
                  deflater);
  zip.addDeflated("word/settings.xml", settings, deflater);
  const auto ownCustom = extraParts.find("docProps/custom.xml");
  zip.addDeflated("docProps/custom.xml",
                  ownCustom != extraParts.end() ? ownCustom->second : custom(), deflater);
  for (const auto& [name, bytes] : extraParts)
    if (name != "word/document.xml" && name != "word/styles.xml" && name != "docProps/custom.xml")
      zip.addDeflated(name, bytes, deflater);
  zip.commit();
  return path;
}

std::string wordTemplateBody() {
  const std::string rsid = " w:rsidR=\"00A1B2C3\" w:rsidRPr=\"00D4E5F6\"";
  auto run = [&](const std::string& props, const std::string& content) {
    return "<w:r" + rsid + ">" + (props.empty() ? "" : "<w:rPr>" + props + "</w:rPr>") + content +
           "</w:r>";
  };
  auto t = [](const std::string& text) { return "<w:t xml:space=\"preserve\">" + text + "</w:t>"; };
  auto fld = [&](const char* type) {
    return run("", std::string("<w:fldChar w:fldCharType=\"") + type + "\"/>");
  };
  auto code = [&](const std::string& text) {
    return run("", "<w:instrText xml:space=\"preserve\">" + text + "</w:instrText>");
  };
  const std::string merge =
      "&lt;QDXMergeField name=\"FIRSTNAME\" calculated=\"false\" formatType=\"0\" "
      "formatString=\"\"&gt;&lt;/QDXMergeField&gt;";
  return
      // A heading through its style.
      "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:pStyle w:val=\"Title\"/></w:pPr>" +
      run("", t("Order confirmation")) +
      "</w:p>"
      // Dear «FIRSTNAME», the code split over runs, with a bookmark and a proofing mark.
      "<w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00A1B2C3\">"
      "<w:bookmarkStart w:id=\"0\" w:name=\"Greeting\"/>" +
      run("<w:b/>", t("Dear ")) + "<w:proofErr w:type=\"spellStart\"/>" + fld("begin") +
      code(" MERGE") + code("FIELD FIRSTNAME " + merge) + code(" \\* MERGEFORMAT ") +
      fld("separate") +
      run("<w:noProof/>", t("\xC2\xAB"
                            "FIRSTNAME\xC2\xBB")) +
      fld("end") + "<w:proofErr w:type=\"spellEnd\"/>" + run("", t(",")) +
      "<w:bookmarkEnd w:id=\"0\"/></w:p>"
      // A simple field in italic text, then a MERGEFIELD inside an IF.
      "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:jc w:val=\"both\"/></w:pPr>" +
      run("<w:i/>", t("Your order ")) + "<w:fldSimple w:instr=\" MERGEFIELD ORDERNO \">" +
      run("", t("\xC2\xAB"
                "ORDERNO\xC2\xBB")) +
      "</w:fldSimple>" + run("", t(" ships ")) + fld("begin") + code(" IF ") + fld("begin") +
      code(" MERGEFIELD EXPRESS ") + fld("separate") +
      run("", t("\xC2\xAB"
                "EXPRESS\xC2\xBB")) +
      fld("end") + code(" = \"Y\" \"tomorrow\" \"next week\" ") + fld("separate") +
      run("", t("tomorrow")) + fld("end") + run("", t(".")) +
      "</w:p>"
      // A table: a field in a cell, a cell spanning two columns.
      "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
      "<w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
      "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr><w:p>" +
      run("", t("Item")) +
      "</w:p></w:tc><w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr><w:p>" +
      "<w:fldSimple w:instr=\" MERGEFIELD ITEM \">" +
      run("", t("\xC2\xAB"
                "ITEM\xC2\xBB")) +
      "</w:fldSimple></w:p></w:tc></w:tr>"
      "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p>" +
      run("", t("Thank you")) +
      "</w:p></w:tc></w:tr></w:tbl>"
      // An inline picture and a floating text box.
      "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"457200\"/>"
      "<wp:docPr id=\"1\" name=\"Logo\"/><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
      "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"logo.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
      "<pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill><pic:spPr/></pic:pic>"
      "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>" +
      run("", t(" Regards")) +
      "<w:r><w:pict><v:shape id=\"Box1\" style=\"position:absolute;width:100pt;height:40pt\">"
      "<v:textbox><w:txbxContent><w:p><w:r><w:t>Boxed note</w:t></w:r></w:p></w:txbxContent>"
      "</v:textbox></v:shape></w:pict></w:r></w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"
      "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
      "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
}

std::filesystem::path writeWordTemplate(const std::filesystem::path& dir) {
  const std::string decl = kDecl;
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  const std::string styles =
      decl + "<w:styles " + w +
      "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"DejaVu Sans\" "
      "w:hAnsi=\"DejaVu Sans\"/><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault>"
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" "
      "w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
      "w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/>"
      "<w:basedOn w:val=\"Normal\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
      "<w:rPr><w:b/><w:color w:val=\"1F3864\"/><w:sz w:val=\"36\"/></w:rPr></w:style>"
      "</w:styles>";
  const std::string header =
      decl + "<w:hdr " + w + "><w:p><w:r><w:t>Sample Company</w:t></w:r></w:p></w:hdr>";
  return writePackage(dir / "template.dot", wordTemplateBody(),
                      {{"word/styles.xml", styles},
                       {"word/header1.xml", header},
                       {"word/media/logo.png", pngImage(96, 48)}},
                      "rIdImg|" + std::string(kImageRel) +
                          "|media/logo.png\n"
                          "rIdH|http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships/header|header1.xml");
}

std::string pngImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, (x / 8 + y / 8) % 2 ? qRgb(0x2a, 0x6f, 0xb0) : qRgb(0xf0, 0xa0, 0x30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::filesystem::path writeLetterTemplate(const std::filesystem::path& dir) {
  return writePackage(dir / "letter.dot", letterBody());
}

std::filesystem::path writeDataSource(const std::filesystem::path& path,
                                      const std::vector<std::string>& columns,
                                      const std::vector<Row>& rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
    throw std::runtime_error("cannot create data source");
  std::string create = "CREATE TABLE QDXMAILMERGE (POSITION TEXT NOT NULL, SKIP TEXT NOT NULL";
  // "NAME TYPE" gives a column its own type; a bare name is TEXT.
  for (const auto& c : columns)
    create += c.find(' ') != std::string::npos ? ", " + c : ", \"" + c + "\" TEXT";
  create += ")";
  sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
  std::string insert = "INSERT INTO QDXMAILMERGE VALUES (?, ?";
  for (std::size_t i = 0; i < columns.size(); ++i) insert += ", ?";
  insert += ")";
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i)
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), row[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return path;
}

std::filesystem::path writeLetterData(const std::filesystem::path& dir) {
  // Rows arrive out of POSITION order, and one is excluded.
  return writeDataSource(
      dir / "job.mdb", {"FIRSTNAME", "LASTNAME", "ADDRESS2", "CONTACT_CITY"},
      {{"0000000001", "F", "Zo\xC3\xAB", "M\xC3\xBCller & <Sons>", "", "K\xC3\xB6ln"},
       {"0000000000", "F", "Ann", "Archer", "Suite 5", "Boston"},
       {"0000000002", "T", "Skip", "Me", "x", "Nowhere"}});
}

std::vector<std::pair<bool, std::string>> readWithPythonDocx(
    const std::vector<std::filesystem::path>& paths) {
  // Each file's lines end with a record separator and OK or FAILED, so that one
  // interpreter reads them all.
  const std::string script =
      "import sys, docx, traceback\n"
      "def read(path):\n"
      "  d = docx.Document(path)\n"
      "  from lxml import etree\n"
      "  from docx.oxml.ns import qn\n"
      "  for p in d.paragraphs: print(p.text)\n"
      "  print('SECTIONS', len(d.sections))\n"
      "  for s in d.sections:\n"
      "    for kind, hf in (('HEADER', s.header), ('FOOTER', s.footer)):\n"
      "      t = '|'.join(p.text for p in hf.paragraphs)\n"
      "      if t: print(kind, t)\n"
      "  def text(e): return '|'.join(''.join(t.text or '' for t in p.iter(qn('w:t')))\n"
      "                               for p in e.iter(qn('w:p')))\n"
      "  trees = {}\n"
      "  for part in d.part.package.iter_parts():\n"
      "    if str(part.partname).endswith('.xml') and str(part.partname).startswith('/word/'):\n"
      "      trees[str(part.partname)] = etree.fromstring(part.blob)\n"
      "  notes = {}\n"
      "  kinds = ('footnote', 'endnote', 'comment')\n"
      "  for kind in kinds:\n"
      "    for r in d.part.rels.values():\n"
      "      if r.reltype.endswith('/' + kind + 's') and not r.is_external:\n"
      "        for n in trees[str(r.target_part.partname)].iter(qn('w:' + kind)):\n"
      "          notes[(kind, n.get(qn('w:id')))] = text(n)\n"
      "  for ref in d.element.body.iter(*[qn('w:' + k + 'Reference') for k in kinds]):\n"
      "    kind = etree.QName(ref).localname[:-len('Reference')]\n"
      "    print(kind.upper(), notes.get((kind, ref.get(qn('w:id'))), '<missing>'))\n"
      "  wp = '{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}'\n"
      "  for tag, attr in ((wp + 'docPr', 'id'), (qn('w:bookmarkStart'), qn('w:id'))):\n"
      "    seen = set()\n"
      "    for tree in trees.values():\n"
      "      for e in tree.iter(tag):\n"
      "        if e.get(attr) in seen: print('DUPLICATE', etree.QName(tag).localname, "
      "e.get(attr))\n"
      "        seen.add(e.get(attr))\n"
      "for path in sys.argv[1:]:\n"
      "  try:\n"
      "    read(path)\n"
      "    status = 'OK'\n"
      "  except Exception:\n"
      "    traceback.print_exc(file=sys.stdout)\n"
      "    status = 'FAILED'\n"
      "  print('\\x1e' + status, flush=True)\n";
  const auto scriptPath = qdx::test::makeTempDir("py") / "read.py";
  qdx::test::writeFile(scriptPath, script);
  std::string command = "/usr/bin/python3 '" + scriptPath.string() + "'";
  for (const auto& path : paths) command += " '" + path.string() + "'";
  std::string out;
  const int rc = qdx::test::runCommand(command + " 2>&1", &out);
  std::vector<std::pair<bool, std::string>> texts;
  std::size_t from = 0;
  for (std::size_t mark;
       texts.size() < paths.size() && (mark = out.find('\x1e', from)) != std::string::npos;) {
    const std::size_t end = out.find('\n', mark);
    const std::string status = out.substr(mark + 1, end - mark - 1);
    texts.emplace_back(rc == 0 && status == "OK", out.substr(from, mark - from));
    from = end == std::string::npos ? out.size() : end + 1;
  }
  // An interpreter that ended early leaves the rest unread, with its last words.
  while (texts.size() < paths.size()) texts.emplace_back(false, out.substr(from));
  return texts;
}

bool readWithPythonDocx(const std::filesystem::path& path, std::string& out) {
  auto texts = readWithPythonDocx(std::vector<std::filesystem::path>{path});
  out = std::move(texts[0].second);
  return texts[0].first;
}

std::map<std::string, std::string> readWithLibreOffice(
    const std::vector<std::filesystem::path>& files) {
  std::map<std::string, std::string> texts;
  if (!std::filesystem::exists("/usr/bin/soffice"))
    throw std::runtime_error("LibreOffice (soffice) is not installed; ./build.sh deps installs it");
  const auto work = qdx::test::makeTempDir("lo");
  std::string command = "/usr/bin/soffice -env:UserInstallation=file://" +
                        (work / "profile").string() +
                        " --headless --convert-to 'txt:Text (encoded):UTF8' --outdir '" +
                        (work / "out").string() + "'";
  for (const auto& f : files) {
    // By extension LibreOffice would take a ".doc" for the binary format.
    const auto copy = work / (f.stem().string() + ".docx");
    std::filesystem::copy_file(f, copy);
    command += " '" + copy.string() + "'";
  }
  std::string log;
  if (qdx::test::runCommand(command + " 2>&1", &log) != 0)
    throw std::runtime_error("soffice failed: " + log);
  for (const auto& f : files) {
    const auto txt = work / "out" / (f.stem().string() + ".txt");
    std::string text = std::filesystem::exists(txt) ? qdx::test::readFile(txt) : "<not converted>";
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    std::erase(text, '\r');
    texts[f.stem().string()] = text;
  }
  return texts;
}

std::string rawEntry(const std::filesystem::path& zipPath, const std::string& name) {
  int error = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
  if (!z) throw std::runtime_error("cannot open " + zipPath.string());
  zip_stat_t st;
  if (zip_stat(z, name.c_str(), 0, &st) != 0) {
    zip_discard(z);
    throw std::runtime_error("no entry " + name);
  }
  zip_file_t* f = zip_fopen(z, name.c_str(), ZIP_FL_COMPRESSED);
  if (!f) {
    const std::string why = zip_strerror(z);
    zip_discard(z);
    throw std::runtime_error("cannot open entry " + name + ": " + why);
  }
  std::string bytes(st.comp_size, '\0');
  zip_fread(f, bytes.data(), bytes.size());
  zip_fclose(f);
  zip_discard(z);
  return bytes;
}

std::string entryText(const std::filesystem::path& zipPath, const std::string& name) {
  int error = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
  if (!z) throw std::runtime_error("cannot open " + zipPath.string());
  zip_stat_t st;
  if (zip_stat(z, name.c_str(), 0, &st) != 0) {
    zip_discard(z);
    throw std::runtime_error("no entry " + name);
  }
  zip_file_t* f = zip_fopen(z, name.c_str(), 0);
  if (!f) {
    const std::string why = zip_strerror(z);
    zip_discard(z);
    throw std::runtime_error("cannot open entry " + name + ": " + why);
  }
  std::string bytes(st.size, '\0');
  zip_fread(f, bytes.data(), bytes.size());
  zip_fclose(f);
  zip_discard(z);
  return bytes;
}

}  // namespace qdx::word::test
