// The smallest Word template package the benchmarks need: content types, the package
// relationship and a document.xml around the body given. Header only; the benchmark
// programs each include it once.
#pragma once

#include <filesystem>
#include <string>

#include "platform/zip/zip_writer.h"

namespace qdx::bench {

inline void writeTemplatePackage(const std::filesystem::path& path, const std::string& body) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  zip::Deflater deflater;
  zip::ZipWriter zip(path, FileAccess::OwnerOnly, Durability::Unsynced);
  zip.addDeflated(
      "[Content_Types].xml",
      decl +
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/></Types>",
      deflater);
  zip.addDeflated(
      "_rels/.rels",
      decl +
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "officeDocument\" Target=\"word/document.xml\"/></Relationships>",
      deflater);
  zip.addDeflated("word/document.xml",
                  decl +
                      "<w:document "
                      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                      "<w:body>" +
                      body + "<w:sectPr/></w:body></w:document>",
                  deflater);
  zip.commit();
}

}  // namespace qdx::bench
