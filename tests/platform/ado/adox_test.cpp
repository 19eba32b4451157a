// ADOX over the Jet stand-in: the job's data source as the engine builds it.
#include "platform/ado/adox.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/ado/recordset.h"
#include "tests/platform/ado/ado_fixture.h"

namespace qdx::ado::test {
namespace {

class AdoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_file = (qdx::test::makeTempDir("adox") / "JOB1.mdb").string();
    m_cs = u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + utf8ToUtf16(m_file);
  }

  // The table the merge engine creates: POSITION, SKIP, the id column and text columns.
  void createMergeTable() {
    m_catalog.Create(m_cs);
    adox::Table table(u"QDXMAILMERGE");
    m_catalog.appendTable(table);
    adox::Column position(u"POSITION", adWChar, 10);
    position.putProperty(u"Nullable", Variant(false));
    position.putProperty(u"Jet OLEDB:Allow Zero Length", Variant(false));
    table.appendColumn(position);
    adox::Index positionIndex;
    positionIndex.Name = u"POSITION_INDEX";
    positionIndex.Unique = true;
    positionIndex.appendColumn(u"POSITION");
    table.appendIndex(positionIndex);
    adox::Column skip(u"SKIP", adWChar, 1);
    skip.putProperty(u"Nullable", Variant(false));
    table.appendColumn(skip);
    adox::Index skipIndex;
    skipIndex.Name = u"SKIP_INDEX";
    skipIndex.appendColumn(u"SKIP");
    table.appendIndex(skipIndex);
    adox::Column id(u"CONTACT_CONTACTID", adWChar, 12);
    id.putProperty(u"Nullable", Variant(false));
    table.appendColumn(id);
    adox::Column last(u"CONTACT_LASTNAME", adVarWChar, 255);
    last.Attributes = adColNullable;
    table.appendColumn(last);
    adox::Index idIndex;
    idIndex.Name = u"CONTACTID_INDEX";
    idIndex.Unique = true;
    idIndex.appendColumn(u"CONTACT_CONTACTID");
    table.appendIndex(idIndex);
  }

  std::string m_file;
  std::u16string m_cs;
  adox::Catalog m_catalog;
};

TEST_F(AdoxTest, CreatesTheDataSourceAsAPlainSqliteFile) {
  createMergeTable();
  struct stat st {};
  ASSERT_EQ(::stat(m_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Another reader opens the same file directly and finds the engine's names.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(m_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(
                db, "SELECT name, type, \"notnull\" FROM pragma_table_info('QDXMAILMERGE')", -1, &s,
                nullptr),
            SQLITE_OK);
  std::vector<std::string> got;
  while (sqlite3_step(s) == SQLITE_ROW)
    got.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + " " +
                  reinterpret_cast<const char*>(sqlite3_column_text(s, 1)) + " " +
                  std::to_string(sqlite3_column_int(s, 2)));
  sqlite3_finalize(s);
  sqlite3_close(db);
  EXPECT_EQ(got, (std::vector<std::string>{"POSITION NCHAR(10) 1", "SKIP NCHAR(1) 1",
                                           "CONTACT_CONTACTID NCHAR(12) 1",
                                           "CONTACT_LASTNAME NVARCHAR(255) 0"}));
  auto rs = Recordset::create();
  rs->Open(u"QDXMAILMERGE", m_catalog.ActiveConnection(), adOpenStatic, adLockOptimistic,
           adCmdTableDirect);
  EXPECT_EQ(rs->field(u"POSITION").Type(), adWChar);
  EXPECT_EQ(rs->field(u"CONTACT_LASTNAME").DefinedSize(), 255);
  auto indexes = m_catalog.ActiveConnection()->session().tableIndexes("QDXMAILMERGE");
  EXPECT_EQ(indexes.size(), 3u);
}

TEST_F(AdoxTest, WidthsUniqueIndexesAndRequiredTextsHoldAsJetHoldsThem) {
  createMergeTable();
  auto conn = m_catalog.ActiveConnection();
  auto rs = Recordset::create();
  rs->Open(u"QDXMAILMERGE", conn, adOpenStatic, adLockOptimistic, adCmdTableDirect);
  auto add = [&](const char16_t* pos, const std::u16string& last) {
    rs->AddNew();
    rs->field(u"POSITION").putValue(Variant(pos));
    rs->field(u"SKIP").putValue(Variant(u"F"));
    rs->field(u"CONTACT_CONTACTID").putValue(Variant(std::u16string(u"C") + pos));
    rs->field(u"CONTACT_LASTNAME").putValue(Variant(last));
    rs->Update();
  };
  add(u"0000000000", u"Abbot");
  try {
    add(u"0000000001", std::u16string(256, u'x'));
    FAIL();
  } catch (const AdoError& e) {
    EXPECT_EQ(e.hr(), DB_E_ERRORSOCCURRED);
  }
  rs->CancelUpdate();  // the recipient is left out; the fill goes on
  add(u"0000000002", std::u16string(255, u'y'));
  EXPECT_THROW(add(u"0000000002", u"Again"), AdoError);  // POSITION_INDEX is unique
  rs->CancelUpdate();
  // Straight SQL meets the same limits: the width and the zero-length rule live in the file.
  EXPECT_THROW(conn->Execute(u"INSERT INTO QDXMAILMERGE VALUES ('0000000009', 'F', 'C9', '" +
                             std::u16string(300, u'z') + u"')"),
               AdoError);
  EXPECT_EQ(conn->errors().Item(0).Number, DB_E_ERRORSOCCURRED);
  EXPECT_THROW(conn->Execute(u"INSERT INTO QDXMAILMERGE VALUES ('', 'F', 'C8', NULL)"), AdoError);
  EXPECT_EQ(conn->Execute(u"SELECT COUNT(*) FROM QDXMAILMERGE")->field(0L).Value().toInt32(), 2);
}

TEST_F(AdoxTest, RefusesAnExistingFileAndADuplicateTable) {
  createMergeTable();
  adox::Catalog other;
  EXPECT_THROW(other.Create(m_cs), AdoError);
  adox::Table again(u"qdxmailmerge");
  EXPECT_THROW(m_catalog.appendTable(again), AdoError);
  adox::Table t(u"EXTRA");
  m_catalog.appendTable(t);
  t.appendColumn(u"A", adInteger);
  adox::Column required(u"B", adVarWChar, 5);
  required.putProperty(u"Nullable", Variant(false));
  t.appendColumn(required);  // a required column added later rebuilds the table
  EXPECT_EQ(m_catalog.ActiveConnection()->session().tableColumns("EXTRA").size(), 2u);
  EXPECT_THROW(t.appendColumn(u"a", adInteger), AdoError);
}

}  // namespace
}  // namespace qdx::ado::test
