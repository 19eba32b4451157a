// qdxhost register, doc new and doc show end to end: the built programs, QDXDocW.so
// found through the registry, and python3-olefile reading the file they wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/base/unicode.h"
#include "platform/storage/storage.h"
#include "tests/common/test_support.h"

namespace qdx::test {
namespace {

int host(const std::string& args, std::string* out = nullptr) {
  return runProgram("qdxhost", args, out);
}

class DocCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = makeTempDir("doc");
    std::string out;
    ASSERT_EQ(host("register", &out), 0) << out;
    ASSERT_NE(out.find("Registered QDXDocW.so"), std::string::npos) << out;
    ASSERT_NE(out.find("Registered QDXMMEngineW.so"), std::string::npos) << out;
  }
  std::string file(const std::string& name) const { return (m_dir / name).string(); }
  std::filesystem::path m_dir;
};

TEST_F(DocCommandTest, NewThenShowThroughTheRegisteredLibrary) {
  const std::string qmd = file("a.qmd");
  std::string out;
  ASSERT_EQ(host("doc new " + qmd +
                     " EmailSubject=Hello UserID=ADMIN OutputTo=1 Author=Ann 'Title=Spring offer'",
                 &out),
            0)
      << out;
  struct stat st {};
  ASSERT_EQ(::stat(qmd.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(host("doc show " + qmd, &out), 0) << out;
  for (const char* line :
       {"EmailSubject = Hello", "UserID = ADMIN", "OutputTo = 1", "Author = Ann",
        "Title = Spring offer", "Kind merge document", "\\005MailMergeInformation"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(DocCommandTest, OlefileSeesEveryStreamAndTheRootClass) {
  // A Word template to store: any compound file whose name ends in .dot.
  const std::string dot = file("offer.dot");
  {
    ComPtr<IStorage> root;
    const std::u16string name = utf8ToUtf16(dot);
    ASSERT_EQ(StgCreateDocfile(name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                               root.put()),
              S_OK);
    ComPtr<IStream> s;
    root->CreateStream(u"WordDocument", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.put());
    s->Write("template", 8, nullptr);
    root->Commit(0);
  }
  const std::string qmd = file("full.qmd");
  std::string out;
  ASSERT_EQ(
      host("doc new " + qmd + " --template " + dot + " PlainText=plain RichText='<b>rich</b>'",
           &out),
      0)
      << out;
  const std::string script =
      "import olefile, sys\n"
      "o = olefile.OleFileIO(sys.argv[1])\n"
      "print(sorted('/'.join(e).replace('\\x05', '#') for e in o.listdir()))\n"
      "print(o.root.clsid)\n";
  writeFile(m_dir / "list.py", script);
  ASSERT_EQ(runCommand("/usr/bin/python3 " + (m_dir / "list.py").string() + " " + qmd, &out), 0)
      << out;
  EXPECT_NE(
      out.find("['#DocumentSummaryInformation', '#MailMergeInformation', '#SummaryInformation', "
               "'Attachments', 'Enclosures', 'PlainText', 'RichText', 'WordTemplate']"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("9461E875-454A-4878-8855-A86A904F6B5A"), std::string::npos) << out;
}

TEST_F(DocCommandTest, BadInputGetsOneLineAndANonZeroExit) {
  const std::string text = file("notes.txt");
  writeFile(text, "not a document\n");
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"doc show " + text, "is of the wrong type."},
      {"doc show " + file("missing.qmd"), "could not be found."},
      {"doc new " + file("x.qmd") + " NoSuchProperty=1", "unknown property 'NoSuchProperty'"},
      {"doc new " + file("y.qmd") + " OutputTo=abc", "cannot set OutputTo to 'abc'"},
      {"doc new " + file("z.qmd") + " justaword", "expected NAME=VALUE"},
      {"doc", "missing subcommand"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_NE(host(c.args, &out), 0) << c.args;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
  }
  // Nothing half made is left behind.
  EXPECT_FALSE(std::filesystem::exists(file("x.qmd")));
  EXPECT_FALSE(std::filesystem::exists(file("y.qmd")));
}

TEST_F(DocCommandTest, ShowEscapesControlCharactersAndHidesTheConnectionString) {
  const std::string qmd = file("hostile.qmd");
  const std::string secret = "Provider=SQLite;Password=Sup3rSecret";
  // The subject carries a terminal title change, a bell and a colour change.
  const std::string subject = "\"EmailSubject=$(printf '\\033]0;owned\\007\\033[31mred')\"";
  std::string out;
  const std::string connection = "'ConnectionString=" + secret + "'";
  ASSERT_EQ(host("doc new " + qmd + " " + subject + " " + connection, &out), 0) << out;
  ASSERT_EQ(host("doc show " + qmd, &out), 0) << out;
  EXPECT_EQ(out.find('\033'), std::string::npos) << out;
  EXPECT_EQ(out.find('\007'), std::string::npos) << out;
  EXPECT_NE(out.find("EmailSubject = \\033]0;owned\\007\\033[31mred\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ConnectionString = set ("), std::string::npos) << out;
  EXPECT_EQ(out.find(secret), std::string::npos) << out;
  // Nor its scrambled form: no long run of hex digits anywhere.
  int run = 0, longest = 0;
  for (char c : out)
    longest = std::max(longest, run = std::isxdigit(static_cast<unsigned char>(c)) ? run + 1 : 0);
  EXPECT_LT(longest, 32) << out;
}

TEST_F(DocCommandTest, UnregisterRemovesTheProgId) {
  std::string out;
  ASSERT_EQ(host("register --unregister", &out), 0) << out;
  EXPECT_NE(host("doc new " + file("gone.qmd"), &out), 0);
  EXPECT_FALSE(std::filesystem::exists(file("gone.qmd")));
}

}  // namespace
}  // namespace qdx::test
