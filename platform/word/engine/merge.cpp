#include "platform/word/engine/merge.h"

#include <algorithm>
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
    for (const std::string& name : names) {
      const bool rendered =
          name == m_mainPart || std::any_of(m_others.begin(), m_others.end(),
                                            [&](const auto& p) { return p->name == name; });
      m_entries.push_back(rendered ? zip::StoredEntry{name, 0, 0, 0, {}}
                                   : m_package.stored(name, m_deflater));
    }
  }
  // A combined document gives each section its own headers and footers when
  // they hold merge fields; the relationships and content types then grow.
  const bool copies = last > first && !m_others.empty();
  const std::string relsName = Package::relsPartName(m_mainPart);
  std::string copiesRels, copiesTypes;
  if (copies) std::tie(copiesRels, copiesTypes) = copiesRelsAndTypes(first, last);
  zip::ZipWriter zip = savedZip(path);
  for (const zip::StoredEntry& entry : m_entries) {
    // Both stay where they are, the content types first in the archive.
    if (copies && entry.name == relsName) {
      zip.addDeflated(relsName, copiesRels, m_deflater);
      continue;
    }
    if (copies && entry.name == "[Content_Types].xml") {
      zip.addDeflated(entry.name, copiesTypes, m_deflater);
      continue;
    }
    if (entry.name == m_mainPart) {
      zip.beginStream(entry.name, m_deflater);
      renderMain(source, first, last, suppress, &zip);
      zip.endStream();
      continue;
    }
    const auto other = std::find_if(m_others.begin(), m_others.end(),
                                    [&](const auto& p) { return p->name == entry.name; });
    if (other != m_others.end()) {
      seekOrFail(source, first);
      m_scratch.clear();
      renderRange(m_scratch, **other, 0, (*other)->ops.size(), source.values(), nullptr, suppress);
      zip.addDeflated(entry.name, m_scratch, m_deflater);
      continue;
    }
    zip.addStored(entry);
  }
  if (copies) {
    for (long k = first + 1; k <= last; ++k) {
      for (auto& [name, xml] : headerCopies(source, k, suppress))
        zip.addDeflated(name, xml, m_deflater);
      for (const auto& other : m_others) {
        const std::string otherRels = Package::relsPartName(other->name);
        if (!m_package.has(otherRels)) continue;
        zip::StoredEntry copy = m_package.stored(otherRels, m_deflater);
        copy.name = Package::relsPartName(copyName(*other, k));
        zip.addStored(copy);
      }
    }
  }
  zip.commit();
}

Package MergeProgram::build(DataSource& source, long first, long last, bool suppress) {
  Package package = m_package;
  package.write(m_mainPart, renderMain(source, first, last, suppress, nullptr));
  for (const auto& other : m_others) {
    seekOrFail(source, first);
    std::string xml;
    renderRange(xml, *other, 0, other->ops.size(), source.values(), nullptr, suppress);
    package.write(other->name, std::move(xml));
  }
  if (last > first && !m_others.empty()) {
    for (long k = first + 1; k <= last; ++k) {
      for (auto& [name, xml] : headerCopies(source, k, suppress))
        package.write(name, std::move(xml));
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
