// TPrinting: delivery to the printer. The host's printer choice for sales-process
// runs, then each merged document (one per recipient, or one per block of
// recipients when Word combined them) opened in the job's Word, set to the job's
// printer without touching the system's default, and printed in the foreground. A
// missing file fails only its recipients. It reads the job through the engine and
// keeps nothing of its own, so a step makes one when it runs. The engine's
// apartment thread.
#pragma once

#include <string>
#include <string_view>

namespace qdx {
class LateBound;
}

namespace qdx::engine {

class TJobContext;

class TPrinting {
 public:
  explicit TPrinting(TJobContext& engine) : m_engine(engine) {}

  // Prints every recipient's merged document; nothing unless the job prints.
  void SendDocumentsToPrinter();
  void PrintDocument(const LateBound& document);
  // The host's printer choice; false when the user cancelled it.
  bool SelectPrinter(std::u16string_view caption, std::u16string& printer);
  // The system's default printer; empty when there is none.
  static std::u16string GetCurrentPrinterName();

 private:
  // Prints a merged file as the letter named letter (a file name: the print job's
  // title); as itself when letter is empty.
  void PrintMergedFile(const std::u16string& file, const std::u16string& letter,
                       const std::u16string& step, int interval);
  void PrintNamedFile(const std::u16string& file, const std::u16string& step, int interval);
  void FailPrinting(int entry, const std::u16string& file);

  TJobContext& m_engine;
};

}  // namespace qdx::engine
