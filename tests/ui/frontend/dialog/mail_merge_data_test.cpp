// The main mail-merge dialog's "Merge With" choices on the sample database, directly
// and through qdxwebserver: the groups a record type lists, the groups of a main
// table, the first record of each choice, the account and opportunity presets, ids
// that carry quotes or format marks, and Count against an independent count.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <set>
#include <sstream>

#include "host/crmdb/sample_groups.h"
#include "platform/ado/command.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/params_util.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "tests/ui/frontend/host_answers_fixture.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/count.h"
#include "ui/frontend/dialog/form_mail_merge.h"

namespace qdx {
namespace {

using test::Transport;

class MailMergeData : public test::DataDialogs {
 protected:
  void SetUp() override {
    DataDialogs::SetUp();
    // Params bags and the leaders table come from the libraries, as the host's do.
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
    // The first output asks the default fax provider whether it can send.
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXFaxW.so"), S_OK);
    m_db = ado::Connection::create();
    m_db->Open(crmdb::connectionStringFor(*s_file));
    m_sink = makeObject<EventSink>(guiw::DIID_IMailMergeEvents, [this](const DispatchEvent& e) {
      return test::answerLeadersAndGroups(*m_db, e);
    });
  }
  void TearDown() override {
    test::removeClassRegistrations();
    DataDialogs::TearDown();
  }

  // The dialog as the MailMerge object sets it up for a record of the given type.
  std::unique_ptr<TFormMailMerge> dialog(Transport transport, const char16_t* type = u"Contact") {
    auto form = std::make_unique<TFormMailMerge>();
    connect(*form, transport);
    form->UserID = u"ADMIN";
    form->EventSinkProvider = [this](std::u16string_view) {
      return ComPtr<IDispatch>(static_cast<IDispatch*>(m_sink.get()));
    };
    form->SetCurrentEntityType(type);
    form->InitializeWindow();
    // Shown, as the object shows it before a template applies its main table.
    form->show();
    return form;
  }

  static std::string boxTexts() {
    std::string all;
    for (const auto& t : boxes()) all += utf16ToUtf8(t) + "\n";
    return all;
  }
  static std::u16string scalar(const std::u16string& sql) {
    const auto rs = query(sql);
    return rs->atEOF() ? std::u16string() : rs->field(0L).Value().toString();
  }
  static std::set<std::u16string> column(const std::u16string& sql) {
    std::set<std::u16string> values;
    for (auto rs = query(sql); !rs->atEOF(); rs->MoveNext())
      values.insert(rs->field(0L).Value().toString());
    return values;
  }
  static std::u16string groupID(const char16_t* name) {
    return scalar(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE TYPE = 8 AND NAME = '" +
                  std::u16string(name) + u"'");
  }
  static std::set<std::u16string> texasContacts() {
    return column(
        u"SELECT C.CONTACTID FROM CONTACT C JOIN ADDRESS A ON A.ADDRESSID = C.ADDRESSID "
        u"WHERE A.STATE = 'TX'");
  }
  template <class T>
  static T* child(QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text, Qt::MatchContains);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  static QStringList items(QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
  }

  ComApartment m_sta;
  ado::ConnectionPtr m_db;
  ComPtr<EventSink> m_sink;
};

TEST_F(MailMergeData, ALeadListsOnlyLeadGroupsAndAMainTableOnlyItsOwnAndMergeableOnes) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    auto lead = dialog(transport, u"Lead");
    ASSERT_FALSE(lead->GroupEntries().empty());
    for (const TGroupEntry& g : lead->GroupEntries()) {
      EXPECT_EQ(g.Text.substr(0, 6), u"Lead: ") << utf16ToUtf8(g.Text);
      EXPECT_EQ(
          scalar(u"SELECT TYPE FROM PLUGIN WHERE PLUGINID = '" + utf8ToUtf16(g.PluginID) + u"'"),
          u"23");
    }

    auto contact = dialog(transport);
    std::set<std::u16string> families;
    for (const TGroupEntry& g : contact->GroupEntries())
      families.insert(g.Text.substr(0, g.Text.find(u": ")));
    EXPECT_EQ(families, (std::set<std::u16string>{u"Account", u"Contact", u"Opportunity"}));

    // Related tables' groups join the main table's only while they can merge to groups.
    struct Case {
      const char* opportunityMerges;
      std::set<QString> families;
    };
    for (const Case& c :
         {Case{"T", {"Account", "Contact", "Opportunity"}}, Case{"F", {"Account", "Contact"}}}) {
      query(u"UPDATE MM_MAINTABLE_REL SET CANMERGETOGROUP = '" + utf8ToUtf16(c.opportunityMerges) +
            u"' WHERE TABLENAME = 'OPPORTUNITY'");
      contact->ApplyMainTable(u"CONTACT");
      std::set<QString> listed;
      for (const QString& text : items(child<QComboBox>(*contact, "ComboBoxSpecificGroup")))
        listed.insert(text.section(QStringLiteral(": "), 0, 0));
      EXPECT_EQ(listed, c.families) << c.opportunityMerges;
    }
    query(u"UPDATE MM_MAINTABLE_REL SET CANMERGETOGROUP = 'T' WHERE TABLENAME = 'OPPORTUNITY'");
    // A main table whose groups the record type does not list: nothing to choose.
    contact->ApplyMainTable(u"LEAD");
    EXPECT_EQ(child<QComboBox>(*contact, "ComboBoxSpecificGroup")->count(), 0);
    EXPECT_FALSE(child<QRadioButton>(*contact, "RadioButtonSpecificGroup")->isEnabled());
    EXPECT_TRUE(boxes().empty()) << boxTexts();
  }
}

TEST_F(MailMergeData, EachChoiceGivesItsCodeAndFirstRecord) {
  const std::u16string contact = scalar(u"SELECT MIN(CONTACTID) FROM CONTACT");
  const std::u16string account =
      scalar(u"SELECT MIN(ACCOUNTID) FROM CONTACT WHERE ACCOUNTID IS NOT NULL");
  const std::u16string opportunity = scalar(u"SELECT MIN(OPPORTUNITYID) FROM OPPORTUNITY_CONTACT");
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    auto form = dialog(transport);
    form->SetCurrentEntityID(contact);
    form->CurrentGroupID = groupID(u"Texas Contacts");
    form->SetCurrentGroupType(u"Contact");
    form->CurrentAccountID = account;
    form->CurrentOpportunityID = opportunity;
    form->ApplyMainTable(u"CONTACT");
    // Both ids without names: natively the host names them, so nothing is preset.
    if (transport == Transport::Native) {
      EXPECT_EQ(form->MergeWith(), 0);
    }

    child<QRadioButton>(*form, "RadioButtonCurrentContact")->click();
    EXPECT_EQ(form->MergeWith(), 0);
    EXPECT_EQ(form->GetFirstMergeEntityID(), contact);

    child<QRadioButton>(*form, "RadioButtonCurrentGroup")->click();
    EXPECT_EQ(form->MergeWith(), 1);
    EXPECT_TRUE(texasContacts().count(form->GetFirstMergeEntityID()));

    child<QRadioButton>(*form, "RadioButtonSpecificGroup")->click();
    choose(child<QComboBox>(*form, "ComboBoxSpecificGroup"), QStringLiteral("Do Not Solicit"));
    EXPECT_EQ(form->MergeWith(), 2);
    EXPECT_TRUE(column(u"SELECT CONTACTID FROM CONTACT WHERE DONOTSOLICIT = 'T'")
                    .count(form->GetFirstMergeEntityID()));

    child<QRadioButton>(*form, "RadioButtonSpecific")->click();
    choose(child<QComboBox>(*form, "ComboBoxLookupTable"), QStringLiteral("Account"));
    EXPECT_EQ(form->MergeWith(), 3);
    EXPECT_EQ(form->ExtEntityID(), account);
    EXPECT_EQ(scalar(u"SELECT ACCOUNTID FROM CONTACT WHERE CONTACTID = '" +
                     form->GetFirstMergeEntityID() + u"'"),
              account);

    choose(child<QComboBox>(*form, "ComboBoxLookupTable"), QStringLiteral("Opportunity"));
    EXPECT_EQ(form->MergeWith(), 4);
    EXPECT_EQ(form->ExtEntityID(), opportunity);
    EXPECT_TRUE(column(u"SELECT CONTACTID FROM OPPORTUNITY_CONTACT WHERE OPPORTUNITYID = '" +
                       opportunity + u"'")
                    .count(form->GetFirstMergeEntityID()));
    EXPECT_TRUE(boxes().empty()) << boxTexts();
  }
}

TEST_F(MailMergeData, TheAccountPresetBeatsTheOpportunity) {
  const std::u16string account = scalar(u"SELECT MIN(ACCOUNTID) FROM ACCOUNT");
  const std::u16string opportunity = scalar(u"SELECT MIN(OPPORTUNITYID) FROM OPPORTUNITY");
  struct Case {
    bool account, opportunity;
    QString entry;
  };
  const Case cases[] = {{true, true, "Account"}, {false, true, "Opportunity"}};
  for (Transport transport : test::kBothTransports) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(test::nameOf(transport)) + " " + c.entry.toStdString());
      auto form = dialog(transport);
      if (c.account) form->CurrentAccountID = account;
      if (c.opportunity) form->CurrentOpportunityID = opportunity;
      // Natively the host names them; over HTTP the dialog looks the names up.
      if (transport == Transport::Native) {
        if (c.account) form->CurrentAccountName = u"Host's account";
        if (c.opportunity) form->CurrentOpportunityName = u"Host's opportunity";
      }
      form->ApplyMainTable(u"CONTACT");
      // The presets choose the lookup entry and its record, never "Specific": without a
      // record of its own the dialog keeps the first group of the list.
      EXPECT_EQ(form->MergeWith(), 2);
      EXPECT_EQ(child<QComboBox>(*form, "ComboBoxLookupTable")->currentText(), c.entry);
      EXPECT_EQ(form->ExtEntityID(), c.account ? account : opportunity);
      const std::u16string name =
          transport == Transport::Native
              ? (c.account ? u"Host's account" : u"Host's opportunity")
              : (c.account
                     ? scalar(u"SELECT ACCOUNT FROM ACCOUNT WHERE ACCOUNTID = '" + account + u"'")
                     : scalar(u"SELECT DESCRIPTION FROM OPPORTUNITY WHERE OPPORTUNITYID = '" +
                              opportunity + u"'"));
      EXPECT_EQ(form->ExtEntityName(), name);
      EXPECT_EQ(child<QLineEdit>(*form, "EditExtEntity")->text().toStdU16String(), name);
    }
  }
}

// Over HTTP the dialog names the host's record itself, once per new id.
TEST_F(MailMergeData, AnUnchangedRecordIdIsNotLookedUpAgain) {
  const std::u16string contact = scalar(u"SELECT MIN(CONTACTID) FROM CONTACT");
  const std::u16string name = scalar(
      u"SELECT FIRSTNAME || ' ' || LASTNAME FROM CONTACT WHERE CONTACTID = '" + contact + u"'");
  const LateBound mm(createInstanceByName(guiw::kMailMergeProgId).query<IDispatch>());
  mm.call(u"CreateWindow");
  mm.put(u"TransportType", Variant(0));
  mm.put(u"ConnectionString", Variant(s_server->url()));
  const TCookie cookie = test::SessionCookie();
  mm.call(u"AddCookie", {Variant(cookie.Name), Variant(cookie.Value)});
  mm.put(u"UserID", Variant(u"ADMIN"));
  mm.put(u"CurrentEntityType", Variant(u"Contact"));
  mm.put(u"CurrentEntityID", Variant(contact));
  EXPECT_EQ(mm.get(u"CurrentEntityName").toString(), name);
  mm.put(u"CurrentEntityName", Variant(u"Named by the host"));
  mm.put(u"CurrentEntityID", Variant(contact));
  EXPECT_EQ(mm.get(u"CurrentEntityName").toString(), u"Named by the host");
  mm.put(u"CurrentEntityID", Variant(u""));
  EXPECT_EQ(mm.get(u"CurrentEntityName").toString(), u"No contact");
  mm.call(u"DestroyWindow");
  EXPECT_TRUE(boxes().empty()) << boxTexts();
}

// Ids that carry a quote or a format mark are only looked for, never run as SQL.
TEST_F(MailMergeData, IdsWithQuotesOrFormatMarksAreLookedForAsTheyAre) {
  const std::u16string account = scalar(u"SELECT MIN(ACCOUNTID) FROM ACCOUNT");
  for (const char16_t* id : {u"x' OR '1'='1", u"%s%s%d%n", u"100%", u"'; DROP TABLE CONTACT; --"}) {
    SCOPED_TRACE(utf16ToUtf8(id));
    prompt_script::clear();
    auto form = dialog(Transport::Http);
    form->SetCurrentEntityID(id);
    EXPECT_EQ(form->CurrentEntityName(), u"No contact");
    // The account's name is looked up with the id bound: no such account, no preset.
    form->CurrentAccountID = id;
    form->ApplyMainTable(u"CONTACT");
    EXPECT_TRUE(form->ExtEntityID().empty());
    EXPECT_TRUE(form->CurrentAccountName.empty());
    // The lookup definition's entity-id SQL takes the id once, bound.
    child<QRadioButton>(*form, "RadioButtonSpecific")->click();
    choose(child<QComboBox>(*form, "ComboBoxLookupTable"), QStringLiteral("Account"));
    WideString first;
    EXPECT_FALSE(form->GetLookupEntityID(id, first));
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(boxes().empty()) << boxTexts();
  }
  EXPECT_FALSE(scalar(u"SELECT COUNT(*) FROM CONTACT").empty());
  // A real id still finds its first contact through the same SQL.
  auto form = dialog(Transport::Native);
  form->ApplyMainTable(u"CONTACT");
  child<QRadioButton>(*form, "RadioButtonSpecific")->click();
  choose(child<QComboBox>(*form, "ComboBoxLookupTable"), QStringLiteral("Account"));
  WideString first;
  EXPECT_TRUE(form->GetLookupEntityID(account, first));
  EXPECT_EQ(scalar(u"SELECT ACCOUNTID FROM CONTACT WHERE CONTACTID = '" + first + u"'"), account);
}

// The group's total as python3's sqlite3 counts it, in its own way: the contacts
// whose address is in Texas.
long independentTexasCount(const std::filesystem::path& db) {
  const auto script = test::makeTempDir("py") / "count.py";
  test::writeFile(script,
                  "import sqlite3, sys\n"
                  "db = sqlite3.connect(sys.argv[1])\n"
                  "rows = db.execute('SELECT c.CONTACTID, a.STATE FROM CONTACT c LEFT JOIN "
                  "ADDRESS a ON a.ADDRESSID = c.ADDRESSID').fetchall()\n"
                  "print(len({r[0] for r in rows if r[1] == 'TX'}))\n");
  std::string out;
  EXPECT_EQ(test::runCommand("/usr/bin/python3 " + script.string() + " " + db.string(), &out), 0);
  long count = -1;
  std::istringstream(out) >> count;
  return count;
}

TEST_F(MailMergeData, CountingTexasContactsEqualsAnIndependentCount) {
  const long expected = independentTexasCount(*s_file);
  ASSERT_GT(expected, 0);
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    prompt_script::clear();
    auto form = dialog(transport);
    form->ApplyMainTable(u"CONTACT");
    child<QRadioButton>(*form, "RadioButtonSpecificGroup")->click();
    choose(child<QComboBox>(*form, "ComboBoxSpecificGroup"), QStringLiteral("Texas Contacts"));
    ASSERT_TRUE(child<QPushButton>(*form, "BTN_COUNT")->isEnabled());
    long shown = -1;
    PromptAnswer answer;
    answer.workForm = [&](QWidget& f) {
      EXPECT_TRUE(
          test::serveMessagesUntil([&] { return !dynamic_cast<TFormCount&>(f).CountsPending(); }));
      shown = f.findChild<QLabel*>(QStringLiteral("LabelContactsInGroupCount"))->text().toLong();
      return static_cast<int>(mrCancel);
    };
    prompt_script::pushAnswer(answer);
    child<QPushButton>(*form, "BTN_COUNT")->click();
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(boxes().empty()) << boxTexts();
  }
}

}  // namespace
}  // namespace qdx
