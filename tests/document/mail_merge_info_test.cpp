#include "document/mail_merge_info.h"

#include <gtest/gtest.h>

#include "tests/document/property_set_fixture.h"

namespace qdx::doc {
namespace {

using test::pids;
using test::StreamFile;

int idx(const char* name) {
  return TMailMergeInfo::IndexOf(name);
}

TEST(MailMergeInfo, FreshObjectWritesOnlyItsZeroCodePage) {
  StreamFile file(u"\005MailMergeInformation");
  TMailMergeInfo info;
  ASSERT_TRUE(info.SaveToStream(file.stream()));
  const auto set = file.read(FMTID_MailMergeInformation);
  ASSERT_EQ(pids(set), std::vector<DWORD>{1});
  EXPECT_EQ(ValueAsI2(set.Items()[0].value), 0);
}

TEST(MailMergeInfo, NewDocumentGetsDefaultsAndWritesOnlyWhatWasSet) {
  StreamFile file(u"\005MailMergeInformation");
  TMailMergeInfo info;
  ASSERT_TRUE(info.LoadFromStream(file.stream()));  // the empty stream of a new document
  EXPECT_EQ(info.CodePage(), 1252);
  EXPECT_EQ(info.GetText(idx("BaseTable")), "CONTACT");
  EXPECT_TRUE(info.GetBool(idx("DoHistoryInfo")));
  EXPECT_EQ(info.GetInt(idx("MergeWith")), 5);
  EXPECT_EQ(info.GetInt(idx("TransportType")), 3);
  EXPECT_EQ(info.GetInt(idx("FaxPriority")), 1);

  info.SetText(idx("UserID"), "ADMIN");
  info.SetInt(idx("OutputTo"), 1);
  ASSERT_TRUE(info.SaveToStream(file.stream()));
  const auto set = file.read(FMTID_MailMergeInformation);
  EXPECT_EQ(pids(set), (std::vector<DWORD>{1, 51, 70}));
  EXPECT_EQ(ValueAsI2(set.Items()[0].value), 1252);
}

TEST(MailMergeInfo, EveryKindRoundTrips) {
  StreamFile file(u"\005MailMergeInformation");
  TMailMergeInfo out;
  out.Clear();
  out.SetText(idx("EmailSubject"), "Caf\xE9 offer");  // ANSI text
  out.SetBool(idx("Remote"), true);
  out.SetBool(idx("DoHistoryInfo"), false);
  out.SetInt(idx("EmailClient"), 3);
  out.SetInt(idx("ScheduleFollowUpDuration"), -45);
  out.SetDate(idx("FaxDate"), 46000.75);  // 2025-12-09 18:00 local
  ASSERT_TRUE(out.SaveToStream(file.stream()));

  TMailMergeInfo in;
  ASSERT_TRUE(in.LoadFromStream(file.stream()));
  EXPECT_EQ(in.GetText(idx("EmailSubject")), "Caf\xE9 offer");
  EXPECT_TRUE(in.GetBool(idx("Remote")));
  EXPECT_FALSE(in.GetBool(idx("DoHistoryInfo")));
  EXPECT_EQ(in.GetInt(idx("EmailClient")), 3);
  EXPECT_EQ(in.GetInt(idx("ScheduleFollowUpDuration")), -45);
  EXPECT_NEAR(in.GetDate(idx("FaxDate")), 46000.75, 1e-6);
  for (const char* name : {"EmailSubject", "Remote", "FaxDate"}) EXPECT_TRUE(in.WasRead(idx(name)));
  EXPECT_FALSE(in.WasRead(idx("UserID")));
}

TEST(MailMergeInfo, WritesInTheDocumentedOrder) {
  StreamFile file(u"\005MailMergeInformation");
  TMailMergeInfo info;
  info.Clear();
  for (int i = 0; i < TMailMergeInfo::kCount; ++i) {
    switch (TMailMergeInfo::Def(i).kind) {
      case TMailMergeInfo::Kind::Text:
        info.SetText(i, "x");
        break;
      case TMailMergeInfo::Kind::Boolean:
        info.SetBool(i, true);
        break;
      case TMailMergeInfo::Kind::Date:
        info.SetDate(i, 45000);
        break;
      default:
        info.SetInt(i, 1);
        break;
    }
  }
  ASSERT_TRUE(info.SaveToStream(file.stream()));
  const auto written = pids(file.read(FMTID_MailMergeInformation));
  std::vector<DWORD> expected{1};
  for (DWORD p = 2; p <= 10; ++p) expected.push_back(p);
  expected.push_back(72);
  for (DWORD p = 11; p <= 57; ++p) expected.push_back(p);
  expected.push_back(87);
  for (DWORD p = 58; p <= 71; ++p) expected.push_back(p);
  for (DWORD p = 73; p <= 86; ++p) expected.push_back(p);
  expected.push_back(88);
  EXPECT_EQ(written, expected);
}

TEST(MailMergeInfo, DeletionHoldsBackOnlyReadProperties) {
  StreamFile file(u"\005MailMergeInformation");
  TMailMergeInfo info;
  info.Clear();
  info.SetText(idx("GroupID"), "G1");
  info.SetText(idx("GroupName"), "Hot leads");
  ASSERT_TRUE(info.SaveToStream(file.stream()));

  TMailMergeInfo loaded;
  ASSERT_TRUE(loaded.LoadFromStream(file.stream()));
  loaded.DeleteProperty(static_cast<BYTE>(idx("GroupID")));  // read, deleted: dropped
  loaded.SetText(idx("EmailCC"), "a@b.c");
  loaded.DeleteProperty(static_cast<BYTE>(idx("EmailCC")));  // assigned, deleted: kept
  ASSERT_TRUE(loaded.SaveToStream(file.stream()));
  EXPECT_EQ(pids(file.read(FMTID_MailMergeInformation)), (std::vector<DWORD>{1, 18, 38}));
}

TEST(MailMergeInfo, DeletingByIndexReachesTheLastPropertiesAndNothingBeyond) {
  StreamFile file(u"\005MailMergeInformation");
  TMailMergeInfo info;
  info.Clear();
  info.SetText(idx("ScheduleFollowUpPriority"), "High");  // PID 87, index 85
  info.SetBool(idx("UseTemplateDocProperties"), true);    // PID 88, index 86
  info.SetText(idx("AccountID"), "A1");                   // PID 2, index 0
  ASSERT_TRUE(info.SaveToStream(file.stream()));

  TMailMergeInfo loaded;
  ASSERT_TRUE(loaded.LoadFromStream(file.stream()));
  for (BYTE i : {87, 88, 200}) loaded.DeleteProperty(i);  // name no property
  ASSERT_TRUE(loaded.SaveToStream(file.stream()));
  EXPECT_EQ(pids(file.read(FMTID_MailMergeInformation)), (std::vector<DWORD>{1, 2, 87, 88}));

  loaded.DeleteProperty(85);
  loaded.DeleteProperty(86);
  ASSERT_TRUE(loaded.SaveToStream(file.stream()));
  EXPECT_EQ(pids(file.read(FMTID_MailMergeInformation)), (std::vector<DWORD>{1, 2}));
}

TEST(MailMergeInfo, LoadClearsTextsTheStreamDoesNotHold) {
  StreamFile first(u"\005MailMergeInformation"), second(u"\005MailMergeInformation");
  TMailMergeInfo job1;
  job1.Clear();
  job1.SetText(idx("EmailSubject"), "First job");
  ASSERT_TRUE(job1.SaveToStream(first.stream()));
  TMailMergeInfo job2;
  job2.Clear();
  job2.SetText(idx("UserID"), "ADMIN");
  ASSERT_TRUE(job2.SaveToStream(second.stream()));

  TMailMergeInfo info;
  ASSERT_TRUE(info.LoadFromStream(first.stream()));
  ASSERT_EQ(info.GetText(idx("EmailSubject")), "First job");
  ASSERT_TRUE(info.LoadFromStream(second.stream()));
  EXPECT_EQ(info.GetText(idx("EmailSubject")), "");
  EXPECT_EQ(info.GetText(idx("UserID")), "ADMIN");
}

TEST(MailMergeInfo, StreamItemsAreCheckedAndOutOfRangeIdsIgnored) {
  StreamFile file(u"\005MailMergeInformation");
  TPropertySet set(GUID_NULL, FMTID_MailMergeInformation);
  set.AddI2(437, 1);  // the stream's code page is not taken
  set.AddString("ignored", 0);
  set.AddString("ignored", 89);
  set.AddString("kept", 70);
  set.AddI4(7, 27);  // FaxDate must be a FILETIME
  set.AddString("never stored", 71);
  ASSERT_TRUE(set.WriteToStream(file.stream()));

  TMailMergeInfo info;
  try {
    info.LoadFromStream(file.stream());
    FAIL() << "a wrongly typed property must stop the load";
  } catch (const EMailMergeInformationError& e) {
    EXPECT_EQ(e.message(), "The data type VT_I4 is incorrect for the property ID PIDMMI_FAXDATE.");
  }
  EXPECT_EQ(info.CodePage(), 1252);
  EXPECT_EQ(info.GetText(idx("UserID")), "kept");
  EXPECT_EQ(info.GetText(idx("UserName")), "");
}

TEST(MailMergeInfo, TruncatedStreamLeavesTheObjectAsItWas) {
  StreamFile file(u"\005MailMergeInformation");
  TMailMergeInfo info;
  info.Clear();
  info.SetText(idx("UserID"), "ADMIN");
  ASSERT_TRUE(info.SaveToStream(file.stream()));
  const std::string bytes = file.bytes();
  file.setBytes(bytes.substr(0, bytes.size() - 6));

  TMailMergeInfo other;
  other.Clear();
  other.SetText(idx("UserID"), "SALES");
  EXPECT_FALSE(other.LoadFromStream(file.stream()));
  EXPECT_EQ(other.GetText(idx("UserID")), "SALES");
  EXPECT_TRUE(other.IsAssigned(idx("UserID")));
  EXPECT_FALSE(other.LoadFromStream(nullptr));
  EXPECT_FALSE(other.SaveToStream(nullptr));
}

TEST(MailMergeInfo, GoldenBytesOfASmallSet) {
  StreamFile file(u"\005MailMergeInformation");
  TMailMergeInfo info;
  info.Clear();
  info.SetText(idx("UserID"), "AB");  // PID 70
  info.SetBool(idx("Remote"), true);  // PID 54
  ASSERT_TRUE(info.SaveToStream(file.stream()));
  const std::string bytes = file.bytes();
  // Header after the system id: class id GUID_NULL, one section, the format id, offset 48.
  const std::string header(
      "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
      "\x01\0\0\0"
      "\x9A\x19\xC1\xDA\x6C\xDE\x18\x49\x80\x14\x4C\xB1\xA7\xBC\xB4\x87"
      "\x30\0\0\0",
      40);
  // Section: size, count 3, (pid, offset) x3, then the values back to back:
  // VT_I2 1252 sign-extended to four bytes, VT_BOOL true as FF FF FF FF, VT_LPSTR
  // with its length 3 ("AB" and the zero).
  const std::string section(
      "\x3B\0\0\0"
      "\x03\0\0\0"
      "\x01\0\0\0\x20\0\0\0"
      "\x36\0\0\0\x28\0\0\0"
      "\x46\0\0\0\x30\0\0\0"
      "\x02\0\0\0\xE4\x04\0\0"
      "\x0B\0\0\0\xFF\xFF\xFF\xFF"
      "\x1E\0\0\0\x03\0\0\0"
      "AB\0",
      59);
  ASSERT_EQ(bytes.size(), 48u + section.size());
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFE\xFF\0\0", 4));
  EXPECT_EQ(bytes.substr(6, 2), std::string("\x02\0", 2));
  EXPECT_EQ(bytes.substr(8, 40), header);
  EXPECT_EQ(bytes.substr(48), section);
}

}  // namespace
}  // namespace qdx::doc
