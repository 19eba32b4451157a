// Client-side record sets: fields, moves, edits, batch updates, filters and detaching.
#include "platform/ado/recordset.h"

#include "platform/ado/command.h"
#include "platform/com/safearray.h"
#include "tests/platform/ado/ado_fixture.h"

namespace qdx::ado::test {
namespace {

using RecordsetTest = AdoFixture;

TEST(DbDateTest, TextFormRoundsToTheMillisecondOnBothSidesOfTheEpoch) {
  const struct {
    double date;
    const char* text;
  } cases[] = {
      {0.25, "1899-12-30 06:00:00"},
      {-1.25, "1899-12-29 06:00:00"},
      {45000.5, "2023-03-15 12:00:00"},
      // Within half a millisecond of midnight: the following calendar day.
      {45000.9999999999, "2023-03-16 00:00:00"},
      {-1.9999999999, "1899-12-30 00:00:00"},
      {-0.9999999999, "1899-12-31 00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDbDate(c.date), c.text) << c.date;
}

TEST_F(RecordsetTest, FieldsCarryTypesSizesAndNull) {
  auto rs = query("SELECT * FROM PERSON ORDER BY PERSONID");
  struct Expect {
    const char16_t* name;
    DataTypeEnum type;
    long size;
  };
  const Expect expect[] = {{u"PERSONID", adChar, 12},
                           {u"LASTNAME", adVarChar, 32},
                           {u"FIRSTNAME", adVarWChar, 32},
                           {u"AGE", adInteger, 4},
                           {u"BORN", adDBTimeStamp, 16},
                           {u"PHOTO", adLongVarBinary, 2147483647},
                           {u"NOTES", adLongVarChar, 2147483647}};
  ASSERT_EQ(rs->fields().Count(), 7);
  for (const auto& e : expect) {
    EXPECT_EQ(rs->field(e.name).Type(), e.type) << utf16ToUtf8(e.name);
    EXPECT_EQ(rs->field(e.name).DefinedSize(), e.size) << utf16ToUtf8(e.name);
  }
  EXPECT_TRUE(rs->field(u"PERSONID").Attributes() & adFldKeyColumn);
  EXPECT_FALSE(rs->field(u"LASTNAME").Attributes() & adFldIsNullable);
  EXPECT_EQ(rs->field(u"AGE").Value().vt, VT_I4);
  EXPECT_EQ(rs->field(u"BORN").Value().vt, VT_DATE);
  double born = 0;
  ASSERT_TRUE(parseDbDate("1983-04-05 06:07:08", &born));
  EXPECT_DOUBLE_EQ(rs->field(u"BORN").Value().date, born);
  rs->MoveNext();
  EXPECT_EQ(rs->field(u"FIRSTNAME").Value().vt, VT_NULL);
  Variant photo = rs->field(u"PHOTO").Value();
  ASSERT_EQ(photo.vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(rs->field(u"PHOTO").ActualSize(), 3);
  EXPECT_THROW(rs->field(u"NOPE"), AdoError);
  EXPECT_EQ(rs->field(2).Name(), u"FIRSTNAME");
  // Expression columns are typed from their values.
  auto c = m_conn->Execute(u"SELECT COUNT(*) AS N, 'x' AS T FROM PERSON");
  EXPECT_EQ(c->field(u"N").Type(), adInteger);
  EXPECT_EQ(c->field(u"T").Type(), adVarWChar);
}

TEST_F(RecordsetTest, MovesBetweenBofAndEof) {
  auto rs = query("SELECT PERSONID FROM PERSON ORDER BY PERSONID");
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_FALSE(rs->atBOF());
  rs->MovePrevious();
  EXPECT_TRUE(rs->atBOF());
  EXPECT_THROW(rs->field(0L).Value(), AdoError);
  rs->MoveLast();
  EXPECT_EQ(text(*rs, u"PERSONID"), u"P3");
  rs->MoveNext();
  EXPECT_TRUE(rs->atEOF());
  EXPECT_THROW(rs->MoveNext(), AdoError);
  rs->MoveFirst();
  rs->Move(1);
  EXPECT_EQ(rs->AbsolutePosition(), 2);
  auto empty = query("SELECT * FROM PERSON WHERE 1=2");
  EXPECT_TRUE(empty->atBOF() && empty->atEOF());
  EXPECT_EQ(empty->fields().Count(), 7);  // an empty selection still describes the table
}

TEST_F(RecordsetTest, ReadOnlyRecordSetsRefuseChanges) {
  auto rs = query("SELECT * FROM PERSON", adLockReadOnly);
  EXPECT_FALSE(rs->Supports(adAddNew));
  EXPECT_THROW(rs->AddNew(), AdoError);
  EXPECT_THROW(rs->field(u"AGE").putValue(Variant(1)), AdoError);
  EXPECT_TRUE(query("SELECT * FROM PERSON")->Supports(adAddNew));
}

TEST_F(RecordsetTest, BatchUpdateWritesNewChangedAndDeletedRows) {
  auto rs = query("SELECT * FROM PERSON ORDER BY PERSONID");
  rs->AddNew();
  EXPECT_EQ(rs->EditMode(), adEditAdd);
  rs->Update({u"PERSONID", u"LASTNAME", u"AGE"},
             {Variant(u"P4"), Variant(u"Dunn"), Variant(u"27")});
  EXPECT_EQ(rs->EditMode(), adEditNone);
  rs->MoveFirst();
  rs->field(u"AGE").putValue(Variant(42));
  rs->MoveNext();
  rs->Delete();
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON"), 3);  // nothing sent yet
  rs->putFilter(adFilterPendingRecords);
  EXPECT_EQ(rs->RecordCount(), 3);
  rs->putActiveConnection(nullptr);  // detached rows keep their changes
  EXPECT_THROW(rs->UpdateBatch(), AdoError);
  rs->putActiveConnection(m_conn);
  rs->UpdateBatch();
  EXPECT_EQ(count("SELECT AGE FROM PERSON WHERE PERSONID = 'P4'"), 27);
  EXPECT_EQ(count("SELECT AGE FROM PERSON WHERE PERSONID = 'P1'"), 42);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON WHERE PERSONID = 'P2'"), 0);
  EXPECT_EQ(rs->RecordCount(), 0);  // nothing pending any more
  // Columns a new row never received keep the table's default.
  EXPECT_EQ(
      m_conn->Execute(u"SELECT FIRSTNAME FROM PERSON WHERE PERSONID = 'P4'")->field(0L).Value().vt,
      VT_NULL);
}

TEST_F(RecordsetTest, BatchUpdateWithOneFailingRowReportsItAndWritesTheOthers) {
  auto rs = query("SELECT * FROM PERSON WHERE 1=2");
  const char16_t* ids[] = {u"P5", u"P1", u"P6"};  // P1 exists already
  for (const char16_t* id : ids)
    rs->AddNew({u"PERSONID", u"LASTNAME"}, {Variant(id), Variant(u"New")});
  rs->putFilter(adFilterPendingRecords);
  try {
    rs->UpdateBatch();
    FAIL() << "the duplicate key was accepted";
  } catch (const AdoError& e) {
    EXPECT_EQ(e.hr(), DB_E_INTEGRITYVIOLATION);
  }
  ASSERT_EQ(m_conn->errors().Count(), 1);
  EXPECT_EQ(m_conn->errors().Item(0).SQLState, u"23000");
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON WHERE LASTNAME = 'New'"), 2);
  ASSERT_EQ(rs->RecordCount(), 1);  // the failed row is still pending
  EXPECT_EQ(text(*rs, u"PERSONID"), u"P1");
  EXPECT_TRUE(rs->Status() & adRecIntegrityViolation);
}

TEST_F(RecordsetTest, BatchUpdateInsideARolledBackTransactionLeavesNothing) {
  auto rs = query("SELECT * FROM PERSON WHERE 1=2");
  rs->AddNew({u"PERSONID", u"LASTNAME"}, {Variant(u"P7"), Variant(u"Temp")});
  m_conn->BeginTrans();
  rs->UpdateBatch();
  m_conn->RollbackTrans();
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON WHERE PERSONID = 'P7'"), 0);
}

TEST_F(RecordsetTest, ChangedRowIsLocatedByItsOriginalKey) {
  auto rs = query("SELECT PERSONID, LASTNAME FROM PERSON WHERE PERSONID = 'P3'");
  rs->field(u"PERSONID").putValue(Variant(u"P9"));
  rs->Update();
  run("DELETE FROM PERSON WHERE PERSONID = 'P3'");  // someone else removed it
  EXPECT_THROW(rs->UpdateBatch(), AdoError);
  EXPECT_TRUE(rs->Status() & adRecConcurrencyViolation);
}

TEST_F(RecordsetTest, TextLongerThanItsColumnIsRefused) {
  auto rs = query("SELECT * FROM PERSON WHERE 1=2");
  rs->AddNew();
  try {
    rs->field(u"LASTNAME").putValue(Variant(std::u16string(33, u'x')));
    FAIL();
  } catch (const AdoError& e) {
    EXPECT_EQ(e.hr(), DB_E_ERRORSOCCURRED);
  }
  rs->field(u"LASTNAME").putValue(Variant(std::u16string(32, u'x')));
  EXPECT_THROW(rs->field(u"AGE").putValue(Variant(u"not a number")), AdoError);
  rs->CancelUpdate();
  EXPECT_EQ(rs->RecordCount(), 0);
}

TEST_F(RecordsetTest, OptimisticLockWritesEachRowAtOnce) {
  auto rs = Recordset::create();
  rs->Open(u"PERSON", m_conn, adOpenKeyset, adLockOptimistic, adCmdTableDirect);
  rs->AddNew();
  rs->field(u"PERSONID").putValue(Variant(u"P1"));  // a duplicate
  rs->field(u"LASTNAME").putValue(Variant(u"Dup"));
  EXPECT_THROW(rs->Update(), AdoError);
  EXPECT_EQ(rs->EditMode(), adEditAdd);  // the caller may correct or cancel
  rs->CancelUpdate();
  rs->AddNew({u"PERSONID", u"LASTNAME"}, {Variant(u"PA"), Variant(u"Eve")});
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON WHERE PERSONID = 'PA'"), 1);
  rs->MoveFirst();
  rs->field(u"LASTNAME").putValue(Variant(u"Abbott"));
  rs->MoveNext();  // leaving the row sends it
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON WHERE LASTNAME = 'Abbott'"), 1);
}

TEST_F(RecordsetTest, IndexSeekAndOptimizedFind) {
  run("CREATE UNIQUE INDEX NAME_INDEX ON PERSON (LASTNAME)");
  auto rs = Recordset::create();
  rs->Open(u"PERSON", m_conn, adOpenStatic, adLockOptimistic, adCmdTableDirect);
  rs->putIndex(u"NAME_INDEX");
  rs->Seek({Variant(u"Baker")});
  ASSERT_FALSE(rs->atEOF());
  EXPECT_EQ(text(*rs, u"PERSONID"), u"P2");
  rs->Seek({Variant(u"Nobody")});
  EXPECT_TRUE(rs->atEOF());
  EXPECT_THROW(rs->putIndex(u"NO_INDEX"), AdoError);

  auto q = query("SELECT * FROM PERSON ORDER BY PERSONID");
  q->field(u"LASTNAME").putOptimize(true);
  q->Find(u"LASTNAME = 'Cole'");
  EXPECT_EQ(text(*q, u"PERSONID"), u"P3");
  q->MoveFirst();
  q->Find(u"AGE = 35");
  EXPECT_EQ(text(*q, u"PERSONID"), u"P2");
  q->Find(u"PERSONID = 'P1'", 1);
  EXPECT_TRUE(q->atEOF());
  // An unquoted text or an empty value is refused as the provider's own error.
  q->MoveFirst();
  for (const char16_t* bad : {u"LASTNAME = Cole", u"AGE = ", u"AGE = 35x"})
    EXPECT_THROW(q->Find(bad), AdoError);
}

}  // namespace
}  // namespace qdx::ado::test
