// qdxhost's windowed commands end to end, offscreen, the windows worked by scripted
// presses: a merge with the library's windows stopped by Cancel in its progress
// window, and the address-type question answered and printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/test_support.h"

namespace qdx::test {
namespace {

namespace fs = std::filesystem;

class GuiCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = makeTempDir("gui");
    db = dir / "crm.db";
    std::string out;
    ASSERT_EQ(runProgram("qdxhost", "db init " + quoted(db), &out), 0) << out;
    ASSERT_EQ(runProgram("qdxhost", "register", &out), 0) << out;
  }
  // The programs show their windows offscreen; message boxes take their default button.
  ScopedEnv m_platform{"QT_QPA_PLATFORM", "offscreen"};
  ScopedEnv m_prompts{"QDX_PROMPTS", "scripted"};
  fs::path dir, db;
};

TEST_F(GuiCommand, CancelInTheProgressWindowStopsTheMerge) {
  const fs::path letters = dir / "letters";
  // Earlier cases' jobs may have kept files of theirs (a fax sent, a letter kept).
  const std::set<std::string> earlier = jobWorkingFiles();
  std::string out;
  // The address type is answered with OK, then Cancel is pressed at the next progress
  // message; the engine's confirmation takes its default, Yes.
  EXPECT_EQ(runProgram("qdxhost",
                       "merge --gui --db " + quoted(db) +
                           " --template 'Contact Letter' --group 'Texas Contacts' "
                           "--to file --out " +
                           quoted(letters) + " --press cmdOk,BTN_CANCEL",
                       &out),
            1)
      << out;
  EXPECT_NE(out.find("progress: Cancel pressed"), std::string::npos) << out;
  EXPECT_NE(out.find("error 535"), std::string::npos) << out;
  for (const auto& entry : fs::directory_iterator(letters))
    EXPECT_NE(entry.path().extension(), ".doc") << entry.path();
  // Stopped during its fill, the job still removes the recipients' data it had written.
  EXPECT_EQ(jobWorkingFiles(), earlier);
}

TEST_F(GuiCommand, EachWindowsAnswerIsPrinted) {
  std::string account;
  ASSERT_EQ(runCommand("sqlite3 " + quoted(db) +
                           " \"SELECT ACCOUNTID FROM CONTACT WHERE ACCOUNTID IS NOT NULL ORDER BY "
                           "CONTACTID LIMIT 1\"",
                       &account),
            0)
      << account;
  account.erase(account.find_last_not_of(" \n") + 1);
  std::string contact;
  ASSERT_EQ(
      runCommand("sqlite3 " + quoted(db) + " \"SELECT MIN(CONTACTID) FROM CONTACT\"", &contact), 0)
      << contact;
  contact.erase(contact.find_last_not_of(" \n") + 1);
  std::string largeLabels;
  ASSERT_EQ(runCommand("sqlite3 " + quoted(db) +
                           " \"SELECT PLUGINID FROM PLUGIN WHERE NAME = 'Large Address Labels (2 "
                           "x 7)'\"",
                       &largeLabels),
            0)
      << largeLabels;
  largeLabels.erase(largeLabels.find_last_not_of(" \n") + 1);
  // Every window's answer, and its status: 0 for what the window was asked, 1 for a
  // window cancelled, as a script reads the run.
  struct Case {
    std::string args;
    int status;
    std::string printed;
  };
  const Case cases[] = {
      {"address-type --press rbShip,cmdOk", 0, "address: shipping"},
      {"select-printer --press cmdCancel", 1, "canceled"},
      {"select-name --account " + account + " --press cmdMerge", 0, "contact: "},
      {"select-name --account " + account + " --press cmdCancel", 1, "canceled"},
      {"select-names --group 'Texas Contacts' --press btnOK", 0, "no recipients"},
      {"select-names --group 'Texas Contacts' --press btnCancel", 1, "canceled"},
      // A group's name is found in any case, as the dialog finds stored names.
      {"select-names --group 'texas CONTACTS' --press btnOK", 0, "no recipients"},
      {"select-names --group 'No Such Group'", 1, "no contact group named 'No Such Group'"},
      {"addressbook --mode 5 --press BTN_WELL0,BTN_OK", 0, "CC: Admin Administrator <"},
      {"addressbook --mode 6 --press BTN_CANCEL", 1, "Cancelled."},
      {"addressbook --mode 9", 2, "--mode takes 4 (From), 5 (CC and BCC) or 6 (Reply To)"},
      // WinFax's own dialog opens from the fax options (Send is queued behind it) and its
      // options come back.
      {"faxoptions --provider {078DD899-3083-435B-9FAE-802431BE52C1} "
       "--press BTN_FAX_SCHEDULE,cmdOk,BTN_OK",
       0, "job options: <"},
      {"faxoptions --press cmdCancel", 1, "canceled"},
      {"templates --press btnCancel", 1, "canceled"},
      {"library --press BTN_CANCEL", 1, "canceled"},
      {"labels --contact " + contact + " --press BTN_CANCEL", 1, "closed: Cancel"},
      // Labels go to the CRM client's report engine: the host says it was handed them.
      {"labels --contact " + contact + " --layout 'Address Labels (3 x 10)' --press BTN_PRINT", 0,
       "closed: print request handed to the host"},
      // A layout's name is found in any case.
      {"labels --contact " + contact + " --layout 'LARGE address labels (2 X 7)' --press BTN_PRINT",
       0, "print: layout " + largeLabels + "\n"},
      // One contact's e-mail template without an e-mail system goes to a file: the
      // follow-up is confirmed with its default, its reminder asked, and the engine
      // gets the contact's data from the host.
      {"mailmerge --create-document '' " + contact +
           " CONTACT 'Contact:Contact E-mail' --press CheckBoxFollowUp,BTN_MERGE",
       0, "alarm lead: meeting for ADMIN"},
      {"mailmerge --create-document '' " + contact +
           " CONTACT 'Contact:Contact E-mail' --press BTN_MERGE",
       0, "merged documents in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(runProgram("qdxhost", "gui " + c.args + " --db " + quoted(db), &out), c.status)
        << out;
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
  }
  // --screenshot saves the first window and cancels it: the picture was the run's
  // work, so the cancel that ends it is no failure.
  for (const std::string& command :
       {std::string("address-type"), "mailmerge --contact " + contact}) {
    SCOPED_TRACE(command);
    const fs::path shot = dir / "shot.png";
    std::string out;
    ASSERT_EQ(runProgram("qdxhost",
                         "gui " + command + " --db " + quoted(db) + " --screenshot " + quoted(shot),
                         &out),
              0)
        << out;
    EXPECT_NE(out.find("canceled"), std::string::npos) << out;
    EXPECT_GT(fs::file_size(shot), 0u);
    fs::remove(shot);
  }
}

// The template manager through its object: the picked template's name and its id as
// the database holds it; without a pick, Cancel tells the host nothing.
TEST_F(GuiCommand, TemplatesPrintsTheChosenTemplateAndItsPluginId) {
  std::string id;
  ASSERT_EQ(runCommand("sqlite3 " + quoted(db) +
                           " \"SELECT PLUGINID FROM PLUGIN WHERE NAME = 'Contact Letter'\"",
                       &id),
            0)
      << id;
  id.erase(id.find_last_not_of(" \n") + 1);
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(id.find('\n'), std::string::npos) << "one template of the name: " << id;
  std::string out;
  EXPECT_EQ(
      runProgram("qdxhost",
                 "gui templates --select 'Contact Letter' --press btnOK --db " + quoted(db), &out),
      0)
      << out;
  EXPECT_NE(out.find("template selected: Contact Letter " + id), std::string::npos) << out;
  EXPECT_NE(out.find("chosen: Contact Letter PLUGINID " + id), std::string::npos) << out;

  std::string canceled;
  EXPECT_EQ(runProgram("qdxhost", "gui templates --press btnCancel --db " + quoted(db), &canceled),
            1)
      << canceled;
  EXPECT_NE(canceled.find("canceled"), std::string::npos) << canceled;
  EXPECT_EQ(canceled.find("template selected"), std::string::npos) << canceled;
}

// The framer in the host's window: shot and closed unchanged, the file not saved.
TEST_F(GuiCommand, WordShowsADocumentInTheFramerAndTellsWhetherItWasSaved) {
  const fs::path letter = dir / "letter.dot";
  std::string out;
  ASSERT_EQ(runCommand("sqlite3 " + quoted(db) + " \"SELECT writefile('" + letter.string() +
                           "', DATA) FROM PLUGIN WHERE NAME = 'Contact Letter'\"",
                       &out),
            0)
      << out;
  const fs::path shot = dir / "word.png";
  ASSERT_EQ(runProgram("qdxhost",
                       "gui word " + quoted(letter) + " --db " + quoted(db) + " --screenshot " +
                           quoted(shot),
                       &out),
            0)
      << out;
  EXPECT_NE(out.find("not saved " + letter.string()), std::string::npos) << out;
  EXPECT_GT(fs::file_size(shot), 0u);

  // A merged letter's title keeps the time stamp out of a right-to-left name's run.
  const fs::path merged =
      dir / "Contact Letter (\u0645\u0631\u064a\u0645 (2)) 11.30.42 2026-12-18.doc";
  fs::copy_file(letter, merged);
  const fs::path mergedShot = dir / "merged.png";
  ASSERT_EQ(runProgram("qdxhost",
                       "gui word " + quoted(merged) + " --db " + quoted(db) + " --screenshot " +
                           quoted(mergedShot),
                       &out),
            0)
      << out;
  EXPECT_NE(readFile(dir / "merged.txt")
                .find("\"Contact Letter (\u2068\u0645\u0631\u064a\u0645 (2)\u2069) "
                      "\u206811.30.42 2026-12-18\u2069.doc\""),
            std::string::npos)
      << readFile(dir / "merged.txt");
  EXPECT_NE(
      runProgram("qdxhost", "gui word " + quoted(dir / "none.dot") + " --db " + quoted(db), &out),
      0);
  EXPECT_NE(out.find("no file"), std::string::npos) << out;
}

// A scripted run never waits for ever: a name no window has, a button that stays
// disabled and an id the database lacks each end it with a message and a failure; a
// message box is pressed by its button's text; each command prints its own usage.
TEST_F(GuiCommand, ScriptedRunsEndWithAReasonAndNeverWaitForEver) {
  struct Case {
    std::string args;
    int status;
    std::string printed;
  };
  const Case cases[] = {
      {"mailmerge --create-document '' PNOSUCHGROUP GROUP 'Contact:Contact Letter' --press "
       "BTN_MERGE",
       1, "no group with the id 'PNOSUCHGROUP'"},
      {"mailmerge --create-document '' CNOSUCH CONTACT 'Contact:Contact Letter' --press BTN_MERGE",
       1, "no contact with the id 'CNOSUCH'"},
      // A template named as "family:name" is told by its name.
      {"mailmerge --create-document '' CQDX10000001 CONTACT 'Contact:No Such Letter' --press "
       "BTN_MERGE",
       1, "no template named 'No Such Letter' in the family 'Contact'"},
      // A name no window can have is told before any window opens.
      {"address-type --press NOSUCHBUTTON", 2,
       "--press: no window has a button or command 'NOSUCHBUTTON'"},
      // One that another window has is pressed in none of these.
      {"address-type --press btnOK", 1, "never pressed, no window had them: btnOK"},
      // Merge stays disabled until a template is chosen.
      {"mailmerge --press BTN_MERGE", 1, "'BTN_MERGE' stayed disabled"},
      {"address-type --press rbShip,cmdOk,btnOK", 1, "never pressed, no window had them: btnOK"},
      {"select-name --account NOSUCH", 1, "no account with the id 'NOSUCH'"},
      // A file the library does not hold is not chosen by opening the window without it.
      {"library --select 'No Such File.pdf'", 1,
       "no file of the library is named 'No Such File.pdf'"},
      {"select-name --help", 0, "usage: qdxhost gui select-name"},
      {"select-name --account", 2, "usage: qdxhost gui select-name"},
      // A fax provider no class answers for is named before any window opens.
      {"faxoptions --provider '{0D7A11E5-0000-4000-8000-00000000F00D}'", 1,
       "no fax provider is registered with the class id {0D7A11E5-0000-4000-8000-00000000F00D}"},
      {"faxoptions --provider NOTACLASSID", 2, "--provider is a class id"},
      // The dialog's own provider option is refused the same way, before it is stored.
      {"mailmerge --contact CQDX10000001 --fax-provider "
       "'{00000000-0000-0000-0000-000000000000}'",
       1, "no fax provider is registered with the class id {00000000-0000-0000-0000-000000000000}"},
      {"mailmerge --fax-provider NOTACLASSID", 2, "--fax-provider is a class id"},
      // A picture that cannot be saved fails the run that was made for it.
      {"address-type --screenshot " + quoted(dir / "no such folder" / "shot.png"), 1,
       "could not save"},
      // A choice the window does not offer ends the run before its OK is pressed.
      {"templates --select 'No Such Letter' --press btnOK", 1,
       "no template named 'No Such Letter'"},
      // An output or a record type the dialog does not know is a wrong argument: it
      // would merge as the template says and record it.
      {"mailmerge --create-document NOSUCHOUT CQDX10000001 CONTACT 'Contact:Contact Letter' "
       "--press BTN_MERGE",
       2, "TYPE is PRINTER, FAX, EMAIL or ''"},
      {"mailmerge --create-document '' CQDX10000001 NOSUCHTYPE 'Contact:Contact Letter' "
       "--press BTN_MERGE",
       2, "ENTITY-TYPE is CONTACT, LEAD, OPPORTUNITY or GROUP"},
      // Every name is checked before the dialog opens: one after Merge would otherwise
      // fail the run once the letter was delivered, and a script that runs it again on
      // failure would deliver it twice.
      {"mailmerge --create-document '' CQDX10000001 CONTACT 'Contact:Contact Letter' "
       "--press BTN_MERGE,NoSuchButton",
       2, "--press: no window has a button or command 'NoSuchButton'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(runProgram("qdxhost", "gui " + c.args + " --db " + quoted(db), &out), c.status)
        << out;
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    for (const char* done : {"merged documents in", "chosen:", "inserted:"})
      EXPECT_EQ(out.find(done), std::string::npos) << out;
  }
  std::string history;
  ASSERT_EQ(runCommand("sqlite3 " + quoted(db) + " \"SELECT COUNT(*) FROM HISTORY\"", &history), 0)
      << history;
  EXPECT_EQ(history, "0\n") << "no case merged, so none recorded a letter";
  std::string stored;
  ASSERT_EQ(runCommand("sqlite3 " + quoted(db) +
                           " \"SELECT COUNT(*) FROM USEROPTIONS WHERE NAME = 'FaxProvider'\"",
                       &stored),
            0)
      << stored;
  EXPECT_EQ(stored, "0\n") << "a refused provider is not stored";
  // Message boxes as a user sees them: Help says there is no help, OK closes the box,
  // and the dialog's Cancel is reached after it.
  ScopedEnv shown{"QDX_PROMPTS", nullptr};
  std::string out;
  // A dialog cancelled merges nothing: the run fails, as merge --gui's does.
  EXPECT_EQ(runProgram("qdxhost", "gui mailmerge --press BTN_HELP,OK,BTN_CANCEL --db " + quoted(db),
                       &out),
            1)
      << out;
  EXPECT_NE(out.find("canceled"), std::string::npos) << out;
  // Without scripted prompts too, an unknown fax provider waits for nobody.
  EXPECT_EQ(runProgram("qdxhost",
                       "gui faxoptions --provider '{0D7A11E5-0000-4000-8000-00000000F00D}' --db " +
                           quoted(db),
                       &out),
            1)
      << out;
  EXPECT_NE(out.find("no fax provider is registered"), std::string::npos) << out;
  // A form left waiting for a name it does not have is closed after a few seconds.
  EXPECT_EQ(runProgram("qdxhost", "gui address-type --press btnOK --db " + quoted(db), &out), 1)
      << out;
  EXPECT_NE(out.find("no button or command 'btnOK' in the window"), std::string::npos) << out;
}

// merge --gui checks its presses before the job starts: a name no window has is
// named, and nothing is delivered.
TEST_F(GuiCommand, AMergeWithWindowsNamesAPressItCannotMakeBeforeItStarts) {
  const fs::path letters = dir / "letters";
  std::string out;
  EXPECT_EQ(runProgram("qdxhost",
                       "merge --gui --db " + quoted(db) +
                           " --template 'Contact Letter' --contacts CQDX10000001 --out " +
                           quoted(letters) + " --press cmdOk,NOSUCH",
                       &out),
            2)
      << out;
  EXPECT_NE(out.find("--press: no window has a button or command 'NOSUCH'"), std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(letters)) << out;
}

// The letters a merge from the dialog lists are its own, not those earlier jobs left
// in the same folder.
TEST_F(GuiCommand, AMergeListsOnlyTheLettersItWrote) {
  const std::string merge =
      "gui mailmerge --create-document '' CQDX10000001 CONTACT "
      "'Contact:Contact Letter' --press BTN_MERGE --db " +
      quoted(db);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    std::string out;
    ASSERT_EQ(runProgram("qdxhost", merge, &out), 0) << out;
    const std::size_t listed = out.find("merged documents in ");
    ASSERT_NE(listed, std::string::npos) << out;
    int letters = 0;
    for (std::size_t at = out.find('\n', listed);
         at != std::string::npos && out.compare(at + 1, 2, "  ") == 0; at = out.find('\n', at + 1))
      ++letters;
    EXPECT_EQ(letters, 1) << out;
    // Only the host's own lines: no trace of its answers, no notice from Qt's platform.
    for (const char* stray : {"leaders:", "raise()", "propagateSizeHints"})
      EXPECT_EQ(out.find(stray), std::string::npos) << stray << " in\n" << out;
  }
}

// A provider id stored before it was checked (or whose provider was removed since)
// stands between the user and no other output: the merge to a file goes on.
TEST_F(GuiCommand, AUserWhoseStoredFaxProviderIsUnknownStillMerges) {
  std::string out;
  ASSERT_EQ(runCommand("sqlite3 " + quoted(db) +
                           " \"INSERT INTO USEROPTIONS (OPTIONID, USERID, NAME, CATEGORY, "
                           "OPTIONVALUE, LOCKED) VALUES ('QFAXOPTION1', 'ADMIN', 'FaxProvider', "
                           "'General', '{00000000-0000-0000-0000-000000000000}', 'F')\" 2>&1",
                       &out),
            0)
      << out;
  // Boxes as a user sees them: none may stand in the way.
  ScopedEnv shown{"QDX_PROMPTS", nullptr};
  EXPECT_EQ(runProgram("qdxhost",
                       "gui mailmerge --create-document '' CQDX10000001 CONTACT "
                       "'Contact:Contact Letter' --press BTN_MERGE --db " +
                           quoted(db),
                       &out),
            0)
      << out;
  EXPECT_NE(out.find("merged documents in "), std::string::npos) << out;
  EXPECT_EQ(out.find("The Fax Provider has not been defined."), std::string::npos) << out;
}

// A window opened by another gets its names, and the one that opened it the rest once
// it is gone: the editor opened from the template manager is saved and closed, then
// the manager is cancelled.
TEST_F(GuiCommand, PressesFollowTheWindowsThatOpenAndClose) {
  std::string out;
  EXPECT_EQ(runProgram("qdxhost",
                       "gui templates --select 'Contact Letter' --press "
                       "actEdit,cmdSaveAndClose,btnCancel --db " +
                           quoted(db),
                       &out),
            1)
      << out;
  EXPECT_NE(out.find("canceled"), std::string::npos) << out;
}

// Another user's save lands right after the editor's own Save (a trigger stands for
// them), so Save and Close is refused and says so in a box: the editor is closed once
// without saving again, and the run ends with the failure; the other user's version is
// the one kept.
TEST_F(GuiCommand, AScriptedSaveRefusedForAnotherUsersSaveEndsTheRunAndKeepsTheirs) {
  std::string out;
  ASSERT_EQ(runCommand("sqlite3 " + quoted(db) +
                           " \"CREATE TRIGGER OTHER_USER AFTER UPDATE OF VERSION ON PLUGIN "
                           "WHEN NEW.NAME = 'Contact Letter' AND NEW.VERSION < 7 BEGIN "
                           "UPDATE PLUGIN SET VERSION = 7 WHERE "
                           "PLUGINID = NEW.PLUGINID; END\" 2>&1",
                       &out),
            0)
      << out;
  // Boxes as a user sees them: the refusal's OK is pressed like any button.
  ScopedEnv shown{"QDX_PROMPTS", nullptr};
  EXPECT_EQ(runProgram("qdxhost",
                       "gui templates --select 'Contact Letter' --press "
                       "actEdit,cmdSave,cmdSaveAndClose,OK --db " +
                           quoted(db),
                       &out),
            1)
      << out;
  EXPECT_EQ(out.find("no button or command 'OK'"), std::string::npos) << out;
  // The refused editor keeps the user's changes: closed once by the script (its
  // question answered No, the default), it stays, and is left.
  EXPECT_NE(out.find("the window 'Letter Editor' waits, and no press is left"), std::string::npos)
      << out;
  EXPECT_NE(out.find("the window 'Letter Editor' stays open when closed; left"), std::string::npos)
      << out;
  std::string version;
  ASSERT_EQ(runCommand("sqlite3 " + quoted(db) +
                           " \"SELECT VERSION FROM PLUGIN WHERE NAME = 'Contact Letter'\"",
                       &version),
            0)
      << version;
  EXPECT_EQ(version, "7\n") << "the other user's save stays";
}

// Templates named in other scripts are found by "family:name" in any case, and merge.
TEST_F(GuiCommand, ATemplateNamedInAnyScriptIsFoundByNameAndMerges) {
  std::string out;
  int n = 0;
  for (const char* name : {"Café", "Письмо", "Żółć", "Gruß"})
    ASSERT_EQ(runCommand("sqlite3 " + quoted(db) +
                             " \"INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, TEMPLATE, "
                             "DATACODE, DATA) SELECT 'QSCRIPT0000" +
                             std::to_string(++n) + "', '" + name +
                             "', FAMILY, TYPE, TEMPLATE, DATACODE, DATA FROM PLUGIN WHERE NAME = "
                             "'Contact E-mail'\" 2>&1",
                         &out),
              0)
        << out;
  std::string contact;
  ASSERT_EQ(
      runCommand("sqlite3 " + quoted(db) + " \"SELECT MIN(CONTACTID) FROM CONTACT\"", &contact), 0)
      << contact;
  contact.erase(contact.find_last_not_of(" \n") + 1);
  for (const char* asked : {"Contact:Café", "contact:ПИСЬМО", "CONTACT:żółć", "contact:GRUSS"}) {
    SCOPED_TRACE(asked);
    EXPECT_EQ(runProgram("qdxhost",
                         "gui mailmerge --create-document '' " + contact + " CONTACT '" + asked +
                             "' --press BTN_MERGE --db " + quoted(db),
                         &out),
              0)
        << out;
    EXPECT_NE(out.find("merged documents in "), std::string::npos) << out;
    EXPECT_EQ(out.find("could not be found"), std::string::npos) << out;
  }
  // The template manager's --select finds them by the same rule ("ß" is "SS" upper-cased).
  for (const auto& [asked, stored] : {std::pair{"GRUSS", "Gruß"}, std::pair{"письмо", "Письмо"}}) {
    SCOPED_TRACE(asked);
    EXPECT_EQ(runProgram("qdxhost",
                         std::string("gui templates --select '") + asked + "' --press btnOK --db " +
                             quoted(db),
                         &out),
              0)
        << out;
    EXPECT_NE(out.find(std::string("chosen: ") + stored + " PLUGINID QSCRIPT"), std::string::npos)
        << out;
  }
}

// merge --gui on a server database: the windows hold no database file of their own and
// read the CRM as the job does.
TEST_F(GuiCommand, AMergeWithWindowsRunsOnAServerDatabase) {
  ScopedEnv server(crmdb::kHostConnectionVariable, utf16ToUtf8(createPostgresDatabase()).c_str());
  std::string out;
  ASSERT_EQ(runProgram("qdxhost", "db init --contacts 2", &out), 0) << out;
  const fs::path letters = dir / "letters";
  // The address type is answered with OK.
  ASSERT_EQ(runProgram("qdxhost",
                       "merge --gui --template 'Contact Letter' --contacts CQDX10000001 --out " +
                           quoted(letters) + " --press cmdOk",
                       &out),
            0)
      << out;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(letters))
    count += entry.path().extension() == ".doc";
  EXPECT_EQ(count, 1) << out;
}

}  // namespace
}  // namespace qdx::test
