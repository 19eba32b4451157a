// The CRM rows of a job against the sample CRM database, written directly and
// through the web server stand-in: every column of the HISTORY and ATTACHMENT rows
// as the job's values make them, lead and contact merges, the pure value rules,
// the e-mail notes text, the follow-up activity, a failure halfway through, and the
// description a changed regarding text rewrites.
#include "engine/records/crm_records.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "engine/data/data_access.h"
#include "engine/engine_error.h"
#include "engine/host/edit_infos.h"
#include "engine/job/merged_files.h"
#include "engine/mail_merge_engine.h"
#include "engine/records/crm_records_steps.h"
#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/date_time.h"
#include "platform/base/unicode.h"
#include "shared/activities_transfer.h"
#include "shared/data_binder.h"
#include "shared/mail_merge_attachments_transfer.h"
#include "shared/scrambler.h"
#include "shared/transfer.h"
#include "shared/wide_string_util.h"
#include "tests/common/script_names.h"
#include "tests/engine/transport_fixture.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::engine {
namespace {

const std::u16string kNull = u"<null>";

DATE At(int hour, int minute, int second) {
  DATE d = 0;
  makeDate(2026, 12, 14, hour, minute, second, &d);
  return d;
}

std::u16string DateText(DATE d) {
  DateParts p;
  splitDate(d, &p);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return AnsiToWide(text);
}

TEST(CRMRecordValues, PureRules) {
  EXPECT_EQ(DateText(SetSecondsToFive(At(10, 30, 47) + 0.25 / 86400)), u"2026-12-14 10:30:05");
  EXPECT_EQ(DateText(SetSecondsToFive(At(23, 59, 59))), u"2026-12-14 23:59:05");
  const std::pair<int, int> history[] = {{0, 262153}, {1, 262153}, {2, 262154}, {3, 262155}};
  for (auto [output, type] : history) EXPECT_EQ(OutputTypeToHistoryType(output), type) << output;
  // The merge document counts its follow-up types from 1; 0 is none.
  const std::pair<int, int> activity[] = {{1, 262145}, {2, 262146}, {3, 262147}, {0, 0}, {4, 0}};
  for (auto [followUp, type] : activity)
    EXPECT_EQ(FollowUpTypeToActivityType(followUp), type) << followUp;
  // A CR LF across the cut becomes one blank, never a stray CR.
  const std::u16string notes = std::u16string(254, u'x') + u"\r\n" + std::u16string(50, u'y');
  EXPECT_EQ(HistoryNotesColumn(notes), std::u16string(254, u'x') + u" ");
  EXPECT_EQ(HistoryNotesColumn(u"a\r\nb"), u"a b");
  EXPECT_EQ(TextOrNull(std::u16string()).vt, VT_NULL);
  TMailMergeStatus entry;
  entry.LastName = u"Lee";
  EXPECT_EQ(PersonName(entry), u"Lee");
  entry.FirstName = u"Ann";
  EXPECT_EQ(PersonName(entry), u"Lee, Ann");
}

TEST(CRMRecordValues, EmailNotes) {
  const auto folder = qdx::test::makeTempDir("crm-notes");
  TMailMergeStatus entry;
  entry.FirstName = u" Ann ";
  entry.LastName = u"Lee";
  entry.Email = u"ann@example.com";
  try {
    EmailHistoryNotes({}, entry);
    FAIL();
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.Code(), 571);
  }
  entry.TextFileName = wideFromPath(folder / "missing.txt");
  try {
    EmailHistoryNotes({}, entry);
    FAIL();
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.Code(), 571);
    EXPECT_NE(std::string(e.what()).find("missing.txt\" could not be found."), std::string::npos);
  }
  entry.TextFileName = wideFromPath(folder / "body.txt");
  std::ofstream(folder / "body.txt") << "  Hello\r\nWorld  \n";
  TEmailNotesInput input;
  input.HistoryInfoNotes = u"Called";
  input.From = u"Me <me@example.com>";
  input.Subject = u"Offer";
  input.CC = u"boss@example.com";
  input.EmailFormat = 1;
  input.AttachmentFiles = {u"/tmp/a/price list.pdf", u"/tmp/b/terms.doc"};
  EXPECT_EQ(EmailHistoryNotes(input, entry),
            u"Notes : Called\r\n\r\nFrom : Me <me@example.com>\r\n\r\n"
            u"To : Ann  Lee <ann@example.com>\r\n\r\nCC : boss@example.com\r\n\r\n"
            u"Subject : Offer\r\n\r\nHello\r\nWorld\r\n\r\n"
            u"Attachments : price list.pdf;terms.doc\r\n");
  input = {};
  input.From = u"F";
  input.EmailFormat = 0;  // HTML keeps the body as it is
  EXPECT_EQ(EmailHistoryNotes(input, entry),
            u"From : F\r\n\r\nTo : Ann  Lee <ann@example.com>\r\n\r\nSubject : \r\n\r\n"
            u"  Hello\r\nWorld  \r\n\r\n");
  // A body without a byte-order mark in UTF-8 (as Word writes its pages) keeps every script.
  std::ofstream(folder / "body.txt") << "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xE7\x8E\x8B";
  EXPECT_EQ(EmailHistoryNotes(input, entry),
            u"From : F\r\n\r\nTo : Ann  Lee <ann@example.com>\r\n\r\nSubject : \r\n\r\n"
            u"Za\u017C\u00F3\u0142\u0107 \u738B\r\n\r\n");
  std::filesystem::remove_all(folder);
}

TEST(CRMRecordValues, FollowUpActivity) {
  TMailMergeStatusList list;
  TMailMergeStatus delivered;
  delivered.Status = stDelivered;
  delivered.EntityID = "C1";
  delivered.FirstName = u"Ann";
  delivered.LastName = u"Lee";
  delivered.Account = u"Acme";
  delivered.WorkPhone = u"555";
  *list.Add() = delivered;
  TMailMergeStatus failed = delivered;
  failed.Status = stFailed;
  *list.Add() = failed;
  TFollowUp followUp;
  followUp.Timeless = true;
  followUp.StartDate = At(10, 30, 47);
  followUp.AlarmTime = At(9, 0, 30);
  followUp.Type = 7;
  followUp.CarryOverNotes = true;
  followUp.Notes = u" Call back\r\n";
  followUp.Category = std::u16string(80, u'c');
  TActivity activity;
  FillFollowUpActivity(activity, followUp, u"History notes ", u"U1", At(11, 0, 0), list);
  EXPECT_EQ(DateText(activity.StartDate), u"2026-12-14 10:30:05");
  EXPECT_EQ(DateText(activity.OriginalDate), u"2026-12-14 10:30:05");
  EXPECT_EQ(DateText(activity.AlarmTime), u"2026-12-14 09:00:05");
  EXPECT_EQ(activity.Type_, 0);
  EXPECT_EQ(activity.Priority, u"None");
  EXPECT_EQ(activity.Category.size(), 64u);
  EXPECT_EQ(activity.LongNotes.text(), u"Call back\r\n\r\n\r\nHistory notes\r\n");
  EXPECT_EQ(activity.Notes, u"Call back   History notes");
  ASSERT_EQ(activity.Entities.count(), 1);
  EXPECT_EQ(activity.Entities.GetItem(0).EntityName, u"Lee, Ann");
  EXPECT_EQ(activity.Entities.GetItem(0).PhoneNumber, u"555");
}

class CRMRecordsTest : public test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    MakeDatabase();
    connectData();
    job.WriteTime = At(10, 30, 47);
    job.OutputTo = 1;
    job.DoAttachments = true;
    job.HistoryInfoCategory = u"Letter";
    job.HistoryInfoResult = u"Sent";
    job.TemplatePluginName = u"Offer";
    job.UserID = u"U1";
    job.UserName = u"Admin";
    job.AttachmentPath = wideFromPath(m_folder / "attach");
    job.Http = http();
    // The rows are written straight to the database unless the job goes through HTTP.
    if (!http()) job.ConnectionString = databaseConnection();
    std::filesystem::create_directories(m_folder / "attach" / "Mail Merge" / "U1");
  }

  // A delivered recipient with a merged file of 1234 bytes.
  TMailMergeStatus Recipient(const std::string& key, const std::u16string& first) {
    TMailMergeStatus entry;
    entry.Status = stDelivered;
    entry.HistoryID = "H" + key;
    entry.AttachmentID = "T" + key;
    entry.EntityID = "E" + key;
    entry.AccountID = "A" + key;
    entry.Account = u"Acme";
    entry.OpportunityID = "O" + key;
    entry.OpportunityName = u"Deal";
    entry.FirstName = first;
    entry.LastName = u"Lee";
    entry.SecCodeID = "S" + key;
    entry.Regarding = std::u16string(80, u'r');
    entry.Description = u"Offer (about)";
    const std::u16string name = u"Offer (" + AnsiToWide(key) + u").doc";
    entry.FileName = job.AttachmentPath + u"/Mail Merge/U1/" + name;
    entry.MergedFileName = wideFromPath(m_folder / ("merged" + key + ".doc"));
    std::ofstream(pathFromWide(entry.MergedFileName.str())) << std::string(1234, 'd');
    return entry;
  }

  std::map<std::u16string, std::u16string> Row(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(databaseConnection());
    auto rs = connection->Execute(sql);
    std::map<std::u16string, std::u16string> row;
    if (rs->atEOF()) return row;
    for (long i = 0; i < rs->fields().Count(); ++i) {
      const ado::Field& field = rs->fields().Item(i);
      const Variant value = field.Value();
      row[field.Name()] = value.vt == VT_NULL   ? kNull
                          : value.vt == VT_DATE ? DateText(value.date)
                                                : value.toString();
    }
    return row;
  }
  long Count(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(databaseConnection());
    return connection->Execute(sql)->field(0L).Value().toInt32();
  }

  virtual void MakeDatabase() { createDatabase("engine-crm-records"); }
  void CheckRefusedAttachmentRows(const std::function<void(bool all)>& refuse);

  TCRMRecordsJob job;
};

// The same on a database of the private PostgreSQL server.
class CRMRecordsPostgresTest : public CRMRecordsTest {
 protected:
  void MakeDatabase() override { createPostgresDatabase("engine-crm-records-pg"); }
};

void ExpectColumns(const std::map<std::u16string, std::u16string>& row,
                   const std::map<std::u16string, std::u16string>& expected) {
  ASSERT_FALSE(row.empty());
  for (const auto& [column, value] : expected) {
    auto it = row.find(column);
    ASSERT_NE(it, row.end()) << utf16ToUtf8(column);
    EXPECT_EQ(it->second, value) << utf16ToUtf8(column);
  }
}

TEST_P(CRMRecordsTest, ContactMergeHistoryAndAttachmentRows) {
  TMailMergeStatusList list;
  *list.Add() = Recipient("1", u"Ann");
  TMailMergeStatus noFirstName = Recipient("2", u"");
  noFirstName.Regarding.clear();
  std::filesystem::remove(pathFromWide(noFirstName.MergedFileName.str()));
  *list.Add() = noFirstName;
  TMailMergeStatus failed = Recipient("3", u"Bo");
  failed.Status = stFailed;
  *list.Add() = failed;
  const std::u16string notes =
      std::u16string(254, u'x') + u"\r\n" + std::u16string(50, u'y') + u"\r\n";
  WriteHistoryRows(
      job, list, [&](int) { return notes; }, data.get());
  WriteAttachmentRows(job, list, data.get());

  const std::u16string written = u"2026-12-14 10:30:47";
  const std::u16string startDate = u"2026-12-14 10:30:05";
  ExpectColumns(Row(u"SELECT * FROM HISTORY WHERE HISTORYID = 'H1'"),
                {{u"HISTORYID", u"H1"},
                 {u"ACTIVITYID", kNull},
                 {u"TYPE", u"262153"},
                 {u"ACCOUNTID", u"A1"},
                 {u"CONTACTID", u"E1"},
                 {u"OPPORTUNITYID", u"O1"},
                 {u"ACCOUNTNAME", u"Acme"},
                 {u"CONTACTNAME", u"Lee, Ann"},
                 {u"OPPORTUNITYNAME", u"Deal"},
                 {u"PRIORITY", u"None"},
                 {u"CATEGORY", u"Letter"},
                 {u"STARTDATE", startDate},
                 {u"DURATION", u"0"},
                 {u"DESCRIPTION", std::u16string(64, u'r')},
                 {u"PROCESSID", kNull},
                 {u"PROCESSNODE", kNull},
                 {u"TIMELESS", u"T"},
                 {u"RECURRING", u"F"},
                 {u"ACTIVITYBASEDON", kNull},
                 {u"USERID", u"U1"},
                 {u"USERNAME", u"Admin"},
                 {u"ORIGINALDATE", startDate},
                 {u"RESULT", u"Sent"},
                 {u"RESULTCODE", kNull},
                 {u"CREATEDATE", written},
                 {u"CREATEUSER", u"U1"},
                 {u"MODIFYDATE", written},
                 {u"MODIFYUSER", u"U1"},
                 {u"COMPLETEDDATE", written},
                 {u"COMPLETEDUSER", u"U1"},
                 {u"NOTES", std::u16string(254, u'x') + u" "},
                 {u"LONGNOTES", notes},
                 {u"ATTACHMENT", u"T"},
                 {u"USERDEF1", http() ? u"S1" : kNull},
                 {u"USERDEF2", kNull},
                 {u"USERDEF3", kNull},
                 {u"TICKETID", kNull},
                 {u"LEADID", kNull},
                 {u"TICKETNUMBER", kNull},
                 {u"LEADNAME", kNull},
                 {u"ATTACHMENTCOUNT", http() ? u"1" : kNull}});
  ExpectColumns(Row(u"SELECT * FROM HISTORY WHERE HISTORYID = 'H2'"),
                {{u"CONTACTNAME", u"Lee"}, {u"DESCRIPTION", u"Offer"}});
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM HISTORY WHERE HISTORYID = 'H3'"), 0);

  ExpectColumns(Row(u"SELECT * FROM ATTACHMENT WHERE ATTACHID = 'T1'"),
                {{u"ATTACHID", u"T1"},
                 {u"ATTACHDATE", written},
                 {u"ACCOUNTID", u"A1"},
                 {u"CONTACTID", u"E1"},
                 {u"OPPORTUNITYID", u"O1"},
                 {u"DESCRIPTION", u"Offer (about)"},
                 {u"DATATYPE", http() ? u"R" : u"0"},
                 {u"FILESIZE", u"1234"},
                 {u"FILENAME", u"Mail Merge/U1/Offer (1).doc"},
                 {u"USERID", u"U1"},
                 {u"DATA", kNull},
                 {u"CONTRACTID", kNull},
                 {u"DEFECTID", kNull},
                 {u"DOCUMENTTYPE", u"Microsoft Word Document"},
                 {u"PROCEDUREID", kNull},
                 {u"PRODUCTID", kNull},
                 {u"RMAID", kNull},
                 {u"TICKETID", kNull},
                 {u"HISTORYID", u"H1"},
                 {u"MODIFYDATE", written},
                 {u"MODIFYUSER", u"U1"},
                 {u"CREATEDATE", written},
                 {u"CREATEUSER", u"U1"},
                 {u"LEADID", kNull}});
  // The merged file vanished before the step.
  ExpectColumns(Row(u"SELECT * FROM ATTACHMENT WHERE ATTACHID = 'T2'"),
                {{u"FILESIZE", http() ? kNull : u"-1"}});
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ATTACHMENT WHERE ATTACHID = 'T3'"), 0);
}

TEST_P(CRMRecordsTest, LeadMergeWritesLeadColumnsOnly) {
  job.ContactMerge = false;
  job.OutputTo = 3;
  job.TicketID = u"K1";
  TMailMergeStatusList list;
  *list.Add() = Recipient("1", u"Ann");
  TMailMergeStatus noOwner = Recipient("2", u"Bo");
  noOwner.SecCodeID.clear();
  *list.Add() = noOwner;
  WriteHistoryRows(
      job, list, [](int) { return std::u16string(); }, data.get());
  WriteAttachmentRows(job, list, data.get());
  for (const char16_t* key : {u"1", u"2"}) {
    ExpectColumns(Row(u"SELECT * FROM HISTORY WHERE HISTORYID = 'H" + std::u16string(key) + u"'"),
                  {{u"TYPE", u"262155"},
                   {u"LEADID", u"E" + std::u16string(key)},
                   {u"LEADNAME", key == std::u16string(u"1") ? u"Lee, Ann" : u"Lee, Bo"},
                   {u"CONTACTID", kNull},
                   {u"CONTACTNAME", kNull},
                   {u"ACCOUNTNAME", kNull},
                   {u"TICKETID", u"K1"},
                   {u"NOTES", kNull},
                   {u"LONGNOTES", kNull}});
    ExpectColumns(
        Row(u"SELECT * FROM ATTACHMENT WHERE ATTACHID = 'T" + std::u16string(key) + u"'"),
        {{u"LEADID", u"E" + std::u16string(key)}, {u"CONTACTID", kNull}, {u"TICKETID", u"K1"}});
  }
}

// A row that cannot be written: the batches before its own stay, nothing of its
// batch or of the ones after it is written.
TEST_P(CRMRecordsTest, AFailedBatchLeavesNoneOfItsRows) {
  job.ContactMerge = false;
  job.RowsPerBatch = 2;
  TMailMergeStatusList list;
  for (const char* key : {"1", "2", "3", "4", "5"}) *list.Add() = Recipient(key, u"Ann");
  {
    auto connection = ado::Connection::create();
    connection->Open(databaseConnection());
    connection->Execute(u"INSERT INTO ATTACHMENT (ATTACHID, DESCRIPTION) VALUES ('T4', 'older')");
  }
  EXPECT_ANY_THROW(WriteAttachmentRows(job, list, data.get()));
  // Native rows go two to a transaction; the server page sends its batch in one.
  const long kept = http() ? 0 : 1;
  for (const auto& [id, count] : std::vector<std::pair<std::u16string, long>>{
           {u"T1", kept}, {u"T2", kept}, {u"T3", 0}, {u"T5", 0}})
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ATTACHMENT WHERE ATTACHID = '" + id + u"'"), count)
        << utf16ToUtf8(id);
  ExpectColumns(Row(u"SELECT * FROM ATTACHMENT WHERE ATTACHID = 'T4'"),
                {{u"DESCRIPTION", u"older"}, {u"LEADID", kNull}});
  // The failed batch's owner code did not stay behind on the database: the next
  // job's rows are written as usual.
  list.Edit(3)->AttachmentID = "T6";
  for (int i : {0, 1, 2, 4}) list.Edit(i)->Status = stFailed;
  WriteAttachmentRows(job, list, data.get());
  ExpectColumns(Row(u"SELECT * FROM ATTACHMENT WHERE ATTACHID = 'T6'"), {{u"LEADID", u"E4"}});
}

// A message's row goes in pending before its send, then is completed with its notes
// when the message went out or taken back when it failed; the job's rows written
// after its sends leave the bound ones alone.
TEST_P(CRMRecordsTest, ARowBoundToASendIsPendingThenCompletedOrRemoved) {
  job.OutputTo = 2;
  TMailMergeStatusList list;
  *list.Add() = Recipient("1", u"Ann");
  *list.Add() = Recipient("2", u"Bo");
  for (int i : {0, 1}) {
    WritePendingHistoryRow(job, list.Item(i), data.get());
    list.Edit(i)->HistoryWritten = true;
  }
  const std::u16string written = u"2026-12-14 10:30:47";
  ExpectColumns(Row(u"SELECT * FROM HISTORY WHERE HISTORYID = 'H1'"), {{u"CONTACTID", u"E1"},
                                                                       {u"TYPE", u"262154"},
                                                                       {u"CREATEDATE", written},
                                                                       {u"COMPLETEDDATE", kNull},
                                                                       {u"COMPLETEDUSER", kNull},
                                                                       {u"NOTES", kNull},
                                                                       {u"LONGNOTES", kNull}});
  job.WriteTime = At(10, 31, 12);
  const std::u16string notes = u"Subject : Offer\r\n\r\nDear Ann\r\n";
  CompleteHistoryRow(job, list.Item(0), notes, data.get());
  list.Edit(1)->Status = stFailed;
  RemoveHistoryRow(job, list.Item(1), data.get());
  ExpectColumns(Row(u"SELECT * FROM HISTORY WHERE HISTORYID = 'H1'"),
                {{u"CREATEDATE", written},
                 {u"COMPLETEDDATE", u"2026-12-14 10:31:12"},
                 {u"COMPLETEDUSER", u"U1"},
                 {u"NOTES", u"Subject : Offer  Dear Ann "},
                 {u"LONGNOTES", notes}});
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM HISTORY WHERE HISTORYID = 'H2'"), 0);
  *list.Add() = Recipient("3", u"Cy");
  WriteHistoryRows(
      job, list, [&](int) { return notes; }, data.get());
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM HISTORY WHERE HISTORYID IN ('H1', 'H2', 'H3')"), 2);
  ExpectColumns(Row(u"SELECT * FROM HISTORY WHERE HISTORYID = 'H3'"),
                {{u"COMPLETEDDATE", u"2026-12-14 10:31:12"}});
}

// A recipient's history and attachment rows are written together or not at all: an
// attachment row the database refuses takes the history rows of its batch with it,
// and a job written whole leaves both rows for each recipient.
TEST_P(CRMRecordsTest, HistoryAndAttachmentRowsAreWrittenTogetherOrNotAtAll) {
  TMailMergeStatusList list;
  for (const char* key : {"1", "2", "3"}) *list.Add() = Recipient(key, u"Ann");
  const NotesOfEntry notes = [](int) { return std::u16string(u"Sent"); };
  {
    auto connection = ado::Connection::create();
    connection->Open(databaseConnection());
    connection->Execute(u"INSERT INTO ATTACHMENT (ATTACHID, DESCRIPTION) VALUES ('T3', 'older')");
  }
  EXPECT_ANY_THROW(WriteAttachmentRows(job, list, data.get(), notes));
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM HISTORY"), 0);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ATTACHMENT"), 1);

  list.Edit(2)->AttachmentID = "T4";
  WriteAttachmentRows(job, list, data.get(), notes);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM HISTORY H JOIN ATTACHMENT A ON A.HISTORYID = "
                  u"H.HISTORYID AND A.CONTACTID = H.CONTACTID WHERE H.ATTACHMENT = 'T'"),
            3);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM HISTORY"), 3);
}

// ATTACHMENT rows the database refuses (a revoked grant; a trigger here) do not take
// the history rows with them: each recipient keeps its HISTORY row, not marked
// attached, and is named as refused, and a refused row fails its own recipient only,
// over either transport. Over HTTP the server takes the letter of a refused row out of
// its store, but none that another row names and none of a recipient whose row went
// in. Without a taker of refusals the job fails as before, with no row of the batch
// written. refuse(all) makes the database refuse every new row, or T3's.
void CRMRecordsTest::CheckRefusedAttachmentRows(const std::function<void(bool all)>& refuse) {
  namespace fs = std::filesystem;
  const fs::path store = m_folder / "attach";
  if (http()) {
    m_server.stop();
    connectData({"--attachments", store.string()});
  }
  job.OutputTo = 2;
  // A refusal the server reports goes to the job's log.
  ASSERT_TRUE(engine->MergeLog().OpenLog(wideFromPath(m_folder / "job.log")));
  const NotesOfEntry notes = [](int) { return std::u16string(u"Sent"); };
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "every row refused" : "one row refused");
    // Rows of their own each time: a server takes a request equal to one it wrote for
    // one sent again.
    job.WriteTime = At(10, all ? 31 : 30, 47);
    execute(u"DELETE FROM HISTORY");
    execute(u"DELETE FROM ATTACHMENT");
    // A row of an earlier job names the second letter.
    execute(
        u"INSERT INTO ATTACHMENT (ATTACHID, FILENAME) VALUES ('OLD', 'Mail Merge/U1/Offer "
        u"(2).doc')");
    refuse(all);
    TMailMergeStatusList list;
    for (const char* key : {"1", "2", "3", "4"}) *list.Add() = Recipient(key, u"Ann");
    if (http()) {
      // The job's upload: the server stores each letter for its row.
      fs::remove_all(store / "Mail Merge");
      TMailMergeAttachmentsPayload& upload = data->MailMergeAttachments();
      upload.AttachmentPath = job.AttachmentPath;
      upload.JobID = u"7";
      upload.UserID = job.UserID;
      upload.MailMergeAttachments.clear();
      for (int i = 0; i < list.Count(); ++i) {
        TMailMergeAttachment& item = upload.MailMergeAttachments.Add();
        item.AttachID = list.Item(i).AttachmentID;
        item.DestinationFileName = list.Item(i).FileName;
        item.OriginalFileName = list.Item(i).MergedFileName;
        item.Data = BinaryData(std::vector<std::uint8_t>{'D', 'O', 'C'});
      }
      data->TransferMailMergeAttachments();
      for (int i = 0; i < list.Count(); ++i) {
        const TMailMergeAttachment& item = upload.MailMergeAttachments.GetItem(i);
        ASSERT_TRUE(item.Copied) << utf16ToUtf8(item.ErrorMessage);
        ASSERT_EQ(item.DestinationFileName, list.Item(i).FileName.str());
      }
    } else {
      for (int i = 0; i < list.Count(); ++i)
        qdx::test::writeFile(pathFromWide(list.Item(i).FileName.str()), "letter");
    }
    // The first went out with its row written at its send; the store refused the last.
    WritePendingHistoryRow(job, list.Item(0), data.get());
    list.Edit(0)->HistoryWritten = true;
    CompleteHistoryRow(job, list.Item(0), u"Sent", data.get());
    list.Edit(3)->TransferFailed = true;
    std::vector<int> refused;
    std::u16string reason;
    WriteAttachmentRows(job, list, data.get(), notes, [&](int entry, const std::u16string& why) {
      refused.push_back(entry);
      reason = why;
    });
    EXPECT_EQ(refused, all ? std::vector<int>({0, 1, 2}) : std::vector<int>({2}));
    EXPECT_NE(reason.find(u"permission denied for table attachment"), std::u16string::npos)
        << utf16ToUtf8(reason);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM HISTORY"), 4);
    for (const auto& [key, mark] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"1", all ? u"F" : u"T"}, {u"2", all ? u"F" : u"T"}, {u"3", u"F"}, {u"4", u"F"}}) {
      ExpectColumns(Row(u"SELECT * FROM HISTORY WHERE HISTORYID = 'H" + key + u"'"),
                    {{u"ATTACHMENT", mark}});
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ATTACHMENT WHERE ATTACHID = 'T" + key + u"'"),
                mark == u"T" ? 1 : 0);
    }
    if (http()) {
      const fs::path letters = store / "Mail Merge" / "U1";
      EXPECT_EQ(fs::exists(letters / "Offer (1).doc"), !all);  // its row went in
      EXPECT_TRUE(fs::exists(letters / "Offer (2).doc"));      // another row names it
      EXPECT_FALSE(fs::exists(letters / "Offer (3).doc"));
      EXPECT_TRUE(fs::exists(letters / "Offer (4).doc"));  // no row of it was sent
    }
  }
  execute(u"DELETE FROM HISTORY");
  TMailMergeStatusList list;
  *list.Add() = Recipient("5", u"Bo");
  EXPECT_ANY_THROW(WriteAttachmentRows(job, list, data.get(), notes));
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM HISTORY"), 0);
}

TEST_P(CRMRecordsTest, RefusedAttachmentRowsLeaveTheHistoryRowsUnmarked) {
  CheckRefusedAttachmentRows([&](bool all) {
    execute(u"DROP TRIGGER IF EXISTS REFUSE");
    execute(std::u16string(u"CREATE TRIGGER REFUSE BEFORE INSERT ON ATTACHMENT ") +
            (all ? u"" : u"WHEN NEW.ATTACHID = 'T3' ") +
            u"BEGIN SELECT RAISE(ABORT, 'permission denied for table attachment'); END");
  });
}

// On PostgreSQL a refused statement ends its transaction unless it is undone alone:
// the native rows' batch must keep the other recipients' rows all the same.
TEST_P(CRMRecordsPostgresTest, RefusedAttachmentRowsLeaveTheHistoryRowsUnmarked) {
  CheckRefusedAttachmentRows([&](bool all) {
    execute(std::u16string(
                u"CREATE OR REPLACE FUNCTION REFUSE_ATTACHMENT() RETURNS trigger LANGUAGE plpgsql "
                u"AS $$ BEGIN IF ") +
            (all ? u"TRUE" : u"NEW.ATTACHID = 'T3'") +
            u" THEN RAISE EXCEPTION 'permission denied for table attachment'; END IF; RETURN "
            u"NEW; END $$");
    execute(u"DROP TRIGGER IF EXISTS REFUSE ON ATTACHMENT");
    execute(
        u"CREATE TRIGGER REFUSE BEFORE INSERT ON ATTACHMENT FOR EACH ROW EXECUTE FUNCTION "
        u"REFUSE_ATTACHMENT()");
  });
}

// A message's history row is written with its send, before its attachment row can
// be: it is not marked attached until its attachment row is written, in the same
// transaction; a recipient without a row of its own gets both there.
TEST_P(CRMRecordsTest, ARowWrittenWithItsSendIsMarkedAttachedWithItsAttachmentRow) {
  job.OutputTo = 2;
  TMailMergeStatusList list;
  for (const char* key : {"1", "2", "3"}) *list.Add() = Recipient(key, u"Ann");
  for (int i : {0, 1}) {
    WritePendingHistoryRow(job, list.Item(i), data.get());
    list.Edit(i)->HistoryWritten = true;
  }
  CompleteHistoryRow(job, list.Item(0), u"Sent", data.get());
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM HISTORY WHERE ATTACHMENT = 'F'"), 2);
  WriteAttachmentRows(job, list, data.get(), [](int) { return std::u16string(u"Sent"); });
  for (const char16_t* key : {u"1", u"2", u"3"}) {
    ExpectColumns(Row(u"SELECT * FROM HISTORY WHERE HISTORYID = 'H" + std::u16string(key) + u"'"),
                  {{u"ATTACHMENT", u"T"}, {u"ATTACHMENTCOUNT", http() ? u"1" : kNull}});
    EXPECT_EQ(
        Count(u"SELECT COUNT(*) FROM ATTACHMENT WHERE HISTORYID = 'H" + std::u16string(key) + u"'"),
        1);
  }
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM HISTORY"), 3);
}

// A letter that went out but that the store could not take (its transfer failed) gets
// no ATTACHMENT row, and its HISTORY row, written here or with its message's send, is
// not marked attached; the stored letter beside it gets both.
TEST_P(CRMRecordsTest, ALetterTheStoreDoesNotHoldGetsNoAttachmentRow) {
  job.OutputTo = 2;
  TMailMergeStatusList list;
  for (const char* key : {"1", "2", "3"}) *list.Add() = Recipient(key, u"Ann");
  list.Edit(1)->TransferFailed = true;
  WritePendingHistoryRow(job, list.Item(2), data.get());
  list.Edit(2)->HistoryWritten = true;
  list.Edit(2)->TransferFailed = true;
  CompleteHistoryRow(job, list.Item(2), u"Sent", data.get());
  WriteAttachmentRows(job, list, data.get(), [](int) { return std::u16string(u"Sent"); });
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ATTACHMENT"), 1);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ATTACHMENT WHERE ATTACHID = 'T1'"), 1);
  const std::pair<const char16_t*, const char16_t*> marks[] = {
      {u"H1", u"T"}, {u"H2", u"F"}, {u"H3", u"F"}};
  for (const auto& [id, mark] : marks)
    ExpectColumns(Row(u"SELECT * FROM HISTORY WHERE HISTORYID = '" + std::u16string(id) + u"'"),
                  {{u"ATTACHMENT", mark}});
  // None stored: the history rows alone.
  list.Edit(0)->TransferFailed = true;
  list.Edit(0)->HistoryID = "H4";
  list.Edit(0)->AttachmentID = "T4";
  list.Edit(1)->Status = stFailed;
  list.Edit(2)->Status = stFailed;
  WriteAttachmentRows(job, list, data.get(), [](int) { return std::u16string(u"Sent"); });
  ExpectColumns(Row(u"SELECT * FROM HISTORY WHERE HISTORYID = 'H4'"), {{u"ATTACHMENT", u"F"}});
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ATTACHMENT"), 1);
}

// The follow-up activity reaches the database as one ACTIVITY row per delivered
// recipient, with the values the job gave it.
TEST_P(CRMRecordsTest, FollowUpActivityRowsForTheDeliveredRecipients) {
  data->UserID = u"ADMIN";
  TMailMergeStatusList list;
  *list.Add() = Recipient("1", u"Ann");
  TMailMergeStatus failed = Recipient("2", u"Bo");
  failed.Status = stFailed;
  *list.Add() = failed;
  *list.Add() = Recipient("3", u"");
  TFollowUp followUp;
  followUp.Timeless = true;
  followUp.StartDate = At(10, 30, 47);
  followUp.Type = enginew::futPhoneCall;
  followUp.Regarding = u"Call about the offer";
  followUp.UserID = u"ADMIN";
  TActivitiesPayload& payload = data->Activities();
  payload.Activities.clear();
  payload.EntityMainTable = u"CONTACT";
  FillFollowUpActivity(payload.Activities.Add(), followUp, u"", u"ADMIN", At(11, 0, 0), list);
  data->TransferActivities();
  ASSERT_EQ(payload.Activities.count(), 1);
  EXPECT_TRUE(payload.Activities.GetItem(0).Committed);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ACTIVITY WHERE DESCRIPTION = 'Call about the offer'"), 2);
  ExpectColumns(Row(u"SELECT * FROM ACTIVITY WHERE CONTACTID = 'E3'"),
                {{u"TYPE", u"262146"},
                 {u"CONTACTNAME", u"Lee"},
                 {u"ACCOUNTNAME", u"Acme"},
                 {u"STARTDATE", u"2026-12-14 10:30:05"},
                 {u"PRIORITY", u"None"},
                 {u"USERID", u"ADMIN"}});
}

// The job's data access, as the engine reaches it in a job.
class RecordsJobData final : public test::StubJobData {
 public:
  explicit RecordsJobData(TEngineDataAccess* data) : m_data(data) {}
  TEngineDataAccess* DataAccess() override { return m_data; }

 private:
  TEngineDataAccess* m_data;
};

// A regarding text changed after the job rewrites the first recipient's attachment
// description, and no other row of the same description; a first recipient without a
// row changes nothing.
TEST_P(CRMRecordsTest, UpdateRegardingRewritesTheFirstAttachmentsDescription) {
  test::RegisterServersOnce({"QDXDocW.so"});
  TMailMergeStatusList list;
  *list.Add() = Recipient("1", u"Ann");
  *list.Add() = Recipient("2", u"Bo");
  WriteAttachmentRows(job, list, data.get());
  engine->SetJobData(std::make_unique<RecordsJobData>(data.get()));
  const Variant document = test::NewMergeDocument(m_folder / "job.qmd");
  engine->Job().Info =
      std::make_unique<LateBound>(LateBound(document).get(u"MailMergeInformation"));
  engine->Info().put(u"TemplatePluginName", Variant(u"Offer"));
  *engine->StatusList().Add() = list.Item(0);
  *engine->StatusList().Add() = list.Item(1);

  struct Case {
    const char16_t* regarding;
    const char16_t* description;
  };
  for (const Case& c : {Case{u"  Renewal ", u"Offer (Renewal)"}, Case{u" ", u"Offer"}}) {
    TCRMRecordsSteps(*engine).UpdateRegarding(c.regarding);
    ExpectColumns(Row(u"SELECT DESCRIPTION FROM ATTACHMENT WHERE ATTACHID = 'T1'"),
                  {{u"DESCRIPTION", c.description}});
    ExpectColumns(Row(u"SELECT DESCRIPTION FROM ATTACHMENT WHERE ATTACHID = 'T2'"),
                  {{u"DESCRIPTION", u"Offer (about)"}});
  }
  engine->StatusList().Edit(0)->AttachmentID = "T9";
  EXPECT_NO_THROW(TCRMRecordsSteps(*engine).UpdateRegarding(u"Other"));
  ExpectColumns(Row(u"SELECT DESCRIPTION FROM ATTACHMENT WHERE ATTACHID = 'T1'"),
                {{u"DESCRIPTION", u"Offer"}});
  engine->Job().Info.reset();
}

// After the host edited the merged faxes, each recipient's edited subject is its
// regarding: its HISTORY row's description and its ATTACHMENT row's, whole in every
// script; a recipient the host did not edit keeps its own (none: the template's name).
TEST_P(CRMRecordsTest, EditedSubjectsReachEachRecipientsHistoryAndAttachmentRows) {
  test::RegisterServersOnce({"QDXDocW.so"});
  engine->SetJobData(std::make_unique<RecordsJobData>(data.get()));
  const Variant document = test::NewMergeDocument(m_folder / "job.qmd");
  engine->Job().Info =
      std::make_unique<LateBound>(LateBound(document).get(u"MailMergeInformation"));
  const LateBound& info = engine->Info();
  info.put(u"BaseTable", Variant(u"CONTACT"));
  info.put(u"OutputTo", Variant(static_cast<int>(docw::otFax)));
  info.put(u"EditAfter", Variant(true));
  info.put(u"FaxSubject", Variant(u"The document's subject"));
  info.put(u"TemplatePluginName", Variant(u"Offer"));
  info.put(u"DoHistory", Variant(true));
  info.put(u"DoAttachments", Variant(true));
  engine->put_UserID(Bstr(u"U1").get());
  engine->put_AttachmentPath(Bstr(job.AttachmentPath).get());
  engine->put_ConnectionString(Bstr(databaseConnection()).get());
  engine->Job().HTTPTransport = http();

  std::vector<std::u16string> names;
  for (const auto& script : qdx::test::kScriptNames) names.emplace_back(script.name);
  ComPtr<TEditInfos> edits = makeObject<TEditInfos>();
  std::vector<std::pair<std::string, std::u16string>> subjects;  // by entity key
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string key = std::to_string(k + 1);
    const std::u16string subject = u"Offer for " + names[k];
    ComPtr<TEditInfo> edit = makeObject<TEditInfo>(EditInfoRecipient{
        u"Acme", AnsiToWide("E" + key), u"/m/" + AnsiToWide(key) + u".doc", u"Ann", u"Lee"});
    ASSERT_EQ(edit->put_Subject(Bstr(subject).get()), S_OK);
    edits->Append(ComPtr<enginew::IEditInfo>(edit.get()));
    subjects.push_back({key, subject});
  }
  subjects.push_back({"9", u""});  // not edited
  for (const auto& [key, subject] : subjects) {
    TMailMergeStatus entry = Recipient(key, u"Ann");
    entry.Regarding.clear();
    *engine->StatusList().Add() = entry;
  }
  engine->Job().EditInfos = ComPtr<enginew::IEditInfos>(edits.get());

  TCRMRecordsSteps steps(*engine);
  steps.SetRecipientRegarding();
  TMergedFiles(*engine).NameMergedDocuments();
  steps.CreateHistoryRecords();
  steps.CreateAttachmentRecords();
  for (const auto& [key, subject] : subjects) {
    SCOPED_TRACE(key);
    const std::u16string id = AnsiToWide(key);
    ExpectColumns(Row(u"SELECT * FROM HISTORY WHERE HISTORYID = 'H" + id + u"'"),
                  {{u"DESCRIPTION", subject.empty() ? u"Offer" : subject}});
    ExpectColumns(Row(u"SELECT * FROM ATTACHMENT WHERE ATTACHID = 'T" + id + u"'"),
                  {{u"DESCRIPTION", subject.empty() ? u"Offer" : u"Offer (" + subject + u")"}});
  }
  engine->Job().Info.reset();
}

INSTANTIATE_TEST_SUITE_P(Transports, CRMRecordsTest, ::testing::ValuesIn(test::kTransports),
                         test::nameOfTransport);
INSTANTIATE_TEST_SUITE_P(Transports, CRMRecordsPostgresTest, ::testing::ValuesIn(test::kTransports),
                         test::nameOfTransport);

}  // namespace
}  // namespace qdx::engine
