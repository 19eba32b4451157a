// The merge job as the main dialog writes it into a merge document: against a document
// that records every call by name (the order, the values, what is left out), and into
// a real document of the document library read back by python3-olefile.
#include "ui/frontend/dialog/merge_choices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/date_text.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "shared/path_mgr.h"
#include "tests/common/test_support.h"
#include "typelibs/qdxdocw.h"

namespace qdx {
namespace {

// A document whose members are known by any name. Every put and call lands in one log
// as "Name=value" or "Name(args)"; the property objects share the log with a prefix.
class RecordingDocument : public ComObject<IDispatch> {
 public:
  RecordingDocument(std::vector<std::string>& log, std::string prefix)
      : m_log(log), m_prefix(std::move(prefix)) {}

  bool createResult = true;
  int infoReads = 0;
  ComPtr<RecordingDocument> info, summary;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) {
      const std::u16string name = names[i];
      auto at = m_ids.find(name);
      if (at == m_ids.end()) at = m_ids.emplace(name, static_cast<DISPID>(m_ids.size() + 1)).first;
      ids[i] = at->second;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    std::string name;
    for (const auto& [n, i] : m_ids)
      if (i == id) name = utf16ToUtf8(n);
    std::vector<std::string> args;
    for (UINT k = params->cArgs; k > 0; --k) args.push_back(text(Variant(params->rgvarg[k - 1])));
    Variant answer;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      m_log.push_back(m_prefix + name + "=" + args.back());
    } else if (name == "MailMergeInformation" || name == "SummaryInformation") {
      auto& object = name == "MailMergeInformation" ? info : summary;
      if (name == "MailMergeInformation") ++infoReads;
      if (!object)
        object =
            makeObject<RecordingDocument>(m_log, name == "SummaryInformation" ? "Summary." : "");
      answer = Variant(static_cast<IDispatch*>(object.get()));
    } else {
      std::string joined;
      for (const std::string& a : args) joined += (joined.empty() ? "" : ",") + a;
      m_log.push_back(m_prefix + name + "(" + joined + ")");
      if (name == "CreateNew") answer = Variant(createResult);
      if (name == "Commit") answer = Variant(true);
    }
    if (result) VariantCopy(result, &answer);
    return S_OK;
  }

  static std::string text(const Variant& v) {
    if (v.vt == VT_BOOL) return v.boolVal ? "true" : "false";
    if (v.vt == VT_DATE) return "date";
    return utf16ToUtf8(v.toString());
  }

 private:
  std::vector<std::string>& m_log;
  std::string m_prefix;
  std::map<std::u16string, DISPID> m_ids;
};

constexpr DATE kNow = 46000.5;  // the writer's "now"

// The names a job writes, in the documented order; e-mail's attachments and the
// Merge With row are spliced in by the cases.
const std::vector<std::string> kHead = {"EmailClient",   "LibraryPath", "MergeSilently",
                                        "Remote",        "SiteCode",    "TemplatePluginID",
                                        "TransportType", "UserID",      "OutputTo"};
const std::vector<std::string> kMiddle = {
    "AttachmentPath", "BaseKeyCode",    "BaseTable",     "ConnectionString",   "DoAttachments",
    "DoHistory",      "DoNotSolicit",   "DoPrintLabels", "DoScheduleFollowUp", "EditAfter",
    "EditBefore",     "EmailBCC",       "EmailCC",       "EmailFormat",        "EmailSaveCopy",
    "EmailSubject",   "FaxBillingCode", "FaxClientCode", "FaxCoverPage",       "FaxDate",
    "FaxDelivery",    "FaxKeywords",    "FaxMessage",    "FaxPriority",        "FaxSendBy",
    "FaxSendSecure",  "FaxSubject",     "FileDirectory", "MergeWith"};
const std::vector<std::string> kTail = {"HistoryInfoCategory",
                                        "HistoryInfoNotes",
                                        "HistoryInfoRegarding",
                                        "HistoryInfoResult",
                                        "LabelID",
                                        "LabelPrinter",
                                        "PrinterName",
                                        "ScheduleFollowUpAlarmTime",
                                        "ScheduleFollowUpCarryOverNotes",
                                        "ScheduleFollowUpCategory",
                                        "ScheduleFollowUpPriority",
                                        "ScheduleFollowUpDuration",
                                        "ScheduleFollowUpNotes",
                                        "ScheduleFollowUpRegarding",
                                        "ScheduleFollowUpSetAlarm",
                                        "ScheduleFollowUpStartDate",
                                        "MAPIProfileName",
                                        "ScheduleFollowUpTimeless",
                                        "ScheduleFollowUpType",
                                        "ScheduleFollowUpUserID",
                                        "TemplatePluginName",
                                        "UserName",
                                        "BaseCurrencySymbol",
                                        "MultiCurrency",
                                        "FaxJobOptions"};

TMergeChoices sampleChoices() {
  TMergeChoices c;
  c.EmailClient = 2;
  c.UserID = u"ADMIN";
  c.UserName = u"Admin";
  c.BaseTable = u"CONTACT";
  c.ConnectionString = u"Provider=SQLite;Data Source=/tmp/crm.db";
  c.Remote = Variant(false);
  c.MergeWith = 0;
  c.CurrentEntityID = u"C6UJ9A000001";
  c.CurrentEntityName = u"Ann Smith";
  c.EmailSubject = u"Spring offer";
  c.TemplatePluginID = u"p6UJ9A000001";
  c.TemplateName = u"Contact Letter";
  c.DurationText = u"15";
  c.AlarmLeadText = u"15";
  c.AlarmUnit = tuMinutes;
  return c;
}

struct Written {
  std::vector<std::string> log;
  ComPtr<RecordingDocument> doc;
  bool created = false;
};

Written write(const TMergeChoices& c, bool createResult = true) {
  Written run;
  run.doc = makeObject<RecordingDocument>(run.log, "");
  run.doc->createResult = createResult;
  run.created = WriteMergeDocument(run.doc.get(), u"/tmp/job.qmd", c, kNow);
  return run;
}

// The log's names only ("Name=value" and "Name(args)" cut at the first '=' or '(').
std::vector<std::string> names(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& entry : log) out.push_back(entry.substr(0, entry.find_first_of("=(")));
  return out;
}

std::string valueOf(const Written& run, const std::string& name) {
  for (const std::string& entry : run.log)
    if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
  return "(not written)";
}

TEST(MergeChoicesWriter, WritesEveryOutputInTheDocumentedOrder) {
  struct Case {
    const char* what;
    int outputTo;
    int attachments;
  } cases[] = {{"e-mail, none", 2, 0},
               {"e-mail, two", 2, 2},
               {"fax", 3, 2},
               {"file", 1, 2},
               {"printer", 0, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TMergeChoices c = sampleChoices();
    c.OutputTo = k.outputTo;
    for (int i = 0; i < k.attachments; ++i)
      c.Attachments.push_back({i, u"F" + utf8ToUtf16(std::to_string(i)), u"a.txt", u"/p/a.txt",
                               u"PA" + utf8ToUtf16(std::to_string(i))});
    const Written run = write(c);
    ASSERT_TRUE(run.created);
    std::vector<std::string> expected{"CreateNew"};
    expected.insert(expected.end(), kHead.begin(), kHead.end());
    if (k.outputTo == 2) {
      // Written even without attachments: the dialog's list replaces the template's.
      expected.push_back("OverrideAttachments");
      for (int i = 0; i < k.attachments; ++i) expected.push_back("AddAttachment");
    }
    expected.insert(expected.end(), kMiddle.begin(), kMiddle.end());
    expected.insert(expected.end(), {"CurrentEntityID", "CurrentEntityName"});
    expected.insert(expected.end(), kTail.begin(), kTail.end());
    expected.insert(expected.end(), {"Summary.Author", "Summary.Title", "Commit"});
    EXPECT_EQ(names(run.log), expected);
    // The property object is fetched anew for every write.
    const int added = k.outputTo == 2 ? k.attachments : 0;
    EXPECT_EQ(run.doc->infoReads, static_cast<int>(expected.size()) - 4 - added);
    EXPECT_EQ(run.log.front(), "CreateNew(/tmp/job.qmd)");
    EXPECT_EQ(valueOf(run, "OutputTo"), std::to_string(k.outputTo));
    EXPECT_EQ(valueOf(run, "Summary.Author"), "Ombrex CRM");
    EXPECT_EQ(valueOf(run, "Summary.Title"), "Current Ombrex CRM Document Description");
    EXPECT_EQ(valueOf(run, "MergeSilently"), "false");
    if (k.outputTo == 2 && k.attachments == 2) {
      EXPECT_EQ(run.log[11], "AddAttachment(0,F0,a.txt,/p/a.txt,PA0)");
      EXPECT_EQ(run.log[12], "AddAttachment(1,F1,a.txt,/p/a.txt,PA1)");
    }
  }
  // No Output To entry: the row is left out.
  TMergeChoices none = sampleChoices();
  EXPECT_EQ(valueOf(write(none), "OutputTo"), "(not written)");
  // CreateNew false: nothing else is written.
  const Written refused = write(sampleChoices(), false);
  EXPECT_FALSE(refused.created);
  EXPECT_EQ(refused.log, std::vector<std::string>{"CreateNew(/tmp/job.qmd)"});
}

TEST(MergeChoicesWriter, MergeWithNamesItsRecordsAndNothingElse) {
  struct Case {
    int code;
    bool listed;
    const char16_t* groupID;
    const char16_t* lookupTable;
    std::vector<std::string> rows;  // between MergeWith and HistoryInfoCategory
  } cases[] = {
      {0, true, u"G1", u"", {"CurrentEntityID=C6UJ9A000001", "CurrentEntityName=Ann Smith"}},
      {1, true, u"G1", u"", {"GroupID=HG1", "GroupName=Host group"}},
      {2, true, u"G1", u"", {"GroupName=Chosen group", "GroupID=G1"}},
      {2, true, u"", u"", {"GroupName=Chosen group"}},
      {2, false, u"G1", u"", {}},
      {3, true, u"", u"", {"AccountID=X1", "AccountName=Ext"}},
      {4, true, u"", u"", {"OpportunityID=X1", "OpportunityName=Ext"}},
      {5, true, u"", u"", {}},
      {6, true, u"", u"", {"CurrentEntityID=X1", "CurrentEntityName=Ext"}},
      {6,
       true,
       u"",
       u"Ticket",
       {"CurrentEntityID=X1", "CurrentEntityName=Ext", "ExtEntityName=TICKET"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    TMergeChoices c = sampleChoices();
    c.MergeWith = k.code;
    c.GroupID = u"HG1";
    c.GroupName = u"Host group";
    c.SpecificGroupListed = k.listed;
    c.SpecificGroupName = u"Chosen group";
    c.SpecificGroupID = k.groupID;
    c.ExtEntityID = u"X1";
    c.ExtEntityName = u"Ext";
    c.LookupTableName = k.lookupTable;
    const Written run = write(c);
    const auto from =
        std::find(run.log.begin(), run.log.end(), "MergeWith=" + std::to_string(k.code));
    const auto to = std::find_if(run.log.begin(), run.log.end(), [](const std::string& e) {
      return e.rfind("HistoryInfoCategory=", 0) == 0;
    });
    ASSERT_NE(from, run.log.end());
    EXPECT_EQ(std::vector<std::string>(from + 1, to), k.rows);
  }
}

TEST(MergeChoicesWriter, SenderFollowUpSwitchAndLeaderAsTheDialogLeftThem) {
  TMergeChoices c = sampleChoices();
  c.EmailFrom = u"Admin";
  EXPECT_EQ(valueOf(write(c), "EmailFrom"), "(not written)");
  c.EmailFrom = u"sales@example.com";
  c.EmailFromModified = true;
  EXPECT_EQ(valueOf(write(c), "EmailFrom"), "sales@example.com");

  // A disabled box does not schedule, however it is ticked.
  for (const auto& [enabled, checked, expected] :
       {std::tuple{true, true, "true"}, std::tuple{false, true, "false"},
        std::tuple{true, false, "false"}}) {
    c.FollowUpEnabled = enabled;
    c.FollowUpChecked = checked;
    EXPECT_EQ(valueOf(write(c), "DoScheduleFollowUp"), expected) << enabled << checked;
  }
  EXPECT_EQ(valueOf(write(c), "ScheduleFollowUpUserID"), "ADMIN");
  EXPECT_EQ(valueOf(write(c), "ScheduleFollowUpType"), "0");
  c.LeaderUserID = u"U6UJ9A000002";
  c.FollowUpTypeIndex = 1;
  EXPECT_EQ(valueOf(write(c), "ScheduleFollowUpUserID"), "U6UJ9A000002");
  EXPECT_EQ(valueOf(write(c), "ScheduleFollowUpType"), "2");
}

TEST(MergeChoicesWriter, ReminderStartAndDurationFromTheTabsTexts) {
  const DATE day = 46000;  // 00:00 of some day
  const auto at = [&](double hours) { return day + hours / 24.0; };
  const WideString ten = formatDateTime(u"c", at(10), *currentFormatSettings());
  struct Case {
    const char16_t* start;
    const char16_t* lead;
    int unit;
    DATE alarm, startDate;
  } cases[] = {
      {ten.c_str(), u"2", tuHours, at(8), at(10)},
      {ten.c_str(), u"30", tuMinutes, at(9.5), at(10)},
      {ten.c_str(), u"1", tuDays, at(10) - 1, at(10)},
      {ten.c_str(), u"2", -1, at(10), at(10)},
      {ten.c_str(), u"abc", tuHours, kNow, at(10)},
      {u"soon", u"2", tuHours, kNow, kNow},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(utf16ToUtf8(k.start) + " less " + utf16ToUtf8(k.lead));
    TMergeChoices c;
    c.ActivityDateText = k.start;
    c.AlarmLeadText = k.lead;
    c.AlarmUnit = k.unit;
    EXPECT_NEAR(FollowUpAlarmTime(c, kNow), k.alarm, 1e-6);
    EXPECT_NEAR(FollowUpStartDate(c, kNow), k.startDate, 1e-6);
  }
  struct Duration {
    const char16_t* text;
    int unit;
    int minutes;
  } durations[] = {{u"abc", tuHours, 15},
                   {u"2", tuHours, 120},
                   {u"45", tuMinutes, 45},
                   {u"3", tuDays, 4320},
                   {u"", tuMinutes, 15}};
  for (const Duration& d : durations) {
    TMergeChoices c;
    c.DurationText = d.text;
    c.DurationUnit = d.unit;
    EXPECT_EQ(FollowUpDurationMinutes(c), d.minutes) << utf16ToUtf8(d.text);
  }
}

class MergeHandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    prompt_script::clear();
    prompt_script::force(true);
  }
  void TearDown() override { prompt_script::force(false); }
  static int qmdFiles() {
    int count = 0;
    std::error_code ignored;
    for (const auto& e :
         std::filesystem::directory_iterator(pathFromWide(GetMailMergeTempPath(u"ADMIN")), ignored))
      count += e.path().extension() == ".qmd";
    return count;
  }
  ComApartment m_sta;
};

TEST_F(MergeHandOff, ARealDocumentReadsBackAndAFailedHandOffLeavesNoFile) {
  ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXDocW.so"), S_OK);
  const auto newDocument = [] {
    return createInstance<IDispatch>(docw::CLSID_QDXDocument, CLSCTX_INPROC_SERVER);
  };
  TMergeChoices c = sampleChoices();
  c.OutputTo = 2;
  c.Attachments.push_back({0, u"", u"price list.pdf", u"/srv/price list.pdf", u"PA1"});
  c.DurationText = u"2";
  c.DurationUnit = tuHours;

  // The host copies the file aside while it is its turn, as an engine reads it.
  const auto dir = test::makeTempDir("handoff");
  const auto copy = dir / "job.qmd";
  WideString first, second;
  const auto keep = [&](IDispatch*) {
    std::filesystem::copy_file(pathFromWide(first), copy,
                               std::filesystem::copy_options::overwrite_existing);
  };
  ASSERT_EQ(HandOffMergeDocument(c, newDocument, keep, &first), THandOff::Done);
  EXPECT_TRUE(first.ends_with(u".qmd"));
  EXPECT_TRUE(first.starts_with(GetMailMergeTempPath(u"ADMIN")));
  ASSERT_EQ(HandOffMergeDocument(
                c, newDocument, [](IDispatch*) {}, &second),
            THandOff::Done);
  EXPECT_NE(first, second);

  const std::string script =
      "import olefile, sys\n"
      "o = olefile.OleFileIO(sys.argv[1])\n"
      "m = o.getproperties('\\x05MailMergeInformation')\n"
      "s = o.getproperties('\\x05SummaryInformation')\n"
      "t = lambda v: v.decode('cp1252') if isinstance(v, bytes) else v\n"
      "print(t(m[23]), m[58], t(m[70]), t(s[4]), t(s[2]), sep='|')\n";
  test::writeFile(dir / "read.py", script);
  std::string out;
  ASSERT_EQ(test::runCommand("/usr/bin/python3 " + (dir / "read.py").string() + " " + copy.string(),
                             &out),
            0)
      << out;
  EXPECT_NE(out.find("Spring offer|120|ADMIN|Ombrex CRM|Current Ombrex CRM Document Description"),
            std::string::npos)
      << out;
  std::string bytes;
  test::runCommand("grep -c 'crm.db' " + copy.string(), &bytes);
  EXPECT_EQ(bytes.substr(0, 1), "0") << "the connection string is stored scrambled";

  // A host that fails, and a document that cannot be made: no file stays behind.
  const int before = qmdFiles();
  WideString failed;
  EXPECT_EQ(
      HandOffMergeDocument(
          c, newDocument, [](IDispatch*) { throw std::runtime_error("host gave up"); }, &failed),
      THandOff::Failed);
  EXPECT_FALSE(std::filesystem::exists(pathFromWide(failed)));
  prompt_script::clear();
  const auto refusing = [&] {
    static std::vector<std::string> log;  // outlives the fake
    auto fake = makeObject<RecordingDocument>(log, "");
    fake->createResult = false;
    return ComPtr<IDispatch>(static_cast<IDispatch*>(fake.get()));
  };
  EXPECT_EQ(HandOffMergeDocument(c, refusing, [](IDispatch*) { FAIL(); }), THandOff::NotCreated);
  std::vector<std::u16string> boxes;
  for (const Prompt& p : prompt_script::recorded())
    if (p.kind == PromptKind::MessageBox) boxes.push_back(p.text);
  EXPECT_EQ(boxes, std::vector<std::u16string>{
                       u"Unable to create Ombrex CRM Document Description for Mail Merge."});
  EXPECT_EQ(qmdFiles(), before);
  // The host's engine would have deleted the two it was handed.
  std::filesystem::remove(pathFromWide(first));
  std::filesystem::remove(pathFromWide(second));
  test::removeClassRegistrations();
}

}  // namespace
}  // namespace qdx
