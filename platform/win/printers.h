// The platform's printers: the queues of the CUPS scheduler the process talks to
// (the one CUPS_SERVER names, else the system's), the default queue, and print
// jobs sent to a queue. Any thread; each call opens its own connection.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qdx {

class PrinterError : public std::runtime_error {
 public:
  enum class Kind { SchedulerUnavailable, NoSuchPrinter, JobRefused };
  PrinterError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
  Kind kind() const { return m_kind; }

 private:
  Kind m_kind;
};

// The installed printers in the scheduler's order; empty when there are none or
// the scheduler cannot be reached.
std::vector<std::u16string> installedPrinters();
// The default printer's name; empty when there is none or no scheduler answers.
std::u16string defaultPrinterName();

// The queue a job for printer goes to: printer itself when it is installed, the
// default printer when the name is empty. Throws PrinterError otherwise.
std::u16string resolvePrinter(const std::u16string& printer);

struct PrintJobOptions {
  int copies = 1;
  std::optional<bool> collate;  // the queue's own default when not given
  std::string pageRanges;       // "1-3,5"; empty for every page
  std::u16string title;
};

// Sends a PDF file to a printer (the default one when the name is empty) and
// returns the scheduler's job id. Throws PrinterError when no scheduler
// answers, the printer is not installed, or the job is refused.
int submitPrintJob(const std::u16string& printer, const std::filesystem::path& pdf,
                   const PrintJobOptions& options);

}  // namespace qdx
