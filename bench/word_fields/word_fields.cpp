// word_fields: a template of many merge fields (500 by default) walked field by
// field as the engine's template checks walk it (Fields.Item(i), then its Code
// and Type), and the same walk after each field's code is rewritten; prints the
// time per walk. With --one-paragraph every field sits in one paragraph, and the
// template is also merged for one record: the times should grow in step with the
// fields (100,000 in seconds), not with their square.
//
//   word_fields --out DIR [--fields N] [--rounds R] [--one-paragraph]
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench/common/template_package.h"
#include "platform/word/engine/document.h"
#include "platform/word/engine/word_error.h"

namespace {

// In one paragraph the fields name ten columns in turn, which the merge's data has.
constexpr int kColumns = 10;

std::string field(int i, bool onePara) {
  const std::string name = "F" + std::to_string(onePara ? i % kColumns : i);
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
         "<w:r><w:instrText xml:space=\"preserve\"> MERGEFIELD " +
         name +
         " \\* MERGEFORMAT </w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
         "<w:r><w:t>\xC2\xAB" +
         name + "\xC2\xBB</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

void writeTemplate(const std::filesystem::path& path, int fields, bool onePara) {
  std::string body = onePara ? "<w:p>" : "";
  for (int i = 0; i < fields; ++i) {
    const std::string text =
        "<w:r><w:t xml:space=\"preserve\">Line " + std::to_string(i) + ": </w:t></w:r>";
    body += onePara ? text + field(i, true) : "<w:p>" + text + field(i, false) + "</w:p>";
  }
  if (onePara) body += "</w:p>";
  qdx::bench::writeTemplatePackage(path, body);
}

// One record with a value for each of the columns the fields name.
void writeData(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string create = "CREATE TABLE QDXMAILMERGE (POSITION TEXT, SKIP TEXT";
  std::string insert = "INSERT INTO QDXMAILMERGE VALUES ('1', 'F'";
  for (int i = 0; i < kColumns; ++i) {
    create += ", F" + std::to_string(i) + " TEXT";
    insert += ", 'value " + std::to_string(i) + "'";
  }
  sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, (insert + ")").c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The processor time this process has used, which a busy machine does not stretch.
double cpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out;
  int fields = 500, rounds = 5;
  bool onePara = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--one-paragraph")
      onePara = true;
    else if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--fields" && i + 1 < argc)
      fields = std::atoi(argv[++i]);
    else if (a == "--rounds" && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
  }
  if (out.empty() || fields < 1 || rounds < 1) {
    std::fprintf(stderr,
                 "usage: word_fields --out DIR [--fields N] [--rounds R] [--one-paragraph]\n");
    return 2;
  }
  try {
    std::filesystem::create_directories(out);
    writeTemplate(out / "fields.dotx", fields, onePara);
    auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    auto doc = qdx::word::WordDocument::open(out / "fields.dotx");
    if (onePara) {
      // Opened and merged for one record, as the engine's Word merges a letter.
      writeData(out / "data.mdb");
      const std::u16string data = (out / "data.mdb").u16string();
      doc->openDataSource(
          data, u"Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=" + data + u";",
          u"SELECT * FROM [QDXMAILMERGE]");
      doc->setActiveRecord(1);
      auto& merge = doc->mailMerge();
      merge.firstRecord = merge.lastRecord = 1;
      doc->executeMerge(u"Letters1")->saveAs(out / "merged.docx", qdx::word::kFormatDocument);
      std::printf(
          "word_fields: %d fields in one paragraph: open and merge %.1f ms (%.1f ms of "
          "processor time)\n",
          fields, seconds(start) * 1000.0, (cpuSeconds() - cpuStart) * 1000.0);
      doc = qdx::word::WordDocument::open(out / "fields.dotx");
    }
    // As Fields.Item(i), Field.Code and Field.Type each ask the document.
    long seen = 0;
    auto walk = [&] {
      const std::size_t count = doc->fields().size();
      for (std::size_t i = 0; i < count; ++i) {
        const pugi::xml_node key = doc->fields()[i].key();
        const std::u16string code = qdx::word::fieldCode(doc->fieldByKey(key));
        seen += qdx::word::fieldTypeOf(qdx::word::fieldCode(doc->fieldByKey(key))) ==
                qdx::word::kFieldMergeField;
        seen += static_cast<long>(code.size() > 0);
      }
    };
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) walk();
    const double read = seconds(start) / rounds;
    // Every field's code rewritten, each edit a new revision of the document.
    start = std::chrono::steady_clock::now();
    const std::size_t count = doc->fields().size();
    for (std::size_t i = 0; i < count; ++i) {
      const pugi::xml_node key = doc->fields()[i].key();
      doc->setFieldCodeByKey(key, u" MERGEFIELD G" + std::u16string(1, u'0' + i % 10) + u" ");
    }
    const double edit = seconds(start);
    std::printf(
        "word_fields: %d fields: walk (Item, Code, Type) %.1f ms, rewrite every code "
        "%.1f ms (%ld)\n",
        fields, read * 1000.0, edit * 1000.0, seen);
  } catch (const qdx::com::AutomationError& e) {
    std::fprintf(stderr, "word_fields: %s\n", e.what());
    return 1;
  }
  return 0;
}
