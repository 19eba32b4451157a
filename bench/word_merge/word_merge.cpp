// word_merge: merges a two-page template with twenty fields into one document
// per record and into one combined document, the way the merge engine drives
// Word (FirstRecord = LastRecord = ActiveRecord, Execute, SaveAs, next), and
// prints documents per second and peak memory. It also writes the same template
// with docxtemplater tags and the same data as JSON, for the comparison script.
//
//   word_merge --out DIR [--records N]
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/word/engine/document.h"
#include "platform/word/engine/word_error.h"
#include "platform/zip/zip_writer.h"

namespace {

using qdx::zip::Deflater;
using qdx::zip::ZipWriter;

constexpr int kFields = 20;
const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

std::string fieldName(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "F%02d", i + 1);
  return buf;
}

std::string run(const std::string& text, bool bold = false) {
  return std::string("<w:r>") + (bold ? "<w:rPr><w:b/></w:rPr>" : "") +
         "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// A merge field as Word writes it, or the docxtemplater tag in its place.
std::string field(int i, bool tags) {
  const std::string name = fieldName(i);
  if (tags) return run("{" + name + "}");
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
         "<w:r><w:instrText xml:space=\"preserve\"> MERGEFIELD " +
         name +
         " \\* MERGEFORMAT </w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
         run("\xC2\xAB" + name + "\xC2\xBB") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

std::string documentXml(bool tags) {
  static const char* lorem =
      "Thank you for your continued interest in our products and services. This letter sets out "
      "the terms we "
      "discussed, the schedule for delivery and the contacts who will look after your account in "
      "the months "
      "to come. Please read it carefully and keep it with your records. ";
  std::string body;
  body += "<w:p>" + field(0, tags) + run(" ") + field(1, tags) + "</w:p>";
  body += "<w:p>" + field(2, tags) + "</w:p><w:p>" + field(3, tags) + "</w:p>";
  body +=
      "<w:p>" + field(4, tags) + run(" ") + field(5, tags) + run(" ") + field(6, tags) + "</w:p>";
  body += "<w:p>" + run("Dear ") + field(7, tags) + run(",") + "</w:p>";
  // About two pages of text, with a field in each of the first paragraphs.
  int next = 8;
  for (int p = 0; p < 12; ++p) {
    body += "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr>" + run(lorem) + run(lorem);
    if (next < kFields - 1) body += run("Reference: ", true) + field(next++, tags);
    body += "</w:p>";
  }
  body += "<w:p>" + run("Yours sincerely,") + "</w:p>";
  body += "<w:p>" + field(kFields - 1, tags) + "</w:p>";
  return std::string(kDecl) +
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships\"><w:body>" +
         body +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
         "w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" "
         "w:gutter=\"0\"/></w:sectPr>"
         "</w:body></w:document>";
}

// Parts every real template carries, so the package has the usual weight.
std::string stylesXml() {
  std::string s =
      std::string(kDecl) +
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/>"
      "<w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
      "w:val=\"Normal\"/>"
      "<w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:style>";
  for (int i = 1; i <= 60; ++i)
    s += "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"Style" + std::to_string(i) +
         "\"><w:name w:val=\"Letter style " + std::to_string(i) +
         "\"/><w:basedOn w:val=\"Normal\"/><w:qFormat/><w:pPr><w:spacing w:before=\"" +
         std::to_string(i * 20) + "\" w:after=\"120\"/><w:ind w:left=\"" + std::to_string(i * 36) +
         "\"/></w:pPr><w:rPr><w:color w:val=\"1F3864\"/><w:sz w:val=\"" +
         std::to_string(18 + i % 10) + "\"/></w:rPr></w:style>";
  return s + "</w:styles>";
}

std::string themeXml() {
  std::string s =
      std::string(kDecl) +
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office\">"
      "<a:themeElements><a:clrScheme name=\"Office\">";
  for (int i = 0; i < 12; ++i)
    s += "<a:accent" + std::to_string(i) + "><a:srgbClr val=\"4472C4\"/></a:accent" +
         std::to_string(i) + ">";
  s += "</a:clrScheme><a:fontScheme name=\"Office\"><a:majorFont><a:latin typeface=\"Calibri "
       "Light\"/>";
  const char* scripts[] = {"Jpan", "Hang", "Hans", "Hant", "Arab", "Hebr", "Thai", "Ethi",
                           "Beng", "Gujr", "Khmr", "Knda", "Guru", "Cans", "Cher", "Yiii",
                           "Tibt", "Thaa", "Deva", "Telu", "Taml", "Syrc", "Orya", "Mlym",
                           "Laoo", "Sinh", "Mong", "Viet", "Uigh", "Geor"};
  for (int round = 0; round < 6; ++round)
    for (const char* script : scripts)
      s += std::string("<a:font script=\"") + script + "\" typeface=\"Font " + script +
           std::to_string(round) + "\"/>";
  s += "</a:majorFont></a:fontScheme></a:themeElements></a:theme>";
  return s;
}

// The letterhead logo: bytes that do not compress, as a picture's do.
std::string logo() {
  std::string bytes = "\x89PNG\r\n\x1A\n";
  std::uint32_t x = 2463534242u;
  while (bytes.size() < 24 * 1024) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    bytes.push_back(static_cast<char>(x & 0xFF));
  }
  return bytes;
}

void writeTemplate(const std::filesystem::path& path, bool tags) {
  const std::string mainType =
      tags ? "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"
           : "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
  Deflater deflater;
  ZipWriter zip(path, qdx::FileAccess::OwnerOnly, qdx::Durability::Unsynced);
  zip.addDeflated(
      "[Content_Types].xml",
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
          "ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
          "<Override PartName=\"/word/theme/theme1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
          "</Types>",
      deflater);
  zip.addDeflated(
      "_rels/.rels",
      std::string(kDecl) +
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "officeDocument\" Target=\"word/document.xml\"/>"
          "</Relationships>",
      deflater);
  zip.addDeflated(
      "word/_rels/document.xml.rels",
      std::string(kDecl) +
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/>"
          "<Relationship Id=\"rId2\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
          "Target=\"theme/theme1.xml\"/>"
          "<Relationship Id=\"rId3\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
          "Target=\"media/image1.png\"/>"
          "</Relationships>",
      deflater);
  zip.addDeflated("word/document.xml", documentXml(tags), deflater);
  zip.addDeflated("word/styles.xml", stylesXml(), deflater);
  zip.addDeflated("word/theme/theme1.xml", themeXml(), deflater);
  zip.addDeflated("word/media/image1.png", logo(), deflater);
  zip.commit();
}

std::string value(long record, int column) {
  static const char* words[] = {"Archer", "Baker",   "M\xC3\xBCller & Co",
                                "Nguyen", "O'Brien", "Smith <Ltd>"};
  return std::string(words[(record + column) % 6]) + " " + std::to_string(record * 100 + column);
}

void writeData(const std::filesystem::path& dir, long records) {
  sqlite3* db = nullptr;
  sqlite3_open((dir / "data.mdb").c_str(), &db);
  std::string create = "CREATE TABLE QDXMAILMERGE (POSITION TEXT, SKIP TEXT";
  std::string insert = "INSERT INTO QDXMAILMERGE VALUES (?, 'F'";
  for (int i = 0; i < kFields; ++i) {
    create += ", " + fieldName(i) + " TEXT";
    insert += ", ?";
  }
  sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &stmt, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  std::ofstream json(dir / "data.json");
  json << "[";
  for (long r = 0; r < records; ++r) {
    char position[24];
    std::snprintf(position, sizeof position, "%010ld", r);
    sqlite3_bind_text(stmt, 1, position, -1, SQLITE_TRANSIENT);
    json << (r ? ",\n{" : "\n{");
    for (int i = 0; i < kFields; ++i) {
      const std::string v = value(r, i);
      sqlite3_bind_text(stmt, i + 2, v.c_str(), -1, SQLITE_TRANSIENT);
      std::string escaped;
      for (char c : v) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
      json << (i ? "," : "") << "\"" << fieldName(i) << "\":\"" << escaped << "\"";
    }
    json << "}";
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  json << "\n]\n";
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out;
  long records = 10000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--records" && i + 1 < argc)
      records = std::strtol(argv[++i], nullptr, 10);
  }
  if (out.empty() || records < 1) {
    std::fprintf(stderr, "usage: word_merge --out DIR [--records N]\n");
    return 2;
  }
  try {
    std::filesystem::create_directories(out / "docs");
    writeTemplate(out / "template.dotx", false);
    writeTemplate(out / "template_docxtemplater.docx", true);
    writeData(out, records);
    std::printf("word_merge: template %ju bytes, %d fields, %ld records\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(out / "template.dotx")),
                kFields, records);

    auto main = qdx::word::WordDocument::open(out / "template.dotx");
    main->openDataSource((out / "data.mdb").u16string(),
                         u"Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=" +
                             (out / "data.mdb").u16string() + u";Mode=Read;",
                         u"SELECT * FROM [QDXMAILMERGE] WHERE ([SKIP] = 'F') ORDER BY [POSITION]");
    auto start = std::chrono::steady_clock::now();
    main->setActiveRecord(-4);
    for (long i = 1; i <= records; ++i) {
      auto& mm = main->mailMerge();
      mm.firstRecord = mm.lastRecord = mm.activeRecord;
      auto merged = main->executeMerge(u"Letters1");
      merged->saveAs(out / "docs" / (std::to_string(i) + ".doc"), qdx::word::kFormatDocument);
      main->setActiveRecord(-2);
    }
    const double perDocument = seconds(start);
    const double docsPerSecond = static_cast<double>(records) / perDocument;
    std::printf("word_merge: %ld separate documents in %.2f s: %.0f docs/s, peak memory %.1f MB\n",
                records, perDocument, docsPerSecond, peakMegabytes());

    start = std::chrono::steady_clock::now();
    auto& mm = main->mailMerge();
    mm.firstRecord = 1;
    mm.lastRecord = records;
    main->executeMerge(u"Letters2")->saveAs(out / "combined.doc", qdx::word::kFormatDocument);
    const double combined = seconds(start);
    std::printf(
        "word_merge: one combined document of %ld records in %.2f s (%.0f records/s, %ju bytes), "
        "peak memory %.1f MB\n",
        records, combined, static_cast<double>(records) / combined,
        static_cast<std::uintmax_t>(std::filesystem::file_size(out / "combined.doc")),
        peakMegabytes());
    std::printf("OURS_DOCS_PER_SEC=%.0f\n", docsPerSecond);
  } catch (const qdx::com::AutomationError& e) {
    std::fprintf(stderr, "word_merge: %s\n", e.what());
    return 1;
  }
  return 0;
}
