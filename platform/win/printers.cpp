#include "platform/win/printers.h"

#include <cups/cups.h>

#include "platform/base/unicode.h"
#include "platform/win/library_loader.h"

namespace qdx {

namespace {

// libcups, loaded the first time a printer is asked for: it brings the TLS, Kerberos
// and service-discovery libraries with it, which a job that prints nothing never needs.
struct CupsCalls {
  decltype(&::cupsGetDests2) getDests2;
  decltype(&::cupsFreeDests) freeDests;
  decltype(&::cupsGetDest) getDest;
  decltype(&::cupsLastError) lastError;
  decltype(&::cupsLastErrorString) lastErrorString;
  decltype(&::cupsServer) server;
  decltype(&::ippPort) port;
  decltype(&::cupsAddOption) addOption;
  decltype(&::cupsFreeOptions) freeOptions;
  decltype(&::cupsPrintFile2) printFile2;
};

// Loaded once; a failure is thrown to the caller and tried again by the next.
const CupsCalls& cups() {
  static const CupsCalls loaded = [] {
    const LibraryEntries library("libcups.so.2", "print library");
    CupsCalls c{};
    library.bind(c.getDests2, "cupsGetDests2");
    library.bind(c.freeDests, "cupsFreeDests");
    library.bind(c.getDest, "cupsGetDest");
    library.bind(c.lastError, "cupsLastError");
    library.bind(c.lastErrorString, "cupsLastErrorString");
    library.bind(c.server, "cupsServer");
    library.bind(c.port, "ippPort");
    library.bind(c.addOption, "cupsAddOption");
    library.bind(c.freeOptions, "cupsFreeOptions");
    library.bind(c.printFile2, "cupsPrintFile2");
    return c;
  }();
  return loaded;
}

// The destinations of one query, freed with it.
class Destinations {
 public:
  Destinations() { m_count = cups().getDests2(CUPS_HTTP_DEFAULT, &m_dests); }
  ~Destinations() { cups().freeDests(m_count, m_dests); }
  Destinations(const Destinations&) = delete;
  Destinations& operator=(const Destinations&) = delete;

  int count() const { return m_count; }
  cups_dest_t* at(int i) const { return &m_dests[i]; }
  cups_dest_t* find(const std::string& name) const {
    // "queue/instance" names an instance of a queue, as the scheduler lists them.
    const auto slash = name.find('/');
    const std::string queue = name.substr(0, slash);
    const std::string instance = slash == std::string::npos ? "" : name.substr(slash + 1);
    return cups().getDest(queue.c_str(), instance.empty() ? nullptr : instance.c_str(), m_count,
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
  const ipp_status_t status = cups().lastError();
  return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL;
}

// The scheduler's own text here is the errno its failed connection left, which names
// no reason ("Bad file descriptor"): the reason is that nothing answers there.
[[noreturn]] void schedulerUnavailable() {
  std::string where = cups().server();
  if (!where.starts_with('/')) where += ":" + std::to_string(cups().port());
  throw PrinterError(PrinterError::Kind::SchedulerUnavailable,
                     "The print scheduler (CUPS) cannot be reached at " + where +
                         ": it is not running, or does not accept connections there.");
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
    count = cups().addOption(dest->options[i].name, dest->options[i].value, count, &opts);
  count = cups().addOption("copies", std::to_string(options.copies).c_str(), count, &opts);
  if (options.collate)
    count = cups().addOption("multiple-document-handling",
                             *options.collate ? "separate-documents-collated-copies"
                                              : "separate-documents-uncollated-copies",
                             count, &opts);
  if (!options.pageRanges.empty())
    count = cups().addOption("page-ranges", options.pageRanges.c_str(), count, &opts);
  count = cups().addOption("document-format", "application/pdf", count, &opts);
  const std::string title = utf16ToUtf8(options.title.empty() ? u"Document" : options.title);
  const int job =
      cups().printFile2(CUPS_HTTP_DEFAULT, dest->name, pdf.c_str(), title.c_str(), count, opts);
  cups().freeOptions(count, opts);
  if (job == 0) {
    if (schedulerFailed()) schedulerUnavailable();
    throw PrinterError(PrinterError::Kind::JobRefused,
                       "The printer \"" + std::string(dest->name) +
                           "\" refused the job: " + cups().lastErrorString());
  }
  return job;
}

}  // namespace qdx
