// Fixtures for the Word stand-in's tests: a small template package written from
// XML given here, a SQLite data source shaped like the engine's QDXMAILMERGE
// table, and the independent reader (python3-docx) that checks the output.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qdx::word::test {

// The letter template: a complex field split over instruction runs, a simple
// field, a paragraph holding only a field, a field whose code carries a
// QDXMergeField element, custom properties and settings.
std::string letterBody();
// Writes a package whose document body is body (XML inside <w:body>); extra
// parts are added as they are (name to bytes), with their relationships given
// as "Id|Type|Target" lines in documentRels ("Id|Type|Target|External" for an
// external target). A "word/document.xml", "word/styles.xml" or
// "docProps/custom.xml" given there takes the place of the fixture's own.
std::filesystem::path writePackage(const std::filesystem::path& path, const std::string& body,
                                   const std::map<std::string, std::string>& extraParts = {},
                                   const std::string& documentRels = {}, bool asTemplate = true);
std::filesystem::path writeLetterTemplate(const std::filesystem::path& dir);
// A template as Word writes one: field codes split over runs with revision ids, a
// simple field, a MERGEFIELD inside an IF, a bookmark, proofing marks, a styled
// heading, a table with a field in a cell and a merged cell, an inline picture, a
// floating text box, a header and custom properties (template.dot in dir).
std::string wordTemplateBody();
std::filesystem::path writeWordTemplate(const std::filesystem::path& dir);
// A small PNG picture.
std::string pngImage(int width, int height);

using Row = std::vector<std::string>;
// A data source file with table QDXMAILMERGE (POSITION, SKIP, then columns).
std::filesystem::path writeDataSource(const std::filesystem::path& path,
                                      const std::vector<std::string>& columns,
                                      const std::vector<Row>& rows);
std::filesystem::path writeLetterData(const std::filesystem::path& dir);

// The SQL the engine builds for Word 11 and later.
inline constexpr char16_t kMergeSql[] =
    u"SELECT * FROM [QDXMAILMERGE] WHERE ([SKIP] = 'F') ORDER BY [POSITION]";

// python3-docx's view of a document: one line per paragraph, then "SECTIONS n",
// then the non-empty header and footer of each section ("HEADER a|b"), the text
// of each note and comment the body refers to, in its order ("FOOTNOTE a|b"),
// and any drawing or bookmark id found twice ("DUPLICATE docPr 1").
// Returns false (with the error in out) when python-docx cannot open it.
bool readWithPythonDocx(const std::filesystem::path& path, std::string& out);
// The same for many files in one interpreter: (read, text) of each, in their order.
std::vector<std::pair<bool, std::string>> readWithPythonDocx(
    const std::vector<std::filesystem::path>& paths);

// LibreOffice's plain-text view of each document (by file stem), all converted
// in one headless run; throws when LibreOffice is missing or fails.
std::map<std::string, std::string> readWithLibreOffice(
    const std::vector<std::filesystem::path>& files);

// The stored (compressed) bytes of one zip entry, read with libzip.
std::string rawEntry(const std::filesystem::path& zip, const std::string& name);
std::string entryText(const std::filesystem::path& zip, const std::string& name);

}  // namespace qdx::word::test
