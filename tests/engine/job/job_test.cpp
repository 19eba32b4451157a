// The engine's jobs through its COM interface, as a host runs them: the job checks
// with their codes and texts, the clean-up each exit runs, a cancelled job, file
// names after sanitising, clean-up that touches only the job's own files, a merge
// to files through the Word stand-in with the CRM steps played by a fake, and a
// second job on the same engine that starts with nothing of the first.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/delivery/address_labels.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host/edit_rounds.h"
#include "engine/job/file_date_time.h"
#include "engine/job/job_files.h"
#include "engine/job/merged_file_names.h"
#include "engine/records/crm_records.h"
#include "engine/template/connection_override.h"
#include "engine/template/job_word.h"
#include "engine/template/special_fields.h"
#include "platform/base/date_time.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "shared/group_info.h"
#include "shared/path_mgr.h"
#include "shared/scrambler.h"
#include "shared/thread_d5.h"
#include "shared/wide_string_util.h"
#include "tests/common/cups_fixture.h"
#include "tests/engine/engine_test_support.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::engine::test {
namespace {

namespace fs = std::filesystem;
using qdx::test::makeTempDir;
using qdx::test::readFile;

constexpr char16_t kUser[] = u"U1";
// The connection string carries a password, as a host's does.
const HostValues kJobHost{.userID = kUser, .connectionString = u"Provider=SQLite;Password=secret"};

// The CRM side of a job: a letter template and a data source of the given names.
class FakeJobData final : public StubJobData {
 public:
  std::vector<std::pair<std::u16string, std::u16string>> recipients{{u"Ann", u"Archer"},
                                                                    {u"Zoe", u"Miller"}};
  std::string failAt;  // step that throws EEngineError failCode
  int failCode = 539;
  std::function<void(TMailMergeEngine&)> onValidate;  // runs in ValidateRecipients
  std::function<void(TMailMergeEngine&)> onMerge;     // runs once the job's log is open
  bool reportsProgress = false;  // as the CRM steps do while their data travels
  std::vector<std::string> calls;
  std::u16string outputToSeen;
  bool doNotSolicitSeen = false;
  int labelReports = 0;
  bool addressPrompt = false;
  std::u16string addressFieldSeen;  // the engine's address selector when the data source is filled
  std::string templateBody;         // the template's document body; empty: the letter

  void CreateDataComponents(TJobContext& engine) override {
    outputToSeen = engine.Info().get(u"OutputTo").toString();
    doNotSolicitSeen = engine.Info().get(u"DoNotSolicit").toBool();
    step("CreateDataComponents");
  }
  void LoadMainTable(TJobContext&) override { step("LoadMainTable"); }
  InitialData GetInitialData(TJobContext&) override {
    step("GetInitialData");
    return {u"JOB000000001", u"Admin"};
  }
  void ValidateRecipients(TJobContext& engine) override {
    step("ValidateRecipients");
    if (onValidate) onValidate(static_cast<TMailMergeEngine&>(engine));
  }
  std::optional<TemplateRow> ReadTemplate(TJobContext&, const std::u16string&,
                                          const std::u16string& fileName) override {
    step("ReadTemplate");
    const fs::path dir = makeTempDir("tpl");
    const fs::path path = templateBody.empty()
                              ? word::test::writeLetterTemplate(dir)
                              : word::test::writePackage(dir / "letter.dot", templateBody);
    qdx::test::writeFile(pathFromWide(fileName), readFile(path));
    return TemplateRow{false, u"Letter", u"Contact", 25};
  }
  void ProcessMergeFields(TJobContext&, const LateBound&) override { step("ProcessMergeFields"); }
  std::u16string PopulateDataSource(TJobContext& engine) override {
    step("PopulateDataSource");
    addressFieldSeen = engine.AddressSelector();
    ReportProgress(engine);
    std::vector<word::test::Row> rows;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
      char position[32];
      std::snprintf(position, sizeof position, "%010zu", i);
      rows.push_back({position, "F", utf16ToUtf8(recipients[i].first),
                      utf16ToUtf8(recipients[i].second), "", "Boston"});
      TStatusEdit status = engine.StatusList().Add();
      status->FirstName = recipients[i].first;
      status->LastName = recipients[i].second;
      status->EntityID = "C" + std::to_string(i);
    }
    const fs::path file = pathFromWide(engine.JobFolder()) / "JOB000000001.mdb";
    word::test::writeDataSource(file, {"FIRSTNAME", "LASTNAME", "ADDRESS2", "CONTACT_CITY"}, rows);
    return wideFromPath(file);
  }
  void CheckAllRecipientsExcluded(TJobContext& engine) override {
    step("CheckAllRecipientsExcluded");
    if (onMerge) onMerge(static_cast<TMailMergeEngine&>(engine));
    ReportProgress(engine);
  }
  void CreateFailedMergeGroup(TJobContext&, std::u16string&) override {
    calls.push_back("CreateFailedMergeGroup");
  }
  bool ContinueAddressPrompt(TJobContext&) override { return addressPrompt; }
  int GetAddressLabelPluginCount(TJobContext&) override {
    calls.push_back("GetAddressLabelPluginCount");
    return labelReports;
  }
  std::u16string GetLabelName(TJobContext&, const std::u16string& labelID) override {
    return u"Avery " + labelID;
  }
  Variant GetLabelSortFields(TJobContext&) override {
    return TGroupInfo::GetSortsArray(u"LASTNAME");
  }
  void CleanUpDataComponents(TJobContext&) noexcept override {
    calls.push_back("CleanUpDataComponents");
  }

 private:
  void ReportProgress(TJobContext& engine) {
    if (!reportsProgress) return;
    engine.Progress().BeginProgressStep(u"Getting data...", 25, 500);
    engine.Progress().EndProgressStep(u"Getting data...");
  }
  void step(const std::string& name) {
    calls.push_back(name);
    if (name == failAt) RaiseEngineError(u"The fake step failed.", failCode);
  }
};

class JobTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterServersOnce({"QDXDocW.so", "qdxword.so"});
    auto fake = std::make_unique<FakeJobData>();
    data = fake.get();
    engine->SetJobData(std::move(fake));
    attachments = makeTempDir("attach");
    files = makeTempDir("out");
    SetHostValues(engine.get(), kJobHost);
    // Each test sees only its own working files: an earlier test of the same process
    // may keep its merge document there on purpose.
    std::error_code ignored;
    fs::remove_all(pathFromWide(GetMailMergeTempPath(kUser)), ignored);
  }

  // A new merge document: a letter to files for the fake's recipients.
  Variant NewDocument() {
    documentFile = makeTempDir("doc") / "job.qmd";
    Variant document = NewMergeDocument(documentFile);
    info = std::make_unique<LateBound>(LateBound(document).get(u"MailMergeInformation"));
    MakeLetterToFiles(*info, attachments, files);
    return document;
  }

  bool RunMerge(Variant document) {
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(engine->Merge(&document, &result), S_OK);
    info.reset();
    return result != VARIANT_FALSE;
  }

  // Every file under the user's temporary folder but the logs of failures, which
  // are kept on purpose (two failures in one second share a log name, so the
  // second stays where it was written).
  static std::set<fs::path> TempFiles() {
    std::set<fs::path> found;
    const fs::path root = pathFromWide(GetMailMergeTempPath(kUser));
    if (!fs::exists(root)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.path().extension() != ".log") found.insert(entry.path());
    return found;
  }

  FakeJobData* data = nullptr;
  fs::path attachments, files, documentFile;
  std::unique_ptr<LateBound> info;
};

void AddParam(enginew::IParams* bag, const char16_t* name) {
  ComPtr<enginew::IParam> param;
  ASSERT_EQ(bag->AddNameValuePair(Bstr(name).get(), Variant(), param.put()), S_OK);
}

// ---- the job checks ------------------------------------------------------------------

struct CheckCase {
  const char* what;
  std::function<void(JobTest&, LateBound&, TMailMergeEngine*)> arrange;
  int code;
  std::u16string message;
};

TEST_F(JobTest, EachCheckRefusesTheJobWithItsCodeAndText) {
  const fs::path missing = makeTempDir("gone") / "missing";
  const std::vector<CheckCase> cases{
      {"silent EditAfter", [](auto&, LateBound& i, auto*) { i.put(u"EditAfter", Variant(true)); },
       573, msg::k573EditAfterOptionCannotTrueMergeSilently},
      {"silent EditBefore", [](auto&, LateBound& i, auto*) { i.put(u"EditBefore", Variant(true)); },
       573, msg::k573EditBeforeOptionCannotTrueMergeSilently},
      {"silent labels on paper",
       [](auto&, LateBound& i, auto*) {
         i.put(u"DoPrintLabels", Variant(true));
         i.put(u"OutputTo", Variant(static_cast<int>(docw::otPrinter)));
       },
       573, msg::k573DoPrintLabelsOptionCannotTrueMergeSilently},
      {"silent proposal",
       [](auto&, LateBound& i, auto*) {
         i.put(u"RunAs", Variant(static_cast<int>(docw::raProposal)));
       },
       573, msg::k573RunAsOptionCannotRaProposalRaSalesProcess},
      {"no base table", [](auto&, LateBound& i, auto*) { i.put(u"BaseTable", Variant(u"")); }, 583,
       msg::k583BaseTableDefined},
      {"no attachment path",
       [](auto&, LateBound& i, auto*) { i.put(u"AttachmentPath", Variant(u"")); }, 518,
       msg::k518AttachmentPathDefined},
      {"remote without key", [](auto&, LateBound& i, auto*) { i.put(u"Remote", Variant(true)); },
       520, msg::k520BaseKeyCodeDefinedBaseKeyCodeRequiredRemotes},
      {"key without remote",
       [](auto&, LateBound& i, auto*) { i.put(u"BaseKeyCode", Variant(u"K")); }, 520,
       msg::k520BaseKeyCodeDefinedButRemoteFalse},
      {"e-mail without client",
       [](auto&, LateBound& i, auto*) {
         i.put(u"OutputTo", Variant(static_cast<int>(docw::otEmail)));
         i.put(u"EmailClient", Variant(static_cast<int>(docw::emailNone)));
       },
       516, msg::k516EmailClientDefined},
      {"no file directory",
       [](auto&, LateBound& i, auto*) { i.put(u"FileDirectory", Variant(u"")); }, 551,
       msg::k551FileDirectoryDefined},
      {"file directory missing",
       [&](auto&, LateBound& i, auto*) { i.put(u"FileDirectory", Variant(wideFromPath(missing))); },
       551, u"The FileDirectory \"" + wideFromPath(missing) + u"\" could not be found."},
      {"no library path",
       [](auto&, LateBound&, TMailMergeEngine* e) { e->put_LibraryPath(Bstr(u"").get()); }, 519,
       msg::k519LibraryPathDefined},
      {"currency symbol blank",
       [](auto&, LateBound& i, auto*) {
         i.put(u"MultiCurrency", Variant(true));
         i.put(u"BaseCurrencySymbol", Variant(u"  "));
       },
       577, msg::k577BaseCurrencySymbolValueDefinedDefinedMultiCurrency},
      {"printer without name",
       [](auto&, LateBound& i, auto*) {
         i.put(u"OutputTo", Variant(static_cast<int>(docw::otPrinter)));
       },
       543, msg::k543OuputTypePrinterButPrinter},
      {"attachment folder missing",
       [&](auto&, LateBound& i, auto*) {
         i.put(u"DoAttachments", Variant(true));
         i.put(u"AttachmentPath", Variant(wideFromPath(missing)));
       },
       518, u"The Attachment path \"" + wideFromPath(missing) + u"\" could not be found."},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    engine = makeObject<TMailMergeEngine>();
    engine->SetJobData(std::make_unique<FakeJobData>());
    SetHostValues(engine.get(), kJobHost);
    Variant document = NewDocument();
    info->put(u"LibraryPath", Variant(u"/library"));
    c.arrange(*this, *info, engine.get());
    EXPECT_FALSE(RunMerge(document));
    EXPECT_EQ(Last().code, c.code);
    EXPECT_EQ(Last().message, c.message);
  }
}

TEST_F(JobTest, TheDocumentMustBeAMergeDocument) {
  VARIANT_BOOL result = VARIANT_TRUE;
  Variant text(u"/tmp/some.qmd");
  EXPECT_EQ(engine->Merge(&text, &result), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_EQ(Last().code, 528);
  Variant empty;
  result = VARIANT_TRUE;
  EXPECT_EQ(engine->Merge(&empty, &result), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(JobTest, ATemplateRunNeedsTheHostToSetItsValues) {
  // The document carries everything; the host set nothing.
  engine = makeObject<TMailMergeEngine>();
  engine->SetJobData(std::make_unique<FakeJobData>());
  engine->put_MergeSilently(VARIANT_TRUE);
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(engine->MergeFromPlugin(Bstr(u"P1").get(), enginew::mmLetter, Bstr(u"'C1'").get(),
                                    Bstr(u"").get(), Bstr(u"").get(), &result),
            S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_EQ(Last().code, 518);
  EXPECT_EQ(Last().message, msg::k518AttachmentPath);
}

TEST_F(JobTest, APreviewNeedsOnlyAConnectionATransportAndAUser) {
  engine = makeObject<TMailMergeEngine>();
  auto fake = std::make_unique<FakeJobData>();
  FakeJobData* seen = fake.get();
  engine->SetJobData(std::move(fake));
  engine->put_MergeSilently(VARIANT_TRUE);
  engine->put_ConnectionString(Bstr(u"c").get());
  engine->put_TransportType(enginew::transNative);
  engine->put_UserID(Bstr(kUser).get());
  const fs::path templateFile = word::test::writeLetterTemplate(makeTempDir("preview"));
  seen->failAt = "CreateDataComponents";  // the checks are passed once the data is reached
  ComPtr<enginew::IParams> bag;
  ASSERT_EQ(CoCreateInstance(enginew::CLSID_Params, nullptr, CLSCTX_INPROC_SERVER,
                             enginew::IParams::iid, bag.putVoid()),
            S_OK);
  for (const char16_t* name : {u"Error", u"Success", u"MergedFileName"}) AddParam(bag.get(), name);
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(engine->MergePreview(Bstr(wideFromPath(templateFile)).get(), Bstr(u"C1").get(),
                                 Variant(static_cast<IDispatch*>(bag.get())), &result),
            S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_EQ(Last().code, 539);
  EXPECT_EQ(seen->calls.front(), "CreateDataComponents");
  EXPECT_FALSE(uParamsUtil::GetParamValue(bag.get(), u"Success").toBool());
}

TEST_F(JobTest, APreviewOfAMissingTemplateAnswersInItsBag) {
  ComPtr<enginew::IParams> bag;
  ASSERT_EQ(CoCreateInstance(enginew::CLSID_Params, nullptr, CLSCTX_INPROC_SERVER,
                             enginew::IParams::iid, bag.putVoid()),
            S_OK);
  for (const char16_t* name : {u"Error", u"Success", u"MergedFileName"}) AddParam(bag.get(), name);
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(engine->MergePreview(Bstr(u"/nowhere/t.dot").get(), Bstr(u"C1").get(),
                                 Variant(static_cast<IDispatch*>(bag.get())), &result),
            S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_EQ(Last().code, 565);
  EXPECT_EQ(uParamsUtil::GetParamValue(bag.get(), u"Error")
                .toString()
                .rfind(u"There was an error copying \"/nowhere/t.dot\"", 0),
            0u);
  EXPECT_FALSE(uParamsUtil::GetParamValue(bag.get(), u"Success").toBool());
}

TEST_F(JobTest, AJobRefusedByItsFirstChecksClosesAndRemovesItsDocument) {
  Variant document = NewDocument();
  info->put(u"EditAfter", Variant(true));
  EXPECT_FALSE(RunMerge(document));
  EXPECT_EQ(Last().code, 573);
  EXPECT_FALSE(fs::exists(documentFile));
  EXPECT_TRUE(data->calls.empty());
}

// ---- the exits of a job ---------------------------------------------------------------

TEST_F(JobTest, EachExitRunsItsOwnCleanUp) {
  struct Exit {
    const char* failAt;
    int outputTo;
    bool dataCleanedUp;
    bool failedGroupMade;
  };
  const std::vector<Exit> exits{
      {"CreateDataComponents", docw::otFile, false, false},  // before Word starts
      {"ProcessMergeFields", docw::otFile, true, false},     // Word runs
      {"", docw::otPrinter, true, true},  // delivery fails: no printer of that name
  };
  for (const Exit& exit : exits) {
    SCOPED_TRACE(exit.failAt);
    // A failed job's log is named by the second it ended in and never replaces one:
    // the exits' logs, made within a second, are cleared so that each can be kept.
    std::error_code ignored;
    for (const auto& entry :
         fs::directory_iterator(pathFromWide(GetMailMergeLogPath(kUser)), ignored))
      if (entry.path().extension() == ".log") fs::remove(entry.path(), ignored);
    engine = makeObject<TMailMergeEngine>();
    auto fake = std::make_unique<FakeJobData>();
    FakeJobData* seen = fake.get();
    fake->failAt = exit.failAt;
    engine->SetJobData(std::move(fake));
    SetHostValues(engine.get(), kJobHost);
    Variant document = NewDocument();
    info->put(u"OutputTo", Variant(exit.outputTo));
    info->put(u"PrinterName", Variant(u"Office"));
    EXPECT_FALSE(RunMerge(document));
    auto called = [&](const char* name) {
      return std::find(seen->calls.begin(), seen->calls.end(), name) != seen->calls.end();
    };
    EXPECT_EQ(called("CleanUpDataComponents"), exit.dataCleanedUp);
    EXPECT_EQ(called("CreateFailedMergeGroup"), exit.failedGroupMade);
    EXPECT_FALSE(fs::exists(documentFile));
    EXPECT_EQ(TempFiles(), std::set<fs::path>{});
  }
  EXPECT_NE(Last().code, 0);
}

TEST_F(JobTest, ACancelledJobStopsAtItsNextCheckpointAndLeavesNoFiles) {
  Variant document = NewDocument();
  data->onValidate = [](TMailMergeEngine& e) { e.Cancel(); };
  EXPECT_FALSE(RunMerge(document));
  EXPECT_EQ(Last().code, kErrCanceled);
  // The checkpoint right after the step stops the job: no template, no Word.
  EXPECT_EQ(data->calls, (std::vector<std::string>{"CreateDataComponents", "LoadMainTable",
                                                   "GetInitialData", "ValidateRecipients"}));
  EXPECT_FALSE(fs::exists(documentFile));
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(fs::is_empty(files));
}

// ---- the job folder ---------------------------------------------------------------------

TEST(JobFolder, JobsStartedInOneSecondEachGetAFolderOfTheirOwn) {
  const fs::path temp = makeTempDir("jobs");
  const auto folderAt = [&](DATE start) {
    return temp / utf16ToUtf8(u"U1 (" + FormatFileDateTime(start) + u")");
  };
  std::set<fs::path> folders;
  for (int job = 0; job < 3; ++job) {
    std::error_code error;
    const DATE start = CreateFolderNamedByTime(folderAt, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_TRUE(fs::is_directory(folderAt(start)));
    folders.insert(folderAt(start));
  }
  EXPECT_EQ(folders.size(), 3u);

  // A file where the folder would be is no folder for the job.
  const fs::path blocked = temp / "blocked";
  qdx::test::writeFile(blocked, "x");
  std::error_code error;
  CreateFolderNamedByTime([&](DATE) { return blocked / "job"; }, error);
  EXPECT_TRUE(error);
}

// The time in a file's name follows the order of the user's short date, to the whole
// second: a later moment of one second names alike, the next second and a change of
// the settings within one second name anew.
TEST(FileDateTime, FollowsTheShortDateOrderToTheSecondAndTheSettingsOfTheMoment) {
  using namespace std::chrono;
  const TFormatSettings saved = *currentFormatSettings();
  const sys_seconds second = sys_days{2024y / March / 5} + 14h + 7min + 9s;
  const DATE moment = dateFromTime(second + 100ms);
  const struct {
    const char16_t* shortDate;
    const char16_t* expected;
  } cases[] = {
      {u"M/d/yyyy", u"03-05-2024 02.07.09 PM"},   {u"dd.MM.yyyy", u"05-03-2024 02.07.09 PM"},
      {u"yyyy-MM-dd", u"2024-03-05 02.07.09 PM"}, {u"d/yyyy/M", u"05-2024-03 02.07.09 PM"},
      {u"", u"03-05-2024 02.07.09 PM"},
  };
  for (const auto& c : cases) {
    TFormatSettings settings;
    settings.ShortDateFormat = c.shortDate;
    setFormatSettings(settings);
    EXPECT_EQ(FormatFileDateTime(moment), c.expected) << utf16ToUtf8(c.shortDate);
    EXPECT_EQ(FormatFileDateTime(dateFromTime(second + 900ms)), c.expected);
  }
  EXPECT_EQ(FormatFileDateTime(dateFromTime(second + 1s)), u"03-05-2024 02.07.10 PM");
  setFormatSettings(saved);
}

// A copy that cannot be completed leaves nothing under the target's name: another
// job's file stays, a name too long fails, and a full disk (a file size limit here)
// leaves no short file behind.
TEST(JobFiles, ACopyTakesItsNameOnlyWhenWhole) {
  const fs::path dir = makeTempDir("copies");
  const fs::path source = dir / "merged.doc";
  const std::string letter(256 * 1024, 'L');
  qdx::test::writeFile(source, letter);
  qdx::test::writeFile(dir / "taken.doc", "another job's letter");
  struct Case {
    fs::path target;
    std::errc error;
  } cases[] = {{dir / "taken.doc", std::errc::file_exists},
               {dir / (std::string(300, 'n') + ".doc"), std::errc::filename_too_long}};
  for (const Case& c : cases) {
    std::error_code error;
    CopyFileNoReplace(source, c.target, error);
    EXPECT_EQ(error, c.error) << error.message();
    error.clear();
    MoveFileNoReplace(source, c.target, error);
    EXPECT_EQ(error, c.error) << error.message();
  }
  EXPECT_EQ(qdx::test::readFile(dir / "taken.doc"), "another job's letter");
  EXPECT_EQ(qdx::test::readFile(source), letter);

  // In a child, as the limit holds for the whole process.
  const fs::path full = dir / "full.doc";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::error_code error;
    CopyFileNoReplace(source, full, error);
    ::_exit(error == std::errc::file_too_large ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"merged.doc", "taken.doc"}));

  std::error_code error;
  CopyFileNoReplace(source, full, error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(qdx::test::readFile(full), letter);
}

// ---- merged files ---------------------------------------------------------------------

TEST(MergedFileNames, TokensAndUniqueNames) {
  EXPECT_EQ(GetValidFileNameToken(u"A/B: C", u"x"), u"A B  C");
  EXPECT_EQ(GetValidFileNameToken(u" \t/*?\" ", u"Document"), u"Document");
  // Control characters go wherever they stand; any script's letters stay.
  EXPECT_EQ(GetValidFileNameToken(
                std::u16string_view(u"\u0141\0d \x1B[1m\x85\u738B \U0001F600", 13), u"x"),
            u"\u0141d [1m\u738B \U0001F600");
  EXPECT_THROW(GetValidFileNameToken(u"", u""), EEngineError);
  // Nor does a name keep what would make it read as another: "Invoice\u202Efdp.exe"
  // would be listed as "Invoiceexe.pdf".
  EXPECT_EQ(GetValidFileNameToken(u"Invoice\u202Efdp.exe \u200BAnn\u2066\u2069\u2028", u"x"),
            u"Invoicefdp.exe Ann");
  EXPECT_EQ(GetValidFileNameToken(u"\u200F\uFEFF\u2060", u"Document"), u"Document");

  const std::vector<std::u16string> tokens = UniqueRecipientTokens({{u"Ann Lee", 0},
                                                                    {u"ann lee", 1},
                                                                    {u"Ann Lee", 2},
                                                                    {u"", 3},
                                                                    {u"A/B", 4},
                                                                    {u"A:B", 5},
                                                                    {u"Ann Lee2", 6}});
  EXPECT_EQ(tokens, (std::vector<std::u16string>{u"Ann Lee", u"ann lee2", u"Ann Lee3", u"Contact3",
                                                 u"A B", u"A B2", u"Ann Lee22"}));
  EXPECT_EQ(DocumentDescription(u"  ", u""), u"Document");
  EXPECT_EQ(DocumentDescription(u"Letter", u"Renewal"), u"Letter (Renewal)");
}

TEST(MergedFileNames, AttachmentRowsNameFilesRelativeToTheAttachmentPath) {
  struct Case {
    const char16_t* path;
    const char16_t* file;
    const char16_t* relative;
  };
  const Case cases[] = {
      {u"/srv/attach", u"/srv/attach/Mail Merge/U1 (x)/Letter.doc",
       u"Mail Merge/U1 (x)/Letter.doc"},
      {u"/srv/attach/", u"/srv/attach/Letter.doc", u"Letter.doc"},
      {u"/srv/attach", u"/srv/other/Letter.doc", u"../other/Letter.doc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetRelativeAttachmentFileName(c.path, c.file), c.relative) << utf16ToUtf8(c.file);
}

TEST_F(JobTest, ALetterMergedToFilesLandsInTheFileDirectoryAndTheJobLeavesNothingElse) {
  // Files of other jobs: the user's cache and temporary folders keep them.
  const fs::path cached = pathFromWide(GetMailMergeCachePath(kUser)) / "other-job.doc";
  qdx::test::writeFile(cached, "x");
  const fs::path otherTemp = pathFromWide(GetMailMergeTempPath(kUser)) / "other.qmd";
  qdx::test::writeFile(otherTemp, "y");
  data->recipients = {{u"Ann", u"Archer"}, {u"A/B", u""}, {u"A:B", u""}};
  std::u16string userName;
  data->onValidate = [&userName](TMailMergeEngine& e) {
    userName = e.Info().get(u"UserName").toString();
  };

  Variant document = NewDocument();
  EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);

  std::vector<fs::path> merged;
  for (const auto& entry : fs::directory_iterator(files)) merged.push_back(entry.path());
  ASSERT_EQ(merged.size(), 3u);  // "A/B" and "A:B" do not overwrite each other
  std::set<std::string> people;
  for (const fs::path& file : merged) {
    const std::string name = file.filename().string();
    EXPECT_EQ(name.rfind("Letter (", 0), 0u) << name;
    std::string text;
    ASSERT_TRUE(word::test::readWithPythonDocx(file, text)) << name;
    if (name.find("(Ann Archer)") != std::string::npos) {
      EXPECT_NE(text.find("Ann"), std::string::npos) << text;
    }
    people.insert(name.substr(0, name.find(')') + 1));
  }
  EXPECT_EQ(people,
            (std::set<std::string>{"Letter (Ann Archer)", "Letter (A B)", "Letter (A B2)"}));
  // The job's user, by name, is in the document.
  EXPECT_EQ(userName, u"Admin");

  EXPECT_FALSE(fs::exists(documentFile));
  EXPECT_TRUE(fs::exists(cached));
  EXPECT_TRUE(fs::exists(otherTemp));
  std::set<fs::path> left = TempFiles();
  left.erase(otherTemp);
  EXPECT_TRUE(left.empty()) << left.begin()->string();
}

// Letters whose names pass the file system's limit (names in any script), merged twice
// into one folder: every letter is delivered, each under a name that fits.
TEST_F(JobTest, LettersWithNamesPastTheFileSystemsLimitAreDeliveredTwiceIntoOneFolder) {
  const auto repeat = [](std::u16string_view part, int times) {
    std::u16string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
  };
  // Names of letters from about 250 to 300 bytes.
  data->recipients = {{u"Анна", repeat(u"Смирнова", 14)},
                      {u"王", repeat(u"小明", 38)},
                      {u"Ann", repeat(u"Archer", 36)},
                      {u"Ελένη", repeat(u"Παπαδοπούλου", 9)}};
  for (int run = 0; run < 2; ++run) {
    Variant document = NewDocument();
    ASSERT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(files))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 2 * data->recipients.size());
  for (const std::string& name : names) {
    EXPECT_LE(name.size(), 255u) << name;
    EXPECT_TRUE(name.ends_with(".doc")) << name;
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(name)), name);  // no character split
  }
  for (const auto& [first, last] : data->recipients) {
    const std::string start = "Letter (" + utf16ToUtf8(first) + " ";
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [&](const std::string& name) { return name.starts_with(start); }),
              2)
        << start;
  }
}

// Library files are looked for after the merge whatever the output, so a missing
// library folder stops even a letter.
TEST_F(JobTest, ALetterNamingALibraryFileNeedsTheLibraryFolder) {
  Variant document = NewDocument();
  LateBound(document).call(u"AddAttachment", {Variant(1), Variant(u"F1"), Variant(u"price.pdf"),
                                              Variant(u""), Variant(u"")});
  EXPECT_FALSE(RunMerge(document));
  EXPECT_EQ(Last().code, 519);
  EXPECT_EQ(Last().message, u"The Library path \"/library/\" could not be found.");
}

// ---- the engine object ----------------------------------------------------------------

TEST_F(JobTest, PropertiesMarkTheHostsValuesAndHideTheConnectionString) {
  engine = makeObject<TMailMergeEngine>();
  EXPECT_EQ(engine->HostSetMask(), 0);
  engine->put_Remote(VARIANT_FALSE);  // a default value still counts as set
  engine->put_ConnectionString(Bstr(u"Password=secret").get());
  EXPECT_EQ(engine->HostSetMask(), hsRemote | hsConnectionString);
  Bstr read;
  engine->get_ConnectionString(read.put());
  EXPECT_NE(read.str(), u"Password=secret");
  EXPECT_EQ(UnscrambleWide(read.str(), defaultScramblerKey()), u"Password=secret");
  LONG major = 0, minor = 0;
  engine->get_MajorVersion(&major);
  engine->get_MinorVersion(&minor);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 2);
  // Through IDispatch, by name, as page script reaches it.
  LateBound byName(ComPtr<IDispatch>(static_cast<IDispatch*>(engine.get())));
  byName.put(u"SiteCode", Variant(u"S1"));
  EXPECT_EQ(byName.get(u"SiteCode").toString(), u"S1");
  EXPECT_TRUE(engine->HostSetMask() & hsSiteCode);
}

// A host that hands the engine only the merge document: the job reaches the
// database the document names, whatever the script of its path.
TEST_F(JobTest, TheDocumentsConnectionStringReachesTheJobWhole) {
  const std::u16string connection = u"Data Source=/srv/Łucja/данные/王/crm.db";
  engine = makeObject<TMailMergeEngine>();
  Connect(engine.get(), static_cast<IDispatch*>(host.get()));
  auto fake = std::make_unique<FakeJobData>();
  data = fake.get();
  engine->SetJobData(std::move(fake));
  engine->put_MergeSilently(VARIANT_TRUE);
  engine->put_UserID(Bstr(kUser).get());
  engine->put_SiteCode(Bstr(u"SITE").get());
  engine->put_LibraryPath(Bstr(u"/library").get());
  engine->put_TransportType(enginew::transNative);
  Variant document = NewDocument();
  info->put(u"ConnectionString", Variant(connection));
  std::u16string seen;
  data->onValidate = [&](TMailMergeEngine& running) { seen = running.ConnectionStringValue(); };
  RunMerge(document);
  EXPECT_EQ(seen, connection);
}

TEST_F(JobTest, ATemplateLetterRunIsAFileJobThatHonoursDoNotSolicit) {
  engine->put_AttachmentPath(Bstr(wideFromPath(attachments)).get());
  data->failAt = "CreateDataComponents";
  VARIANT_BOOL result = VARIANT_TRUE;
  engine->MergeFromPlugin(Bstr(u"P1").get(), enginew::mmLetter, Bstr(u"'C1'").get(),
                          Bstr(u"").get(), Bstr(u"").get(), &result);
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_EQ(Last().code, 539);  // the checks passed; the fake data refused
  EXPECT_EQ(data->outputToSeen, u"1");
  EXPECT_TRUE(data->doNotSolicitSeen);
}

// ---- Word's options around a job ------------------------------------------------------

TEST_F(JobTest, WordsOptionsGoBackToWhatTheyWereIncludingTheMacroSecurity) {
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge")
      .writeDword(u"SecurityForceDisable", 1);
  TJobWord jobWord(*engine);
  jobWord.CreateWord();
  ASSERT_TRUE(engine->HasWord());
  const LateBound& word = engine->WordApplication();
  const LateBound options = word.object(u"Options");
  word.put(u"AutomationSecurity", Variant(2));
  options.put(u"CheckSpellingAsYouType", Variant(true));
  jobWord.SaveWordApplicationOptions();
  jobWord.SetWordApplicationOptions();
  EXPECT_EQ(word.get(u"AutomationSecurity").toInt32(), 3);  // macros off for the job
  EXPECT_FALSE(options.get(u"CheckSpellingAsYouType").toBool());
  EXPECT_EQ(word.get(u"DisplayAlerts").toInt32(), 0);
  jobWord.RestoreWordApplicationOptions();
  EXPECT_EQ(word.get(u"AutomationSecurity").toInt32(), 2);  // not "low": what it was
  EXPECT_TRUE(options.get(u"CheckSpellingAsYouType").toBool());
  jobWord.CleanUpWord();
  EXPECT_FALSE(engine->HasWord());
}

// ---- the address prompt --------------------------------------------------------------

TEST_F(JobTest, TheAddressPromptChoosesTheAddressTheDataSourceAsksFor) {
  engine->put_MergeSilently(VARIANT_FALSE);
  data->addressPrompt = true;
  struct Case {
    std::vector<std::pair<const char16_t*, Variant>> answer;
    int code;             // 0: the job runs
    std::u16string seen;  // the selector the data source is filled with
    std::u16string message;
  } cases[] = {
      {{{u"Success", Variant(true)}, {u"AddressType", Variant(1)}}, 0, u"@MAILING", u""},
      {{{u"Success", Variant(true)},
        {u"AddressType", Variant(2)},
        {u"OtherAddressText", Variant(u"Summer house")}},
       0,
       u"Summer house",
       u""},
      {{{u"Success", Variant(false)}, {u"Error", Variant(u"Dialog broke")}},
       536,
       u"",
       u"The address selection prompt encountered an error. Dialog broke"},
      {{{u"Success", Variant(false)}},
       536,
       u"",
       u"The address selection prompt encountered an unknown error."},
      {{{u"Success", Variant(true)}, {u"Canceled", Variant(true)}, {u"AddressType", Variant(1)}},
       535,
       u"",
       u"The Mail Merge request was canceled."},
  };
  for (const Case& c : cases) {
    data->addressFieldSeen.clear();
    host->answer = [&](DISPID id, enginew::IParams* bag) {
      if (id != enginew::kOnRequestSelectAddressType) return S_OK;
      for (const auto& [name, value] : c.answer) SetParam(bag, name, value);
      return S_OK;
    };
    Variant document = NewDocument();
    EXPECT_EQ(RunMerge(document), c.code == 0) << utf16ToUtf8(Last().message);
    EXPECT_EQ(data->addressFieldSeen, c.seen);
    if (c.code != 0) {
      EXPECT_EQ(Last().code, c.code);
      EXPECT_EQ(Last().message, c.message);
    }
  }
}

// ---- printing ---------------------------------------------------------------------------

constexpr char kQueue[] = "Office_Laser";

std::string PdfText(const fs::path& pdf) {
  std::string out;
  qdx::test::runCommand("pdftotext '" + pdf.string() + "' - 2>&1", &out);
  return out;
}

RegKey EngineKey() {
  return RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge");
}

// Removes values of the engine's registry key when the test ends: later tests of the
// process do not see them.
[[nodiscard]] qdx::test::RestoreOnExit EngineValuesRemovedAtExit(
    std::vector<const char16_t*> names) {
  return qdx::test::RestoreOnExit([names = std::move(names)] {
    RegKey key = EngineKey();
    for (const char16_t* name : names) key.deleteValue(name);
  });
}

// Engine registry values for one test.
[[nodiscard]] qdx::test::RestoreOnExit EngineSettings(
    std::initializer_list<std::pair<const char16_t*, DWORD>> values) {
  std::vector<const char16_t*> names;
  RegKey key = EngineKey();
  for (const auto& [name, value] : values) {
    key.writeDword(name, value);
    names.push_back(name);
  }
  return EngineValuesRemovedAtExit(std::move(names));
}

class PrintJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    cups = std::make_unique<qdx::test::PrivateCups>(makeTempDir("cups"), kQueue);
    ASSERT_TRUE(cups->ready()) << cups->error();
    data->recipients = {{u"Ann", u"Archer"}, {u"Bob", u"Stone"}, {u"Cy", u"Young"}};
  }
  Variant PrinterDocument() {
    Variant document = NewDocument();
    info->put(u"OutputTo", Variant(static_cast<int>(docw::otPrinter)));
    info->put(u"PrinterName", Variant(utf8ToUtf16(kQueue)));
    return document;
  }
  // The text of each job the queue received, in job order.
  std::vector<std::string> JobTexts(std::size_t count) {
    std::vector<std::string> texts;
    for (const fs::path& job : cups->waitForJobs(count)) texts.push_back(PdfText(job));
    return texts;
  }
  std::unique_ptr<qdx::test::PrivateCups> cups;
};

TEST_F(PrintJobTest, EachRecipientsLetterIsItsOwnPrintJob) {
  const auto settings = EngineSettings({{u"ContactsPerDocument", 1}, {u"PrintCopies", 0}});
  Variant document = PrinterDocument();
  EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);

  const std::vector<std::string> texts = JobTexts(3);
  ASSERT_EQ(texts.size(), 3u);
  const char* names[] = {"Archer", "Stone", "Young"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(texts[i].find(names[i]), std::string::npos) << texts[i];
    for (std::size_t j = 0; j < 3; ++j) {
      if (j == i) continue;
      EXPECT_EQ(texts[i].find(names[j]), std::string::npos) << texts[i];
    }
  }
  // Fewer than one copy prints one; without a collation value none is asked for.
  const std::vector<fs::path> jobs = cups->waitForJobs(3);
  EXPECT_NE(cups->jobOptions(jobs[0]).find("copies=1"), std::string::npos);
  EXPECT_EQ(cups->jobOptions(jobs[0]).find("multiple-document-handling"), std::string::npos);
  EXPECT_EQ(engine->StatusList().GetDeliveredCount(), 3);
  EXPECT_EQ(engine->StatusList().GetIssuesCount(), 0);
}

TEST_F(PrintJobTest, CombinedLettersPrintOneJobPerBlockWithTheJobsSettings) {
  data->recipients.push_back({u"Dee", u"Moss"});
  data->recipients.push_back({u"Eve", u"Hart"});
  const auto settings =
      EngineSettings({{u"ContactsPerDocument", 2}, {u"PrintCopies", 2}, {u"PrintCollate", 1}});
  Variant document = PrinterDocument();
  EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);

  const std::vector<std::string> texts = JobTexts(3);
  ASSERT_EQ(texts.size(), 3u);  // blocks of 2, 2 and 1
  const std::vector<std::vector<const char*>> blocks{
      {"Archer", "Stone"}, {"Young", "Moss"}, {"Hart"}};
  for (std::size_t k = 0; k < blocks.size(); ++k)
    for (const char* name : blocks[k])
      EXPECT_NE(texts[k].find(name), std::string::npos) << texts[k];
  EXPECT_EQ(texts[2].find("Archer"), std::string::npos);
  const std::string options = cups->jobOptions(cups->waitForJobs(3)[0]);
  EXPECT_NE(options.find("copies=2"), std::string::npos) << options;
  EXPECT_NE(options.find("separate-documents-collated-copies"), std::string::npos) << options;
}

TEST_F(PrintJobTest, AnUnknownPrinterFailsTheJobWithWordsError) {
  const auto settings = EngineSettings({{u"ContactsPerDocument", 1}});
  Variant document = PrinterDocument();
  info->put(u"PrinterName", Variant(u"No_Such_Queue"));
  EXPECT_FALSE(RunMerge(document));
  EXPECT_NE(Last().code, 0);
}

TEST_F(PrintJobTest, ASalesProcessRunPrintsOnThePrinterTheHostChose) {
  engine->put_MergeSilently(VARIANT_FALSE);
  struct Case {
    bool success;
    std::u16string error;
    int code;  // 0: the job prints
    std::u16string message;
  } cases[] = {
      {true, u"", 0, u""},
      {false, u"Tray jammed", 539,
       u"There was an error getting the printer information. Tray jammed"},
      {false, u"", 539, u"There was an unknown error getting the printer information."},
  };
  std::size_t printed = 0;
  for (const Case& c : cases) {
    host->events.clear();
    host->answer = [&](DISPID id, enginew::IParams* bag) {
      if (id != enginew::kOnSelectPrinter) return S_OK;
      SetParam(bag, u"Printer", Variant(utf8ToUtf16(kQueue)));
      SetParam(bag, u"Success", Variant(c.success));
      SetParam(bag, u"Error", Variant(c.error));
      return S_OK;
    };
    Variant document = PrinterDocument();
    info->put(u"RunAs", Variant(static_cast<int>(docw::raSalesProcess)));
    info->put(u"OpportunityID", Variant(u"OPP000000001"));
    info->put(u"PrinterName", Variant(u"No_Such_Queue"));
    EXPECT_EQ(RunMerge(document), c.code == 0) << utf16ToUtf8(Last().message);
    const auto chosen =
        std::find_if(host->events.begin(), host->events.end(),
                     [](const FiredEvent& e) { return e.id == enginew::kOnSelectPrinter; });
    ASSERT_NE(chosen, host->events.end());
    EXPECT_EQ(chosen->args[0].toString(), u"Select Document Printer");
    if (c.code == 0) {
      ++printed;  // the three letters combined into one document
      EXPECT_NE(PdfText(cups->waitForJobs(printed).back()).find("Young"), std::string::npos);
    } else {
      EXPECT_EQ(Last().code, c.code);
      EXPECT_EQ(Last().message, c.message);
    }
  }
}

// ---- address labels ----------------------------------------------------------------------

TEST(LabelSelectionFormulaTest, NamesTheOneRecipientOrEveryDeliveredOneAsReportStrings) {
  struct Case {
    std::vector<std::pair<std::string, std::uint8_t>> entries;  // entity id, status
    std::u16string table;
    std::u16string formula;
  };
  const Case cases[] = {
      {{{"C1", stFailed}}, u"CONTACT", u"({CONTACT.CONTACTID} = \"C1\")"},
      {{{"L1", stDelivered}}, u"LEAD", u"({LEAD.LEADID} = \"L1\")"},
      {{{"C1", stDelivered}, {"C2", stFailed}, {"C3", stDelivered}},
       u"contact",
       u"({CONTACT.CONTACTID} in [\"C1\",\"C3\"])"},
      // Quotes inside an id stay inside its string.
      {{{"C\"1", stDelivered}, {"O'B", stDelivered}},
       u"CONTACT",
       u"({CONTACT.CONTACTID} in [\"C\"\"1\",\"O'B\"])"},
  };
  for (const Case& c : cases) {
    TMailMergeStatusList list;
    for (const auto& [id, status] : c.entries) {
      TStatusEdit entry = list.Add();
      entry->EntityID = id;
      entry->Status = status;
    }
    EXPECT_EQ(LabelSelectionFormula(list, c.table), c.formula);
  }
}

class LabelJobTest : public PrintJobTest {
 protected:
  Variant LabelDocument() {
    EXPECT_EQ(engine->put_MergeSilently(VARIANT_FALSE), S_OK);
    Variant document = PrinterDocument();
    info->put(u"DoPrintLabels", Variant(true));
    info->put(u"LabelID", Variant(u"PLUGIN000009"));
    info->put(u"LabelPrinter", Variant(u"Label_Queue"));
    return document;
  }
  const FiredEvent* Fired(DISPID id) const {
    for (const FiredEvent& e : host->events)
      if (e.id == id) return &e;
    return nullptr;
  }
};

TEST_F(LabelJobTest, DeliveredRecipientsGoToTheHostsLabelReport) {
  const auto settings = EngineSettings({{u"ContactsPerDocument", 1}});
  data->labelReports = 2;
  Variant document = LabelDocument();
  EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);

  const FiredEvent* report = Fired(enginew::kOnRequestCrystalReport);
  ASSERT_NE(report, nullptr);
  ASSERT_EQ(report->args.size(), 8u);
  EXPECT_EQ(report->args[0].toString(), u"PLUGIN000009");
  EXPECT_EQ(report->args[1].toString(), u"");
  EXPECT_EQ(report->args[2].toInt32(), -1);
  EXPECT_EQ(report->args[3].toInt32(), -1);
  EXPECT_TRUE(report->args[4].vt & VT_ARRAY);
  EXPECT_EQ(report->args[5].toString(), u"({CONTACT.CONTACTID} in [\"C0\",\"C1\",\"C2\"])");
  EXPECT_EQ(report->args[6].vt, VT_EMPTY);
  // Another printer than the letters': no question about the tray.
  for (const Prompt& p : prompt_script::recorded()) EXPECT_NE(p.caption, u"Insert Labels");
  EXPECT_EQ(engine->StatusList().GetDeliveredCount(), 3);
  EXPECT_EQ(engine->StatusList().GetIssuesCount(), 0);
}

TEST_F(LabelJobTest, LabelsOnTheLettersPrinterWaitForTheTrayAndCancelledPrintsNone) {
  const auto settings = EngineSettings({{u"ContactsPerDocument", 1}});
  data->labelReports = 1;
  Variant document = LabelDocument();
  info->put(u"LabelPrinter", Variant(u""));  // the default printer: the letters' queue
  prompt_script::pushAnswer(IDCANCEL);
  EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);
  EXPECT_EQ(Fired(enginew::kOnRequestCrystalReport), nullptr);
  bool asked = false;
  for (const Prompt& p : prompt_script::recorded())
    if (p.caption == u"Insert Labels") {
      asked = true;
      EXPECT_EQ(p.text,
                u"Please insert \"Avery PLUGIN000009\" labels into the printer tray of the "
                u"printer \"" +
                    utf8ToUtf16(kQueue) + u"\", and click OK.");
    }
  EXPECT_TRUE(asked);
}

// A sales-process run without a label printer asks the host for one: the answer is
// kept in the document and the labels go there; a cancelled choice, once the user
// confirms, cancels the job before any label is printed.
TEST_F(LabelJobTest, ASalesProcessRunAsksTheHostForTheLabelPrinter) {
  const auto settings = EngineSettings({{u"ContactsPerDocument", 1}});
  data->labelReports = 1;
  for (const bool canceled : {false, true}) {
    SCOPED_TRACE(canceled ? "canceled" : "chosen");
    host->events.clear();
    prompt_script::clear();
    std::u16string caption;
    host->answer = [&](DISPID id, enginew::IParams* bag) {
      if (id != enginew::kOnSelectPrinter) return S_OK;
      caption = host->events.back().args.at(0).toString();
      if (caption != u"Select Label Printer") {
        SetParam(bag, u"Printer", Variant(utf8ToUtf16(kQueue)));
        SetParam(bag, u"Success", Variant(true));
      } else if (canceled) {
        SetParam(bag, u"Canceled", Variant(true));
      } else {
        SetParam(bag, u"Printer", Variant(u"Label_Queue"));
        SetParam(bag, u"Success", Variant(true));
      }
      return S_OK;
    };
    Variant document = LabelDocument();
    info->put(u"RunAs", Variant(static_cast<int>(docw::raSalesProcess)));
    info->put(u"OpportunityID", Variant(u"OPP000000001"));
    info->put(u"LabelPrinter", Variant(u""));
    prompt_script::pushAnswer(IDYES);  // the confirmation of the cancel
    LateBound kept(LateBound(document).get(u"MailMergeInformation"));
    EXPECT_EQ(RunMerge(document), !canceled) << utf16ToUtf8(Last().message);
    EXPECT_EQ(caption, u"Select Label Printer");
    if (canceled) {
      EXPECT_EQ(Last().code, 535);
      EXPECT_EQ(Fired(enginew::kOnRequestCrystalReport), nullptr);
      bool confirmed = false;
      for (const Prompt& p : prompt_script::recorded())
        if (p.caption == u"Confirmation") confirmed = true;
      EXPECT_TRUE(confirmed);
    } else {
      EXPECT_NE(Fired(enginew::kOnRequestCrystalReport), nullptr);
      EXPECT_EQ(kept.get(u"LabelPrinter").toString(), u"Label_Queue");
    }
  }
}

TEST_F(LabelJobTest, AFailedLabelReportLeavesTheLettersAndReportsTheRecipients) {
  const auto settings = EngineSettings({{u"ContactsPerDocument", 1}});
  data->labelReports = 1;
  host->answer = [](DISPID id, enginew::IParams*) {
    return id == enginew::kOnRequestCrystalReport ? E_FAIL : S_OK;
  };
  Variant document = LabelDocument();
  EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);
  bool shown = false;
  for (const Prompt& p : prompt_script::recorded())
    if (p.text.rfind(u"The merge was successful, but printing labels was not. ", 0) == 0)
      shown = true;
  EXPECT_TRUE(shown);
  // The delivered recipients land in the failed-merge group.
  EXPECT_EQ(engine->StatusList().GetIssuesCount(), 3);
  EXPECT_EQ(cups->waitForJobs(3).size(), 3u);
}

TEST_F(LabelJobTest, ATemplateLetterOffersTheHostsLabelDialogWhenTheUserSaysYes) {
  data->labelReports = 1;
  engine->put_AttachmentPath(Bstr(wideFromPath(attachments)).get());
  // The edit a template run offers first is answered.
  host->answer = [](DISPID id, enginew::IParams* bag) {
    if (id == enginew::kOnRequestEditDocument) SetParam(bag, u"Success", Variant(true));
    return S_OK;
  };
  prompt_script::pushAnswer(IDYES);
  VARIANT_BOOL result = VARIANT_TRUE;
  engine->MergeFromPlugin(Bstr(u"P1").get(), enginew::mmLetter, Bstr(u"'C1'").get(),
                          Bstr(u"").get(), Bstr(u"").get(), &result);
  const FiredEvent* offer = Fired(enginew::kOnRequestPrintAddressLabels);
  ASSERT_NE(offer, nullptr) << utf16ToUtf8(Last().message);
  ASSERT_EQ(offer->args.size(), 1u);  // the bag alone
  bool asked = false;
  for (const Prompt& p : prompt_script::recorded())
    if (p.caption == u"Create an Address Label?") {
      asked = true;
      EXPECT_EQ(p.text, u"Do you want to create an Address label for this Contact?");
    }
  EXPECT_TRUE(asked);
  // The unanswered dialog fails the job with its code.
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_EQ(Last().code, 553);
}

// A sales-process letter that prompts for a follow-up asks the host to schedule it
// for the first recipient once the letters are delivered; the unanswered request only
// shows its box, and the job still succeeds.
TEST_F(JobTest, ASalesProcessRunSchedulesItsFollowUpAfterTheDelivery) {
  engine->put_MergeSilently(VARIANT_FALSE);
  Variant document = NewDocument();
  info->put(u"RunAs", Variant(static_cast<int>(docw::raSalesProcess)));
  info->put(u"OpportunityID", Variant(u"O1"));
  info->put(u"PromptFollowUpActivity", Variant(true));
  info->put(u"ScheduleFollowUpType", Variant(static_cast<int>(docw::fuPhoneCall)));
  EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);
  std::vector<const FiredEvent*> followUps;
  for (const FiredEvent& e : host->events) {
    EXPECT_NE(e.id, enginew::kOnRequestCompleteLetter);  // no history prompt
    if (e.id == enginew::kOnRequestScheduleFollowUp) followUps.push_back(&e);
  }
  ASSERT_EQ(followUps.size(), 1u);
  ASSERT_EQ(followUps[0]->args.size(), 10u);
  EXPECT_EQ(followUps[0]->args[0].toInt32(), enginew::futPhoneCall);
  EXPECT_EQ(followUps[0]->args[3].toString(), u"C0");
  EXPECT_EQ(followUps[0]->args[4].toString(), u"Archer, Ann");
  bool shown = false;
  for (const Prompt& p : prompt_script::recorded())
    shown |=
        p.text == u"There was an unknown error trying to display the Schedule FollowUp dialog.";
  EXPECT_TRUE(shown);
}

// ---- the job's own switches and progress ------------------------------------------------

TEST(ConnectionOverride, TheOneFormatMarkTakesThePathAndNothingElseIsRead) {
  struct Case {
    std::u16string format, path, expected;
  };
  const std::vector<Case> cases{
      {u"DSN=Jet;DBQ=%s;", u"/j/a.mdb", u"DSN=Jet;DBQ=/j/a.mdb;"},
      {u"Provider=X;", u"/j/a.mdb", u"Provider=X;"},  // no mark: used as it is
      {u"%d%n%x%%;DBQ=%s;%s", u"/j/a.mdb", u"%d%n%x%%;DBQ=/j/a.mdb;%s"},
      {u"DBQ=%s", u"/j/%s%n.mdb", u"DBQ=/j/%s%n.mdb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubstituteOnePath(c.format, c.path), c.expected) << utf16ToUtf8(c.format);
}

TEST_F(JobTest, AConnectionOverrideWithFormatMarksStillMergesEveryRecipient) {
  const auto removed = EngineValuesRemovedAtExit({u"DataSourceConnection"});
  EngineKey().writeString(u"DataSourceConnection", u"Provider=Other;Data Source=%s;X=%n%d%s%%");
  Variant document = NewDocument();
  EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);
  EXPECT_EQ(std::distance(fs::directory_iterator(files), fs::directory_iterator()), 2);
}

// A total position goes out with the next progress report, so a host sees those
// followed by a step that reports: here the data steps and the file transfer, not the
// silent steps of a letter to files without history (70 to 80).
TEST_F(JobTest, AJobThatRunsThroughReportsItsTotalPositionsInOrder) {
  data->reportsProgress = true;
  Variant document = NewDocument();
  ASSERT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);
  std::vector<int> positions;
  for (const FiredEvent& event : host->events) {
    if (event.id != enginew::kOnShowProgress) continue;
    const int total = event.args.at(6).toInt32();
    if (positions.empty() || positions.back() != total) positions.push_back(total);
  }
  EXPECT_EQ(positions, (std::vector<int>{5, 15, 20, 25, 30, 33, 53, 55, 80, 100}));
}

// The last report fills the host's bar: a step's text at position 100, whether the job
// ran through or stopped because every recipient was excluded.
TEST_F(JobTest, TheLastProgressReportOfAJobIsAStepAtPosition100) {
  struct Case {
    const char* failAt;
    int failCode;
    std::u16string text;
  };
  for (const Case& c :
       {Case{"", 0, u"Current operation: Finished."},
        Case{"CheckAllRecipientsExcluded", 561, u"Current operation: There were errors."}}) {
    SCOPED_TRACE(c.failAt);
    host->events.clear();
    data->failAt = c.failAt;
    data->failCode = c.failCode;
    Variant document = NewDocument();
    RunMerge(document);
    const FiredEvent* last = nullptr;
    for (const FiredEvent& event : host->events)
      if (event.id == enginew::kOnShowProgress) last = &event;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->args.at(1).toString(), c.text);
    EXPECT_EQ(last->args.at(5).toInt32(), 100);
  }
}

TEST_F(JobTest, OnlyCreateDataSourceStopsAfterTheFillAndKeepsTemplateAndDataSource) {
  const auto settings = EngineSettings({{u"OnlyCreateDataSource", 1}});
  Variant document = NewDocument();
  EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);
  EXPECT_TRUE(fs::is_empty(files));  // Word merged nothing
  EXPECT_FALSE(engine->HasWord());

  const fs::path folder = pathFromWide(engine->JobFolder());
  std::set<std::string> kept;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() != ".log") kept.insert(entry.path().filename().string());
  EXPECT_EQ(kept, (std::set<std::string>{"JOB000000001.dot", "JOB000000001.mdb"}));

  std::vector<std::u16string> boxes;
  for (const Prompt& prompt : prompt_script::recorded())
    if (prompt.kind == PromptKind::MessageBox) boxes.push_back(prompt.text);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            u"You are currently running Mail Merge using the \"only create data source\" "
            u"mode.\r\n\r\nThe Microsoft Word template (.dot) and Microsoft Access database "
            u"(.mdb) have been placed in \"" +
                engine->JobFolder() +
                u"\". You can use the Microsoft Word Mail Merge Wizard to complete the mail "
                u"merge.");
  EXPECT_EQ(std::count(data->calls.begin(), data->calls.end(), "CheckAllRecipientsExcluded"), 0);
  EXPECT_EQ(std::count(data->calls.begin(), data->calls.end(), "CleanUpDataComponents"), 1);
  fs::remove_all(folder);
}

// ---- two jobs on one engine -------------------------------------------------------

// A letter template with one special field (a SQL text) besides its merge field.
std::string TemplateWithSpecialField() {
  const std::string code =
      "MERGEFIELD &quot;Name&quot; &lt;QDXMergeField name=&quot;QDXSPECIAL_SQL&quot; "
      "calculated=&quot;false&quot; formatType=&quot;0&quot; formatString=&quot;&quot;&gt;"
      "&lt;Parameters&gt;&lt;Parameter name=&quot;SQL&quot;&gt;&lt;![CDATA[SELECT LASTNAME FROM "
      "CONTACT]]&gt;&lt;/Parameter&gt;&lt;/Parameters&gt;&lt;/QDXMergeField&gt;";
  return "<w:p><w:r><w:t xml:space=\"preserve\">Dear </w:t></w:r><w:fldSimple w:instr=\" "
         "MERGEFIELD LASTNAME \"><w:r><w:t>\xC2\xABLASTNAME\xC2\xBB</w:t></w:r></w:fldSimple></w:p>"
         "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
         "xml:space=\"preserve\">" +
         code +
         "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>"
         "\xC2\xABx\xC2\xBB</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
         "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>";
}

// What a job must not find of an earlier job of the same engine when it starts.
struct CarryOver {
  const char* what;
  std::function<bool(TMailMergeEngine&)> left;  // true: the earlier job's value is there
};

const std::vector<CarryOver>& CarryOvers() {
  static const std::vector<CarryOver> rows{
      {"recipient status entries", [](auto& e) { return e.StatusList().Count() > 0; }},
      {"queued attachments", [](auto& e) { return e.QueuedAttachments().Count() > 0; }},
      {"downloaded attachments", [](auto& e) { return e.DownloadedAttachments().Count() > 0; }},
      {"exchange rates", [](auto& e) { return e.OpportunityExchangeRates().Count() > 0; }},
      {"account managers", [](auto& e) { return e.AccountManagers().Count() > 0; }},
      {"special fields", [](auto& e) { return JobSpecialFields(e).Fields().Count() > 0; }},
      {"edit information", [](auto& e) { return e.EditInfos() != nullptr; }},
      {"job folder", [](auto& e) { return !e.JobFolder().empty(); }},
      {"log file", [](auto& e) { return !e.LogFileName().empty(); }},
      {"template file", [](auto& e) { return !e.TemplateFileName().empty(); }},
      {"engine error", [](auto& e) { return e.JobEngineError() != 0; }},
      {"cancel request", [](auto& e) { return e.Progress().IsCanceled(); }},
      {"cancel switched off", [](auto& e) { return !e.Progress().EnableCancel(); }},
  };
  return rows;
}

// The first job of a multi-currency letter with a special field fills every list a
// job keeps (as its steps would), builds its edit information and fails once Word
// has its template; the host then cancels between the jobs. The second, plain job starts
// with none of it and runs through.
// The engine never clears its error list: the host reads the errors of every job it
// ran until it clears them itself.
TEST_F(JobTest, AStartUpFailureFailsOnlyTheFirstJobWith569) {
  FailThreadCreationForTesting(true);
  engine = makeObject<TMailMergeEngine>();
  FailThreadCreationForTesting(false);
  engine->SetJobData(std::make_unique<FakeJobData>());
  SetHostValues(engine.get(), kJobHost);
  EXPECT_FALSE(RunMerge(NewDocument()));
  EXPECT_EQ(Last().code, 569);
  EXPECT_EQ(Last().message.rfind(u"The following error occurred in Initialize(): Cannot create a "
                                 u"thread",
                                 0),
            0u)
      << utf16ToUtf8(Last().message);
  // Raised once: the next job of the same engine runs.
  EXPECT_TRUE(RunMerge(NewDocument()));
}

TEST_F(JobTest, TheErrorsOfSuccessiveFailedJobsStayUntilTheHostClearsThem) {
  data->failAt = "LoadMainTable";
  EXPECT_FALSE(RunMerge(NewDocument()));
  EXPECT_FALSE(RunMerge(NewDocument()));
  ComPtr<enginew::IErrors> errors;
  ASSERT_EQ(engine->get_Errors(errors.put()), S_OK);
  LONG count = -1;
  errors->get_Count(&count);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(errors->Clear(), S_OK);
  errors->get_Count(&count);
  EXPECT_EQ(count, 0);
}

// A job whose log went to the store with its errors, then starts that fail before
// their job: each failure is logged on its own, and the store keeps the last job's log
// as it was.
TEST_F(JobTest, AFailedStartLeavesTheLastJobsLogInTheStore) {
  data->onMerge = [](TMailMergeEngine& e) {
    e.LogError(u"One letter was not written.", u"MergeDocuments", enginew::errOther);
  };
  ASSERT_TRUE(RunMerge(NewDocument())) << utf16ToUtf8(Last().message);
  const fs::path stored = pathFromWide(engine->LogFileName());
  ASSERT_EQ(stored.string().rfind(attachments.string(), 0), 0u) << stored;
  const std::string storedBytes = readFile(stored);

  ComPtr<enginew::IParams> bag;
  ASSERT_EQ(CoCreateInstance(enginew::CLSID_Params, nullptr, CLSCTX_INPROC_SERVER,
                             enginew::IParams::iid, bag.putVoid()),
            S_OK);
  for (const char16_t* name : {u"Error", u"Success", u"MergedFileName"}) AddParam(bag.get(), name);
  struct Start {
    const char* what;
    std::function<HRESULT(VARIANT_BOOL*)> call;
    const char16_t* says;  // part of the failure's message
  };
  const Start starts[] = {
      {"a merge document that does not open",
       [&](VARIANT_BOOL* r) { return engine->MergeFromFile(Bstr(u"/nowhere/job.qmd").get(), r); },
       u"/nowhere/job.qmd"},
      {"a preview of a missing template",
       [&](VARIANT_BOOL* r) {
         return engine->MergePreview(Bstr(u"/nowhere/t.dot").get(), Bstr(u"C1").get(),
                                     Variant(static_cast<IDispatch*>(bag.get())), r);
       },
       u"There was an error copying \"/nowhere/t.dot\""},
      {"a template run whose document cannot be made",
       [&](VARIANT_BOOL* r) {
         // The user's temporary folder is a file: no merge document, nor log, is made.
         const fs::path temp = pathFromWide(GetMailMergeTempPath(kUser)).parent_path();
         fs::remove_all(temp);
         qdx::test::writeFile(temp, "not a folder");
         const HRESULT hr =
             engine->MergeFromPlugin(Bstr(u"P1").get(), enginew::mmLetter, Bstr(u"'C1'").get(),
                                     Bstr(u"").get(), Bstr(u"").get(), r);
         fs::remove(temp);
         return hr;
       },
       nullptr},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(start.call(&result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    const std::u16string message = Last().message;
    if (start.says) {
      EXPECT_NE(message.find(start.says), std::u16string::npos) << utf16ToUtf8(message);
    }
    EXPECT_EQ(readFile(stored), storedBytes);
    const fs::path log = pathFromWide(engine->LogFileName());
    EXPECT_NE(log, stored);
    // A log of its own says why (none where the user's folder itself is lost).
    if (start.says) {
      const std::string bytes = readFile(log);
      std::u16string text(bytes.size() / 2, u'\0');
      std::memcpy(text.data(), bytes.data(), text.size() * 2);
      EXPECT_NE(text.find(message), std::u16string::npos) << utf16ToUtf8(text);
    }
  }
}

TEST_F(JobTest, ASecondJobStartsWithNothingOfTheFirst) {
  Variant first = NewDocument();
  info->put(u"MultiCurrency", Variant(true));
  info->put(u"BaseCurrencySymbol", Variant(u"USD"));
  data->templateBody = TemplateWithSpecialField();
  data->failAt = "ProcessMergeFields";
  data->onValidate = [](TMailMergeEngine& e) {
    e.StatusList().Add()->EntityID = "C9";
    e.OpportunityExchangeRates().Add();
    e.AccountManagers().Add();
    e.QueuedAttachments().Add().FileName = u"/tmp/first.doc";
    e.DownloadedAttachments().Add().FullyQualifiedPathAndFileName = u"/tmp/first.doc";
    TEditRounds::PopulateEditInfos(e);
  };
  EXPECT_FALSE(RunMerge(first));
  EXPECT_EQ(Last().code, 539);
  ASSERT_EQ(engine->Cancel(), S_OK);
  for (const CarryOver& row : CarryOvers())
    EXPECT_TRUE(row.left(*engine)) << row.what << " was never set by the first job";

  data->templateBody.clear();
  data->failAt.clear();
  std::vector<std::string> found;
  data->onValidate = [&found](TMailMergeEngine& e) {
    for (const CarryOver& row : CarryOvers())
      if (row.left(e)) found.push_back(row.what);
  };
  Variant second = NewDocument();
  EXPECT_TRUE(RunMerge(second)) << utf16ToUtf8(Last().message);
  EXPECT_EQ(found, std::vector<std::string>{});
  EXPECT_EQ(engine->StatusList().Count(), 2);
  EXPECT_EQ(engine->JobEngineError(), 0);
}

}  // namespace
}  // namespace qdx::engine::test
