// The lookup definitions and the lookup dialog: the search's SQL and bound value, the
// definition's accessors, and searches of the sample database over both transports.
#include "ui/dialogs/lookup.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

#include "platform/base/unicode.h"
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
      // Folded by the SQL, as the stored upper-case columns are.
      {0, u"acme", u"SELECT A1.ID FROM T A1 WHERE A1.NAME LIKE UPPER(?) ORDER BY 1", u"acme%"},
      {1, u"acme", u"SELECT A1.ID FROM T A1 WHERE A1.NAME LIKE UPPER(?) ORDER BY 1", u"%acme%"},
      {2, u"acme", u"SELECT A1.ID FROM T A1 WHERE A1.NAME = UPPER(?) ORDER BY 1", u"acme"},
      {3, u"x", u"SELECT A1.ID FROM T A1 WHERE A1.NAME <> UPPER(?) ORDER BY 1", u"x"},
      {4, u"x", u"SELECT A1.ID FROM T A1 WHERE A1.NAME <= UPPER(?) ORDER BY 1", u"x"},
      {5, u"x", u"SELECT A1.ID FROM T A1 WHERE A1.NAME >= UPPER(?) ORDER BY 1", u"x"},
      {6, u"x", u"SELECT A1.ID FROM T A1 WHERE A1.NAME < UPPER(?) ORDER BY 1", u"x"},
      {7, u"x", u"SELECT A1.ID FROM T A1 WHERE A1.NAME > UPPER(?) ORDER BY 1", u"x"},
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
      u"SELECT 1 FROM T WHERE N = UPPER(?) OR M = 'REPLACE_PARAM'");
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
