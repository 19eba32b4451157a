// The editor's insert-field menu against the sample database: the menu file fetched
// from USEROPTIONS or restored from the USEROPTIONDEF default, the old single file
// migrated, broken files set aside, and a click that puts the field into Word.
#include "ui/templates/fields/field_menu.h"

#include <gtest/gtest.h>

#include <QAction>

#include "platform/base/code_page.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/path_mgr.h"
#include "shared/qdx_merge_fields.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/framework/data_mgr.h"
#include "ui/templates/fields/xml_menus.h"

namespace qdx {
namespace {

using test::Transport;

constexpr char16_t kUser[] = u"UMENUTEST001";

using test::readFile;
using test::writeFile;

class FieldMenu : public test::TemplatesData, public ::testing::WithParamInterface<Transport> {
 protected:
  void SetUp() override {
    TemplatesData::SetUp();
    TMMDataMgr().SetbConnectionLost(false);
    dataMgr = std::make_shared<TMMDataMgr>();
    if (GetParam() == Transport::Native) {
      dataMgr->SetTransportType(ttNative);
      dataMgr->SetConnectionStr(crmdb::connectionStringFor(*s_file));
    } else {
      dataMgr->SetTransportType(ttHTTP);
      dataMgr->SetConnectionStr(s_server->url());
      const TCookies cookies = sessionCookies();
      dataMgr->SetCookies(&cookies);
    }
    menus = std::make_unique<TFieldMenus>(nullptr, dataMgr);
    menus->UserID = kUser;
    menus->OnToRowText = [this](const WideString& text) { toRow = text; };
    folder = pathFromWide(GetMailMergeDataPath(kUser));
    // Each case starts as a first use: the suite shares the database and the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      std::filesystem::remove_all(entry.path());
    execute(u"DELETE FROM USEROPTIONS WHERE USERID = 'UMENUTEST001'");
    execute(u"DELETE FROM USEROPTIONDEF WHERE NAME = 'QDXDBMenusBROKEN'");
  }
  void TearDown() override {
    menus.reset();
    TemplatesData::TearDown();
  }

  static void execute(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    connection->Execute(sql);
  }
  static std::u16string optionCount(const std::u16string& name) {
    return scalar(u"SELECT COUNT(*) FROM USEROPTIONS WHERE NAME = '" + name +
                  u"' AND USERID = 'UMENUTEST001' AND CATEGORY = 'MailMerge'");
  }
  std::vector<std::string> captions() const {
    std::vector<std::string> texts;
    for (QAction* action : menus->Menu()->actions())
      texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return texts;
  }

  std::shared_ptr<TMMDataMgr> dataMgr;
  std::unique_ptr<TFieldMenus> menus;
  std::filesystem::path folder;
  WideString toRow;
};

TEST_P(FieldMenu, FirstUseTakesTheUsersStoredMenu) {
  execute(
      u"INSERT INTO USEROPTIONS (OPTIONID, USERID, NAME, CATEGORY, OPTIONVALUE, LOCKED) VALUES "
      u"('0123456789ABCDEF0123456789ABCDEF', 'UMENUTEST001', 'QDXDBMenusCONTACT', 'MailMerge', "
      u"'<?xml version=\"1.0\" encoding=\"utf-8\"?><MENUS><MENU><DISPLAYNAME>Mine &amp; only"
      u"</DISPLAYNAME><MERGEFIELDNAME>\"Contact_Mine\"</MERGEFIELDNAME><QDXMergeField "
      u"name=\"MINE\" calculated=\"false\" formatType=\"0\" formatString=\"\"/></MENU></MENUS>', "
      u"'F')");
  menus->SetMainTable(u"CONTACT");
  EXPECT_TRUE(std::filesystem::exists(folder / "QDXDBMenus_CONTACT.xml"));
  EXPECT_EQ(captions(),
            (std::vector<std::string>{"Mine & only", "-", "More QDX Fields...", "Customize..."}));
  EXPECT_EQ(optionCount(u"QDXDBMenusCONTACT"), u"1");
  EXPECT_TRUE(boxes().empty());
}

TEST_P(FieldMenu, DefaultIsRepairedKeptAsBackupAndStoredForTheUser) {
  // Given in lower case: the file carries it so, the To row asks for the lead's address.
  menus->SetMainTable(u"lead");
  const std::filesystem::path file = folder / "QDXDBMenus_lead.xml";
  EXPECT_EQ(readFile(file).rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><MENUS>", 0), 0u);
  EXPECT_NE(readFile(folder / "QDXDBMenus_lead.BAK.xml").find("windows-1252"), std::string::npos);
  EXPECT_EQ(optionCount(u"QDXDBMenuslead"), u"1");
  EXPECT_EQ(toRow, u"<LEAD_EMAIL>");
  EXPECT_EQ(captions(),
            (std::vector<std::string>{"First Name", "Last Name", "Company", "Soci\xC3\xA9t\xC3\xA9",
                                      "-", "More QDX Fields...", "Customize..."}));
  EXPECT_NE(scalar(u"SELECT OPTIONVALUE FROM USEROPTIONS WHERE USERID = 'UMENUTEST001'")
                .find(u"Soci\u00E9t\u00E9"),
            std::u16string::npos);
  EXPECT_TRUE(boxes().empty());
}

// A menu file in the code page its declaration names: the old single file here, taken
// over for CONTACT and stored for the user.
constexpr char kAnsiMenu[] =
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?><MENUS><MENU><DISPLAYNAME>Soci\xE9t\xE9"
    "</DISPLAYNAME><MERGEFIELDNAME>\"Contact_Soci\xE9t\xE9\"</MERGEFIELDNAME><QDXMergeField "
    "name=\"ACCOUNT\" calculated=\"false\" formatType=\"0\" formatString=\"\"/></MENU></MENUS>";

TEST_P(FieldMenu, MenuFileInItsDeclaredCodePageIsReadAndStoredWhole) {
  writeFile(folder / "QDXDBMenus.xml", kAnsiMenu);
  menus->SetMainTable(u"CONTACT");
  EXPECT_EQ(captions().front(), "Soci\xC3\xA9t\xC3\xA9");
  EXPECT_NE(scalar(u"SELECT OPTIONVALUE FROM USEROPTIONS WHERE USERID = 'UMENUTEST001' AND "
                   u"NAME = 'QDXDBMenusCONTACT'")
                .find(u"<DISPLAYNAME>Soci\u00E9t\u00E9</DISPLAYNAME>"),
            std::u16string::npos);
  EXPECT_TRUE(boxes().empty());

  // Taken back from the database on another workstation, it reads the same.
  std::filesystem::remove(folder / "QDXDBMenus_CONTACT.xml");
  menus->SetMainTable(u"CONTACT");
  EXPECT_EQ(captions().front(), "Soci\xC3\xA9t\xC3\xA9");
}

TEST_P(FieldMenu, MenuFileInAnUnknownEncodingIsSetAsideAndRestored) {
  writeFile(folder / "QDXDBMenus_CONTACT.xml",
            "<?xml version=\"1.0\" encoding=\"x-klingon\"?><MENUS><MENU><DISPLAYNAME>Mine"
            "</DISPLAYNAME></MENU></MENUS>");
  menus->SetMainTable(u"CONTACT");
  EXPECT_NE(readFile(folder / "QDXDBMenus_CONTACT.INVALID.xml").find("x-klingon"),
            std::string::npos);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_TRUE(boxes()[0].starts_with(u"The menu xml in ")) << utf16ToUtf8(boxes()[0]);
  EXPECT_EQ(captions().front(), "First Name");
}

TEST_P(FieldMenu, OldSingleFileBecomesTheContactMenu) {
  writeFile(folder / "QDXDBMenus.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><MENUS><MENU><DISPLAYNAME>Old"
            "</DISPLAYNAME></MENU></MENUS>");
  menus->SetMainTable(u"LEAD");
  EXPECT_FALSE(std::filesystem::exists(folder / "QDXDBMenus.xml"));
  EXPECT_NE(readFile(folder / "QDXDBMenus_CONTACT.xml").find("Old"), std::string::npos);
  EXPECT_EQ(optionCount(u"QDXDBMenusCONTACT"), u"1");
  // The lead menu still came from the database.
  EXPECT_TRUE(std::filesystem::exists(folder / "QDXDBMenus_LEAD.xml"));
  EXPECT_EQ(optionCount(u"QDXDBMenusLEAD"), u"1");
}

TEST_P(FieldMenu, BrokenFileIsSetAsideUnderTheNextFreeNameAndRestored) {
  writeFile(folder / "QDXDBMenus_CONTACT.xml", "<MENUS><MENU>");
  writeFile(folder / "QDXDBMenus_CONTACT.INVALID.xml", "earlier");
  menus->SetMainTable(u"CONTACT");
  EXPECT_EQ(readFile(folder / "QDXDBMenus_CONTACT.INVALID(2).xml"), "<MENUS><MENU>");
  EXPECT_EQ(readFile(folder / "QDXDBMenus_CONTACT.INVALID.xml"), "earlier");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(utf16ToUtf8(boxes()[0]), "The menu xml in " +
                                         (folder / "QDXDBMenus_CONTACT.xml").string() +
                                         " is invalid. The menu will be restored to its default.");
  EXPECT_EQ(captions().front(), "First Name");
}

TEST_P(FieldMenu, DefaultThatDoesNotParseIsRestoredOnceThenOnlyFixedEntries) {
  execute(
      u"INSERT INTO USEROPTIONDEF (NAME, CATEGORY, DEFVALUE) VALUES ('QDXDBMenusBROKEN', "
      u"'MailMerge', '<MENUS><MENU>')");
  menus->SetMainTable(u"BROKEN");
  EXPECT_EQ(captions(), (std::vector<std::string>{"-", "More QDX Fields...", "Customize..."}));
  EXPECT_TRUE(std::filesystem::exists(folder / "QDXDBMenus_BROKEN.INVALID.xml"));
  EXPECT_EQ(optionCount(u"QDXDBMenusBROKEN"), u"0");
  // Each restore says why the default could not be taken.
  const std::u16string file = wideFromPath(folder / "QDXDBMenus_BROKEN.xml");
  ASSERT_EQ(boxes().size(), 3u);
  for (const std::size_t i : {0u, 2u})
    EXPECT_TRUE(boxes()[i].starts_with(u"The menu xml could not be loaded. The menu xml file " +
                                       file + u" failed to load: reason="))
        << utf16ToUtf8(boxes()[i]);
  EXPECT_TRUE(boxes()[1].starts_with(u"The menu xml in " + file + u" is invalid."));
}

TEST_P(FieldMenu, MainTableWithoutADefaultSaysSoAndKeepsTheFixedEntries) {
  menus->SetMainTable(u"NODEFAULT");
  EXPECT_EQ(boxes(), std::vector<std::u16string>{u"Unable to locate default XML for Insert QDX "
                                                 u"Field menu for this main table: NODEFAULT"});
  EXPECT_EQ(captions(), (std::vector<std::string>{"-", "More QDX Fields...", "Customize..."}));
  EXPECT_FALSE(std::filesystem::exists(folder / "QDXDBMenus_NODEFAULT.xml"));
  EXPECT_EQ(optionCount(u"QDXDBMenusNODEFAULT"), u"0");
}

TEST_P(FieldMenu, MainTableThatIsNoPlainNameIsRefused) {
  menus->SetMainTable(u"CONTACT");
  for (const char16_t* table : {u"../x", u"CONTACT'--", u"A B"}) {
    prompt_script::clear();
    menus->SetMainTable(table);
    EXPECT_EQ(menus->MainTable(), u"CONTACT");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].starts_with(u"The main table")) << utf16ToUtf8(boxes()[0]);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "QDXDBMenus_.._x.xml"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}

INSTANTIATE_TEST_SUITE_P(Transports, FieldMenu, ::testing::ValuesIn(test::kBothTransports));

// A click inserts the entry's field into Word; an entry without one inserts nothing.
class FieldMenuClick : public FieldMenu {
 protected:
  void SetUp() override {
    FieldMenu::SetUp();
    ASSERT_TRUE(SUCCEEDED(apartment.result()));  // S_FALSE: a library loaded earlier holds it
    std::string out;
    ASSERT_EQ(test::registerServer(test::libDir() / "qdxword.so", &out), 0) << out;
    word = createInstanceByName(u"Word.Application").query<IDispatch>();
    menus->Document = LateBound(word).object(u"Documents").call(u"Add").toDispatch();
  }
  void TearDown() override {
    if (word) LateBound(word).call(u"Quit");
    FieldMenu::TearDown();
  }
  QAction* entry(const QString& caption) {
    for (QAction* action : menus->Menu()->actions())
      if (action->text() == caption) return action;
    return nullptr;
  }
  int fieldCount() { return LateBound(menus->Document).object(u"Fields").get(u"Count").toInt32(); }

  ComApartment apartment;
  ComPtr<IDispatch> word;
};

TEST_P(FieldMenuClick, PicksTheFieldIntoTheDocument) {
  menus->SetMainTable(u"CONTACT");
  entry("First Name")->trigger();
  ASSERT_EQ(fieldCount(), 1);
  TQDXMergeField field;
  field.CodeText = LateBound(menus->Document)
                       .object(u"Fields")
                       .object(u"Item", {Variant(1)})
                       .object(u"Code")
                       .get(u"Text")
                       .toString();
  TQDXMergeFields::ReadField(field);
  EXPECT_EQ(field.Caption, u"Contact_First Name");
  EXPECT_EQ(field.Name, u"FIRSTNAME");
  EXPECT_EQ(field.Source, u"CONTACT");

  writeFile(folder / "QDXDBMenus_CONTACT.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><MENUS><MENU><DISPLAYNAME>Bare"
            "</DISPLAYNAME><MERGEFIELDNAME>\"Bare\"</MERGEFIELDNAME></MENU></MENUS>");
  menus->BuildFieldMenu();
  prompt_script::clear();
  entry("Bare")->trigger();
  EXPECT_EQ(fieldCount(), 1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0],
            u"The menu item \"Bare\" does not describe a merge field; nothing was inserted.");
}

TEST_P(FieldMenuClick, AnEntryOfAMenuInAnotherCodePageInsertsItsFieldWhole) {
  writeFile(folder / "QDXDBMenus_CONTACT.xml", kAnsiMenu);
  menus->SetMainTable(u"CONTACT");
  QAction* societe = entry(QString::fromUtf8("Soci\xC3\xA9t\xC3\xA9"));
  ASSERT_NE(societe, nullptr);
  societe->trigger();
  ASSERT_EQ(fieldCount(), 1);
  TQDXMergeField field;
  field.CodeText = LateBound(menus->Document)
                       .object(u"Fields")
                       .object(u"Item", {Variant(1)})
                       .object(u"Code")
                       .get(u"Text")
                       .toString();
  TQDXMergeFields::ReadField(field);
  EXPECT_EQ(field.Caption, u"Contact_Soci\u00E9t\u00E9");
}

INSTANTIATE_TEST_SUITE_P(Native, FieldMenuClick, ::testing::Values(Transport::Native));

}  // namespace
}  // namespace qdx
