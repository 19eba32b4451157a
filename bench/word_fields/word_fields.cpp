// word_fields: a template of many merge fields (500 by default) walked field by
// field as the engine's template checks walk it (Fields.Item(i), then its Code
// and Type), and the same walk after each field's code is rewritten; prints the
// time per walk.
//
//   word_fields --out DIR [--fields N] [--rounds R]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/template_package.h"
#include "platform/word/engine/document.h"
#include "platform/word/engine/word_error.h"

namespace {

std::string field(int i) {
  const std::string name = "F" + std::to_string(i);
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
         "<w:r><w:instrText xml:space=\"preserve\"> MERGEFIELD " +
         name +
         " \\* MERGEFORMAT </w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
         "<w:r><w:t>\xC2\xAB" +
         name + "\xC2\xBB</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

void writeTemplate(const std::filesystem::path& path, int fields) {
  std::string body;
  for (int i = 0; i < fields; ++i)
    body += "<w:p><w:r><w:t xml:space=\"preserve\">Line " + std::to_string(i) + ": </w:t></w:r>" +
            field(i) + "</w:p>";
  qdx::bench::writeTemplatePackage(path, body);
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out;
  int fields = 500, rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--fields" && i + 1 < argc)
      fields = std::atoi(argv[++i]);
    else if (a == "--rounds" && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
  }
  if (out.empty() || fields < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: word_fields --out DIR [--fields N] [--rounds R]\n");
    return 2;
  }
  try {
    std::filesystem::create_directories(out);
    writeTemplate(out / "fields.dotx", fields);
    auto doc = qdx::word::WordDocument::open(out / "fields.dotx");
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
    auto start = std::chrono::steady_clock::now();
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
