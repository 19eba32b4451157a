#include "platform/win/printers.h"

#include <cups/cups.h>

#include "platform/base/unicode.h"

namespace qdx {

namespace {

// The destinations of one query, freed with it.
class Destinations {
 public:
  Destinations() { m_count = cupsGetDests2(CUPS_HTTP_DEFAULT, &m_dests); }
  ~Destinations() { cupsFreeDests(m_count, m_dests); }
  Destinations(const Destinations&) = delete;
  Destinations& operator=(const Destinations&) = delete;

  int count() const { return m_count; }
  cups_dest_t* at(int i) const { return &m_dests[i]; }
  cups_dest_t* find(const std::string& name) const {
    // "queue/instance" names an instance of a queue, as the scheduler lists them.
    const auto slash = name.find('/');
    const std::string queue = name.substr(0, slash);
    const std::string instance = slash == std::string::npos ? "" : name.substr(slash + 1);
    return cupsGetDest(queue.c_str(), instance.empty() ? nullptr : instance.c_str(), m_count,
                       m_dests);
  }

 private:
  cups_dest_t* m_dests = nullptr;
  int m_count = 0;
};

std::u16string nameOf(const cups_dest_t* d) {
  std::string name = d->name;
  if (d->instance) name += std::string("/") + d->instance;
  return utf8ToUtf16(name);
}

bool schedulerFailed() {
  const ipp_status_t status = cupsLastError();
  return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL;
}

[[noreturn]] void schedulerUnavailable() {
  throw PrinterError(PrinterError::Kind::SchedulerUnavailable,
                     std::string("The print scheduler (CUPS) cannot be reached at ") +
                         cupsServer() + ": " + cupsLastErrorString());
}

}  // namespace

std::vector<std::u16string> installedPrinters() {
  Destinations dests;
  std::vector<std::u16string> names;
  for (int i = 0; i < dests.count(); ++i) names.push_back(nameOf(dests.at(i)));
  return names;
}

std::u16string defaultPrinterName() {
  Destinations dests;
  for (int i = 0; i < dests.count(); ++i)
    if (dests.at(i)->is_default) return nameOf(dests.at(i));
  return {};
}

namespace {

const cups_dest_t* findPrinter(const Destinations& dests, const std::u16string& printer) {
  if (dests.count() == 0 && schedulerFailed()) schedulerUnavailable();
  if (printer.empty()) {
    for (int i = 0; i < dests.count(); ++i)
      if (dests.at(i)->is_default) return dests.at(i);
    throw PrinterError(PrinterError::Kind::NoSuchPrinter,
                       "No printer was named and there is no default printer.");
  }
  if (const cups_dest_t* dest = dests.find(utf16ToUtf8(printer))) return dest;
  throw PrinterError(PrinterError::Kind::NoSuchPrinter,
                     "The printer \"" + utf16ToUtf8(printer) + "\" is not installed.");
}

}  // namespace

std::u16string resolvePrinter(const std::u16string& printer) {
  Destinations dests;
  return nameOf(findPrinter(dests, printer));
}

int submitPrintJob(const std::u16string& printer, const std::filesystem::path& pdf,
                   const PrintJobOptions& options) {
  Destinations dests;
  const cups_dest_t* dest = findPrinter(dests, printer);
  if (options.copies < 1 || options.copies > 9999)
    throw PrinterError(PrinterError::Kind::JobRefused, "The number of copies is out of range.");

  // The instance's own options first, then the job's.
  int count = 0;
  cups_option_t* opts = nullptr;
  for (int i = 0; i < dest->num_options; ++i)
    count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &opts);
  count = cupsAddOption("copies", std::to_string(options.copies).c_str(), count, &opts);
  if (options.collate)
    count = cupsAddOption("multiple-document-handling",
                          *options.collate ? "separate-documents-collated-copies"
                                           : "separate-documents-uncollated-copies",
                          count, &opts);
  if (!options.pageRanges.empty())
    count = cupsAddOption("page-ranges", options.pageRanges.c_str(), count, &opts);
  count = cupsAddOption("document-format", "application/pdf", count, &opts);
  const std::string title = utf16ToUtf8(options.title.empty() ? u"Document" : options.title);
  const int job =
      cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, pdf.c_str(), title.c_str(), count, opts);
  cupsFreeOptions(count, opts);
  if (job == 0) {
    if (schedulerFailed()) schedulerUnavailable();
    throw PrinterError(PrinterError::Kind::JobRefused,
                       "The printer \"" + std::string(dest->name) +
                           "\" refused the job: " + cupsLastErrorString());
  }
  return job;
}

}  // namespace qdx
