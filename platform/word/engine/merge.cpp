#include "platform/word/engine/merge.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <tuple>

#include "platform/word/engine/data_source.h"
#include "platform/word/engine/merge_part.h"
#include "platform/word/engine/save_policy.h"
#include "platform/word/engine/word_error.h"

namespace qdx::word {

std::string documentContentTypeFor(const std::string& type) {
  if (type == ct::kTemplateMain) return ct::kDocumentMain;
  if (type == ct::kMacroTemplateMain) return ct::kMacroDocumentMain;
  return type;
}

MergeProgram::~MergeProgram() = default;

void MergeProgram::write(const std::filesystem::path& path, DataSource& source, long first,
                         long last, bool suppress) {
  if (m_entries.empty()) {
    // The unchanged parts' stored bytes, ready to be copied into every document.
    std::vector<std::string> names = m_package.partNames();
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& n) { return n == "[Content_Types].xml"; });
    for (const std::string& name : names)
      m_entries.push_back(renderedPart(name) ? zip::StoredEntry{name, 0, 0, 0, {}}
                                             : m_package.stored(name, m_deflater));
  }
  // A combined document gives each section its own headers and footers when
  // they hold merge fields; the relationships and content types then grow.
  const bool copies = last > first && (!m_others.empty() || !m_emptyParts.empty());
  std::string relsName, copiesRels, copiesTypes;
  if (copies) {
    relsName = Package::relsPartName(m_mainPart);
    std::tie(copiesRels, copiesTypes) = copiesRelsAndTypes(first, last);
  }
  // The records are read forward in one pass: the first one's values are kept
  // for the headers and footers, and the later records' copies are rendered
  // with their bodies and kept compressed until their place in the archive.
  // Notes hold every record in one part, so they take a pass of their own.
  seekOrFail(source, first);
  const std::vector<std::string> firstValues =
      m_others.empty() ? std::vector<std::string>() : source.values();
  std::optional<zip::Deflater> copyDeflater;
  std::vector<zip::StoredEntry> copied;
  RecordHook copyRecord;
  if (last > first && !m_others.empty())
    copyRecord = [&](long k, const std::vector<std::string>& values) {
      if (k == first) return;
      if (!copyDeflater) copyDeflater.emplace(kMergedPartLevel);
      for (auto& [name, xml] : headerCopies(values, k, first, suppress))
        copied.push_back(zip::deflateEntry(name, xml, *copyDeflater, kStoredPartLimit));
    };
  zip::ZipWriter zip = archiveFor(path);
  for (const zip::StoredEntry& entry : m_entries) {
    // Both stay where they are, the content types first in the archive.
    if (copies && entry.name == relsName) {
      zip.addDeflated(relsName, copiesRels, m_deflater, kStoredPartLimit);
      continue;
    }
    if (copies && entry.name == "[Content_Types].xml") {
      zip.addDeflated(entry.name, copiesTypes, m_deflater, kStoredPartLimit);
      continue;
    }
    const Part* part = renderedPart(entry.name);
    if (!part) {
      zip.addStored(entry);
    } else if (part->kind == Part::Kind::Main) {
      zip.beginStream(entry.name, m_deflater, kStoredPartLimit);
      renderMain(source, first, last, suppress, &zip, copyRecord);
      zip.endStream();
    } else if (part->kind == Part::Kind::Notes) {
      zip.addDeflated(entry.name, renderNotes(*part, source, first, last, suppress), m_deflater,
                      kStoredPartLimit);
    } else {
      m_scratch.clear();
      renderRange(m_scratch, *part, 0, part->ops.size(), firstValues, Record{first, 0}, nullptr,
                  suppress);
      zip.addDeflated(entry.name, m_scratch, m_deflater, kStoredPartLimit);
    }
  }
  if (copies) {
    auto next = copied.begin();
    for (long k = first + 1; k <= last; ++k) {
      for (std::size_t i = 0; i < m_others.size(); ++i) zip.addStored(*next++);
      for (const auto& other : m_others) {
        const std::string otherRels = Package::relsPartName(other->name);
        if (!m_package.has(otherRels)) continue;
        zip::StoredEntry copy = m_package.stored(otherRels, m_deflater);
        copy.name = Package::relsPartName(copyName(*other, k));
        zip.addStored(copy);
      }
    }
    for (const EmptyPart& p : m_emptyParts)
      zip.addDeflated(p.name, p.xml, m_deflater, kStoredPartLimit);
  }
  zip.commit();
}

// A merge writes its documents one after another into one folder: the folder is
// held open from the first on, so that a save looks its path up once instead of
// for each create and rename. The path is still checked per save: a folder moved
// or made anew between saves must not take a document saved under another path.
zip::ZipWriter MergeProgram::archiveFor(const std::filesystem::path& path) {
  // A path whose text before its last '/' is the last one's, with a file name
  // after it, has the last one's folder: that is kept instead of being parsed out
  // of every document's path again.
  const std::string& text = path.native();
  const std::size_t slash = text.rfind('/');
  if (slash == std::string::npos || slash + 1 == text.size()) {
    const std::filesystem::path folder = path.parent_path();
    if (folder.empty()) return savedZip(path);
    return savedIn(folder, path, path.filename().native());
  }
  const std::string_view folderText(text.data(), slash);
  if (!m_folderPath || m_folderText != folderText) {
    m_folderPath = path.parent_path();
    m_folderText = folderText;
  }
  return savedIn(*m_folderPath, path, std::string_view(text).substr(slash + 1));
}

zip::ZipWriter MergeProgram::savedIn(const std::filesystem::path& folder,
                                     const std::filesystem::path& path, std::string_view name) {
  const FolderHandle* held = m_folder.get(folder);
  // The save by path reports what is wrong with the folder, naming the document.
  return held ? savedZip(*held, name) : savedZip(path);
}

const MergeProgram::Part* MergeProgram::renderedPart(const std::string& name) const {
  if (name == m_mainPart) return m_main.get();
  for (const auto* parts : {&m_others, &m_notes})
    for (const auto& p : *parts)
      if (p->name == name) return p.get();
  return nullptr;
}

Package MergeProgram::build(DataSource& source, long first, long last, bool suppress) {
  // One forward pass, as write makes it; notes take their own.
  seekOrFail(source, first);
  const std::vector<std::string> firstValues = source.values();
  std::vector<std::pair<std::string, std::string>> copied;
  RecordHook copyRecord;
  if (last > first && !m_others.empty())
    copyRecord = [&](long k, const std::vector<std::string>& values) {
      if (k == first) return;
      for (auto& part : headerCopies(values, k, first, suppress)) copied.push_back(std::move(part));
    };
  Package package = m_package;
  package.write(m_mainPart, renderMain(source, first, last, suppress, nullptr, copyRecord));
  for (const auto& other : m_others) {
    std::string xml;
    renderRange(xml, *other, 0, other->ops.size(), firstValues, Record{first, 0}, nullptr,
                suppress);
    package.write(other->name, std::move(xml));
  }
  for (const auto& notes : m_notes)
    package.write(notes->name, renderNotes(*notes, source, first, last, suppress));
  if (last > first && (!m_others.empty() || !m_emptyParts.empty())) {
    for (const EmptyPart& p : m_emptyParts) package.write(p.name, p.xml);
    auto next = copied.begin();
    for (long k = first + 1; k <= last; ++k) {
      for (std::size_t i = 0; i < m_others.size(); ++i, ++next)
        package.write(next->first, std::move(next->second));
      for (const auto& other : m_others)
        if (m_package.has(Package::relsPartName(other->name)))
          package.write(Package::relsPartName(copyName(*other, k)),
                        m_package.read(Package::relsPartName(other->name)));
    }
    auto [rels, types] = copiesRelsAndTypes(first, last);
    package.write(Package::relsPartName(m_mainPart), std::move(rels));
    package.write("[Content_Types].xml", std::move(types));
  }
  return package;
}

}  // namespace qdx::word
