// The job's data source: the recipient status list, the QDXMAILMERGE table and its
// indexes as an independent reader sees them, and the fill over both transports
// from the same sample database: exclusions, a value too long for its column, the
// address and user values, and a second job on the same status list.
#include "engine/data/data_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "engine/data/data_access.h"
#include "engine/data/data_source_fill.h"
#include "engine/data/job_lookups.h"
#include "engine/data/main_table_steps.h"
#include "engine/data/recipient_criteria.h"
#include "engine/engine_error.h"
#include "engine/mail_merge_status.h"
#include "engine/template/special_fields.h"
#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/win/files.h"
#include "shared/account_managers.h"
#include "shared/data_binder.h"
#include "shared/main_table_fields.h"
#include "shared/merge_field_items.h"
#include "shared/scrambler.h"
#include "shared/transfer.h"
#include "shared/wide_string_util.h"
#include "tests/engine/data_request_host.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/transport_fixture.h"

namespace qdx::engine {
namespace {

// Runs python over the file and returns what it prints.
std::string python(const std::string& script, const std::filesystem::path& file) {
  const std::filesystem::path code = file.parent_path() / "check.py";
  std::ofstream(code) << script;
  const std::string command = "/usr/bin/python3 '" + code.string() + "' '" + file.string() + "'";
  std::string out;
  qdx::test::runCommand(command, &out);
  return out;
}

TEST(MailMergeStatusListTest, ListOperations) {
  TMailMergeStatusList list;
  for (const char* id : {"B2", "A1", "C'3", "a1"}) {
    TStatusEdit e = list.Add();
    e->EntityID = id;
  }
  list.Edit(0)->Position = "0000000010";
  list.Edit(1)->Position = "0000000002";
  list.Edit(2)->Position = "0000000001";
  list.Edit(3)->Position = "0000000003";
  list.SetDelivered(1);
  list.SetSkip(2, true);
  list.SetAddToIssuesGroup(0, true);
  list.SetAddToIssuesGroup(1, true);
  list.SetAddToIssuesGroup(3, true);
  list.SetAddressFound(0, true);

  EXPECT_EQ(list.GetEntityIDsByStatus(stDelivered), "'A1'");
  EXPECT_EQ(list.GetEntityIDsByStatus(stNotDelivered), "'B2','C''3','a1'");
  EXPECT_EQ(list.GetEntityIDsByStatus(stMerged), "");
  EXPECT_EQ(list.GetEntityIDsWithoutAddress(), "'A1','C''3','a1'");
  // Sorted, each id once, ignoring case.
  EXPECT_EQ(list.GetIssuesGroupEntityIDs(), u"A1,B2");
  EXPECT_EQ(list.IndexOfEntityID("b2"), 0);
  EXPECT_EQ(list.IndexOfMergedFileName(u""), -1);
  EXPECT_EQ(list.NextNotSkipped(2), 3);
  EXPECT_EQ(list.NextNotSkipped(4), -1);
  EXPECT_EQ(list.GetSkippedCount(), 1);
  EXPECT_EQ(list.GetIssuesCount(), 3);
  list.SortByPosition();
  EXPECT_EQ(list.GetEntityID(0), "C'3");
  EXPECT_EQ(list.GetEntityID(3), "B2");
  EXPECT_THROW(list.GetEntityID(4), EListError);

  EXPECT_EQ(TDataSourceFill::FormatPosition(0), u"0000000000");
  EXPECT_EQ(TDataSourceFill::FormatPosition(123), u"0000000123");
}

// Every text, file and flag of an entry comes back as it was last set, whether its
// record is still in memory or went to the list's file: after texts grow (a record
// moves) and shrink (it stays), after a sort, and through both ways of changing it.
TEST(MailMergeStatusListTest, EntriesComeBackWholeInMemoryAndFromTheFile) {
  for (const std::size_t bound : {TMailMergeStatusList::kDefaultMemoryBound, std::size_t{1}}) {
    SCOPED_TRACE(bound);
    TMailMergeStatusList list(bound);
    std::vector<TMailMergeStatus> expected;
    const TStatusPath::Text folder = u"/tmp/Job \u00e9/";
    constexpr int kCount = 300;
    for (int i = 0; i < kCount; ++i) {
      TMailMergeStatus e;
      const std::string n = std::to_string(i);
      char position[16];
      std::snprintf(position, sizeof position, "%010d", kCount - i);  // added in reverse
      e.Position = position;
      e.EntityID = "C" + n;
      e.AccountID = i % 3 ? "A" + n : "";
      e.FirstName = u"\u00c5sa";
      e.LastName = utf8ToUtf16("\xe5\xb1\xb1\xe7\x94\xb0 " + n);  // 山田
      e.Email = i % 2 ? u"" : utf8ToUtf16("p" + n + "@example.com");
      e.MergedFileName = TStatusPath(folder, utf8ToUtf16("{" + n + "}.doc"));
      e.Status = i % 4 ? stMerged : stFailed;
      e.Skip = i % 5 == 0;
      e.HistoryWritten = i % 7 == 0;
      *list.Add() = e;
      expected.push_back(e);
    }
    for (int i = 0; i < kCount; i += 2) {
      // Longer texts move the record to the end; shorter ones stay where it was.
      TStatusEdit edit = list.Edit(i);
      edit->Regarding = std::u16string(200, u'r');
      edit->FileName = TStatusPath(u"/srv/attachments/", u"letter.doc");
      edit->Moved = true;
      expected[i].Regarding = edit->Regarding;
      expected[i].FileName = edit->FileName;
      expected[i].Moved = true;
    }
    for (int i = 1; i < kCount; i += 3) {
      list.SetEmail(i, u"x");
      // A second longer text at once: the record grows where it now ends the list.
      const std::u16string deal = u"Deal " + utf8ToUtf16(std::to_string(i));
      list.SetOpportunityName(i, deal);
      list.SetDelivered(i);
      // A text set to what it holds, moved record or not, and a flag on its own.
      list.SetRegarding(i, list.GetRegarding(i));
      list.SetFileName(i, list.GetFileName(i));
      list.SetMoved(i, true);
      expected[i].Email = u"x";
      expected[i].OpportunityName = deal;
      expected[i].Status = stDelivered;
      expected[i].Moved = true;
    }
    list.SortByPosition();
    std::reverse(expected.begin(), expected.end());

    ASSERT_EQ(list.Count(), kCount);
    for (int i = 0; i < kCount; ++i) {
      SCOPED_TRACE(i);
      const TMailMergeStatus got = list.Item(i);
      const TMailMergeStatus& want = expected[i];
      EXPECT_EQ(got.Position, want.Position);
      EXPECT_EQ(got.EntityID, want.EntityID);
      EXPECT_EQ(got.AccountID, want.AccountID);
      EXPECT_EQ(got.FirstName, want.FirstName);
      EXPECT_EQ(got.LastName, want.LastName);
      EXPECT_EQ(got.Email, want.Email);
      EXPECT_EQ(got.OpportunityName, want.OpportunityName);
      EXPECT_EQ(got.Regarding, want.Regarding);
      EXPECT_EQ(got.FileName.str(), want.FileName.str());
      EXPECT_EQ(got.MergedFileName.str(), want.MergedFileName.str());
      EXPECT_EQ(got.Status, want.Status);
      EXPECT_EQ(got.Skip, want.Skip);
      EXPECT_EQ(got.Moved, want.Moved);
      EXPECT_EQ(got.HistoryWritten, want.HistoryWritten);
      EXPECT_EQ(list.GetLastName(i), want.LastName);
    }
    // The job's folder is held once, however many entries name it.
    EXPECT_TRUE(
        list.GetMergedFileName(0).Folder().shares(list.GetMergedFileName(kCount - 1).Folder()));
    EXPECT_EQ(list.IndexOfMergedFileName(u"/tmp/job \u00e9/{299}.DOC"), 0);
    EXPECT_EQ(list.IndexOfEntityID("c0"), kCount - 1);
    EXPECT_EQ(list.GetDeliveredCount(), 100);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.Add()->EntityID = "again";
    EXPECT_EQ(list.GetEntityID(0), "again");
  }
  // The file is nobody else's: it has no name in the temporary folder.
  for (const auto& file : std::filesystem::directory_iterator(tempFolder()))
    EXPECT_EQ(file.path().filename().string().rfind("qdx-recipients-", 0), std::string::npos);
}

// A handle writes back only the fields it changed: what another step set through
// the list while it was held stays. Commit makes its changes visible at once.
TEST(MailMergeStatusListTest, AnEditKeepsChangesMadeMeanwhileToOtherFields) {
  TMailMergeStatusList list(1);
  list.Add()->EntityID = "C1";
  {
    TStatusEdit edit = list.Edit(0);
    edit->FirstName = u"Ann";
    edit->Skip = true;
    list.SetDelivered(0);
    list.SetEmail(0, u"ann@example.com");
    list.SetAddToIssuesGroup(0, true);
    EXPECT_EQ(list.GetFirstName(0), u"");
    edit.Commit();
    EXPECT_EQ(list.GetFirstName(0), u"Ann");
    edit->LastName = u"Lee";
  }
  const TMailMergeStatus e = list.Item(0);
  EXPECT_EQ(e.FirstName, u"Ann");
  EXPECT_EQ(e.LastName, u"Lee");
  EXPECT_TRUE(e.Skip);
  EXPECT_EQ(e.Status, stDelivered);
  EXPECT_EQ(e.Email, u"ann@example.com");
  EXPECT_TRUE(e.AddToIssuesGroup);
  EXPECT_EQ(e.EntityID, "C1");
}

// Entries hold their texts as shared blocks and their files as folder and name: what
// comes back is what went in, a copy outlives its source, and a folder is held once.
TEST(MailMergeStatusListTest, TextsAndPathsComeBackWhole) {
  const struct {
    std::u16string path, folder, name;
  } cases[] = {
      {u"/tmp/job/{A}.doc", u"/tmp/job/", u"{A}.doc"},
      {u"letter.doc", u"", u"letter.doc"},
      {u"/tmp/job/", u"/tmp/job/", u""},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    const TStatusPath path(c.path);
    EXPECT_EQ(path.Folder().view(), c.folder) << utf16ToUtf8(c.path);
    EXPECT_EQ(path.Name().view(), c.name) << utf16ToUtf8(c.path);
    EXPECT_EQ(path.str(), c.path);
    EXPECT_TRUE(path == c.path);
    EXPECT_EQ(path.empty(), c.path.empty());
  }

  TMailMergeStatusList list;
  const TStatusPath::Text folder = u"/tmp/Job \u00e9/";
  list.Add()->MergedFileName = TStatusPath(folder, u"{A}.doc");
  list.Add()->MergedFileName = TStatusPath(folder, u"{B}.doc");
  EXPECT_TRUE(list.Item(0).MergedFileName.Folder().shares(list.Item(1).MergedFileName.Folder()));
  EXPECT_EQ(list.IndexOfMergedFileName(u"/TMP/job \u00e9/{b}.DOC"), 1);
  EXPECT_EQ(list.IndexOfMergedFileName(u"/tmp/Job \u00e9/{B}.doc.bak"), -1);

  TMailMergeStatus::WideText copy;
  {
    TMailMergeStatus source;
    source.LastName = std::u16string(u"Ueda");
    copy = source.LastName;
    EXPECT_TRUE(copy.shares(source.LastName));
    source.LastName = u"Baker";  // the copy keeps what it was given
    EXPECT_EQ(copy.view(), u"Ueda");
  }
  EXPECT_EQ(copy + u", Emma", u"Ueda, Emma");
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.view(), u"");
}

// The path from the contact to its opportunity, as a field of the opportunity shows
// it; the first layout that holds one decides, the account's paths first.
TEST(OpportunityDataPathTest, AnyFieldOfTheOpportunityShowsThePath) {
  const std::u16string viaAccount = u"CONTACT:ACCOUNTID=ACCOUNTID.OPPORTUNITY!";
  const std::u16string viaContact =
      u"CONTACT:CONTACTID>CONTACTID.OPPORTUNITY_CONTACT!OPPORTUNITYID=OPPORTUNITYID.OPPORTUNITY!";
  const struct {
    std::vector<std::u16string> layouts;
    std::u16string path;  // empty: none found
  } cases[] = {
      {{u"|A1|CONTACT_LASTNAME|CONTACT:LASTNAME"}, u""},
      {{u"|A1|OPPORTUNITY_DESCRIPTION|contact:accountid=accountid.opportunity!description"},
       viaAccount + u"OPPORTUNITYID"},
      {{u"|A1|X|" + viaContact + u"DESCRIPTION", u"|A2|Y|" + viaAccount + u"OPPORTUNITYID"},
       viaContact + u"OPPORTUNITYID"},
      {{u"|A1|X|" + viaContact + u"SALESPOTENTIAL|" + viaAccount + u"DESCRIPTION"},
       viaAccount + u"OPPORTUNITYID"},
  };
  for (const auto& c : cases) {
    std::u16string path;
    EXPECT_EQ(TDataSourceFill::FindOpportunityDataPath(c.layouts, path), !c.path.empty())
        << utf16ToUtf8(c.layouts[0]);
    EXPECT_EQ(path, c.path) << utf16ToUtf8(c.layouts[0]);
  }
}

class JetDataSourceTest : public test::EngineTest {
 protected:
  void SetUp() override {
    // The user-interface library the data requests need starts once a process and
    // joins the thread that loads it to COM until it unloads: each case runs in a
    // process of its own.
    if (qdx::test::ranInFreshProcess()) return;
    EngineTest::SetUp();
    ASSERT_EQ(test::RegisterGuiLibrary(), S_OK);
    m_folder = qdx::test::makeTempDir("engine-data-source");
  }
  std::filesystem::path m_folder;
};

TEST_F(JetDataSourceTest, TableColumnsAndIndexesAsAReaderSeesThem) {
  if (qdx::test::ranInFreshProcess()) return;
  TDataSourceDefinition d;
  d.FileName = m_folder / "JOB1.mdb";
  d.Provider = DataSourceProvider();
  d.Columns = {u"contact_contactid", u"CONTACT_LASTNAME", u"ADDRESS_CITY"};
  d.IdColumn = u"CONTACT_CONTACTID";
  d.IdFieldName = u"CONTACTID";
  std::ofstream(d.FileName) << "an earlier job's file";
  const WideString connection = CreateDataSource(*engine, d);
  EXPECT_EQ(connection,
            u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + utf8ToUtf16(d.FileName.string()));
  const std::string out = python(
      "import sqlite3, sys\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "for r in db.execute(\"PRAGMA table_info('QDXMAILMERGE')\"): print(r[1], r[2], r[3])\n"
      "for r in db.execute(\"PRAGMA index_list('QDXMAILMERGE')\"):\n"
      "  cols = [c[2] for c in db.execute(\"PRAGMA index_info('%s')\" % r[1])]\n"
      "  print(r[1], r[2], ','.join(cols))\n",
      d.FileName);
  EXPECT_NE(out.find("POSITION NCHAR(10) 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SKIP NCHAR(1) 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("CONTACT_CONTACTID NCHAR(12) 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("CONTACT_LASTNAME NVARCHAR(255) 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("POSITION_INDEX 1 POSITION\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SKIP_INDEX 0 SKIP\n"), std::string::npos) << out;
  EXPECT_NE(out.find("CONTACTID_INDEX 1 CONTACT_CONTACTID\n"), std::string::npos) << out;

  // A folder that cannot hold the file.
  d.FileName = m_folder / "missing" / "JOB2.mdb";
  try {
    CreateDataSource(*engine, d);
    ADD_FAILURE() << "a file that cannot be made must be refused";
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.Code(), 545);
    EXPECT_EQ(std::string(e.what()).rfind("There was an error in CreateDataSource(). Error: ", 0),
              0u)
        << e.what();
  }
}

TEST_F(JetDataSourceTest, OldWordConnectionsAreRefusedWithoutAnODBCDriver) {
  if (qdx::test::ranInFreshProcess()) return;
  std::ofstream(m_folder / "a.mdb") << "x";
  try {
    GetUserDSNConnectionFor(m_folder / "a.mdb");
    ADD_FAILURE() << "no driver, no connection";
  } catch (const EMailMergeODBCError& e) {
    EXPECT_STREQ(e.what(), "The ODBC driver \"Microsoft Access Driver (*.mdb)\" is not available.");
  }
  EXPECT_THROW(GetBuiltInConnectionFor(m_folder / "a.mdb"), EMailMergeODBCError);
}

// An e-mail job of the sample user to these contacts.
TDataSourceJob EmailJobTo(const std::vector<std::u16string>& contacts) {
  TDataSourceJob job;
  job.Selection.MergeSource = msMergeFromPlugin;
  job.Selection.BaseTable = u"CONTACT";
  job.Selection.OutputTo = otEmail;
  for (const auto& id : contacts) job.Selection.ContactIDs += id + u",";
  job.Selection.ContactIDs.pop_back();
  job.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  job.MainTable = u"CONTACT";
  return job;
}

class DataSourceFillTest : public test::TransportTest {
 protected:
  void SetUp() override {
    // The user-interface library the data requests need starts once a process and
    // joins the thread that loads it to COM until it unloads: each case runs in a
    // process of its own.
    if (qdx::test::ranInFreshProcess()) return;
    TransportTest::SetUp();
    ASSERT_EQ(test::RegisterGuiLibrary(), S_OK);
    crmdb::SampleOptions options;
    options.contacts = contactCount();
    createDatabase("engine-data-source", options);
    connectData();
    data->UserID = utf8ToUtf16(crmdb::kSampleUserId);
    host->answer = [this](DISPID id, enginew::IParams* bag) {
      return id == enginew::kOnRequestData ? test::AnswerDataRequest(host->events.back().args, bag)
                                           : S_OK;
    };
  }
  virtual long contactCount() const { return 12; }
  // The contact table's fields, the fields one output needs and the address's city.
  void addRequiredItemsWithCity(TMergeFieldItems& items, int output) {
    LoadMainTableFields(*engine, *data, u"CONTACT", u"CONTACT", {});
    TMergeFieldNames names;
    items.AddRequiredFields(MainTableFields(), output, names);
    items.AddAddressKeyFields(MainTableFields(), names);
    items.AddRequiredItem(u"ADDRESS", u"CITY", btAddressTable,
                          u"CONTACT:CONTACTID=ENTITYID.ADDRESS!CITY");
  }
  std::vector<std::u16string> ids(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(databaseConnection());
    std::vector<std::u16string> out;
    for (auto rs = connection->Execute(sql); !rs->atEOF(); rs->MoveNext())
      out.push_back(rs->field(0L).Value().toString());
    return out;
  }
};

TEST_P(DataSourceFillTest, AnEmailJobExcludesDropsAndFills) {
  if (qdx::test::ranInFreshProcess()) return;
  const std::vector<std::u16string> contacts =
      ids(u"SELECT CONTACTID FROM CONTACT WHERE CONTACTID IN (SELECT ENTITYID FROM ADDRESS WHERE "
          u"ISPRIMARY = 'T') ORDER BY CONTACTID LIMIT 6");
  ASSERT_EQ(contacts.size(), 6u);
  const auto where = [&](int i) { return u" WHERE CONTACTID = '" + contacts[i] + u"'"; };
  execute(u"UPDATE CONTACT SET EMAIL = 'ok@example.com', DONOTSOLICIT = NULL, DONOTEMAIL = 'F'");
  execute(u"UPDATE CONTACT SET DONOTSOLICIT = 'T'" + where(0));
  execute(u"UPDATE CONTACT SET EMAIL = ''" + where(1));
  execute(u"UPDATE CONTACT SET EMAIL = 'not an address'" + where(2));
  execute(u"UPDATE CONTACT SET LASTNAME = '" + std::u16string(300, u'x') + u"'" + where(3));

  TMergeFieldItems items;
  addRequiredItemsWithCity(items, otEmail);
  items.AddRequiredItem(u"USERINFO", u"USERNAME", btUserInfoTable, u"USERINFO:USERNAME");

  TDataSourceJob job = EmailJobTo(contacts);
  job.DoNotSolicit = true;
  job.DataSourceFile = m_folder / "JOB.mdb";
  job.Provider = DataSourceProvider();
  job.Map = &MainTableFields();
  job.Items = &items;

  // The engine's own list, as a job on the object leaves it.
  TMailMergeStatusList& status = engine->StatusList();
  status.Add()->EntityID = "FROM-AN-EARLIER-JOB";
  TDataSourceFill fill(*engine, *data, status, job);
  fill.PopulateDataSource();

  ASSERT_EQ(status.Count(), 6);
  EXPECT_EQ(status.IndexOfEntityID("FROM-AN-EARLIER-JOB"), -1);
  EXPECT_EQ(fill.DroppedCount(), 1);
  auto entry = [&](int i) -> TMailMergeStatus {
    return status.Item(status.IndexOfEntityID(WideToAnsi(contacts[i])));
  };
  EXPECT_EQ(entry(0).Reason, rsDoNotContact);
  EXPECT_EQ(entry(0).DoNotContactKind, dncSolicit);
  EXPECT_FALSE(entry(0).AddToIssuesGroup);
  EXPECT_EQ(entry(1).Reason, rsEmailAddress);
  EXPECT_EQ(entry(2).Reason, rsEmailAddress);
  EXPECT_TRUE(entry(2).AddToIssuesGroup);
  EXPECT_EQ(entry(3).Reason, rsValueTooLong);
  EXPECT_EQ(entry(3).Status, stFailed);
  EXPECT_TRUE(entry(3).Skip);
  EXPECT_FALSE(entry(4).Skip);
  EXPECT_TRUE(entry(4).AddressFound);
  EXPECT_FALSE(entry(4).AddressID.empty());
  EXPECT_EQ(entry(4).Email, u"ok@example.com");
  EXPECT_EQ(status.GetSkippedCount(), 4);
  // The drop is logged as an error that names the field.
  ComPtr<enginew::IErrors> errors;
  ASSERT_EQ(engine->get_Errors(errors.put()), S_OK);
  LONG count = 0;
  errors->get_Count(&count);
  bool logged = false;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<enginew::IError> error;
    errors->GetItem(i, error.put());
    Bstr message;
    error->get_Message(message.put());
    logged |= message.str().find(u"CONTACT_LASTNAME") != std::u16string::npos;
  }
  EXPECT_TRUE(logged);

  const std::string out = python(
      "import sqlite3, sys\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "for r in db.execute('SELECT POSITION, SKIP, CONTACT_CONTACTID, ADDRESS_CITY, "
      "USERINFO_USERNAME FROM QDXMAILMERGE ORDER BY POSITION'): print('|'.join(str(x) for x in "
      "r))\n",
      job.DataSourceFile);
  // Five rows: the fourth record's position is a gap.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5) << out;
  EXPECT_EQ(out.find("0000000003|"), std::string::npos) << out;
  EXPECT_NE(out.find("0000000000|T|" + utf16ToUtf8(contacts[0])), std::string::npos) << out;
  EXPECT_NE(out.find("0000000004|F|" + utf16ToUtf8(contacts[4])), std::string::npos) << out;
  EXPECT_EQ(out.find("|None|"), std::string::npos) << "every row has its city and user\n" << out;
}

TEST_P(DataSourceFillTest, AFaxJobFallsBackToPrimaryAddressesAndAPreviewExcludesNobody) {
  if (qdx::test::ranInFreshProcess()) return;
  const std::vector<std::u16string> contacts =
      ids(u"SELECT CONTACTID FROM CONTACT WHERE CONTACTID IN (SELECT ENTITYID FROM ADDRESS WHERE "
          u"ISPRIMARY = 'T') ORDER BY CONTACTID LIMIT 5");
  ASSERT_EQ(contacts.size(), 5u);
  const auto where = [&](int i) { return u" WHERE CONTACTID = '" + contacts[i] + u"'"; };
  execute(u"UPDATE CONTACT SET FAX = '+1 555 0100', DONOTSOLICIT = 'F', DONOTFAX = 'F'");
  execute(u"UPDATE ADDRESS SET ISMAILING = 'T'");
  execute(u"UPDATE ADDRESS SET ISMAILING = 'F' WHERE ENTITYID IN ('" + contacts[0] + u"', '" +
          contacts[1] + u"')");
  execute(u"UPDATE CONTACT SET FAX = ''" + where(2));
  execute(u"UPDATE CONTACT SET FAX = 'none'" + where(3));
  execute(u"UPDATE CONTACT SET DONOTFAX = 't'" + where(4));

  TMergeFieldItems items;
  addRequiredItemsWithCity(items, otFax);
  TDataSourceJob job;
  job.Selection.MergeSource = msMergeFromPlugin;
  job.Selection.BaseTable = u"CONTACT";
  job.Selection.OutputTo = otFax;
  for (const auto& id : contacts) job.Selection.ContactIDs += id + u" ";
  job.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  job.MainTable = u"CONTACT";
  job.AddressField = u"@MAILING";
  job.AddressType = 1;
  job.DataSourceFile = m_folder / "FAX.mdb";
  job.Provider = DataSourceProvider();
  job.Map = &MainTableFields();
  job.Items = &items;

  TMailMergeStatusList status;
  TDataSourceFill fill(*engine, *data, status, job);
  fill.PopulateDataSource();
  ASSERT_EQ(status.Count(), 5);
  // The two without a mailing address were asked for by id, for their primary one.
  std::u16string primaryCriteria;
  for (const auto& e : host->events)
    if (e.id == enginew::kOnRequestData && e.args[2].toString() == u"@PRIMARY")
      primaryCriteria = e.args[3].toString();
  // Its ids are bound, one marker each.
  EXPECT_EQ(primaryCriteria, u"?,?");
  EXPECT_EQ(status.GetWithoutAddressCount(), 0);
  auto entry = [&](int i) -> TMailMergeStatus {
    return status.Item(status.IndexOfEntityID(WideToAnsi(contacts[i])));
  };
  EXPECT_EQ(entry(2).Reason, rsFaxNumber);
  EXPECT_EQ(entry(3).Reason, rsFaxNumber);
  // Flagged, but the document does not honour the flags: merged all the same.
  EXPECT_TRUE(entry(4).DoNotContact);
  EXPECT_EQ(entry(4).DoNotContactKind, dncFax);
  EXPECT_FALSE(entry(4).Skip);
  const std::string out = python(
      "import sqlite3, sys\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "print(db.execute('SELECT COUNT(*) FROM QDXMAILMERGE WHERE ADDRESS_CITY IS NOT NULL "
      "AND ADDRESS_ADDRESSID IS NOT NULL').fetchone()[0])\n",
      job.DataSourceFile);
  EXPECT_EQ(out, "5\n");

  job.Selection.MergeSource = msMergePreview;
  job.Selection.CurrentEntityID = contacts[2];
  job.DataSourceFile = m_folder / "Preview.mdb";
  TDataSourceFill preview(*engine, *data, status, job);
  preview.PopulateDataSource();
  ASSERT_EQ(status.Count(), 1);
  EXPECT_FALSE(status.GetSkip(0));
}

// An e-mail job to the contacts whose addresses come from the template's own SQL;
// the items it fills must outlive the job.
TDataSourceJob CustomEmailJob(TMailMergeEngine& engine, TEngineDataAccess& data,
                              const std::vector<std::u16string>& contacts,
                              TMergeFieldItems& items) {
  // The job's main table (CONTACT), which the recipient parameters of a template's
  // query depend on; nothing else of a job.
  engine.SetJobData(std::make_unique<test::StubJobData>());
  LoadMainTableFields(engine, data, u"CONTACT", u"CONTACT", {});
  TMergeFieldNames names;
  items.AddRequiredFields(MainTableFields(), otEmail, names);
  items.AddAddressKeyFields(MainTableFields(), names);
  TDataSourceJob job = EmailJobTo(contacts);
  job.ContactEmailType = ceEmailCustom;
  job.Provider = DataSourceProvider();
  job.Map = &MainTableFields();
  job.Items = &items;
  job.RecipientQuery = [&engine](WideStringView sql, int entry) {
    return JobSpecialFields(engine).ReplaceSQLFieldParameters(sql, entry);
  };
  return job;
}

// The template's own address query: its first value is the address, a recipient
// without one or with a bad one is excluded and logged, and the recipient's values
// reach it as bound values only.
TEST_P(DataSourceFillTest, TheTemplatesAddressQueryGivesTheAddresses) {
  if (qdx::test::ranInFreshProcess()) return;
  std::vector<std::u16string> contacts =
      ids(u"SELECT CONTACTID FROM CONTACT WHERE CONTACTID IN (SELECT ENTITYID FROM ADDRESS WHERE "
          u"ISPRIMARY = 'T') ORDER BY CONTACTID LIMIT 6");
  ASSERT_EQ(contacts.size(), 6u);
  // An id shaped to select every row if it were pasted into the text.
  const std::u16string quoted = u"Q'OR'1'<>'2";
  execute(u"UPDATE ADDRESS SET ENTITYID = 'Q''OR''1''<>''2' WHERE ENTITYID = '" + contacts[5] +
          u"'");
  execute(u"UPDATE CONTACT SET CONTACTID = 'Q''OR''1''<>''2' WHERE CONTACTID = '" + contacts[5] +
          u"'");
  contacts[5] = quoted;
  const auto where = [&](int i) {
    return u" WHERE CONTACTID = " + AnsiToWide(QuoteId(contacts[i]));
  };
  execute(
      u"UPDATE CONTACT SET EMAIL = 'main@example.com', DONOTSOLICIT = 'F', DONOTEMAIL = 'F', "
      u"SECONDARYEMAIL = 'other@example.com'");
  execute(u"UPDATE CONTACT SET SECONDARYEMAIL = '  first@example.com '" + where(0));
  execute(u"UPDATE CONTACT SET SECONDARYEMAIL = 'not an address'" + where(1));
  execute(u"UPDATE CONTACT SET SECONDARYEMAIL = NULL" + where(2));
  execute(u"UPDATE CONTACT SET LASTNAME = 'NoRow'" + where(3));
  execute(u"UPDATE CONTACT SET DONOTSOLICIT = 'T', SECONDARYEMAIL = ''" + where(4));
  execute(u"UPDATE CONTACT SET SECONDARYEMAIL = 'quoted@example.com'" + where(5));

  TMergeFieldItems items;
  TDataSourceJob job = CustomEmailJob(*engine, *data, contacts, items);
  job.DoNotSolicit = true;
  job.ContactEmailCustomSQL =
      u"  SELECT SECONDARYEMAIL, EMAIL FROM CONTACT WHERE CONTACTID = :ContactID AND LASTNAME <> "
      u"'NoRow'\r\n";
  job.DataSourceFile = m_folder / "CUSTOM.mdb";

  TMailMergeStatusList& status = engine->StatusList();
  TDataSourceFill fill(*engine, *data, status, job);
  fill.PopulateDataSource();
  ASSERT_EQ(status.Count(), 6);
  auto entry = [&](int i) -> TMailMergeStatus {
    return status.Item(status.IndexOfEntityID(WideToAnsi(contacts[i])));
  };
  EXPECT_FALSE(entry(0).Skip);
  EXPECT_EQ(entry(0).Email, u"first@example.com");
  EXPECT_FALSE(entry(5).Skip);
  EXPECT_EQ(entry(5).Email, u"quoted@example.com");
  for (int i : {1, 2, 3}) {
    EXPECT_TRUE(entry(i).Skip) << i;
    EXPECT_TRUE(entry(i).AddToIssuesGroup) << i;
    EXPECT_EQ(entry(i).Reason, rsEmailAddress) << i;
    EXPECT_EQ(entry(i).Status, stFailed) << i;
  }
  EXPECT_EQ(entry(1).Email, u"not an address");
  // Excluded by its flag already: its query is not run, so it is not logged as missing.
  EXPECT_EQ(entry(4).Reason, rsDoNotContact);

  std::vector<std::pair<std::u16string, LONG>> logged;
  ComPtr<enginew::IErrors> errors;
  ASSERT_EQ(engine->get_Errors(errors.put()), S_OK);
  LONG count = 0;
  errors->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<enginew::IError> error;
    errors->GetItem(i, error.put());
    Bstr message;
    error->get_Message(message.put());
    enginew::ErrorType type{};
    error->get_Type_(&type);
    logged.emplace_back(message.str(), type);
  }
  auto name = [&](int i) {
    return WideTrim(entry(i).FirstName + u" " + entry(i).LastName) + u" (" + contacts[i] + u")";
  };
  const std::vector<std::pair<std::u16string, LONG>> expected = {
      {u"The e-mail message could not be sent to \"" + name(1) +
           u"\" because the e-mail address \"not an address\" is invalid.",
       enginew::errInvalidEmail},
      {u"The e-mail message could not be sent to \"" + name(2) +
           u"\" because an e-mail address is not defined.",
       enginew::errMissingEmail},
      {u"The e-mail message could not be sent to \"" + name(3) +
           u"\" because an e-mail address is not defined.",
       enginew::errMissingEmail}};
  EXPECT_EQ(logged, expected);

  const std::string out = python(
      "import sqlite3, sys\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "for r in db.execute('SELECT CONTACT_CONTACTID, SKIP, CONTACT_EMAIL FROM QDXMAILMERGE "
      "ORDER BY POSITION'): print('|'.join(str(x) for x in r))\n",
      job.DataSourceFile);
  auto row = [&](int i, const char* rest) { return utf16ToUtf8(contacts[i]) + "|" + rest + "\n"; };
  for (const std::string& line :
       {row(0, "F|first@example.com"), row(1, "T|not an address"), row(2, "T|main@example.com"),
        row(3, "T|main@example.com"), row(4, "T|main@example.com"), row(5, "F|quoted@example.com")})
    EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
}

// The option without its query, or with a query that would write, ends the job
// before anything runs it; the table is left as the rolled-back fill leaves it.
// Each address type reads its own column, and a template's query may name the
// recipient's account manager, whose id is known before the fill ends.
TEST_P(DataSourceFillTest, EachAddressTypeReadsItsOwnAddress) {
  if (qdx::test::ranInFreshProcess()) return;
  const std::vector<std::u16string> contacts = ids(
      u"SELECT A3.CONTACTID FROM CONTACT A3 INNER JOIN ACCOUNT A2 ON A2.ACCOUNTID = A3.ACCOUNTID "
      u"INNER JOIN USERINFO A1 ON A1.USERID = A2.ACCOUNTMANAGERID WHERE A3.CONTACTID IN (SELECT "
      u"ENTITYID FROM ADDRESS WHERE ISPRIMARY = 'T') ORDER BY A3.CONTACTID LIMIT 2");
  ASSERT_EQ(contacts.size(), 2u);
  execute(
      u"UPDATE CONTACT SET DONOTSOLICIT = 'F', DONOTEMAIL = 'F', EMAIL = 'main@example.com', "
      u"SECONDARYEMAIL = 'second@example.com', EMAIL3 = 'third@example.com'");
  TMergeFieldItems items;
  TDataSourceJob job = CustomEmailJob(*engine, *data, contacts, items);
  const struct {
    int type;
    const char16_t* sql;
    const char16_t* address;
  } cases[] = {
      {0, u"", u"main@example.com"},
      {ceSecondaryEmail, u"", u"second@example.com"},
      {ceEmail3, u"", u"third@example.com"},
      {ceEmailCustom,
       u"SELECT SECONDARYEMAIL FROM CONTACT WHERE CONTACTID = :ContactID AND ACCOUNTID IN (SELECT "
       u"ACCOUNTID FROM ACCOUNT WHERE ACCOUNTMANAGERID = :AccountManagerID)",
       u"second@example.com"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    job.ContactEmailType = c.type;
    job.ContactEmailCustomSQL = c.sql;
    job.DataSourceFile = m_folder / ("TYPE" + std::to_string(n++) + ".mdb");
    TDataSourceFill fill(*engine, *data, engine->StatusList(), job);
    try {
      fill.PopulateDataSource();
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    const TMailMergeStatusList& status = engine->StatusList();
    ASSERT_EQ(status.Count(), 2);
    for (int i = 0; i < status.Count(); ++i) {
      EXPECT_FALSE(status.Item(i).Skip);
      EXPECT_EQ(utf16ToUtf8(status.Item(i).Email), utf16ToUtf8(c.address));
    }
  }
  // Two ids listed, a row for one: the managers are read for the ids the caller
  // listed, whatever number of recipients the fill kept.
  const std::vector<std::u16string> oneFound = {contacts[0], u"CNOSUCHROW01"};
  TMergeFieldItems partlyItems;
  TDataSourceJob partly = CustomEmailJob(*engine, *data, oneFound, partlyItems);
  partly.ContactEmailCustomSQL = cases[3].sql;
  partly.DataSourceFile = m_folder / "PARTLY.mdb";
  TDataSourceFill fill(*engine, *data, engine->StatusList(), partly);
  try {
    fill.PopulateDataSource();
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  ASSERT_EQ(engine->StatusList().Count(), 1);
  EXPECT_EQ(engine->StatusList().Item(0).Email, u"second@example.com");
  EXPECT_EQ(engine->AccountManagers().Count(), 1);
}

TEST_P(DataSourceFillTest, TheAddressQueryMustBeThereAndOnlyRead) {
  if (qdx::test::ranInFreshProcess()) return;
  const std::vector<std::u16string> contacts =
      ids(u"SELECT CONTACTID FROM CONTACT WHERE CONTACTID IN (SELECT ENTITYID FROM ADDRESS WHERE "
          u"ISPRIMARY = 'T') ORDER BY CONTACTID LIMIT 2");
  ASSERT_EQ(contacts.size(), 2u);
  execute(u"UPDATE CONTACT SET DONOTSOLICIT = 'F', DONOTEMAIL = 'F'");
  TMergeFieldItems items;
  TDataSourceJob job = CustomEmailJob(*engine, *data, contacts, items);
  const struct {
    const char16_t* sql;
    const char* message;
  } cases[] = {
      {u"", "The SQL is missing for the \"Specify address based on SQL\" option."},
      {u" \r\n ", "The SQL is missing for the \"Specify address based on SQL\" option."},
      {u"DELETE FROM CONTACT WHERE CONTACTID = :ContactID",
       "Only a single SELECT statement can be run for the \"Specify address based on SQL\" "
       "option."},
  };
  int n = 0;
  for (const auto& c : cases) {
    job.ContactEmailCustomSQL = c.sql;
    job.DataSourceFile = m_folder / ("REFUSED" + std::to_string(n++) + ".mdb");
    TDataSourceFill fill(*engine, *data, engine->StatusList(), job);
    try {
      fill.PopulateDataSource();
      ADD_FAILURE() << utf16ToUtf8(c.sql);
    } catch (const EEngineError& e) {
      EXPECT_EQ(e.Code(), 578);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(ids(u"SELECT CONTACTID FROM CONTACT WHERE CONTACTID IN ('" + contacts[0] + u"', '" +
                contacts[1] + u"')")
                .size(),
            2u);
}

INSTANTIATE_TEST_SUITE_P(Transports, DataSourceFillTest, ::testing::ValuesIn(test::kTransports),
                         test::nameOfTransport);

// A list longer than one chunk of bound ids: the rows come in the order of the
// whole list's key walk, each with its own address, and the account managers of
// the recipients' accounts are each read once.
class LargeDataSourceFillTest : public DataSourceFillTest {
 protected:
  long contactCount() const override { return 1100; }
};

TEST_P(LargeDataSourceFillTest, ChunksOfIdsFillInKeyOrder) {
  if (qdx::test::ranInFreshProcess()) return;
  const std::vector<std::u16string> contacts = ids(u"SELECT CONTACTID FROM CONTACT");
  ASSERT_GT(contacts.size(), 2 * TRecipientCriteria::kChunkSize);
  TMergeFieldItems items;
  addRequiredItemsWithCity(items, otEmail);
  // Given backwards, the first one twice.
  std::vector<std::u16string> given(contacts.rbegin(), contacts.rend());
  given.push_back(contacts.back());
  TDataSourceJob job = EmailJobTo(given);
  job.DataSourceFile = m_folder / "LARGE.mdb";
  job.Provider = DataSourceProvider();
  job.Map = &MainTableFields();
  job.Items = &items;
  TMailMergeStatusList& status = engine->StatusList();
  TDataSourceFill fill(*engine, *data, status, job);
  fill.PopulateDataSource();

  std::vector<std::u16string> sorted = contacts;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(status.Count(), static_cast<int>(sorted.size()));
  const std::vector<std::u16string> withAddress =
      ids(u"SELECT DISTINCT ENTITYID FROM ADDRESS WHERE ISPRIMARY = 'T' AND ENTITYID IN "
          u"(SELECT CONTACTID FROM CONTACT)");
  int found = 0;
  for (int i = 0; i < status.Count(); ++i) {
    EXPECT_EQ(AnsiToWide(status.GetEntityID(i)), sorted[i]) << i;
    found += status.GetAddressFound(i) ? 1 : 0;
  }
  EXPECT_EQ(found, static_cast<int>(withAddress.size()));
  const std::string out = python(
      "import sqlite3, sys\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "rows = db.execute('SELECT CONTACT_CONTACTID, ADDRESS_CITY FROM QDXMAILMERGE ORDER BY "
      "POSITION').fetchall()\n"
      "print(len(rows), sum(1 for r in rows if r[1] is not None), "
      "[r[0] for r in rows] == sorted(r[0] for r in rows))\n",
      job.DataSourceFile);
  EXPECT_EQ(out,
            std::to_string(sorted.size()) + " " + std::to_string(withAddress.size()) + " True\n");

  LoadAccountManagers(*data, fill.Criteria(), false, engine->AccountManagers());
  const std::vector<std::u16string> accounts =
      ids(u"SELECT DISTINCT A.ACCOUNTID FROM ACCOUNT A JOIN CONTACT C ON C.ACCOUNTID = A.ACCOUNTID "
          u"JOIN USERINFO U ON U.USERID = A.ACCOUNTMANAGERID");
  ASSERT_GT(accounts.size(), 1u);
  EXPECT_EQ(engine->AccountManagers().Count(), static_cast<int>(accounts.size()));
  for (const std::u16string& account : accounts)
    EXPECT_NE(engine->AccountManagers().FindByAccountID(WideToAnsi(account)), nullptr);

  // In order: chunk after chunk of the sorted ids, each chunk's accounts by key, an
  // account already read in an earlier chunk left out; each with its manager's values.
  std::map<std::u16string, std::u16string> accountOf, managerOf;
  for (const std::u16string& row :
       ids(u"SELECT C.CONTACTID || '|' || A.ACCOUNTID FROM CONTACT C JOIN ACCOUNT A ON "
           u"A.ACCOUNTID = C.ACCOUNTID JOIN USERINFO U ON U.USERID = A.ACCOUNTMANAGERID")) {
    const size_t bar = row.find(u'|');
    accountOf[row.substr(0, bar)] = row.substr(bar + 1);
  }
  for (const std::u16string& row :
       ids(u"SELECT A.ACCOUNTID || '|' || A.ACCOUNTMANAGERID || '|' || COALESCE(U.USERNAME, '') "
           u"|| '|' || TRIM(COALESCE(U.EMAIL, '')) || '|' || COALESCE(U.FAX, '') || '|' || "
           u"COALESCE(U.PHONE, '') || '|' || COALESCE(U.TITLE, '') FROM ACCOUNT A JOIN USERINFO U "
           u"ON U.USERID = A.ACCOUNTMANAGERID"))
    managerOf[row.substr(0, row.find(u'|'))] = row;
  std::vector<std::u16string> expected;
  std::set<std::u16string> seen;
  for (size_t from = 0; from < sorted.size(); from += TRecipientCriteria::kChunkSize) {
    std::set<std::u16string> chunk;
    for (size_t i = from; i < std::min(from + TRecipientCriteria::kChunkSize, sorted.size()); ++i)
      if (const auto found = accountOf.find(sorted[i]); found != accountOf.end())
        chunk.insert(found->second);
    for (const std::u16string& account : chunk)
      if (seen.insert(account).second) expected.push_back(managerOf.at(account));
  }
  std::vector<std::u16string> read;
  for (int i = 0; i < engine->AccountManagers().Count(); ++i) {
    const TAccountManager& m = engine->AccountManagers().GetItem(i);
    read.push_back(AnsiToWide(m.AccountID) + u"|" + AnsiToWide(m.AccountManagerID.view()) + u"|" +
                   m.UserName.str() + u"|" + m.EmailAddress.str() + u"|" + m.Fax.str() + u"|" +
                   m.Phone.str() + u"|" + m.Title.str());
  }
  EXPECT_EQ(read, expected);
}

INSTANTIATE_TEST_SUITE_P(Transports, LargeDataSourceFillTest,
                         ::testing::ValuesIn(test::kTransports), test::nameOfTransport);

}  // namespace
}  // namespace qdx::engine
