// A template compiled for one data source, so that merging a record costs
// little more than writing its values: the main part, every header or footer
// with merge fields and the notes and comments are cut once into literal XML
// and slots, the other parts are kept as the compressed bytes they have. A
// merged document is then built by streaming literals and escaped values
// through one deflate, and writing every other part as it is. In a document of
// several records each record has its own headers, footers and notes; ids that
// must be unique in a document (notes, comments, bookmarks, drawings, tracked
// changes, VML shapes, paragraph ids) are renumbered per record, and a bookmark's
// name is kept once (the first record's). Records are read forward one at a
// time; only the compressed header and footer copies of a combined document are
// kept until their place in the archive. One thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/word/engine/fields.h"
#include "platform/word/engine/package.h"
#include "platform/zip/zip_writer.h"

namespace qdx::word {

class DataSource;

// The kinds of ids renumbered per record; HeaderFooter stands for the
// references of a section to its headers and footers. Revision: tracked
// changes; Shape: VML shape ids ("_x0000_s1025"); ParaId and TextId: the
// eight-digit hexadecimal ids of paragraphs and table rows.
enum class IdSpace : std::uint8_t {
  Bookmark,
  Drawing,
  Footnote,
  Endnote,
  Comment,
  HeaderFooter,
  Revision,
  Shape,
  ParaId,
  TextId
};
inline constexpr std::size_t kIdSpaces = 10;

// The deflate level of the parts a merge writes anew in every document. Level 2 takes
// about half the time of zlib's default for parts a few percent larger (a letter of
// 9 KB: 31 against 56 us, 3,170 against 2,925 bytes), and a merge deflates one part
// per document while it copies the others as they are.
inline constexpr int kMergedPartLevel = 2;
// Parts written anew that are no longer than this are stored, not deflated. Deflate
// has a fixed cost per part (its code tables, its state cold in the cache between
// documents) that outweighs the rest of writing a small part: a letter's 1 KB main
// part took 7 us to deflate, 0.3 us to store, and a job of 10,000 letters took some
// 15% less CPU stored. A part this short saves a kilobyte or two at most, less than
// the block its file takes on disk anyway.
inline constexpr std::size_t kStoredPartLimit = 2048;

class MergeProgram {
 public:
  // package: the template's package; main: the current tree of its main part.
  MergeProgram(const Package& package, const std::string& mainPart, const pugi::xml_document& main,
               const DataSource& source);
  ~MergeProgram();

  // Writes one document of records first..last (1-based, one section each).
  void write(const std::filesystem::path& path, DataSource& source, long first, long last,
             bool suppressBlankLines);
  // The same document as a package in memory.
  Package build(DataSource& source, long first, long last, bool suppressBlankLines);
  const std::string& mainPart() const { return m_mainPart; }

 private:
  struct Part;
  // A record being written: its number in the data source and its place in
  // the document (0 for the first).
  struct Record {
    long number = 0;
    long ordinal = 0;
  };
  // Reads records first..last in one pass; perRecord, when given, is called with
  // each record's values after its body was rendered.
  using RecordHook = std::function<void(long record, const std::vector<std::string>& values)>;
  std::string renderMain(DataSource& source, long first, long last, bool suppress,
                         zip::ZipWriter* zip, const RecordHook& perRecord = {});
  std::string renderNotes(const Part& part, DataSource& source, long first, long last,
                          bool suppress);
  // middle: the section break that ends a record before the last one, or null.
  void renderRange(std::string& out, const Part& part, std::size_t from, std::size_t to,
                   const std::vector<std::string>& values, const Record& record,
                   const std::string* middle, bool suppress) const;
  std::u16string ifResult(const Part& part, std::size_t index,
                          const std::vector<std::string>& values) const;
  void appendId(std::string& out, const Part& part, std::size_t id, const Record& record) const;
  std::string sectionFor(const std::string& sect, long record, long first) const;
  static std::string copyRelId(const Part& part, long record);
  static std::string copyName(const Part& part, long record);
  std::vector<std::pair<std::string, std::string>> headerCopies(
      const std::vector<std::string>& values, long record, long first, bool suppress);
  std::pair<std::string, std::string> copiesRelsAndTypes(long first, long last) const;
  const Part* renderedPart(const std::string& name) const;
  zip::ZipWriter archiveFor(const std::filesystem::path& path);
  // path's archive, named name in folder while that can be held open.
  zip::ZipWriter savedIn(const std::filesystem::path& folder, const std::filesystem::path& path,
                         std::string_view name);
  // The compiler's steps, in the order compile takes them.
  void compile(Part& part, pugi::xml_document& doc, const DataSource& source);
  static void keepMarkersApart(const Part& part, pugi::xml_document& doc);
  void markMergeFields(Part& part, pugi::xml_document& doc, const DataSource& source);
  static std::size_t addIfField(Part& part, const FieldNodes& field, const DataSource& source);
  void markBlankableParagraphs(Part& part, pugi::xml_document& doc);
  void markBody(Part& part, pugi::xml_document& doc);
  void markFirstSection(pugi::xml_document& doc);
  static void markNotes(pugi::xml_document& doc);
  // part null: only notes the highest ids of a part that is not rendered.
  void markIds(Part* part, pugi::xml_document& doc);
  void rankIds();
  static void markBookmarks(pugi::xml_document& doc);
  static void cutAtMarkers(Part& part, const pugi::xml_document& doc);
  static void seekOrFail(DataSource& source, long n);

  Package m_package;  // the template with its merged-document changes made once
  std::string m_mainPart;
  std::unique_ptr<Part> m_main;
  std::vector<std::unique_ptr<Part>> m_others;  // headers and footers with merge fields
  std::vector<std::unique_ptr<Part>> m_notes;   // footnotes, endnotes, comments
  // Per id space: the highest id of the template and the count of distinct
  // ids that are renumbered; a later record's ids follow the highest one.
  std::array<long, kIdSpaces> m_maxId{}, m_idCount{};
  std::array<std::set<long>, kIdSpaces> m_idValues;  // while compiling
  // The template's paragraph and text ids, sorted: a later record's take the
  // values they leave free (they are random, often near the highest allowed).
  std::array<std::vector<long>, kIdSpaces> m_taken;
  std::string m_sectFinal, m_sectMiddle;
  // Empty headers and footers for the first section of every record but the
  // first, where the template's first section has none of a kind a later
  // section has: it would inherit the previous record's.
  struct EmptyPart {
    std::string name, relId, relType, contentType, xml;
  };
  std::vector<EmptyPart> m_emptyParts;
  std::string m_emptyRefs;  // the first section's references to them
  zip::Deflater m_deflater{kMergedPartLevel};
  std::string m_scratch;
  HeldFolder m_folder;  // of the last document written
  // That document's folder, and the text of its path before the last '/'.
  std::optional<std::filesystem::path> m_folderPath;
  std::string m_folderText;
  std::vector<zip::StoredEntry>
      m_entries;  // the parts in writing order; rendered ones by name only
};

// The content type a template's main part takes in a document saved from it.
std::string documentContentTypeFor(const std::string& mainContentType);

}  // namespace qdx::word
