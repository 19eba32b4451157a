// The lookup definitions and the lookup dialog: the search's SQL and bound value, the
// definition's accessors, and searches of the sample database over both transports.
#include "ui/dialogs/lookup.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <map>

#include "platform/base/unicode.h"
#include "tests/common/pg_cluster.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "ui/dialogs/lookup_info.h"

namespace qdx {
namespace {

using test::Transport;

constexpr char16_t kSQL[] = u"SELECT A1.ID FROM T A1 WHERE A1.NAME %s '%s' ORDER BY 1";

TEST(LookupSearch, OperatorAndTextGiveTheSQLAndTheBoundValue) {
  struct Case {
    int op;
    std::u16string text, sql, value;
  };
  const Case cases[] = {
      // Upper-cased a character at a time, as the CRM writes its upper-case columns.
      {0, u"acme", u"SELECT A1.ID FROM T A1 WHERE A1.NAME LIKE ? ORDER BY 1", u"ACME%"},
      {1, u"acme", u"SELECT A1.ID FROM T A1 WHERE A1.NAME LIKE ? ORDER BY 1", u"%ACME%"},
      {2, u"acme", u"SELECT A1.ID FROM T A1 WHERE A1.NAME = ? ORDER BY 1", u"ACME"},
      {2, u"weiß", u"SELECT A1.ID FROM T A1 WHERE A1.NAME = ? ORDER BY 1", u"WEIß"},
      {3, u"x", u"SELECT A1.ID FROM T A1 WHERE A1.NAME <> ? ORDER BY 1", u"X"},
      {4, u"x", u"SELECT A1.ID FROM T A1 WHERE A1.NAME <= ? ORDER BY 1", u"X"},
      {5, u"x", u"SELECT A1.ID FROM T A1 WHERE A1.NAME >= ? ORDER BY 1", u"X"},
      {6, u"x", u"SELECT A1.ID FROM T A1 WHERE A1.NAME < ? ORDER BY 1", u"X"},
      {7, u"x", u"SELECT A1.ID FROM T A1 WHERE A1.NAME > ? ORDER BY 1", u"X"},
      // A quote: as typed, never doubled, since the value is bound.
      {0, u"o'brien", u"SELECT A1.ID FROM T A1 WHERE A1.NAME LIKE ? ORDER BY 1", u"o'brien%"},
      {2, u"O'Brien", u"SELECT A1.ID FROM T A1 WHERE A1.NAME = ? ORDER BY 1", u"O'Brien"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.text) + " " + kLookupOperators[c.op].Operator);
    const TLookupSearch search = BuildLookupSearch(kSQL, c.op, c.text);
    EXPECT_EQ(search.SQL, c.sql);
    EXPECT_EQ(search.Value, c.value);
  }
  // Only the quoted marker becomes the parameter; an unquoted one stays as it is.
  EXPECT_EQ(BuildLookupSearch(u"SELECT 1 FROM T WHERE N %s %s", 2, u"a").SQL,
            u"SELECT 1 FROM T WHERE N = REPLACE_PARAM");
  EXPECT_EQ(
      BuildLookupSearch(u"SELECT 1 FROM T WHERE N %s '%s' OR M = 'REPLACE_PARAM'", 2, u"a").SQL,
      u"SELECT 1 FROM T WHERE N = ? OR M = 'REPLACE_PARAM'");
}

TEST(LookupInfo, Accessors) {
  const TLookupInfo defaults(u"");
  EXPECT_EQ(defaults.GetTableDBName(), u"");
  EXPECT_FALSE(defaults.GetShowLookup());
  EXPECT_EQ(defaults.GetLookupSQL(), u"");
  EXPECT_EQ(defaults.GetCountFromSQL(), u"");
  EXPECT_EQ(defaults.GetLookupColumns().size(), 1u);
  EXPECT_EQ(defaults.GetCountTableAlias(), u"");

  const TLookupInfo full(
      u"<externalentity><table dbname=\"ACCOUNT\" displayname=\"Account\"/>"
      u"<showlookup>TRUE</showlookup><lookupsql><![CDATA[SELECT X %s '%s']]></lookupsql>"
      u"<entityidsql><![CDATA[SELECT C FROM D WHERE E = '%s']]></entityidsql><lookupcolumns>"
      u"<lookupcolumn dbname=\"A\" displayname=\"Á\" format=\"f\"/><lookupcolumn dbname=\"B\" "
      u"displayname=\"Bee\" format=\"\"/></lookupcolumns><lookupcaption>Find</lookupcaption>"
      u"<lookupsearchfield dbname=\"A\" displayname=\"Name\"/><extentitynamefield dbname=\"N\"/>"
      u"<extentityidfield dbname=\"I\"/><entitycountinfo><fromsql><![CDATA[T1 JOIN T2]]></fromsql>"
      u"<id>T1.ID</id><entitytablealias>T2</entitytablealias></entitycountinfo></externalentity>");
  EXPECT_EQ(full.GetTableDBName(), u"ACCOUNT");
  EXPECT_EQ(full.GetTableDisplayName(), u"Account");
  EXPECT_TRUE(full.GetShowLookup());
  EXPECT_EQ(full.GetLookupSQL(), u"SELECT X %s '%s'");
  EXPECT_EQ(full.GetEntityIDSQL(), u"SELECT C FROM D WHERE E = '%s'");
  ASSERT_EQ(full.GetLookupColumns().size(), 2u);
  EXPECT_EQ(full.GetLookupColumns()[0].DisplayName, u"Á");
  EXPECT_EQ(full.GetLookupColumns()[0].Format, u"f");
  EXPECT_EQ(full.GetLookupColumns()[1].DBName, u"B");
  EXPECT_EQ(full.GetLookupCaption(), u"Find");
  EXPECT_EQ(full.GetSearchFieldDisplayName(), u"Name");
  EXPECT_EQ(full.GetNameFieldDBName(), u"N");
  EXPECT_EQ(full.GetIDFieldDBName(), u"I");
  EXPECT_EQ(full.GetCountFromSQL(), u"T1 JOIN T2");
  EXPECT_EQ(full.GetCountIDField(), u"T1.ID");
  EXPECT_EQ(full.GetCountTableAlias(), u"T2");

  const TLookupInfo noAlias(
      u"<externalentity><entitycountinfo><id>X</id></entitycountinfo><lookupsql/></"
      u"externalentity>");
  EXPECT_EQ(noAlias.GetCountTableAlias(), u"");
  EXPECT_EQ(noAlias.GetCountIDField(), u"X");
  EXPECT_EQ(noAlias.GetEntityIDSQL(), u"");                // missing: empty
  EXPECT_THROW(noAlias.GetLookupSQL(), ELookupInfoError);  // present without text
  EXPECT_THROW(TLookupInfo(u"<externalentity><table>"), ELookupInfoError);
}

class LookupDialog : public test::DataDialogs {
 protected:
  static std::u16string accountBlock() {
    return query(u"SELECT DATA FROM MM_MAINTABLE_REL WHERE TABLENAME = 'ACCOUNT'")
        ->field(0L)
        .Value()
        .toString();
  }
  static std::vector<std::u16string> column(TFormLookup& form, int c) {
    auto* grid = form.findChild<QTableView*>("DBGridLookup");
    std::vector<std::u16string> texts;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      texts.push_back(grid->model()->index(r, c).data().toString().toStdU16String());
    return texts;
  }
};

TEST_F(LookupDialog, SearchesTheSampleAccountsOverBothTransports) {
  std::vector<std::u16string> expected;
  for (auto rs = query(u"SELECT ACCOUNT FROM ACCOUNT WHERE ACCOUNT_UC LIKE 'A%' ORDER BY ACCOUNT");
       !rs->atEOF(); rs->MoveNext())
    expected.push_back(rs->field(0L).Value().toString());
  ASSERT_FALSE(expected.empty());
  const TLookupInfo info(accountBlock());
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    TFormLookup form;
    connect(form, transport);
    form.SetLookupInfo(info);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Account Lookup"));
    EXPECT_FALSE(form.OpportunityDrawing());
    // Enter in the search box searches; "Starting with" is the first operator.
    auto* edit = form.findChild<QLineEdit*>("EditLookup");
    edit->setText("a");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(column(form, 0), expected);
    EXPECT_TRUE(boxes().empty());
    form.TakeSelection();
    EXPECT_EQ(form.SelectedName(), expected.front());
    EXPECT_EQ(form.SelectedID().size(), 12u);
  }
}

TEST_F(LookupDialog, AQuotedNameIsFoundAsTyped) {
  const long obriens = query(u"SELECT COUNT(*) FROM CONTACT WHERE LASTNAME = 'O''Brien'")
                           ->field(0L)
                           .Value()
                           .toInt32();
  ASSERT_GT(obriens, 0);
  const TLookupInfo info(
      u"<externalentity><table dbname=\"CONTACT\"/><lookupsql><![CDATA[SELECT CONTACTID, LASTNAME "
      u"FROM CONTACT WHERE LASTNAME %s '%s']]></lookupsql><lookupcolumns><lookupcolumn "
      u"dbname=\"LASTNAME\"/></lookupcolumns><extentitynamefield dbname=\"LASTNAME\"/>"
      u"<extentityidfield dbname=\"CONTACTID\"/></externalentity>");
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    TFormLookup form;
    connect(form, transport);
    form.SetLookupInfo(info);
    form.findChild<QComboBox*>("ComboBoxFilter")->setCurrentIndex(2);  // Equal to
    form.findChild<QLineEdit*>("EditLookup")->setText("O'Brien");
    form.RunSearch();
    EXPECT_EQ(column(form, 0),
              std::vector<std::u16string>(static_cast<size_t>(obriens), u"O'Brien"));
  }
}

// A name outside ASCII typed in any case finds the rows whose upper-case column holds
// it: the search folds the text under the rule the column was written by.
TEST_F(LookupDialog, ANameOutsideAsciiIsFoundInAnyCase) {
  const long mullers =
      query(u"SELECT COUNT(*) FROM CONTACT WHERE LASTNAME = 'Müller'")->field(0L).Value().toInt32();
  ASSERT_GT(mullers, 0);
  const TLookupInfo info(
      u"<externalentity><table dbname=\"CONTACT\"/><lookupsql><![CDATA[SELECT CONTACTID, LASTNAME "
      u"FROM CONTACT WHERE LASTNAME_UC %s '%s']]></lookupsql><lookupcolumns><lookupcolumn "
      u"dbname=\"LASTNAME\"/></lookupcolumns><extentitynamefield dbname=\"LASTNAME\"/>"
      u"<extentityidfield dbname=\"CONTACTID\"/></externalentity>");
  for (Transport transport : test::kBothTransports) {
    for (const char* typed : {"müller", "MÜLLER", "Mül"}) {
      SCOPED_TRACE(std::string(test::nameOf(transport)) + " " + typed);
      TFormLookup form;
      connect(form, transport);
      form.SetLookupInfo(info);
      form.findChild<QComboBox*>("ComboBoxFilter")->setCurrentIndex(0);  // Starting with
      form.findChild<QLineEdit*>("EditLookup")->setText(QString::fromUtf8(typed));
      form.RunSearch();
      EXPECT_EQ(column(form, 0),
                std::vector<std::u16string>(static_cast<size_t>(mullers), u"Müller"));
    }
  }
}

// Names the CRM wrote with "ß" kept in their upper-case column ("WEIß") are found
// as typed, and the ordering operators give the same rows on the embedded database
// and on PostgreSQL over both transports: the typed text is folded as the column is
// and compared in the order the column is sorted in.
TEST_F(LookupDialog, NamesWithSharpSAreFoundAndComparedAlikeOnEveryDatabase) {
  const std::u16string pg = test::createPostgresDatabase();
  crmdb::loadSampleDatabase(pg);
  test::WebServerProcess pgServer;
  pgServer.start(pg, "gzip");
  const std::u16string embedded = crmdb::connectionStringFor(*s_file);
  for (const std::u16string& connection : {embedded, pg}) {
    auto db = ado::Connection::create();
    db->Open(connection);
    db->Execute(
        u"UPDATE CONTACT SET LASTNAME = 'Weiß', LASTNAME_UC = 'WEIß' WHERE LASTNAME = 'Abbot'");
    db->Execute(
        u"UPDATE CONTACT SET LASTNAME = 'Strauß', LASTNAME_UC = 'STRAUß' WHERE LASTNAME = 'Baker'");
  }
  auto count = [](const char16_t* name) {
    return static_cast<size_t>(
        query(u"SELECT COUNT(*) FROM CONTACT WHERE LASTNAME = '" + std::u16string(name) + u"'")
            ->field(0L)
            .Value()
            .toInt32());
  };
  const size_t weiss = count(u"Weiß"), strauss = count(u"Strauß");
  ASSERT_GT(weiss, 0u);
  ASSERT_GT(strauss, 0u);
  const TLookupInfo info(
      u"<externalentity><table dbname=\"CONTACT\"/><lookupsql><![CDATA[SELECT CONTACTID, LASTNAME "
      u"FROM CONTACT WHERE LASTNAME_UC %s '%s' ORDER BY LASTNAME]]></lookupsql><lookupcolumns>"
      u"<lookupcolumn dbname=\"LASTNAME\"/></lookupcolumns><extentitynamefield "
      u"dbname=\"LASTNAME\"/><extentityidfield dbname=\"CONTACTID\"/></externalentity>");
  const struct {
    const char* label;
    std::u16string connection;
    Transport via;
  } backends[] = {{"embedded, native", embedded, Transport::Native},
                  {"embedded, HTTP", s_server->url(), Transport::Http},
                  {"PostgreSQL, native", pg, Transport::Native},
                  {"PostgreSQL, HTTP", pgServer.url(), Transport::Http}};
  std::map<std::string, std::vector<std::u16string>> firstRows;
  for (const auto& b : backends) {
    SCOPED_TRACE(b.label);
    auto search = [&](int op, const char* typed) {
      TFormLookup form;
      connect(form, b.via);
      form.SetConnectionString(b.connection);
      form.SetLookupInfo(info);
      form.findChild<QComboBox*>("ComboBoxFilter")->setCurrentIndex(op);
      form.findChild<QLineEdit*>("EditLookup")->setText(QString::fromUtf8(typed));
      form.RunSearch();
      return column(form, 0);
    };
    EXPECT_EQ(search(2, "weiß"), std::vector<std::u16string>(weiss, u"Weiß"));  // Equal to
    EXPECT_EQ(search(0, "strauß"), std::vector<std::u16string>(strauss, u"Strauß"));
    // <=, >=, < and > on both sides of a letter outside ASCII ("MÜLLER" against "MUZ").
    for (int op : {4, 5, 6, 7}) {
      for (const char* typed : {"muz", "weiß"}) {
        const std::string key = std::to_string(op) + " " + typed;
        SCOPED_TRACE(key);
        const std::vector<std::u16string> rows = search(op, typed);
        EXPECT_FALSE(rows.empty());
        const auto [first, added] = firstRows.emplace(key, rows);
        if (!added) {
          EXPECT_EQ(rows, first->second);
        }
      }
    }
  }
  auto db = ado::Connection::create();
  db->Open(embedded);
  db->Execute(
      u"UPDATE CONTACT SET LASTNAME = 'Abbot', LASTNAME_UC = 'ABBOT' WHERE LASTNAME = 'Weiß'");
  db->Execute(
      u"UPDATE CONTACT SET LASTNAME = 'Baker', LASTNAME_UC = 'BAKER' WHERE LASTNAME = 'Strauß'");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(LookupDialog, OpportunityAmountsShowAsCurrency) {
  const TLookupInfo info(query(u"SELECT DATA FROM MM_MAINTABLE_REL WHERE TABLENAME = 'OPPORTUNITY'")
                             ->field(0L)
                             .Value()
                             .toString());
  TFormLookup form;
  connect(form, Transport::Native);
  form.SetLookupInfo(info);
  EXPECT_TRUE(form.OpportunityDrawing());
  form.findChild<QComboBox*>("ComboBoxFilter")->setCurrentIndex(1);  // Contains
  form.RunSearch();
  auto* grid = form.findChild<QTableView*>("DBGridLookup");
  ASSERT_GT(grid->model()->rowCount(), 0);
  const QModelIndex amount = grid->model()->index(0, 2);
  auto* delegate = dynamic_cast<QStyledItemDelegate*>(grid->itemDelegateForColumn(2));
  ASSERT_NE(delegate, nullptr);
  const QString shown = delegate->displayText(amount.data(), QLocale());
  EXPECT_TRUE(shown.startsWith('$')) << shown.toStdString();
  EXPECT_TRUE(shown.contains('.')) << shown.toStdString();
}

}  // namespace
}  // namespace qdx
