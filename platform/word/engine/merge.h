// A template compiled for one data source, so that merging a record costs
// little more than writing its values: the main part (and every header or
// footer with merge fields) is cut once into literal XML and slots, the other
// parts are kept as the compressed bytes they have. A merged document is then
// built by streaming literals and escaped values through one deflate, and
// writing every other part as it is. Records are read one at a time, so memory
// does not grow with their number. One thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/word/engine/fields.h"
#include "platform/word/engine/package.h"
#include "platform/zip/zip_writer.h"

namespace qdx::word {

class DataSource;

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
  // Reads records first..last in one pass; perRecord, when given, is called with
  // each record's values after its body was rendered.
  using RecordHook = std::function<void(long record, const std::vector<std::string>& values)>;
  std::string renderMain(DataSource& source, long first, long last, bool suppress,
                         zip::ZipWriter* zip, const RecordHook& perRecord = {});
  // middle: the section break that ends a record before the last one, or null.
  void renderRange(std::string& out, const Part& part, std::size_t from, std::size_t to,
                   const std::vector<std::string>& values, const std::string* middle,
                   bool suppress) const;
  std::string sectionFor(const std::string& sect, long record, long first) const;
  static std::string copyRelId(const Part& part, long record);
  static std::string copyName(const Part& part, long record);
  std::vector<std::pair<std::string, std::string>> headerCopies(
      const std::vector<std::string>& values, long record, bool suppress);
  std::pair<std::string, std::string> copiesRelsAndTypes(long first, long last) const;
  // The compiler's steps, in the order compile takes them.
  void compile(Part& part, pugi::xml_document& doc, bool isMain, const DataSource& source);
  void markMergeFields(Part& part, pugi::xml_document& doc, const DataSource& source);
  static std::size_t addIfField(Part& part, const FieldNodes& field, const DataSource& source);
  void markBlankableParagraphs(Part& part, pugi::xml_document& doc);
  void markBody(Part& part, pugi::xml_document& doc);
  static void cutAtMarkers(Part& part, const pugi::xml_document& doc, bool isMain);
  static void seekOrFail(DataSource& source, long n);

  Package m_package;  // the template with its merged-document changes made once
  std::string m_mainPart;
  std::unique_ptr<Part> m_main;
  std::vector<std::unique_ptr<Part>> m_others;  // headers and footers with merge fields
  std::string m_sectFinal, m_sectMiddle;
  zip::Deflater m_deflater;
  std::string m_scratch;
  std::vector<zip::StoredEntry>
      m_entries;  // the parts in writing order; rendered ones by name only
};

// The content type a template's main part takes in a document saved from it.
std::string documentContentTypeFor(const std::string& mainContentType);

}  // namespace qdx::word
