// Renders documents with headless LibreOffice: to PDF for printing, and other
// formats (RTF, text, HTML, ODF, binary Word) to Office Open XML for inserting.
//
// One LibreOffice instance is kept for the renderer's life, on a private
// profile, holding an empty keeper document open so that it does not end; each
// conversion is handed to it by a short "soffice --convert-to" client through
// LibreOffice's own single-instance pipe (no UNO), which returns once the file
// is written. The profile is loaded once instead of per document, a conversion
// that hangs is ended with its client and the instance restarted, and a dead
// instance is simply started again. The instance and its children form one
// process group of their own, ended when the renderer goes. One thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qdx::word {

class PdfRenderer {
 public:
  // Throws com::AutomationError when LibreOffice is not installed (QDX_SOFFICE names
  // another soffice program than /usr/bin/soffice).
  PdfRenderer();
  ~PdfRenderer();
  PdfRenderer(const PdfRenderer&) = delete;
  // Why no renderer can be made here (LibreOffice missing); empty when one can.
  static std::string unavailableReason();
  PdfRenderer& operator=(const PdfRenderer&) = delete;

  // Converts file into the renderer's folder and returns the result: "pdf" or
  // "docx". Throws com::AutomationError when LibreOffice cannot convert it.
  std::filesystem::path convert(const std::filesystem::path& file, const std::string& format);
  // A fresh name in the renderer's folder, for a document to be converted.
  std::filesystem::path scratchFile(const std::string& extension);

 private:
  void ensureInstance();
  void stopInstance();
  pid_t spawn(const std::vector<std::string>& args);

  std::filesystem::path m_soffice, m_dir;
  pid_t m_instance = -1;  // leader of the instance's process group
  int m_counter = 0;
};

}  // namespace qdx::word
