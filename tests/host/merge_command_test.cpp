// qdxhost merge end to end: the sample database's letter merged to files through the
// registered engine, read back by python-docx and LibreOffice; a recipient marked not to be mailed
// gets no letter, and the job leaves nothing in the user's temporary folder. Over the
// HTTP transport the same letters come through the web server stand-in.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_templates.h"
#include "platform/ado/connection.h"
#include "platform/ado/crm_keys.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "platform/com/variant.h"
#include "platform/fax/fax_folders.h"
#include "platform/win/files.h"
#include "platform/word/engine/document.h"
#include "platform/word/view/word_document_view.h"
#include "shared/scrambler.h"
#include "tests/common/cups_fixture.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/test_support.h"
#include "tests/platform/mail/smtp_sink.h"

namespace qdx::test {
namespace {

namespace fs = std::filesystem;

int host(const std::string& args, std::string* out = nullptr) {
  return runProgram("qdxhost", args, out);
}

// A new sample database of that many contacts, with the libraries registered.
void newSampleDatabase(const fs::path& db, int contacts) {
  std::string out;
  ASSERT_EQ(host("db init " + quoted(db) + " --contacts " + std::to_string(contacts), &out), 0)
      << out;
  ASSERT_EQ(host("register", &out), 0) << out;
}

// Runs SQL on the embedded database with the sqlite3 shell, columns separated by '|'.
int sqlite(const fs::path& db, const std::string& sql, std::string* out) {
  return runCommand("sqlite3 -separator '|' " + quoted(db) + " \"" + sql + "\"", out);
}

// A new sample database in which every contact may be mailed.
void mailableSampleDatabase(const fs::path& db, int contacts) {
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, contacts));
  std::string out;
  ASSERT_EQ(sqlite(db, "UPDATE CONTACT SET DONOTMAIL = 'F'", &out), 0) << out;
}

// The paragraphs of a Word document as python-docx reads them, joined by '|'.
std::string docxParagraphs(const fs::path& file) {
  std::string text;
  EXPECT_EQ(runCommand("/usr/bin/python3 -c 'import docx, sys; print(\"|\".join(p.text for p "
                       "in docx.Document(sys.argv[1]).paragraphs))' " +
                           quoted(file),
                       &text),
            0)
      << text;
  return text;
}

TEST(MergeCommandTest, TheSampleLetterReachesEachMailableContactAsAFile) {
  const fs::path dir = makeTempDir("merge");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 20));
  // Earlier cases' jobs may have kept files of theirs (a fax sent, a letter kept).
  const std::set<std::string> earlier = jobWorkingFiles();
  std::string out;
  // In the sample data the third contact asks not to be mailed.
  ASSERT_EQ(sqlite(db,
                   "UPDATE CONTACT SET DONOTMAIL = CASE CONTACTID WHEN 'CQDX10000003' THEN 'T' "
                   "ELSE 'F' END",
                   &out),
            0)
      << out;
  const fs::path letters = dir / "letters";
  ASSERT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002,"
                     "CQDX10000003 --to file --out " +
                     quoted(letters),
                 &out),
            0)
      << out;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(letters)) {
    ASSERT_EQ(entry.path().extension(), ".doc") << entry.path();
    ++count;
    const std::string text = docxParagraphs(entry.path());
    EXPECT_NE(text.find("Dear "), std::string::npos) << text;
    EXPECT_EQ(text.find("\xC2\xAB"), std::string::npos) << "a field was left unmerged: " << text;
  }
  EXPECT_EQ(count, 2);

  // What a person opens: LibreOffice, one run for the folder, finds each letter's
  // recipient, named in the file name, in its text.
  const fs::path texts = dir / "texts";
  ASSERT_EQ(runCommand("cd " + quoted(letters) + " && soffice -env:UserInstallation=file://" +
                           (dir / "profile").string() +
                           " --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " +
                           quoted(texts) + " *.doc 2>&1",
                       &out),
            0)
      << out;
  for (const auto& entry : fs::directory_iterator(letters)) {
    const std::string name = entry.path().stem().string();
    const std::string recipient =
        name.substr(name.find('(') + 1, name.find(')') - name.find('(') - 1);
    const fs::path text = texts / (name + ".txt");
    ASSERT_TRUE(fs::exists(text)) << out;
    EXPECT_NE(readFile(text).find(recipient), std::string::npos) << recipient;
  }

  EXPECT_NE(host("merge --db " + quoted(db) +
                     " --template 'No Such Template' --contacts CQDX10000001 --to file --out " +
                     quoted(letters),
                 &out),
            0);
  EXPECT_NE(out.find("no template named 'No Such Template'"), std::string::npos) << out;
  EXPECT_NE(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts \"x') OR ('1'='1\" --to file --out " +
                     quoted(letters),
                 &out),
            0);

  // The job's working files went with it.
  EXPECT_EQ(jobWorkingFiles(), earlier);
}

// Stored names are found in any case by the one rule the windows use, in every script:
// a template and a contact group named in Polish, Cyrillic, Chinese, accented Latin or
// German (whose "ß" upper-cases to "SS") merge when asked for in another case.
TEST(MergeCommandTest, TemplatesAndGroupsAreFoundByTheirNamesInAnyCase) {
  const fs::path dir = makeTempDir("merge-names");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 3));
  std::string out;
  // One contact in Texas, so that the sample's Texas group has a member.
  ASSERT_EQ(sqlite(db,
                   "UPDATE ADDRESS SET STATE = 'TX' WHERE ADDRESSID = (SELECT ADDRESSID FROM "
                   "CONTACT WHERE CONTACTID = 'CQDX10000001')",
                   &out),
            0)
      << out;
  struct Case {
    std::string storedTemplate, storedGroup;  // copies of the sample's, under these names
    std::string askedTemplate, askedGroup;
    std::size_t letters;
  };
  const Case cases[] = {
      {"", "", "contact letter", "texas contacts", 1},
      {"Łódź i Żółć", "Klienci z Łodzi", "ŁÓDŹ I żółć", "KLIENCI Z łODZI", 3},
      {"Письмо", "Клиенты", "пИСЬМО", "клиенты", 3},
      {"信 Café", "客户 Été", "信 CAFÉ", "客户 éTÉ", 3},
      {"Gruß", "Straße", "GRUSS", "strasse", 3},
  };
  int copies = 0;
  for (const Case& c : cases) {
    if (c.storedTemplate.empty()) continue;
    const std::string n = std::to_string(++copies);
    ASSERT_EQ(sqlite(db,
                     "INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, TEMPLATE, DATACODE, DATA) "
                     "SELECT 'QNAMESTEMPL" +
                         n + "', '" + c.storedTemplate +
                         "', FAMILY, TYPE, TEMPLATE, DATACODE, DATA FROM PLUGIN WHERE NAME = "
                         "'Contact Letter'; INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, "
                         "DATACODE) SELECT 'QNAMESGROUP" +
                         n + "', '" + c.storedGroup +
                         "', FAMILY, TYPE, DATACODE FROM PLUGIN WHERE PLUGINID = (SELECT "
                         "MIN(PLUGINID) FROM PLUGIN WHERE NAME = 'All Contacts'); INSERT INTO "
                         "QDX_GROUPDEF SELECT 'QNAMESGROUP" +
                         n +
                         "', FAMILY, MAINTABLE, SELECTSQL, FROMSQL, WHERESQL, ORDERBYSQL, "
                         "PARAMETERS, LAYOUTS FROM QDX_GROUPDEF WHERE PLUGINID = (SELECT "
                         "MIN(PLUGINID) FROM PLUGIN WHERE NAME = 'All Contacts')",
                     &out),
              0)
        << out;
  }
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.askedTemplate + " / " + c.askedGroup);
    const fs::path letters = dir / ("letters" + std::to_string(++run));
    ASSERT_EQ(host("merge --db " + quoted(db) + " --template '" + c.askedTemplate + "' --group '" +
                       c.askedGroup + "' --out " + quoted(letters),
                   &out),
              0)
        << out;
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(letters))
      count += entry.path().extension() == ".doc";
    EXPECT_EQ(count, c.letters) << out;
  }
}

// A merge field's format from the template reaches the letter: the sample letter's
// postal code, given an integer format of its own, is merged through it.
TEST(MergeCommandTest, TheTemplatesFieldFormatsShapeTheMergedValues) {
  const fs::path dir = makeTempDir("merge-format");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 4));
  std::string out;
  const fs::path script = dir / "format.py";
  writeFile(script,
            "import io, sqlite3, sys, zipfile\n"
            "db = sqlite3.connect(sys.argv[1])\n"
            "(data,) = db.execute(\"SELECT DATA FROM PLUGIN WHERE NAME = 'Contact "
            "Letter'\").fetchone()\n"
            "old = zipfile.ZipFile(io.BytesIO(data))\n"
            "buffer = io.BytesIO()\n"
            "new = zipfile.ZipFile(buffer, 'w', zipfile.ZIP_DEFLATED)\n"
            "q = '&quot;'\n"
            "plain = 'name=' + q + 'POSTALCODE' + q + ' calculated=' + q + 'false' + q + "
            "' formatType=' + q + '0' + q + ' formatString=' + q + q\n"
            "shaped = plain.replace('formatType=' + q + '0', 'formatType=' + q + '2')"
            ".replace('formatString=' + q + q, 'formatString=' + q + 'ZIP %d' + q)\n"
            "for item in old.infolist():\n"
            "  part = old.read(item.filename)\n"
            "  if item.filename == 'word/document.xml':\n"
            "    assert plain.encode() in part\n"
            "    part = part.replace(plain.encode(), shaped.encode())\n"
            "  new.writestr(item, part)\n"
            "new.close()\n"
            "db.execute(\"UPDATE PLUGIN SET DATA = ? WHERE NAME = 'Contact Letter'\", "
            "(buffer.getvalue(),))\n"
            "db.commit()\n");
  ASSERT_EQ(runCommand("/usr/bin/python3 " + quoted(script) + " " + quoted(db) + " 2>&1", &out), 0)
      << out;
  ASSERT_EQ(sqlite(db, "UPDATE CONTACT SET DONOTMAIL = 'F'", &out), 0) << out;
  const fs::path letters = dir / "letters";
  ASSERT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001 --to file --out " +
                     quoted(letters),
                 &out),
            0)
      << out;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(letters)) {
    ++count;
    const std::string text = docxParagraphs(entry.path());
    const size_t zip = text.find("ZIP ");
    ASSERT_NE(zip, std::string::npos) << text;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[zip + 4]))) << text;
  }
  EXPECT_EQ(count, 1);
}

// A job to files shows no window and paints nothing, so none of the libraries it loads
// may bring the window system in with it: that costs every letter's start. The loader's
// own trace names each library it opens.
TEST(MergeCommandTest, AJobToFilesLoadsNoWindowSystem) {
  const fs::path dir = makeTempDir("merge-no-window");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 3));
  std::string out;
  const fs::path letters = dir / "letters";
  ASSERT_EQ(
      runCommand("LD_DEBUG=files " + quoted(binDir() / "qdxhost") + " merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001 --to file --out " +
                     quoted(letters) + " 2>&1",
                 &out),
      0)
      << out.substr(out.size() - std::min<size_t>(out.size(), 2000));
  EXPECT_EQ(std::distance(fs::directory_iterator(letters), fs::directory_iterator()), 1);
  for (const char* library : {"file=libQt6Widgets", "file=libQt6Gui"}) {
    const size_t at = out.find(library);
    // The loader's line says which library needed it.
    EXPECT_EQ(at, std::string::npos) << out.substr(at, out.find('\n', at) - at);
  }
}

// A template edited in the Word window and stored back merges as edited: a sentence
// typed before the first chip reaches every letter, a chip deleted reaches none, and
// each contact's values fill the chips left.
TEST(MergeCommandTest, ATemplateEditedInTheWordWindowMergesAsEdited) {
  const fs::path dir = makeTempDir("merge-edited");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 3));
  const fs::path file = dir / "Contact Letter.dot";
  for (const crmdb::SampleTemplate& t : crmdb::sampleTemplates())
    if (t.name == "Contact Letter") writeFile(file, t.bytes);
  {
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    auto doc = word::WordDocument::open(file);
    word::view::WordDocumentView view(doc, nullptr);
    view.resize(900, 700);
    view.show();
    // The letter opens on "«FIRSTNAME» «LASTNAME»": a line typed above it, then the
    // last name and its space taken from the end of that line.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(&view, QStringLiteral("Private and confidential."));
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_End);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Backspace);
    doc->save();
  }
  std::string out;
  const fs::path script = dir / "store.py";
  writeFile(script,
            "import sqlite3, sys\n"
            "db = sqlite3.connect(sys.argv[1])\n"
            "data = open(sys.argv[2], 'rb').read()\n"
            "db.execute(\"UPDATE PLUGIN SET DATA = ? WHERE NAME = 'Contact Letter'\", (data,))\n"
            "db.commit()\n");
  ASSERT_EQ(runCommand("/usr/bin/python3 " + quoted(script) + " " + quoted(db) + " " +
                           quoted(file) + " 2>&1",
                       &out),
            0)
      << out;
  ASSERT_EQ(sqlite(db, "UPDATE CONTACT SET DONOTMAIL = 'F'", &out), 0) << out;

  // Each contact's letter as python-docx reads it, made from the database's values.
  ASSERT_EQ(sqlite(db,
                   "SELECT 'Private and confidential.|' || C.FIRSTNAME || '|' || A.ADDRESS1 || "
                   "'|' || A.CITY || ', ' || A.STATE || ' ' || A.POSTALCODE || '||Dear ' || "
                   "C.FIRSTNAME || ',|Thank you for your interest in our products.|Kind "
                   "regards,' FROM CONTACT C JOIN ADDRESS A ON C.ADDRESSID = A.ADDRESSID",
                   &out),
            0)
      << out;
  std::multiset<std::string> expected;
  std::istringstream rows(out);
  for (std::string row; std::getline(rows, row);) expected.insert(row);
  ASSERT_EQ(expected.size(), 3u);

  const fs::path letters = dir / "letters";
  ASSERT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002,"
                     "CQDX10000003 --to file --out " +
                     quoted(letters),
                 &out),
            0)
      << out;
  std::multiset<std::string> merged;
  for (const auto& entry : fs::directory_iterator(letters)) {
    std::string text = docxParagraphs(entry.path());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    merged.insert(text);
  }
  EXPECT_EQ(merged, expected);
}

// The columns a job stamps with the time it runs; the file names of the letters hold
// that time too, so their digits are masked.
const std::set<std::string> kJobTimes = {"CREATEDATE", "MODIFYDATE",   "ATTACHDATE",
                                         "STARTDATE",  "ORIGINALDATE", "COMPLETEDDATE"};

// Every row of every table, as "COLUMN=value|..." texts, per table.
using Snapshot = std::map<std::string, std::multiset<std::string>>;

Snapshot snapshot(const std::u16string& connection) {
  auto db = ado::Connection::create();
  db->Open(connection);
  Snapshot rows;
  for (const std::string& table : db->session().tableNames()) {
    // The web server's records of the writes it took, so that a retry writes nothing
    // twice, and of the letters it stored: its own, not the CRM's rows.
    std::string upper = table;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "QDXWRITECLAIM" || upper == "QDXSTOREDLETTER") continue;
    auto& set = rows[table];
    for (auto rs = db->Execute(utf8ToUtf16("SELECT * FROM " + table)); !rs->atEOF();
         rs->MoveNext()) {
      std::string row;
      for (long f = 0; f < rs->fields().Count(); ++f) {
        const std::string name = utf16ToUtf8(rs->field(f).Name());
        if (kJobTimes.count(name)) continue;
        const Variant v = rs->field(f).Value();
        std::string value = v.vt == VT_NULL               ? "<null>"
                            : v.vt == (VT_ARRAY | VT_UI1) ? "<bytes>"
                                                          : utf16ToUtf8(v.toString());
        if (name == "FILENAME")
          std::replace_if(
              value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }, '#');
        row += name + "=" + value + "|";
      }
      set.insert(row);
    }
  }
  return rows;
}

// What a job changed: per table, the rows it added (+) and those it removed or
// replaced (-).
std::map<std::string, std::vector<std::string>> written(const Snapshot& before,
                                                        const Snapshot& after) {
  std::map<std::string, std::vector<std::string>> changes;
  for (const auto& [table, rows] : after) {
    const auto& old = before.at(table);
    std::vector<std::string> added, removed;
    std::set_difference(rows.begin(), rows.end(), old.begin(), old.end(),
                        std::back_inserter(added));
    std::set_difference(old.begin(), old.end(), rows.begin(), rows.end(),
                        std::back_inserter(removed));
    for (const auto& r : added) changes[table].push_back("+ " + r);
    for (const auto& r : removed) changes[table].push_back("- " + r);
  }
  return changes;
}

// Recipients named in four scripts, none of them in the ANSI code page.
const std::vector<std::pair<std::u16string, std::u16string>> kScriptContacts = {
    {u"Анна", u"Смирнова"},
    {u"Ελένη", u"Παπαδοπούλου"},
    {u"Łucja", u"Wrzosińska"},
    {u"小明", u"王"},
};

// The same letter job and e-mail job, with history and attachment rows, write the same
// rows, column by column, on the embedded database and on PostgreSQL, natively and
// through the web server stand-in: every name whole, in every script. Keys come from
// the same counters on each, so they are compared too; only the times the job stamps
// are left out. Every ATTACHMENT row names a file the store holds.
TEST(MergeCommandTest, TheSameJobsWriteTheSameRowsOnBothDatabasesAndBothTransports) {
  std::string out;
  ASSERT_EQ(host("register", &out), 0) << out;
  mail::test::SmtpSink sink;
  ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
  std::map<std::string, std::vector<std::string>> firstNative, firstHttp;
  for (const bool server : {false, true}) {
    for (const char* transport : {"native", "http"}) {
      const std::string label = std::string(server ? "PostgreSQL, " : "embedded, ") + transport;
      SCOPED_TRACE(label);
      const fs::path dir = makeTempDir("merge-rows");
      std::u16string connection;
      std::string dbOption;
      fs::path attachments;
      if (server) {
        connection = createPostgresDatabase();
        ScopedEnv env(crmdb::kHostConnectionVariable, utf16ToUtf8(connection).c_str());
        ASSERT_EQ(host("db init --contacts 5", &out), 0) << out;
        EXPECT_EQ(out.find(postgresPassword()), std::string::npos) << out;
        attachments = crmdb::sampleAttachmentFolderFor(crmdb::defaultDatabaseFile());
      } else {
        ASSERT_EQ(host("db init " + quoted(dir / "crm.db") + " --contacts 5", &out), 0) << out;
        connection = crmdb::connectionStringFor(dir / "crm.db");
        dbOption = " --db " + quoted(dir / "crm.db");
        attachments = crmdb::sampleAttachmentFolderFor(dir / "crm.db");
      }
      {
        auto db = ado::Connection::create();
        db->Open(connection);
        db->Execute(u"UPDATE CONTACT SET DONOTMAIL = 'F', DONOTEMAIL = 'F'");
        for (std::size_t i = 0; i < kScriptContacts.size(); ++i) {
          const auto& [firstName, lastName] = kScriptContacts[i];
          const std::u16string id = u"'CQDX1000000" + utf8ToUtf16(std::to_string(i + 1)) + u"'";
          db->Execute(u"UPDATE CONTACT SET FIRSTNAME = " + sqlText(firstName) + u", LASTNAME = " +
                      sqlText(lastName) + u", EMAIL = 'c" + utf8ToUtf16(std::to_string(i + 1)) +
                      u"@example.com' WHERE CONTACTID = " + id);
        }
      }
      const Snapshot before = snapshot(connection);
      {
        ScopedEnv env(crmdb::kHostConnectionVariable,
                      server ? utf16ToUtf8(connection).c_str() : nullptr);
        const std::string contacts =
            " --contacts CQDX10000001,CQDX10000002,CQDX10000003,CQDX10000004";
        ASSERT_EQ(host("merge" + dbOption + " --template 'Contact Letter'" + contacts +
                           " --to file --history --attachments --transport " + transport +
                           " --out " + quoted(dir / "letters"),
                       &out),
                  0)
            << out;
        EXPECT_EQ(out.find(postgresPassword()), std::string::npos) << out;
        ASSERT_EQ(host("merge" + dbOption + " --template 'Contact E-mail'" + contacts +
                           " --to email --history --attachments --transport " + transport +
                           " --out " + quoted(dir / "messages"),
                       &out),
                  0)
            << out;
      }
      const auto rows = written(before, snapshot(connection));
      ASSERT_EQ(rows.count("HISTORY"), 1u);
      EXPECT_EQ(rows.at("HISTORY").size(), 2 * kScriptContacts.size());
      ASSERT_EQ(rows.count("ATTACHMENT"), 1u);
      for (const auto& [firstName, lastName] : kScriptContacts) {
        const std::string name = "CONTACTNAME=" + utf16ToUtf8(lastName + u", " + firstName) + "|";
        EXPECT_EQ(std::count_if(
                      rows.at("HISTORY").begin(), rows.at("HISTORY").end(),
                      [&](const std::string& row) { return row.find(name) != std::string::npos; }),
                  2)
            << name;
        const std::string file = "(" + utf16ToUtf8(firstName + u" " + lastName) + ")";
        EXPECT_TRUE(std::any_of(
            rows.at("ATTACHMENT").begin(), rows.at("ATTACHMENT").end(),
            [&](const std::string& row) { return row.find(file) != std::string::npos; }))
            << file;
      }
      // Every ATTACHMENT row names a file of the store.
      {
        auto db = ado::Connection::create();
        db->Open(connection);
        int count = 0;
        for (auto rs = db->Execute(u"SELECT FILENAME FROM ATTACHMENT"); !rs->atEOF();
             rs->MoveNext(), ++count) {
          const fs::path file = attachments / pathFromWide(rs->field(0L).Value().toString());
          EXPECT_TRUE(fs::is_regular_file(file)) << file;
        }
        EXPECT_EQ(count, static_cast<int>(rows.at("ATTACHMENT").size()));
      }
      // The same transport writes the same rows on both databases, column by column.
      // Across transports the rows are the same but for three columns the native
      // writer leaves otherwise (ATTACHMENT.DATATYPE, HISTORY.USERDEF1 and
      // ATTACHMENTCOUNT), a difference of its own, outside the texts compared here.
      const bool native = std::string(transport) == "native";
      auto& same = native ? firstNative : firstHttp;
      if (same.empty()) same = rows;
      const auto masked = [](std::map<std::string, std::vector<std::string>> tables) {
        static const std::regex kOwnWriterColumns("\\|(DATATYPE|USERDEF1|ATTACHMENTCOUNT)=[^|]*");
        for (auto& [table, changes] : tables) {
          for (std::string& row : changes) row = std::regex_replace(row, kOwnWriterColumns, "");
          std::sort(changes.begin(), changes.end());
        }
        return tables;
      };
      for (const auto* other : {&same, native ? &firstHttp : &firstNative}) {
        if (other->empty()) continue;
        const bool strict = other == &same;
        const auto a = strict ? *other : masked(*other);
        const auto b = strict ? rows : masked(rows);
        EXPECT_EQ(a.size(), b.size());
        for (const auto& [table, changes] : a) {
          ASSERT_EQ(b.count(table), 1u) << table;
          // The rows of one and not the other, to see what differs.
          std::vector<std::string> x = changes, y = b.at(table), onlyThere, onlyHere;
          std::sort(x.begin(), x.end());
          std::sort(y.begin(), y.end());
          std::set_difference(x.begin(), x.end(), y.begin(), y.end(),
                              std::back_inserter(onlyThere));
          std::set_difference(y.begin(), y.end(), x.begin(), x.end(), std::back_inserter(onlyHere));
          EXPECT_TRUE(onlyThere.empty() && onlyHere.empty())
              << table << (strict ? " (same transport)" : " (other transport)")
              << ": only in the earlier run: " << (onlyThere.empty() ? "" : onlyThere.front())
              << "\nonly in this run: " << (onlyHere.empty() ? "" : onlyHere.front());
        }
      }
      fs::remove_all(dir);
      if (server) fs::remove_all(attachments);
    }
  }
}

// A server database in SQL_ASCII, where every look-up would fail, is named with its
// encoding before the host does anything with it.
TEST(MergeCommandTest, AServerDatabaseNotInUtf8IsNamedAtStart) {
  const fs::path dir = makeTempDir("merge-ascii");
  const std::u16string ascii = createPostgresDatabaseIn("SQL_ASCII");
  ScopedEnv env(crmdb::kHostConnectionVariable, utf16ToUtf8(ascii).c_str());
  std::string out;
  for (const std::string& command :
       {std::string("db init --contacts 1"),
        "merge --template 'Contact Letter' --contacts C1 --out " + quoted(dir)}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(host(command, &out), 1) << out;
    EXPECT_NE(out.find("is in the encoding SQL_ASCII; the CRM database must be in UTF8"),
              std::string::npos)
        << out;
  }
  fs::remove_all(dir);
}

// A server database named two ways is refused, and a failed connection does not show
// the password it was given.
TEST(MergeCommandTest, AServerDatabaseIsNamedOneWayAndItsPasswordIsNeverShown) {
  const fs::path dir = makeTempDir("merge-server");
  std::string out;
  {
    ScopedEnv env(crmdb::kHostConnectionVariable, utf16ToUtf8(createPostgresDatabase()).c_str());
    EXPECT_EQ(host("db init " + quoted(dir / "crm.db"), &out), 2) << out;
    EXPECT_NE(out.find("give either FILE or QDX_CRM_CONNECTION"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "crm.db"));
    EXPECT_EQ(host("merge --db " + quoted(dir / "crm.db") +
                       " --template 'Contact Letter' --contacts C1 --out " + quoted(dir),
                   &out),
              2)
        << out;
    EXPECT_NE(out.find("give either --db or QDX_CRM_CONNECTION"), std::string::npos) << out;
  }
  const std::string secret = "not-the-password-7Qz";
  ScopedEnv env(crmdb::kHostConnectionVariable,
                utf16ToUtf8(postgresConnectionString("postgres", secret)).c_str());
  for (const std::string& command :
       {std::string("db init --contacts 1"),
        "merge --template 'Contact Letter' --contacts C1 --out " + quoted(dir)}) {
    EXPECT_NE(host(command, &out), 0) << command;
    EXPECT_FALSE(out.empty()) << command;
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
  }
  fs::remove_all(dir);
}

// The job leaves its trace in the CRM database: a HISTORY and an ATTACHMENT row for
// each delivered contact, none for the one not to be mailed.
TEST(MergeCommandTest, HistoryAndAttachmentRowsForEachDeliveredContact) {
  const fs::path dir = makeTempDir("merge-history");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 5));
  std::string out;
  ASSERT_EQ(sqlite(db,
                   "UPDATE CONTACT SET DONOTMAIL = CASE CONTACTID WHEN 'CQDX10000002' THEN 'T' "
                   "ELSE 'F' END",
                   &out),
            0)
      << out;
  ASSERT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002 --to file"
                     " --history --attachments --out " +
                     quoted(dir / "letters"),
                 &out),
            0)
      << out;
  auto query = [&](const std::string& sql) {
    std::string rows;
    EXPECT_EQ(sqlite(db, sql, &rows), 0) << rows;
    return rows;
  };
  EXPECT_EQ(query("SELECT CONTACTID, TYPE, TIMELESS, ATTACHMENT, PRIORITY, LEADID IS NULL, "
                  "HISTORYID IN (SELECT HISTORYID FROM ATTACHMENT) FROM HISTORY"),
            "CQDX10000001|262153|T|T|None|1|1\n");
  const std::string attachment =
      query("SELECT CONTACTID, DOCUMENTTYPE, DATATYPE, FILESIZE > 0, FILENAME FROM ATTACHMENT");
  EXPECT_EQ(attachment.rfind("CQDX10000001|Microsoft Word Document|0|1|Mail Merge/", 0), 0u)
      << attachment;
  fs::remove_all(dir);
}

TEST(MergeCommandTest, TheSampleLetterIsPrintedOnTheChosenQueue) {
  const fs::path dir = makeTempDir("print");
  PrivateCups cups(dir / "cups", "Office_Laser");
  if (!cups.ready()) GTEST_SKIP() << cups.error();
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 5));
  std::string out;
  ASSERT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001 --to printer "
                     "--printer Office_Laser --out " +
                     quoted(dir / "out"),
                 &out),
            0)
      << out;
  EXPECT_NE(out.find("sent to the printer Office_Laser"), std::string::npos) << out;
  const std::vector<fs::path> jobs = cups.waitForJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  std::string text;
  ASSERT_EQ(runCommand("pdftotext " + quoted(jobs[0]) + " -", &text), 0);
  EXPECT_NE(text.find("Dear"), std::string::npos) << text;
  // A queue the scheduler does not have fails the job and says so.
  EXPECT_NE(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001 --to printer "
                     "--printer No_Such_Queue --out " +
                     quoted(dir / "out2"),
                 &out),
            0)
      << out;
}

// Without --printer the letter goes to the scheduler's default queue, its job titled
// with the letter's name; a scheduler without a default queue, or none at all, is
// named as the reason and nothing is printed.
TEST(MergeCommandTest, WithoutAQueueTheLetterGoesToTheDefaultOne) {
  const fs::path dir = makeTempDir("print-default");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 5));
  const std::string merge = "merge --db " + quoted(db) +
                            " --template 'Contact Letter' --contacts CQDX10000001 --to printer "
                            "--out " +
                            quoted(dir / "out");
  std::string out;
  {
    PrivateCups cups(dir / "cups", "Office_Laser");
    if (!cups.ready()) GTEST_SKIP() << cups.error();
    ASSERT_EQ(host(merge, &out), 0) << out;
    EXPECT_NE(out.find("sent to the printer Office_Laser (the default queue)"), std::string::npos)
        << out;
    const std::vector<fs::path> jobs = cups.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string options = cups.jobOptions(jobs[0]);
    const std::size_t title = options.find("title=");
    ASSERT_NE(title, std::string::npos) << options;
    const std::string name = options.substr(title + 6, options.find('\n', title) - title - 6);
    EXPECT_EQ(name.rfind("Contact Letter (", 0), 0u) << name;
    EXPECT_TRUE(name.ends_with(".doc")) << name;
    EXPECT_EQ(name.find('{'), std::string::npos) << name;
  }
  {
    PrivateCups cups(dir / "cups-no-default", "Office_Laser", /*asDefault=*/false);
    ASSERT_TRUE(cups.ready()) << cups.error();
    EXPECT_EQ(host(merge, &out), 1) << out;
    EXPECT_NE(out.find("has no default queue: name one with --printer"), std::string::npos) << out;
    EXPECT_EQ(out.find("error 543"), std::string::npos) << out;
    EXPECT_TRUE(cups.waitForJobs(1, 2).empty());
  }
  ScopedEnv noScheduler{"CUPS_SERVER", "127.0.0.1:1"};
  for (const std::string& queue : {std::string(), std::string(" --printer Office_Laser")}) {
    SCOPED_TRACE(queue);
    EXPECT_EQ(host(merge + queue, &out), 1) << out;
    EXPECT_NE(out.find("The print scheduler (CUPS) cannot be reached at 127.0.0.1:1"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Bad file descriptor"), std::string::npos) << out;
  }
  fs::remove_all(dir);
}

// A scrambler key other than the one the database's connection information was
// stored with stops every job, on both transports, with a message that names the
// key; with the key set back the same jobs run, nothing having been lost.
TEST(MergeCommandTest, AChangedScramblerKeyIsNamedAsTheReasonAJobCannotRun) {
  const fs::path dir = makeTempDir("scrambler-key");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 5));
  const std::string key = "\"HKLM\\Software\\Quendrel\\MailMerge\" /v ScramblerDefaultKey";
  // The built-in key again for the cases after this one, whatever happens here.
  struct BuiltInKeyAtEnd {
    const std::string& key;
    ~BuiltInKeyAtEnd() { runProgram("qdxreg", "delete " + key + " /f"); }
  } builtInKeyAtEnd{key};
  std::string out;
  ASSERT_EQ(runProgram("qdxreg", "add " + key + " /d MYKEY /f", &out), 0) << out;
  for (const char* transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    const std::string merge = "merge --db " + quoted(db) +
                              " --template 'Contact Letter' --contacts CQDX10000001 --transport " +
                              transport + " --out " + quoted(dir / transport);
    EXPECT_EQ(host(merge, &out), 1) << out;
    EXPECT_NE(out.find("error 574: There was an error determining the database type. The CRM "
                       "database's stored connection information cannot be read with the "
                       "scrambler key in force (the value ScramblerDefaultKey under "
                       "HKLM\\Software\\Quendrel\\MailMerge)"),
              std::string::npos)
        << out;
    ASSERT_EQ(runProgram("qdxreg", "delete " + key + " /f", &out), 0) << out;
    EXPECT_EQ(host(merge, &out), 0) << out;
    ASSERT_EQ(runProgram("qdxreg", "add " + key + " /d MYKEY /f", &out), 0) << out;
  }
  fs::remove_all(dir);
}

// Connection information whose password is quoted and holds ';' is read as the
// provider reads it: the jobs run on both transports.
TEST(MergeCommandTest, AQuotedPasswordWithASemicolonInTheConnectionInformationMerges) {
  const fs::path dir = makeTempDir("quoted-password");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 5));
  const std::string info =
      "Provider=SQLite;Data Source=" + db.string() + ";Password=\"se;cret\";User ID='crm;1'";
  std::string out;
  ASSERT_EQ(sqlite(db,
                   "UPDATE QDX_SETTINGS SET VALUE = '" +
                       scrambleWithSeed(info, defaultScramblerKey(), 11) +
                       "' WHERE NAME = 'NativeConnInfo'",
                   &out),
            0)
      << out;
  for (const char* transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    EXPECT_EQ(host("merge --db " + quoted(db) +
                       " --template 'Contact Letter' --contacts CQDX10000001 --transport " +
                       transport + " --out " + quoted(dir / transport),
                   &out),
              0)
        << out;
  }
  fs::remove_all(dir);
}

// The documents a job attaches are stored where their ATTACHMENT rows say, natively
// by the engine's copy and over HTTP through the web server's attachment store: each
// has the row's size and opens as a Word document. The store is the CRM's, beside
// its database: the user clearing the job's output folder leaves it whole.
TEST(MergeCommandTest, EachAttachmentRowNamesItsStoredDocument) {
  for (const char* transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    const fs::path dir = makeTempDir("merge-attached");
    const fs::path db = dir / "crm.db";
    ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 5));
    std::string out;
    const fs::path letters = dir / "letters";
    ASSERT_EQ(host("merge --db " + quoted(db) +
                       " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002 --to "
                       "file --history --attachments --transport " +
                       transport + " --out " + quoted(letters),
                   &out),
              0)
        << out;
    fs::remove_all(letters);
    std::string rows;
    ASSERT_EQ(sqlite(db, "SELECT FILESIZE, FILENAME FROM ATTACHMENT ORDER BY ATTACHID", &rows), 0)
        << rows;
    int count = 0;
    for (std::size_t start = 0, end; (end = rows.find('\n', start)) != std::string::npos;
         start = end + 1, ++count) {
      const std::string row = rows.substr(start, end - start);
      const std::size_t bar = row.find('|');
      ASSERT_NE(bar, std::string::npos) << row;
      const fs::path file = dir / "attachments" / row.substr(bar + 1);
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(std::to_string(fs::file_size(file)), row.substr(0, bar)) << file;
      EXPECT_NE(docxParagraphs(file).find("Dear"), std::string::npos) << file;
    }
    EXPECT_EQ(count, 2) << rows;
    fs::remove_all(dir);
  }
}

// A job that logged errors over HTTP leaves its log in the job's attachment folder
// on the server, not with the user.
TEST(MergeCommandTest, OverHttpTheLogOfAJobWithErrorsIsUploaded) {
  const fs::path dir = makeTempDir("merge-http-log");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 5));
  std::string out;
  // The second contact has no fax number: its failure is logged.
  ASSERT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002 --to fax "
                     "--transport http --out " +
                     quoted(dir / "out"),
                 &out),
            2)  // ran, but not everyone was reached
      << out;
  std::vector<fs::path> logs;
  const fs::path store = dir / "attachments" / "Mail Merge";
  if (fs::exists(store))
    for (const auto& entry : fs::recursive_directory_iterator(store))
      if (entry.path().extension() == ".log") logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u) << out;
  std::string text = readFile(logs.front());
  // The log is UTF-16: its ASCII letters are every other byte.
  std::string ascii;
  for (std::size_t i = 0; i < text.size(); i += 2) ascii += text[i];
  EXPECT_NE(ascii.find("a fax number is not defined"), std::string::npos) << ascii;
  fs::remove_all(dir);
}

// A letter whose name would pass what the folder holds (over 255 bytes) is delivered
// under a name cut to fit, in the output folder and in the store, and its rows name
// the stored file.
TEST(MergeCommandTest, ALetterWhoseNamePassesTheLimitIsDeliveredUnderANameThatFits) {
  const fs::path dir = makeTempDir("merge-long-name");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 5));
  std::string longName;
  for (int i = 0; i < 150; ++i) longName += "\xC3\xA9";  // 300 bytes
  std::string out;
  ASSERT_EQ(sqlite(db,
                   "UPDATE CONTACT SET DONOTMAIL = 'F', FIRSTNAME = CASE CONTACTID WHEN "
                   "'CQDX10000002' THEN '" +
                       longName + "' ELSE FIRSTNAME END",
                   &out),
            0)
      << out;
  const fs::path letters = dir / "letters";
  ASSERT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002 --to file"
                     " --history --attachments --out " +
                     quoted(letters),
                 &out),
            0)
      << out;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(letters))
    if (entry.path().extension() == ".doc") names.push_back(entry.path().filename());
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    EXPECT_LE(name.size(), 255u) << name;
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(name)), name);  // whole characters only
  }
  std::string rows;
  EXPECT_EQ(sqlite(db, "SELECT FILENAME FROM ATTACHMENT ORDER BY CONTACTID", &rows), 0) << rows;
  std::istringstream stored(rows);
  int count = 0;
  for (std::string file; std::getline(stored, file); ++count)
    EXPECT_TRUE(fs::is_regular_file(crmdb::sampleAttachmentFolderFor(db) / file)) << file;
  EXPECT_EQ(count, 2) << rows;
  fs::remove_all(dir);
}

// A job whose CRM rows cannot be written after its letters went out (the database
// refuses every HISTORY row) ends with its error and still says who was delivered,
// whatever the error's code, so that a rerun reaches nobody twice.
TEST(MergeCommandTest, AJobWhoseRowsFailAfterDeliveryStillSaysWhoWasDelivered) {
  for (const char* transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    const fs::path dir = makeTempDir("merge-rows-refused");
    const fs::path db = dir / "crm.db";
    ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 5));
    std::string out;
    ASSERT_EQ(sqlite(db,
                     "CREATE TRIGGER REFUSE_HISTORY BEFORE INSERT ON HISTORY BEGIN SELECT "
                     "RAISE(ABORT, 'the history table is closed'); END",
                     &out),
              0)
        << out;
    // Everyone was reached: a status of its own, as a rerun would reach them again.
    EXPECT_EQ(host("merge --db " + quoted(db) +
                       " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002 --to "
                       "file --history --transport " +
                       transport + " --out " + quoted(dir / "letters"),
                   &out),
              3)
        << out;
    EXPECT_NE(out.find("the history table is closed"), std::string::npos) << out;
    EXPECT_NE(out.find("every recipient was delivered, but not every CRM row was written"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("2 of 2 recipients were delivered before the job ended. Delivered: "
                       "CQDX10000001,CQDX10000002."),
              std::string::npos)
        << out;
    fs::remove_all(dir);
  }
}

// The names a job printed under "merged documents in DIR:".
std::set<std::string> listedLetters(const std::string& out) {
  std::set<std::string> names;
  std::istringstream lines(out.substr(std::min(out.find("merged documents in "), out.size())));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) names.insert(line.substr(2));
  return names;
}

// The .doc files in a folder.
std::set<std::string> lettersIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".doc") names.insert(entry.path().filename());
  return names;
}

// A name as stored wins over another's case: the Account family's "CONTACT LETTER"
// and a group "TEXAS CONTACTS" of every contact, both ahead of the sample's by
// PLUGINID, take nothing from 'Contact Letter' and 'Texas Contacts'. Asked in a case
// that several share, the job is refused and each is named; "family:name" picks one.
// Two users' private groups of one name: each user merges his own.
TEST(MergeCommandTest, AnExactNameWinsAndSeveralInOtherCasesAreRefused) {
  const fs::path dir = makeTempDir("merge-exact-names");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 40));
  std::string out;
  ASSERT_EQ(sqlite(db,
                   "UPDATE CONTACT SET DONOTSOLICIT = 'F'; UPDATE ADDRESS SET STATE = 'CA'; "
                   "UPDATE ADDRESS SET STATE = 'TX' WHERE ADDRESSID = (SELECT ADDRESSID FROM "
                   "CONTACT WHERE CONTACTID = 'CQDX10000001'); "
                   "INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, USERID, TEMPLATE, DATACODE, "
                   "DATA) SELECT '0PLANTED0001', 'CONTACT LETTER', 'Account', TYPE, USERID, "
                   "TEMPLATE, DATACODE, DATA FROM PLUGIN WHERE NAME = 'Contact Letter'; "
                   "INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, USERID, DATACODE) SELECT "
                   "'0PLANTED0002', 'TEXAS CONTACTS', FAMILY, TYPE, USERID, DATACODE FROM PLUGIN "
                   "WHERE NAME = 'All Contacts' ORDER BY PLUGINID LIMIT 1; INSERT INTO "
                   "QDX_GROUPDEF SELECT '0PLANTED0002', FAMILY, MAINTABLE, SELECTSQL, FROMSQL, "
                   "WHERESQL, ORDERBYSQL, PARAMETERS, LAYOUTS FROM QDX_GROUPDEF WHERE PLUGINID = "
                   "(SELECT MIN(PLUGINID) FROM PLUGIN WHERE NAME = 'All Contacts')",
                   &out),
            0)
      << out;
  const auto merge = [&](const std::string& options, std::string& printed) {
    static int run = 0;
    printed.clear();
    return host("merge --db " + quoted(db) + " --to file --out " +
                    quoted(dir / ("letters" + std::to_string(++run))) + " " + options,
                &printed);
  };
  struct Case {
    const char* options;
    int status;
    const char* printed;  // a line of the output: the letter, or why none
  };
  const Case cases[] = {
      {"--template 'Contact Letter' --group 'Texas Contacts'", 0, "  Contact Letter ("},
      {"--template 'contact letter' --contacts CQDX10000001", 1,
       "no single template is named 'contact letter': Account:CONTACT LETTER, Contact:Contact "
       "Letter (name one exactly, as family:name)"},
      {"--template 'contact:CONTACT LETTER' --contacts CQDX10000001", 0, "  Contact Letter ("},
      {"--template 'Account:Contact Letter' --contacts CQDX10000001", 0, "  CONTACT LETTER ("},
      {"--template 'Contact Letter' --group 'texas contacts'", 1,
       "no single contact group is named 'texas contacts': Contact:TEXAS CONTACTS, "
       "Contact:Texas Contacts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(merge(c.options, out), c.status) << out;
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    if (c.status == 0) {
      EXPECT_EQ(listedLetters(out).size(), 1u) << out;
    }
  }

  // Each user's own private group: the contacts of the accounts he manages.
  for (const char* user : {crmdb::kSampleUserId, "UQDX10000002"}) {
    SCOPED_TRACE(user);
    std::string names;
    ASSERT_EQ(sqlite(db,
                     std::string("SELECT A1.FIRSTNAME || ' ' || A1.LASTNAME FROM CONTACT A1 "
                                 "JOIN ACCOUNT A2 ON A1.ACCOUNTID = A2.ACCOUNTID WHERE "
                                 "A2.ACCOUNTMANAGERID = '") +
                         user + "'",
                     &names),
              0)
        << names;
    std::multiset<std::string> expected;
    std::istringstream lines(names);
    for (std::string name; std::getline(lines, name);) expected.insert(name);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(merge(std::string("--user ") + user +
                        " --template 'Contact Letter' --group \"My Accounts' Contacts\"",
                    out),
              0)
        << out;
    // Each letter names its contact (a second of one name with a number after it).
    const std::set<std::string> letters = listedLetters(out);
    EXPECT_EQ(letters.size(), expected.size()) << out;
    for (const std::string& letter : letters) {
      const std::size_t open = letter.find('(');
      const std::string token = letter.substr(open + 1, letter.find(") ") - open - 1);
      EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const std::string& name) {
        return token == name || token.starts_with(name + " ");
      })) << letter;
    }
  }
  fs::remove_all(dir);
}

// The store folder a job makes has a predictable name (its user, the second it started
// and its key, which the next job takes after the last): with that name and every one of
// "(2)" to "(999)" planted for the seconds the job may start in, the job still stores
// each letter, natively and over HTTP, in a folder of a random name its rows name.
TEST(MergeCommandTest, EveryNumberedStoreFolderPlantedStillTakesNoLetter) {
  const fs::path dir = makeTempDir("merge-planted-names");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 3));
  const fs::path merge = crmdb::sampleAttachmentFolderFor(db) / "Mail Merge";
  std::string out;
  // The job's store folder as its ATTACHMENT row names it, split into its time and key.
  const auto lastJob = [&](std::string& time, std::string& key) {
    std::string file;
    EXPECT_EQ(sqlite(db, "SELECT FILENAME FROM ATTACHMENT ORDER BY ATTACHID DESC LIMIT 1", &file),
              0)
        << file;
    const std::string folder = file.substr(0, file.find('/', file.find('/') + 1));
    const std::size_t open = folder.find(" ("), close = folder.find(") ", open);
    time = folder.substr(open + 2, close - open - 2);
    key = folder.substr(close + 2);
    return folder;
  };
  const auto job = [&](const std::string& transport) {
    out.clear();
    return host("merge --db " + quoted(db) +
                    " --template 'Contact Letter' --contacts CQDX10000001 --to file --history "
                    "--attachments --transport " +
                    transport + " --out " + quoted(dir / ("letters-" + transport)),
                &out);
  };
  const auto stamp = [](std::time_t at) {
    char text[64];
    std::strftime(text, sizeof text, "%m-%d-%Y %I.%M.%S %p", std::localtime(&at));
    return std::string(text);
  };
  // Two jobs tell how far the keys step from one job to the next, and the time's form.
  std::string time, first, second;
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(job("native"), 0) << out;
  lastJob(time, first);
  bool known = false;
  for (std::time_t at = before; at <= std::time(nullptr); ++at) known = known || time == stamp(at);
  ASSERT_TRUE(known) << time;
  ASSERT_EQ(job("native"), 0) << out;
  lastJob(time, second);
  // Keys end in a base-36 counter.
  const std::size_t digits = first.size() - ado::keyCounterDigits();
  const auto counter = [&](const std::string& of) {
    return std::stoll(of.substr(digits), nullptr, 36);
  };
  const long long step = counter(second) - counter(first);
  std::string key = second;
  // Links to a folder of the planter's: a name taken on either transport, which no
  // server takes for its own.
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  for (const std::string transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    key = ado::formatKey(key.substr(0, 1), key.substr(1, digits - 1), counter(key) + step);
    const std::time_t now = std::time(nullptr);
    for (std::time_t at = now; at < now + 10; ++at) {
      const std::string name = std::string(crmdb::kSampleUserId) + " (" + stamp(at) + ") " + key;
      for (int n = 1; n < 1000; ++n)
        fs::create_directory_symlink(
            elsewhere, merge / (n == 1 ? name : name + " (" + std::to_string(n) + ")"));
    }
    ASSERT_EQ(job(transport), 0) << out;
    std::string made = lastJob(time, key);
    ASSERT_EQ(key.back(), '}') << made;  // a random name, past the numbers
    key = key.substr(0, key.find(' '));
    made = made.substr(made.find('/') + 1);
    EXPECT_EQ(listedLetters(out).size(), 1u) << out;
    std::size_t stored = 0;
    for (const auto& entry : fs::directory_iterator(merge / made))
      stored += entry.is_regular_file();
    EXPECT_EQ(stored, 1u) << made;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove_all(dir);
}

// A database that refuses ATTACHMENT rows (a revoked grant; a trigger here): every
// letter went out, so each keeps its HISTORY row, not marked attached, no stored letter
// stays without its row, and the job names what was not written with a status of its
// own.
TEST(MergeCommandTest, RefusedAttachmentRowsKeepTheHistoryAndLeaveNoLetterInTheStore) {
  for (const char* transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    const fs::path dir = makeTempDir("merge-attachments-refused");
    const fs::path db = dir / "crm.db";
    ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 5));
    std::string out;
    ASSERT_EQ(sqlite(db,
                     "CREATE TRIGGER REFUSE_ATTACHMENT BEFORE INSERT ON ATTACHMENT BEGIN SELECT "
                     "RAISE(ABORT, 'permission denied for table attachment'); END",
                     &out),
              0)
        << out;
    EXPECT_EQ(host("merge --db " + quoted(db) +
                       " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002 --to "
                       "file --history --attachments --transport " +
                       transport + " --out " + quoted(dir / "letters"),
                   &out),
              3)
        << out;
    EXPECT_NE(out.find("The ATTACHMENT rows of 2 delivered recipient(s) could not be written: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("permission denied for table attachment"), std::string::npos) << out;
    EXPECT_NE(out.find("(CQDX10000001)"), std::string::npos) << out;
    EXPECT_NE(out.find("every recipient was delivered, but not every CRM row was written"),
              std::string::npos)
        << out;
    EXPECT_EQ(lettersIn(dir / "letters").size(), 2u);
    std::string rows;
    ASSERT_EQ(sqlite(db,
                     "SELECT CONTACTID, ATTACHMENT FROM HISTORY ORDER BY CONTACTID; SELECT "
                     "COUNT(*) FROM ATTACHMENT",
                     &rows),
              0)
        << rows;
    EXPECT_EQ(rows, "CQDX10000001|F\nCQDX10000002|F\n0\n");
    // The store keeps no letter: only the log of the job's errors.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "attachments"))
      EXPECT_NE(entry.path().extension(), ".doc") << entry.path();
    fs::remove_all(dir);
  }
}

// A document the attachment store cannot take is reported and stays where the merge
// wrote it; its recipient is not delivered: no HISTORY or ATTACHMENT row, no letter in
// the output folder, and the job names it for a rerun.
TEST(MergeCommandTest, ADocumentTheStoreRefusesIsReportedAndKept) {
  struct Case {
    const char* transport;
    const char* message;  // the report, followed by the merged file's name in quotes
  };
  for (const Case& c :
       {Case{"native", "There was an error copying \""}, Case{"http", "The file \""}}) {
    SCOPED_TRACE(c.transport);
    const fs::path dir = makeTempDir("merge-refused");
    const fs::path db = dir / "crm.db";
    ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 5));
    std::string out;
    // A file where the store's "Mail Merge" folder belongs: no job folder can be made.
    const fs::path letters = dir / "letters";
    fs::create_directories(dir / "attachments");
    qdx::test::writeFile(dir / "attachments" / "Mail Merge", "not a folder");
    EXPECT_EQ(host("merge --db " + quoted(db) +
                       " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002 --to "
                       "file --history --attachments --transport " +
                       c.transport + " --out " + quoted(letters),
                   &out),
              1)  // it reached nobody
        << out;
    const std::size_t at = out.find(c.message);
    ASSERT_NE(at, std::string::npos) << out;
    const std::size_t start = at + std::string(c.message).size();
    const fs::path kept = out.substr(start, out.find('"', start) - start);
    EXPECT_TRUE(fs::exists(kept)) << kept << "\n" << out;
    EXPECT_NE(docxParagraphs(kept).find("Dear"), std::string::npos) << kept;
    EXPECT_NE(out.find("not delivered: CQDX10000001,CQDX10000002\n"), std::string::npos) << out;
    std::string rows;
    EXPECT_EQ(sqlite(db,
                     "SELECT 'H', CONTACTID FROM HISTORY UNION ALL "
                     "SELECT 'A', CONTACTID FROM ATTACHMENT",
                     &rows),
              0)
        << rows;
    EXPECT_EQ(rows, "");
    EXPECT_TRUE(lettersIn(letters).empty()) << out;
    fs::remove_all(dir);
  }
}

// A store that fills up during the job: every ATTACHMENT row names a stored file of
// its size, every HISTORY row has its ATTACHMENT row, and each recipient whose letter
// the store could not take is named as not delivered and has neither a row nor a
// letter in the output folder.
TEST(MergeCommandTest, AFullStoreLeavesNoRowNamingALetterItDoesNotHold) {
  constexpr int kContacts = 30;
  for (const char* transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    SmallFileSystem full(64 * 1024);
    if (!full.mounted()) GTEST_SKIP() << full.reason();
    const fs::path dir = makeTempDir("merge-full-store");
    const fs::path db = dir / "crm.db";
    ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, kContacts));
    std::string out;
    ASSERT_EQ(sqlite(db, "UPDATE CONTACT SET DONOTMAIL = 'F', DONOTSOLICIT = 'F'", &out), 0) << out;
    // The store's own folder may be a link: the store is where it leads.
    fs::create_symlink(full.path(), dir / "attachments");
    const fs::path letters = dir / "letters";
    EXPECT_EQ(host("merge --db " + quoted(db) +
                       " --template 'Contact Letter' --group 'All Contacts' --to file --history "
                       "--attachments --transport " +
                       transport + " --out " + quoted(letters),
                   &out),
              2)
        << out;
    std::string rows;
    ASSERT_EQ(sqlite(db, "SELECT FILESIZE, FILENAME FROM ATTACHMENT", &rows), 0) << rows;
    std::size_t stored = 0;
    for (std::size_t begin = 0, end; (end = rows.find('\n', begin)) != std::string::npos;
         begin = end + 1, ++stored) {
      const std::string row = rows.substr(begin, end - begin);
      const std::size_t bar = row.find('|');
      ASSERT_NE(bar, std::string::npos) << row;
      const fs::path file = full.path() / row.substr(bar + 1);
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(std::to_string(fs::file_size(file)), row.substr(0, bar)) << file;
    }
    ASSERT_GT(stored, 0u) << out;
    ASSERT_LT(stored, static_cast<std::size_t>(kContacts)) << "the store was meant to fill up";
    std::string count;
    EXPECT_EQ(sqlite(db,
                     "SELECT COUNT(*), SUM(ATTACHMENT = 'T'), SUM(HISTORYID IN (SELECT "
                     "HISTORYID FROM ATTACHMENT)) FROM HISTORY",
                     &count),
              0);
    const std::string each = std::to_string(stored);
    EXPECT_EQ(count, each + "|" + each + "|" + each + "\n");
    EXPECT_EQ(lettersIn(letters).size(), stored);
    // The recipients named as not delivered are exactly those without rows.
    const std::size_t listed = out.find("not delivered: ");
    ASSERT_NE(listed, std::string::npos) << out;
    const std::size_t from = listed + std::string("not delivered: ").size();
    const std::string ids = out.substr(from, out.find('\n', from) - from);
    EXPECT_EQ(static_cast<std::size_t>(std::count(ids.begin(), ids.end(), ',') + 1),
              kContacts - stored)
        << ids;
    std::string recorded;
    EXPECT_EQ(sqlite(db,
                     "SELECT COUNT(*) FROM HISTORY WHERE INSTR(',' || '" + ids +
                         "' || ',', ',' || CONTACTID || ',') > 0",
                     &recorded),
              0);
    EXPECT_EQ(recorded, "0\n");
    fs::remove_all(dir);
  }
}

// Letters moved onto an output folder on another file system that fills up: every
// letter under a final name is whole and has its HISTORY row, no contact without a
// letter has one, the job reports the letters it could not write and lists only those
// it wrote.
TEST(MergeCommandTest, AFullOutputFolderHoldsOnlyWholeLettersAndOnlyTheyAreRecorded) {
  SmallFileSystem full(128 * 1024);
  if (!full.mounted()) GTEST_SKIP() << full.reason();
  const fs::path dir = makeTempDir("merge-full");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 60));
  std::string out;
  ASSERT_EQ(sqlite(db, "UPDATE CONTACT SET DONOTMAIL = 'F', DONOTSOLICIT = 'F'", &out), 0) << out;
  EXPECT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --group 'All Contacts' --to file --history "
                     "--out " +
                     quoted(full.path()),
                 &out),
            2)
      << out;
  EXPECT_NE(out.find("There was an error moving"), std::string::npos) << out;
  const std::set<std::string> letters = lettersIn(full.path());
  ASSERT_FALSE(letters.empty()) << out;
  ASSERT_LT(letters.size(), 60u) << "the folder was meant to fill up";
  EXPECT_EQ(listedLetters(out), letters) << out;
  std::string files;
  for (const std::string& name : letters) files += " " + quoted(full.path() / name);
  std::string read;
  EXPECT_EQ(runCommand("/usr/bin/python3 -c 'import docx, sys; [docx.Document(f) for f in "
                       "sys.argv[1:]]' " +
                           files + " 2>&1",
                       &read),
            0)
      << read;
  std::string rows;
  ASSERT_EQ(sqlite(db,
                   "SELECT C.FIRSTNAME || ' ' || C.LASTNAME FROM HISTORY H JOIN CONTACT C ON "
                   "C.CONTACTID = H.CONTACTID",
                   &rows),
            0)
      << rows;
  std::size_t recorded = 0;
  for (std::size_t start = 0, end; (end = rows.find('\n', start)) != std::string::npos;
       start = end + 1, ++recorded) {
    const std::string person = rows.substr(start, end - start);
    EXPECT_TRUE(std::any_of(letters.begin(), letters.end(), [&](const std::string& name) {
      return name.find("(" + person + ")") != std::string::npos;
    })) << person;
  }
  EXPECT_EQ(recorded, letters.size());
  fs::remove_all(dir);
}

// Ids the database does not hold are named, and nothing is merged.
TEST(MergeCommandTest, ContactIdsTheDatabaseDoesNotHoldAreNamed) {
  const fs::path dir = makeTempDir("merge-unknown");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 5));
  std::string out;
  EXPECT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDXNOSUCH1,CQDX10000001,"
                     "CQDXNOSUCH2 --to file --out " +
                     quoted(dir / "letters"),
                 &out),
            1)
      << out;
  EXPECT_NE(out.find("no contact with the id 'CQDXNOSUCH1'"), std::string::npos) << out;
  EXPECT_NE(out.find("no contact with the id 'CQDXNOSUCH2'"), std::string::npos) << out;
  EXPECT_EQ(out.find("CQDX10000001"), std::string::npos) << out;
  EXPECT_EQ(out.find("table query is empty"), std::string::npos) << out;
  EXPECT_TRUE(lettersIn(dir / "letters").empty());
  // So is a user the CRM does not hold, on both transports.
  for (const char* transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    EXPECT_EQ(host("merge --db " + quoted(db) +
                       " --template 'Contact Letter' --contacts CQDX10000001 --user UNOSUCH "
                       "--transport " +
                       transport + " --out " + quoted(dir / "letters"),
                   &out),
              1)
        << out;
    EXPECT_NE(out.find("no user with the id 'UNOSUCH'"), std::string::npos) << out;
    EXPECT_EQ(out.find("BOF"), std::string::npos) << out;
    EXPECT_TRUE(lettersIn(dir / "letters").empty());
  }
  fs::remove_all(dir);
}

// Two hosts of one user (each with its own machine's folders) merging the same contacts
// at the same moment into one output folder, over one database and its attachment
// store, natively and over HTTP: no letter is replaced in either place, every
// ATTACHMENT row names a stored letter of its own contact, and a later job lists only
// its own letters.
TEST(MergeCommandTest, TwoJobsOfOneUserAtOnceBothKeepTheirLetters) {
  for (const char* transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    const fs::path dir = makeTempDir("merge-twice");
    const fs::path db = dir / "crm.db";
    ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 5));
    std::string out;
    const fs::path letters = dir / "letters";
    auto merge = [&](const std::string& machine) {
      const std::string root = "QDX_ROOT=" + quoted(dir / machine) + " ";
      const std::string qdxhost = quoted(binDir() / "qdxhost");
      EXPECT_EQ(runCommand(root + qdxhost + " register 2>&1", &out), 0) << out;
      return root + qdxhost + " merge --db " + quoted(db) +
             " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002 --to file "
             "--history --attachments --transport " +
             transport + " --out " + quoted(letters) + " >" + quoted(dir / (machine + ".out")) +
             " 2>&1";
    };
    const std::string first = merge("one"), second = merge("two");
    std::string codes;
    ASSERT_EQ(runCommand(
                  first + " & a=$!; " + second + " & b=$!; wait $a; x=$?; wait $b; " + "echo $x $?",
                  &codes),
              0);
    EXPECT_EQ(codes, "0 0\n") << readFile(dir / "one.out") << readFile(dir / "two.out");
    EXPECT_EQ(lettersIn(letters).size(), 4u);
    std::string rows;
    ASSERT_EQ(sqlite(db,
                     "SELECT C.FIRSTNAME || ' ' || C.LASTNAME, A.FILENAME FROM ATTACHMENT A "
                     "JOIN CONTACT C ON C.CONTACTID = A.CONTACTID",
                     &rows),
              0)
        << rows;
    std::set<std::string> stored;
    for (std::size_t start = 0, end; (end = rows.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string row = rows.substr(start, end - start);
      const std::string person = row.substr(0, row.find('|'));
      const fs::path file = dir / "attachments" / row.substr(row.find('|') + 1);
      stored.insert(file);
      EXPECT_NE(docxParagraphs(file).find(person), std::string::npos) << file;
    }
    EXPECT_EQ(stored.size(), 4u) << rows;

    // A later job into the same folder lists its own two letters only.
    const std::set<std::string> before = lettersIn(letters);
    const std::string later = merge("one");
    std::string listing;
    ASSERT_EQ(runCommand(later + "; cat " + quoted(dir / "one.out"), &listing), 0) << listing;
    const std::set<std::string> listed = listedLetters(listing);
    EXPECT_EQ(listed.size(), 2u) << listing;
    for (const std::string& name : listed) {
      EXPECT_FALSE(before.contains(name)) << name;
      EXPECT_TRUE(fs::exists(letters / name)) << name;
    }
    fs::remove_all(dir);
  }
}

// Another program writing into the output folder while a job runs: the job lists the
// letters it placed there and none of the other's files.
TEST(MergeCommandTest, AJobListsOnlyTheLettersItPlacedWhileAnotherWritesBeside) {
  const fs::path dir = makeTempDir("merge-beside");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 5));
  const fs::path letters = dir / "letters";
  fs::create_directories(letters);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int n = 0; !stop; ++n) {
      qdx::test::writeFile(
          letters / ("Contact Letter (Other Writer) " + std::to_string(n % 50) + ".doc"),
          "another's letter " + std::to_string(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::string out;
  const int code = host("merge --db " + quoted(db) +
                            " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002 "
                            "--to file --out " +
                            quoted(letters),
                        &out);
  stop = true;
  writer.join();
  EXPECT_EQ(code, 0) << out;
  const std::set<std::string> listed = listedLetters(out);
  EXPECT_EQ(listed.size(), 2u) << out;
  for (const std::string& name : listed) {
    EXPECT_EQ(name.find("Other Writer"), std::string::npos) << out;
    EXPECT_NE(docxParagraphs(letters / name).find("Dear"), std::string::npos) << name;
  }
  fs::remove_all(dir);
}

// A job killed while it runs leaves its working folders (the engine's job folder and
// the host's own), owner-only; the next job removes them.
TEST(MergeCommandTest, TheNextJobRemovesTheWorkingFoldersOfAKilledJob) {
  const fs::path dir = makeTempDir("merge-killed");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 5));
  const fs::path root = dir / "root";
  ScopedEnv machine("QDX_ROOT", root.c_str());
  std::string out;
  ASSERT_EQ(host("register", &out), 0) << out;
  auto working = [&] {
    std::set<fs::path> folders;
    std::error_code none;
    for (const auto& entry : fs::recursive_directory_iterator(root, none))
      if (entry.path().filename() == ".in-use") folders.insert(entry.path().parent_path());
    return folders;
  };
  const std::string command = "exec " + quoted(binDir() / "qdxhost") + " merge --db " + quoted(db) +
                              " --template 'Contact Letter' --group 'All Contacts' --to file "
                              "--out " +
                              quoted(dir / "letters") + " >/dev/null 2>&1";
  const pid_t job = ::fork();
  ASSERT_GE(job, 0);
  if (job == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Killed as soon as both folders are in use.
  const bool started = waitUntil([&] { return working().size() == 2; });
  ::kill(job, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(job, &status, 0), job);
  ASSERT_TRUE(started);
  const std::set<fs::path> left = working();
  ASSERT_EQ(left.size(), 2u);
  for (const fs::path& folder : left)
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;

  ASSERT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001 --to file --out " +
                     quoted(dir / "letters2"),
                 &out),
            0)
      << out;
  for (const fs::path& folder : left) EXPECT_FALSE(fs::exists(folder)) << folder;
  EXPECT_TRUE(working().empty());
  fs::remove_all(dir);
}

// An output folder too full for any letter: the job reached nobody, and fails, so that
// a script that runs it again on failure reaches no one twice.
TEST(MergeCommandTest, AJobThatPlacedNoLetterFails) {
  SmallFileSystem full(128 * 1024);
  if (!full.mounted()) GTEST_SKIP() << full.reason();
  const fs::path dir = makeTempDir("merge-none");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 2));
  {
    std::ofstream filler(full.path() / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  std::string out;
  EXPECT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002 --to file "
                     "--out " +
                     quoted(full.path()),
                 &out),
            1)
      << out;
  EXPECT_TRUE(lettersIn(full.path()).empty()) << out;
  fs::remove_all(dir);
}

// A job ended by SIGTERM ends by that signal, not with a status of its own: a shell
// reads 143 (128 + 15), which says the job may have delivered to some already.
TEST(MergeCommandTest, AJobEndedBySigtermEndsByTheSignal) {
  const fs::path dir = makeTempDir("merge-terminated");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 5));
  const fs::path letters = dir / "letters";
  const std::string command = "exec " + quoted(binDir() / "qdxhost") + " merge --db " + quoted(db) +
                              " --template 'Contact Letter' --group 'All Contacts' --to file "
                              "--out " +
                              quoted(letters) + " >/dev/null 2>&1";
  const pid_t job = ::fork();
  ASSERT_GE(job, 0);
  if (job == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Ended once it is at work: its output folder is made.
  const bool started = waitUntil([&] { return fs::exists(letters); });
  ::kill(job, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(job, &status, 0), job);
  ASSERT_TRUE(started);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  fs::remove_all(dir);
}

// Jobs killed at random moments, on the embedded database and on PostgreSQL: the
// CRM must agree with what was delivered after each kill.
class MergeKillTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string out;
    if (server()) {
      connection = createPostgresDatabase();
      ScopedEnv env(crmdb::kHostConnectionVariable, utf16ToUtf8(connection).c_str());
      ASSERT_EQ(host("db init --contacts 8", &out), 0) << out;
    } else {
      ASSERT_NO_FATAL_FAILURE(newSampleDatabase(dir / "crm.db", 8));
      connection = crmdb::connectionStringFor(dir / "crm.db");
      dbOption = " --db " + quoted(dir / "crm.db");
    }
    ASSERT_EQ(host("register", &out), 0) << out;
    db = ado::Connection::create();
    db->Open(connection);
    db->Execute(u"UPDATE CONTACT SET DONOTMAIL = 'F'");
    hostConnection = std::make_unique<ScopedEnv>(
        crmdb::kHostConnectionVariable, server() ? utf16ToUtf8(connection).c_str() : nullptr);
  }
  void TearDown() override {
    fs::remove_all(dir);
    // The last killed job's private folder; the next job would have taken it away.
    removeAbandonedFolders(tempFolder(), "qdxhost-merge-");
  }
  bool server() const { return GetParam(); }

  // A sample template merged for every contact with history rows; the output
  // folder follows.
  std::string merge(const std::string& templateName, const std::string& to) const {
    return (binDir() / "qdxhost").string() + " merge" + dbOption + " --template '" + templateName +
           "' --to " + to + " --group 'All Contacts' --history --out ";
  }

  // Runs the job once whole, then 20 times killed at a random moment in the later
  // part of its time (from that fraction of it on), where deliveries happen and rows
  // are written; before is called before each run, check after each kill with the
  // run's output folder.
  void killRepeatedly(const std::string& command, double from, const std::function<void()>& before,
                      const std::function<void(const fs::path&)>& check) {
    std::string out;
    before();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runCommand(command + quoted(dir / "whole") + " 2>&1", &out), 0) << out;
    const double whole =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> moment(from * whole, 1.05 * whole);
    for (int kill = 0; kill < 20; ++kill) {
      db->Execute(u"DELETE FROM HISTORY");
      const fs::path folder = dir / ("run" + std::to_string(kill));
      const std::string after = std::to_string(moment(random));
      SCOPED_TRACE("killed after " + after + " s");
      before();
      runCommand("timeout -s KILL " + after + " " + command + quoted(folder) + " >/dev/null 2>&1");
      check(folder);
    }
  }

  const fs::path dir = makeTempDir("merge-kill");
  std::u16string connection;
  std::string dbOption;
  ado::ConnectionPtr db;
  std::unique_ptr<ScopedEnv> hostConnection;
};

// Every HISTORY row a killed letter job wrote belongs to a letter that is there.
TEST_P(MergeKillTest, AfterAKillEveryHistoryRowHasItsLetter) {
  int recorded = 0;
  killRepeatedly(
      merge("Contact Letter", "file"), 0.5, [] {},
      [&](const fs::path& letters) {
        std::string names;
        std::error_code none;  // a job killed early made no folder
        for (const auto& entry : fs::directory_iterator(letters, none))
          if (entry.path().extension() == ".doc") names += entry.path().filename().string() + "\n";
        auto rs = db->Execute(
            u"SELECT C.FIRSTNAME, C.LASTNAME FROM HISTORY H JOIN CONTACT C ON "
            u"C.CONTACTID = H.CONTACTID");
        for (; !rs->atEOF(); rs->MoveNext(), ++recorded) {
          const std::u16string first = rs->field(0L).Value().toString();
          const std::u16string last = rs->field(1L).Value().toString();
          const std::string person = utf16ToUtf8(first.empty() ? last : first + u" " + last);
          EXPECT_NE(names.find("(" + person), std::string::npos) << person << " in\n" << names;
        }
      });
  std::printf("%d history rows checked after 20 kills\n", recorded);
}

// A killed e-mail job leaves a HISTORY row for every message the relay received,
// and every row it marked completed has its message; a row still pending names a
// message that may or may not have gone out.
TEST_P(MergeKillTest, AfterAKillEverySentMessageHasItsRowAndEveryCompletedRowItsMessage) {
  db->Execute(u"UPDATE CONTACT SET DONOTEMAIL = 'F', EMAIL = 'm' || CONTACTID || '@example.com'");
  int received = 0, completed = 0, pending = 0;
  std::unique_ptr<mail::test::SmtpSink> sink;
  std::unique_ptr<ScopedEnv> relay;
  auto newRelay = [&] {
    relay.reset();
    sink = std::make_unique<mail::test::SmtpSink>();
    relay = std::make_unique<ScopedEnv>("QDX_SMTP_RELAY", sink->url().c_str());
  };
  killRepeatedly(merge("Contact E-mail", "email"), 0.3, newRelay, [&](const fs::path&) {
    std::set<std::string> sent;
    for (const auto& mail : sink->received())
      for (const std::string& to : mail.recipients) sent.insert(to.substr(1, to.size() - 2));
    received += static_cast<int>(sent.size());
    std::set<std::string> rows;
    auto rs = db->Execute(
        u"SELECT C.EMAIL, CASE WHEN H.COMPLETEDDATE IS NULL THEN 0 ELSE 1 END FROM HISTORY H "
        u"JOIN CONTACT C ON C.CONTACTID = H.CONTACTID");
    for (; !rs->atEOF(); rs->MoveNext()) {
      const std::string address = utf16ToUtf8(rs->field(0L).Value().toString());
      rows.insert(address);
      if (rs->field(1L).Value().toInt32() == 1) {
        ++completed;
        EXPECT_TRUE(sent.count(address)) << address << " completed without its message";
      } else {
        ++pending;
      }
    }
    for (const std::string& address : sent)
      EXPECT_TRUE(rows.count(address)) << address << " received without its row";
  });
  std::printf("after 20 kills: %d messages received, %d rows completed, %d pending\n", received,
              completed, pending);
}

INSTANTIATE_TEST_SUITE_P(Databases, MergeKillTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "PostgreSQL" : "Embedded");
                         });

TEST(MergeCommandTest, TheSampleLetterIsFaxedToEachContactWithAFaxNumber) {
  const fs::path dir = makeTempDir("fax");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(newSampleDatabase(db, 20));
  // The spool is the fax service's queue: earlier cases' faxes may still be in it.
  std::set<fs::path> earlier;
  if (fs::exists(faxSpoolDir()))
    for (const auto& job : fs::directory_iterator(faxSpoolDir())) earlier.insert(job.path());
  std::string out;
  // In the sample data the second contact has no fax number.
  ASSERT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002,"
                     "CQDX10000003 --to fax --out " +
                     quoted(dir / "out"),
                 &out),
            2)  // ran, but not every recipient was reached
      << out;
  EXPECT_NE(out.find("(CQDX10000002)\" because a fax number is not defined."), std::string::npos)
      << out;
  std::vector<std::string> numbers;
  for (const auto& job : fs::directory_iterator(faxSpoolDir())) {
    if (earlier.count(job.path())) continue;
    const std::string metadata = readFile(job.path() / "metadata.json");
    const std::size_t at = metadata.find("\"FaxNumber\": \"");
    ASSERT_NE(at, std::string::npos) << metadata;
    numbers.push_back(metadata.substr(at + 14, metadata.find('"', at + 14) - at - 14));
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::string>{"555-41000", "555-41002"}));
  // A job that reached nobody failed: running it again reaches no one twice.
  EXPECT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000002 --to fax --out " +
                     quoted(dir / "out"),
                 &out),
            1)
      << out;
  EXPECT_NE(out.find("not delivered: CQDX10000002"), std::string::npos) << out;
}

// The job prints its own lines only, none of the stand-in's; a name that would read as
// another in a listing (a directional override, a zero-width space) names no letter.
TEST(MergeCommandTest, OverHttpTheLettersComeThroughTheWebServerStandIn) {
  const fs::path dir = makeTempDir("merge-http");
  const fs::path db = dir / "crm.db";
  ASSERT_NO_FATAL_FAILURE(mailableSampleDatabase(db, 5));
  std::string out;
  ASSERT_EQ(sqlite(db,
                   "UPDATE CONTACT SET LASTNAME = LASTNAME || char(8238) || 'fdp' || char(8203) "
                   "WHERE CONTACTID = 'CQDX10000002'",
                   &out),
            0)
      << out;
  std::string names;
  ASSERT_EQ(sqlite(db,
                   "SELECT FIRSTNAME || ' ' || LASTNAME FROM CONTACT WHERE CONTACTID IN "
                   "('CQDX10000001', 'CQDX10000002') ORDER BY CONTACTID",
                   &names),
            0)
      << names;
  const fs::path letters = dir / "letters";
  ASSERT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002 --to file "
                     "--transport http --out " +
                     quoted(letters),
                 &out),
            0)
      << out;
  EXPECT_EQ(out.find("qdxwebserver"), std::string::npos) << out;
  std::string all;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(letters)) {
    ++count;
    const std::string text = docxParagraphs(entry.path());
    all += text;
    const std::string name = entry.path().filename().string();
    for (const char* hiding : {"\u202E", "\u200B"})
      EXPECT_EQ(name.find(hiding), std::string::npos) << name;
  }
  EXPECT_EQ(count, 2);
  for (std::size_t start = 0, end; (end = names.find('\n', start)) != std::string::npos;
       start = end + 1)
    EXPECT_NE(all.find(names.substr(start, end - start)), std::string::npos)
        << names.substr(start, end - start) << " in " << all;
}

}  // namespace
}  // namespace qdx::test
