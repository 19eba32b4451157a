// fuzz-libs: qdxword_engine
// Feeds arbitrary bytes to the Word stand-in as a template file and does with it
// what a merge job does: walks its fields (code and kind), turns the merge fields
// the data source lacks into plain text as the job does with its special fields,
// merges it with a one-record data source, saves the result as a document, as
// filtered HTML and as text, and opens the saved document again. Damage must only
// ever be reported as the stand-in's AutomationError; a merged document that was
// saved but does not open again is a fault too. A package's parts are deflated and
// checksummed, so the mutator mostly changes the content of one part and packs the
// template again; the rest of the time it changes the file's bytes as they are.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/ado/connection.h"
#include "platform/base/private_folder.h"
#include "platform/com/server/automation_error.h"
#include "platform/word/engine/data_source.h"
#include "platform/word/engine/document.h"
#include "platform/word/engine/fields.h"
#include "platform/zip/archive.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

namespace fs = std::filesystem;
using qdx::com::AutomationError;
using qdx::word::WordDocument;

constexpr char16_t kMergeSql[] =
    u"SELECT * FROM [QDXMAILMERGE] WHERE ([SKIP] = 'F') ORDER BY [POSITION]";

// The job's table with the columns the seed templates name, and one recipient whose
// values give the number and date pictures and the IF comparisons something to read.
void writeDataSource(const fs::path& path) {
  auto connection = qdx::ado::Connection::create();
  connection->OpenNew(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path.u16string());
  connection->Execute(
      u"CREATE TABLE QDXMAILMERGE (POSITION TEXT NOT NULL, SKIP TEXT NOT NULL, A TEXT, "
      u"FIRSTNAME TEXT, LASTNAME TEXT, ADDRESS2 TEXT, CONTACT_CITY TEXT, ORDERNO REAL, "
      u"EXPRESS TEXT, ITEM TEXT, CONTACT_FIRSTNAME TEXT, CONTACT_LASTNAME TEXT, "
      u"ACCOUNT_ACCOUNT TEXT, ADDRESS_ADDRESS1 TEXT, ADDRESS_CITY TEXT, ADDRESS_STATE TEXT, "
      u"ADDRESS_POSTALCODE TEXT)");
  connection->Execute(
      u"INSERT INTO QDXMAILMERGE VALUES ('0000000000', 'F', '2024-03-15', 'Zo\u00eb', "
      u"'M\u00fcller & <Sons>', '', 'K\u00f6ln', 1234.5, 'Y', 'Tea\tcups', 'Ann', 'Archer', "
      u"'Archer Ltd', 'Suite 5', 'Boston', 'MA', '02110')");
  connection->Close();
}

struct Scratch {
  qdx::TPrivateFolder folder{fs::temp_directory_path(), "fuzz_word_"};
  fs::path data = folder.path() / "data.mdb";
  Scratch() { writeDataSource(data); }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

// Every field's code and kind, then each merge field the data source cannot fill
// replaced by text through the selection, last field first as the job does it.
void walkFields(WordDocument& doc) {
  const auto& source = doc.mailMerge().source;
  const std::size_t count = doc.fields().size();
  for (std::size_t i = count; i-- > 0;) {
    const auto& all = doc.fields();
    if (i >= all.size()) continue;
    const qdx::word::FieldNodes field = all[i];
    const std::u16string code = qdx::word::fieldCode(field);
    if (qdx::word::fieldTypeOf(code) != qdx::word::kFieldMergeField) continue;
    qdx::word::MergeFieldInstruction instruction;
    if (!qdx::word::parseMergeField(code, instruction)) continue;
    (void)qdx::word::applyMergeFormat(instruction, u"value");
    if (source && source->columnIndex(instruction.name) >= 0) continue;
    const auto span = doc.story().fieldSpan(field.key());
    auto selection = doc.selection();
    selection->start = span ? span->first : 0;
    selection->end = span ? span->second : 0;
    selection->selectedField = field.key();
    doc.setText(*selection, u"{placeholder}");
  }
}

void removeScratchFiles(const fs::path& folder, const fs::path& keep) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path() != keep) fs::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& s = scratch();
  const fs::path folder = s.folder.path();
  const fs::path templ = folder / "template.dot", merged = folder / "merged.docx";
  {
    std::ofstream out(templ, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  bool saved = false;
  try {
    auto doc = WordDocument::open(templ);
    (void)doc->story().text();
    doc->openDataSource(s.data.u16string(), u"", kMergeSql);
    walkFields(*doc);
    auto result = doc->executeMerge(u"Merged");
    result->saveAs(merged, qdx::word::kFormatDocument);
    saved = true;
    result->saveAs(folder / "merged.htm", qdx::word::kFormatFilteredHtml);
    result->saveAs(folder / "merged.txt", qdx::word::kFormatText);
  } catch (const AutomationError&) {
  }
  if (saved) {
    try {
      auto again = WordDocument::open(merged);
      (void)again->story().text();
      for (const auto& field : again->fields()) (void)qdx::word::fieldCode(field);
    } catch (const AutomationError&) {
      __builtin_trap();  // we wrote a document we cannot read
    }
  }
  removeScratchFiles(folder, s.data);
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 4 != 0) {
    try {
      const auto archive = qdx::zip::MemoryArchive::open(std::span<const std::uint8_t>(data, size));
      if (archive.count() > 0) {
        const std::size_t chosen = random() % archive.count();
        qdx::zip::MemoryArchive changed;
        for (std::size_t i = 0; i < archive.count(); ++i) {
          auto entry = archive.entry(i);
          if (i == chosen) {
            const std::size_t length = entry.content.size();
            entry.content.resize(length * 2 + 64);
            entry.content.resize(
                LLVMFuzzerMutate(entry.content.data(), length, entry.content.size()));
          }
          changed.add(std::move(entry.name), std::move(entry.content));
        }
        const std::vector<std::uint8_t> bytes = changed.save();
        if (bytes.size() <= maxSize) {
          std::copy(bytes.begin(), bytes.end(), data);
          return bytes.size();
        }
      }
    } catch (const qdx::zip::ZipError&) {
    }
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}
