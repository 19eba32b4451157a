// Printing through the Word stand-in as the engine prints merged documents:
// open, FilePrintSetup, PrintOut, close; each document rendered to PDF by the
// application's LibreOffice and sent to a queue of a private CUPS scheduler.
// Also other formats inserted through the same renderer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/word/engine/word_error.h"
#include "tests/common/cups_fixture.h"
#include "tests/common/test_support.h"
#include "tests/platform/word/automation_fixture.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::word {
namespace {

using namespace qdx::word::test;

constexpr HRESULT kPrinterError = static_cast<HRESULT>(0x800A1460);  // Word's error 5216

std::string pdfText(const std::filesystem::path& pdf) {
  std::string out;
  qdx::test::runCommand("pdftotext '" + pdf.string() + "' - 2>&1", &out);
  return out;
}

class WordPrinting : public WordAutomation {
 protected:
  std::filesystem::path letter(const std::u16string& name) {
    Late doc = Late(word->obj(u"Documents").call(u"Add"));
    doc.obj(u"Range").set(u"Text", Variant(u"Dear " + name + u",\rThank you & goodbye."));
    const auto file = dir / (utf16ToUtf8(name) + ".docx");
    doc.call(u"SaveAs", {}, {{u"FileName", Variant(u16(file))}, {u"FileFormat", Variant(0)}});
    doc.call(u"Close", {}, {{u"SaveChanges", Variant(false)}});
    return file;
  }
  Late open(const std::filesystem::path& file) {
    return Late(word->obj(u"Documents")
                    .call(u"Open", {},
                          {{u"FileName", Variant(u16(file))},
                           {u"ConfirmConversions", Variant(false)},
                           {u"AddToRecentFiles", Variant(false)}}));
  }
  void setup(const std::u16string& printer) {
    word->obj(u"WordBasic")
        .call(u"FilePrintSetup", {},
              {{u"Printer", Variant(printer)}, {u"DoNotSetAsSysDefault", Variant(1)}});
  }
  HRESULT failure(const std::function<void()>& f, std::string* text = nullptr) {
    try {
      f();
    } catch (const AutomationFailure& e) {
      if (text) *text = e.description;
      return e.scode;
    }
    return S_OK;
  }
};

TEST_F(WordPrinting, ThreeDocumentsBecomeThreePdfJobsWithTheirSettings) {
  // LibreOffice ended by the application leaves none of its temporary files behind.
  const std::filesystem::path tmp = dir / "tmp";
  std::filesystem::create_directories(tmp);
  const qdx::test::ScopedEnv tmpdir("TMPDIR", tmp.c_str());
  qdx::test::PrivateCups cups(dir / "cups", "Office_Laser");
  ASSERT_TRUE(cups.ready()) << cups.error();
  const std::u16string names[] = {u"Ann Lee", u"Bob Stone", u"Cy <Young> & Co"};
  std::vector<std::filesystem::path> files;
  for (const auto& n : names) files.push_back(letter(n));

  for (std::size_t i = 0; i < files.size(); ++i) {
    Late doc = open(files[i]);
    setup(u"Office_Laser");
    std::vector<std::pair<const char16_t*, Variant>> args{{u"Background", Variant(false)}};
    if (i == 0) {
      args.push_back({u"Copies", Variant(2)});
      args.push_back({u"Collate", Variant(true)});
    }
    if (i == 2) {
      args.push_back({u"Range", Variant(4)});
      args.push_back({u"Pages", Variant(u"1")});
    }
    doc.call(u"PrintOut", {}, args);
    doc.call(u"Close", {}, {{u"SaveChanges", Variant(false)}});
  }
  const auto jobs = cups.waitForJobs(3);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_NE(pdfText(jobs[0]).find("Dear Ann Lee,"), std::string::npos) << pdfText(jobs[0]);
  EXPECT_NE(pdfText(jobs[1]).find("Dear Bob Stone,"), std::string::npos) << pdfText(jobs[1]);
  EXPECT_NE(pdfText(jobs[2]).find("Dear Cy <Young> & Co,"), std::string::npos) << pdfText(jobs[2]);
  const std::string first = cups.jobOptions(jobs[0]);
  EXPECT_NE(first.find("copies=2"), std::string::npos) << first;
  EXPECT_NE(first.find("separate-documents-collated-copies"), std::string::npos) << first;
  EXPECT_NE(cups.jobOptions(jobs[1]).find("copies=1"), std::string::npos);
  EXPECT_EQ(cups.jobOptions(jobs[1]).find("multiple-document-handling"), std::string::npos);
  EXPECT_NE(cups.jobOptions(jobs[2]).find("page-ranges=1"), std::string::npos);

  // Quitting ends the application's LibreOffice.
  word->call(u"Quit", {}, {{u"SaveChanges", Variant(false)}});
  word.reset();
  std::string left;
  // The bracket keeps pgrep from finding its own shell.
  qdx::test::runCommand("pgrep -f '" + qdx::test::rootDir().string() + ".*[w]ord-render' || true",
                        &left);
  EXPECT_EQ(left, "");
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST_F(WordPrinting, AMissingQueueSchedulerOrRendererIsAClearError) {
  const auto file = letter(u"Ann Lee");
  std::string text;
  {
    qdx::test::PrivateCups cups(dir / "cups", "Office_Laser");
    ASSERT_TRUE(cups.ready()) << cups.error();
    Late doc = open(file);
    setup(u"Missing_Queue");
    EXPECT_EQ(failure(
                  [&] {
                    doc.call(u"PrintOut", {}, {{u"Background", Variant(false)}});
                  },
                  &text),
              kPrinterError);
    EXPECT_NE(text.find("\"Missing_Queue\" is not installed"), std::string::npos) << text;
    setup(u"Office_Laser");
    EXPECT_EQ(failure([&] {
                doc.call(u"PrintOut", {}, {{u"Copies", Variant(0)}});
              }),
              err::kBadArgument);
    EXPECT_EQ(failure([&] {
                doc.call(u"PrintOut", {}, {{u"Range", Variant(4)}, {u"Pages", Variant(u"1;2")}});
              }),
              err::kBadArgument);
    {
      qdx::test::ScopedEnv env("QDX_SOFFICE", (dir / "no-soffice").c_str());
      EXPECT_EQ(failure([&] { doc.call(u"PrintOut"); }, &text), kPrinterError);
      EXPECT_NE(text.find("libreoffice-writer-nogui"), std::string::npos) << text;
    }
    EXPECT_TRUE(cups.waitForJobs(1, 1).empty());
  }
  // The scheduler gone.
  Late doc = Late(word->prop(u"ActiveDocument"));
  EXPECT_EQ(failure([&] { doc.call(u"PrintOut"); }, &text), kPrinterError);
  EXPECT_NE(text.find("CUPS"), std::string::npos) << text;
}

TEST_F(WordPrinting, InsertFileTakesAnRtfSignatureThroughLibreOffice) {
  qdx::test::writeFile(dir / "signature.rtf",
                       "{\\rtf1\\ansi Best regards, {\\b Ann} \\'e9t\\'e9\\par}");
  Late doc = Late(word->obj(u"Documents").call(u"Add"));
  doc.obj(u"Range").set(u"Text", Variant(u"Hello\rSIG\rBye"));
  Late selection = word->obj(u"Selection");
  ASSERT_TRUE(
      selection.obj(u"Find").call(u"Execute", {}, {{u"FindText", Variant(u"SIG")}}).toBool());
  selection.call(u"InsertFile", {},
                 {{u"FileName", Variant(u16(dir / "signature.rtf"))},
                  {u"Range", Variant(u"")},
                  {u"ConfirmConversions", Variant(false)},
                  {u"Link", Variant(false)},
                  {u"Attachment", Variant(false)}});
  EXPECT_EQ(doc.obj(u"Range").prop(u"Text").toString(), u"Hello\rBest regards, Ann été\rBye\r");
  // A file LibreOffice cannot read is refused, and the document stays as it was.
  qdx::test::writeFile(dir / "junk.bin", std::string("\x00\x01\x02garbage", 10));
  std::string text;
  EXPECT_EQ(
      failure(
          [&] {
            selection.call(u"InsertFile", {}, {{u"FileName", Variant(u16(dir / "junk.bin"))}});
          },
          &text),
      err::kBadFormat)
      << text;
}

}  // namespace
}  // namespace qdx::word
