// The platform's printers through a private CUPS scheduler: the installed queues,
// the default one, and jobs with their copies, collation and page range.
#include "platform/win/printers.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/common/cups_fixture.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

// A one-page PDF showing text (ASCII), with a correct cross-reference table.
void writeTextPdf(const std::filesystem::path& path, const std::string& text) {
  const std::string content = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  test::writeFile(path, pdf);
}

std::string pdfText(const std::filesystem::path& pdf) {
  std::string out;
  test::runCommand("pdftotext '" + pdf.string() + "' - 2>&1", &out);
  return out;
}

TEST(Printers, QueuesDefaultAndJobsOfAPrivateScheduler) {
  const auto dir = test::makeTempDir("cups");
  test::PrivateCups cups(dir / "cups", "Office_Laser");
  ASSERT_TRUE(cups.ready()) << cups.error();
  EXPECT_EQ(installedPrinters(), std::vector<std::u16string>{u"Office_Laser"});
  EXPECT_EQ(defaultPrinterName(), u"Office_Laser");

  writeTextPdf(dir / "ann.pdf", "Letter for Ann Lee");
  writeTextPdf(dir / "bob.pdf", "Letter for Bob Stone");
  PrintJobOptions options;
  options.copies = 2;
  options.collate = true;
  options.pageRanges = "1";
  options.title = u"Ann";
  EXPECT_GT(submitPrintJob(u"Office_Laser", dir / "ann.pdf", options), 0);
  // No name: the default printer.
  EXPECT_GT(submitPrintJob(u"", dir / "bob.pdf", PrintJobOptions{}), 0);

  const auto jobs = cups.waitForJobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_NE(pdfText(jobs[0]).find("Letter for Ann Lee"), std::string::npos);
  EXPECT_NE(pdfText(jobs[1]).find("Letter for Bob Stone"), std::string::npos);
  const std::string first = cups.jobOptions(jobs[0]);
  EXPECT_NE(first.find("copies=2"), std::string::npos) << first;
  EXPECT_NE(first.find("page-ranges=1"), std::string::npos) << first;
  EXPECT_NE(first.find("multiple-document-handling=separate-documents-collated-copies"),
            std::string::npos)
      << first;
  EXPECT_NE(cups.jobOptions(jobs[1]).find("copies=1"), std::string::npos);

  try {
    submitPrintJob(u"No_Such_Queue", dir / "ann.pdf", PrintJobOptions{});
    FAIL() << "printed to a queue that does not exist";
  } catch (const PrinterError& e) {
    EXPECT_EQ(e.kind(), PrinterError::Kind::NoSuchPrinter);
    EXPECT_NE(std::string(e.what()).find("No_Such_Queue"), std::string::npos);
  }
}

TEST(Printers, NoSchedulerGivesAnEmptyListAndAClearError) {
  const auto dir = test::makeTempDir("nocups");
  // A port nothing listens on.
  test::ScopedEnv env("CUPS_SERVER", "127.0.0.1:9");
  cupsSetServer("127.0.0.1:9");
  EXPECT_TRUE(installedPrinters().empty());
  EXPECT_EQ(defaultPrinterName(), u"");
  writeTextPdf(dir / "x.pdf", "x");
  try {
    submitPrintJob(u"Office_Laser", dir / "x.pdf", PrintJobOptions{});
    FAIL() << "printed without a scheduler";
  } catch (const PrinterError& e) {
    EXPECT_EQ(e.kind(), PrinterError::Kind::SchedulerUnavailable) << e.what();
    EXPECT_NE(std::string(e.what()).find("CUPS"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace qdx
