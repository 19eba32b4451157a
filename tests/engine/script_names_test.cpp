// Contacts named in many scripts, merged by qdxhost to files, e-mail messages and faxes
// over both transports, on the embedded database and on PostgreSQL: every name comes
// back whole in the letter, its file name, the message's header and text and the fax's
// cover-page fields. Control characters in a name are dropped where no such character
// may stand (file names, message headers, document text) and nothing else is lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/base/unicode.h"
#include "platform/fax/fax_folders.h"
#include "tests/common/pg_cluster.h"
#include "tests/engine/transport_fixture.h"
#include "tests/platform/mail/mail_fixture.h"

namespace qdx::engine::test {
namespace {

namespace fs = std::filesystem;
using qdx::test::runCommand;
using qdx::test::runProgram;
using qdx::test::ScopedEnv;

struct ScriptName {
  const char* script;
  std::u16string first, last;        // as the CRM holds them
  std::u16string shownFirst, shown;  // as a letter, file name or header shows them
  bool onPostgres = true;            // PostgreSQL text holds no NUL
};

const std::vector<ScriptName> kNames = {
    {"Polish", u"\u0141ucja", u"\u017B\u00F3\u0142kiewska-\u0141\u0119cka", u"\u0141ucja",
     u"\u0141ucja \u017B\u00F3\u0142kiewska-\u0141\u0119cka"},
    {"Czech", u"Ji\u0159\u00ED", u"Dvo\u0159\u00E1k", u"Ji\u0159\u00ED",
     u"Ji\u0159\u00ED Dvo\u0159\u00E1k"},
    {"Greek", u"\u0391\u03BB\u03AD\u03BE\u03B7\u03C2", u"\u03A0\u03B1\u03C0\u03AC\u03C2",
     u"\u0391\u03BB\u03AD\u03BE\u03B7\u03C2",
     u"\u0391\u03BB\u03AD\u03BE\u03B7\u03C2 \u03A0\u03B1\u03C0\u03AC\u03C2"},
    {"Cyrillic", u"\u0410\u043D\u043D\u0430",
     u"\u041A\u0443\u0437\u043D\u0435\u0446\u043E\u0432\u0430", u"\u0410\u043D\u043D\u0430",
     u"\u0410\u043D\u043D\u0430 \u041A\u0443\u0437\u043D\u0435\u0446\u043E\u0432\u0430"},
    {"Chinese", u"\u5C0F\u660E", u"\u738B", u"\u5C0F\u660E", u"\u5C0F\u660E \u738B"},
    {"emoji", u"Zo\u00EB \U0001F600", u"Nowak-\u0141 \u738B", u"Zo\u00EB \U0001F600",
     u"Zo\u00EB \U0001F600 Nowak-\u0141 \u738B"},
    {"NUL", u"Nula", std::u16string(u"Ab\0cd", 5), u"Nula", u"Nula Abcd", false},
    {"ESC", u"E\x1B[31mva", u"Esc", u"E[31mva", u"E[31mva Esc"},
};

// The sample templates get a name beyond Latin-1 too: it leads every file name and is
// the subject of every message.
constexpr char16_t kSuffix[] = u" \u0141\u00F3d\u017A \u738B";

using qdx::test::quoted;

std::u16string contactId(std::size_t k) {
  return utf8ToUtf16("CQDX1000000" + std::to_string(k + 1));
}

// The text as an SQL expression: literals, and each control character by its code.
std::u16string sqlText(std::u16string_view text, bool postgres) {
  std::u16string sql = u"''", run;
  const auto flush = [&] {
    if (!run.empty()) sql += u" || '" + run + u"'";
    run.clear();
  };
  for (char16_t c : text) {
    if (c >= 0x20) {
      run += c;
      continue;
    }
    flush();
    sql += (postgres ? u" || chr(" : u" || char(") + utf8ToUtf16(std::to_string(c)) + u")";
  }
  flush();
  return sql;
}

// A name as the reader below prints it: control characters as <XX>.
std::string printed(std::u16string_view text) {
  std::string out;
  std::u16string run;
  for (char16_t c : text) {
    if (c >= 0x20) {
      run += c;
      continue;
    }
    char code[8];
    std::snprintf(code, sizeof code, "<%02X>", static_cast<unsigned>(c));
    out += utf16ToUtf8(run) + code;
    run.clear();
  }
  return out + utf16ToUtf8(run);
}

// Prints, one line per letter: for "file" each .doc's name and paragraphs, for "fax"
// each spooled job's cover-page recipient name and its document's paragraphs.
constexpr char kReader[] = R"(import docx, json, pathlib, sys
sys.stdout.reconfigure(encoding="utf-8")
def text(f):
    return "|".join(p.text for p in docx.Document(f).paragraphs)
def shown(s):
    return "".join(c if ord(c) >= 0x20 else "<%02X>" % ord(c) for c in s)
mode, folder = sys.argv[1], pathlib.Path(sys.argv[2])
if mode == "file":
    for f in sorted(folder.glob("*.doc")):
        print(f.name + "\t" + text(f))
else:
    for job in sorted(folder.iterdir()):
        meta = json.loads((job / "metadata.json").read_text(encoding="utf-8"))
        print(shown(meta["properties"]["RecipientName"]) + "\t" + text(job / meta["document"]))
)";

class ScriptNamesTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    std::string out;
    ASSERT_EQ(runProgram("qdxhost", "register", &out), 0) << out;
  }

  // The sample database, embedded or on PostgreSQL, with the table's contacts.
  void prepare(bool postgres) {
    if (postgres) {
      m_folder = qdx::test::makeTempDir("script-names");
      m_connection = qdx::test::createPostgresDatabase();
      ScopedEnv env(crmdb::kHostConnectionVariable, utf16ToUtf8(m_connection).c_str());
      std::string out;
      ASSERT_EQ(runProgram("qdxhost", "db init --contacts 8", &out), 0) << out;
    } else {
      createDatabase("script-names", {.contacts = 8});
      m_connection = databaseConnection();
    }
    m_postgres = postgres;
    auto db = ado::Connection::create();
    db->Open(m_connection);
    for (std::size_t k = 0; k < kNames.size(); ++k) {
      if (postgres && !kNames[k].onPostgres) continue;
      const std::u16string n = utf8ToUtf16(std::to_string(k + 1));
      db->Execute(u"UPDATE CONTACT SET FIRSTNAME = " + sqlText(kNames[k].first, postgres) +
                  u", LASTNAME = " + sqlText(kNames[k].last, postgres) + u", EMAIL = 'c" + n +
                  u"@example.com', FAX = '555-000" + n +
                  u"', DONOTMAIL = 'F', DONOTEMAIL = 'F', DONOTFAX = 'F' WHERE CONTACTID = '" +
                  contactId(k) + u"'");
    }
    db->Execute(u"UPDATE PLUGIN SET NAME = NAME || '" + std::u16string(kSuffix) +
                u"' WHERE NAME IN ('Contact Letter', 'Contact E-mail')");
  }

  bool takes(const ScriptName& name) const { return !m_postgres || name.onPostgres; }
  std::vector<const ScriptName*> names() const {
    std::vector<const ScriptName*> rows;
    for (const ScriptName& name : kNames)
      if (takes(name)) rows.push_back(&name);
    return rows;
  }

  void merge(const std::string& templateName, const std::string& to, const fs::path& out) {
    std::string ids;
    for (std::size_t k = 0; k < kNames.size(); ++k)
      if (takes(kNames[k])) ids += (ids.empty() ? "" : ",") + utf16ToUtf8(contactId(k));
    ScopedEnv env(crmdb::kHostConnectionVariable,
                  m_postgres ? utf16ToUtf8(m_connection).c_str() : nullptr);
    const std::string db = m_postgres ? "" : " --db " + quoted(m_database);
    std::string output;
    ASSERT_EQ(runProgram("qdxhost",
                         "merge" + db + " --template '" + templateName + utf16ToUtf8(kSuffix) +
                             "' --contacts " + ids + " --to " + to + " --transport " +
                             (http() ? "http" : "native") + " --out " + quoted(out),
                         &output),
              0)
        << output;
  }

  // The reader's lines for a folder.
  std::vector<std::string> read(const std::string& mode, const fs::path& folder) {
    const fs::path script = m_folder / "reader.py";
    qdx::test::writeFile(script, kReader);
    std::string out;
    EXPECT_EQ(runCommand("/usr/bin/python3 " + quoted(script) + " " + mode + " " + quoted(folder) +
                             " 2>&1",
                         &out),
              0)
        << out;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos;
         start = end + 1)
      lines.push_back(out.substr(start, end - start));
    return lines;
  }

  void checkFiles() {
    const fs::path out = m_folder / "letters";
    ASSERT_NO_FATAL_FAILURE(merge("Contact Letter", "file", out));
    const auto letters = read("file", out);
    EXPECT_EQ(letters.size(), names().size());
    for (const ScriptName* name : names()) {
      SCOPED_TRACE(name->script);
      const std::string file =
          "Contact Letter" + utf16ToUtf8(kSuffix) + " (" + utf16ToUtf8(name->shown) + ") ";
      int found = 0;
      for (const std::string& letter : letters) {
        if (letter.rfind(file, 0) != 0) continue;
        ++found;
        EXPECT_NE(letter.find(".doc\t" + utf16ToUtf8(name->shown) + "|"), std::string::npos)
            << letter;
        EXPECT_NE(letter.find("|Dear " + utf16ToUtf8(name->shownFirst) + ",|"), std::string::npos)
            << letter;
      }
      EXPECT_EQ(found, 1);
    }
  }

  void checkMessages() {
    const fs::path outbox = qdx::test::rootDir() / "data" / "qdx" / "mail" / "outbox";
    fs::remove_all(outbox);
    ScopedEnv relay("QDX_SMTP_RELAY", "");
    ASSERT_NO_FATAL_FAILURE(merge("Contact E-mail", "email", m_folder / "messages"));
    std::vector<std::string> views;
    for (const auto& entry : fs::directory_iterator(outbox))
      views.push_back(mail::test::pythonView(qdx::test::readFile(entry.path())));
    EXPECT_EQ(views.size(), names().size());
    for (std::size_t k = 0; k < kNames.size(); ++k) {
      const ScriptName& name = kNames[k];
      if (!takes(name)) continue;
      SCOPED_TRACE(name.script);
      const std::string address = "<c" + std::to_string(k + 1) + "@example.com>";
      int found = 0;
      for (const std::string& view : views) {
        if (view.find(address) == std::string::npos) continue;
        ++found;
        const std::size_t to = view.find("\nTO ");
        ASSERT_NE(to, std::string::npos) << view;
        const std::string toLine = view.substr(to + 4, view.find('\n', to + 4) - to - 4);
        EXPECT_NE(toLine.find(utf16ToUtf8(name.shown)), std::string::npos) << toLine;
        EXPECT_NE(view.find("SUBJECT Contact E-mail" + utf16ToUtf8(kSuffix) + "\n"),
                  std::string::npos)
            << view;
        EXPECT_NE(view.find("Dear " + utf16ToUtf8(name.shownFirst) + ","), std::string::npos)
            << view;
      }
      EXPECT_EQ(found, 1);
    }
  }

  // The cover-page fields keep the name as the CRM holds it, control characters too.
  void checkFaxes() {
    const fs::path spool = faxSpoolDir(CreateFolder::IfMissing);
    fs::remove_all(spool);
    fs::create_directories(spool);
    ASSERT_NO_FATAL_FAILURE(merge("Contact Letter", "fax", m_folder / "faxes"));
    const auto faxes = read("fax", spool);
    EXPECT_EQ(faxes.size(), names().size());
    for (const ScriptName* name : names()) {
      SCOPED_TRACE(name->script);
      const std::string cover = printed(name->first + u" " + name->last) + "\t";
      int found = 0;
      for (const std::string& fax : faxes) {
        if (fax.rfind(cover, 0) != 0) continue;
        ++found;
        EXPECT_NE(fax.find("|Dear " + utf16ToUtf8(name->shownFirst) + ",|"), std::string::npos)
            << fax;
      }
      EXPECT_EQ(found, 1) << cover;
    }
  }

  std::u16string m_connection;
  bool m_postgres = false;
};

TEST_P(ScriptNamesTest, ComeBackWholeFromEveryOutputOnTheEmbeddedDatabase) {
  ASSERT_NO_FATAL_FAILURE(prepare(false));
  checkFiles();
  checkMessages();
  checkFaxes();
}

TEST_P(ScriptNamesTest, ComeBackWholeFromEveryOutputOnPostgreSQL) {
  ASSERT_NO_FATAL_FAILURE(prepare(true));
  checkFiles();
  checkMessages();
  checkFaxes();
}

INSTANTIATE_TEST_SUITE_P(Transports, ScriptNamesTest, ::testing::ValuesIn(kTransports),
                         nameOfTransport);

}  // namespace
}  // namespace qdx::engine::test
