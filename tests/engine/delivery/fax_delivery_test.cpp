// Fax delivery: the fax-number parts, the user's provider class id, and fax merges
// run through the engine's COM interface with the CRM steps played by a fake, the
// Word stand-in merging and either fax plug-in sending to the fax stand-in's spool.
#include "engine/delivery/fax_delivery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/delivery/fax_recipient.h"
#include "engine/engine_error.h"
#include "fax/common/fax_options.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/fax/fax_folders.h"
#include "platform/registry/registry.h"
#include "shared/path_mgr.h"
#include "shared/wide_string_util.h"
#include "tests/engine/engine_test_support.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::engine::test {
namespace {

namespace fs = std::filesystem;
using qdx::test::makeTempDir;
using qdx::test::readFile;

// ---- fax-number parts ------------------------------------------------------------------

struct PartsCase {
  const char16_t* number;
  bool valid;
  const char16_t* country;
  const char16_t* area;
  const char16_t* local;
};

TEST(FaxRecipient, SplitsNumbersIntoCountryAreaAndLocalParts) {
  const PartsCase cases[] = {
      {u"+1 (555) 123-4567", true, u"1 ", u"555", u" 123-4567"},
      {u"(555)1234567", true, u"", u"555", u"1234567"},
      {u"5551234567", true, u"", u"555", u"1234567"},
      {u"555123456", true, u"", u"", u"555123456"},
      {u"1-555-123-4567", true, u"1", u"555", u"123-4567"},
      {u"00-44-20-7946-0958", true, u"0044", u"20", u"7946-0958"},
      {u"555-123-4567", true, u"", u"555", u"123-4567"},
      {u"44-", true, u"", u"", u"44-"},
      {u"-", true, u"", u"", u"-"},
      {u"44--", true, u"", u"44", u"-"},
      {u"1--555-1234", true, u"1", u" ", u"555-1234"},
      {u"1-555--", true, u"1", u"555", u"-"},
      {u"49()301234", true, u"49", u" ", u"301234"},
      {u")555(1234567", true, u"", u"555", u"1234567"},
      {u"(555)", false, u"", u"555", u""},
      {u"", false, u"", u"", u""},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.number));
    TFaxRecipient parts;
    EXPECT_EQ(parts.ParseFaxNumber(c.number), c.valid);
    EXPECT_EQ(parts.CountryCode, c.country);
    EXPECT_EQ(parts.AreaCode, c.area);
    EXPECT_EQ(parts.LocalNumber, c.local);
  }
}

TEST(FaxRecipient, ANumberIsValidWhenItIsNotBlankAndSplits) {
  EXPECT_FALSE(IsValidFaxNumber(u""));
  EXPECT_FALSE(IsValidFaxNumber(u"   "));
  EXPECT_FALSE(IsValidFaxNumber(u"(555)"));
  EXPECT_TRUE(IsValidFaxNumber(u"-"));
  EXPECT_TRUE(IsValidFaxNumber(u" 555 0100 "));
}

// ---- the user's provider ---------------------------------------------------------------

TEST(FaxProviderClassID, DefaultsRemapsAndRejectsMalformedTexts) {
  const CLSID winFax = makeGuid("{078DD899-3083-435B-9FAE-802431BE52C1}");
  EXPECT_EQ(FaxProviderClassIDFromOption(std::nullopt), kDefaultFaxProviderClassID);
  EXPECT_EQ(FaxProviderClassIDFromOption(u"{DAF9FB11-C42F-419A-B910-A9CC1AEFEC9C}"),
            kDefaultFaxProviderClassID);
  EXPECT_EQ(FaxProviderClassIDFromOption(u"{e8cddcd2-0d8d-4c25-a743-16caf3431c5b}"), winFax);
  EXPECT_EQ(FaxProviderClassIDFromOption(u"{078DD899-3083-435B-9FAE-802431BE52C1}"), winFax);

  struct Bad {
    const char16_t* text;
    const char16_t* message;
  };
  const Bad bad[] = {
      {u"", u"The Fax Provider GUID is undefined or is defined incorrectly."},
      {u"078DD899-3083-435B-9FAE-802431BE52C1",
       u"The Fax Provider GUID is undefined or is defined incorrectly."},
      {u"{078DD89-93083-435B-9FAE-802431BE52C1}",
       u"The Fax Provider GUID is undefined or is defined incorrectly."},
      {u"{078DD899-3083-435B-9FAE-802431BE52C1}'",
       u"The Fax Provider GUID is undefined or is defined incorrectly."},
      {u"{078DD899-3083-435B-9FAE-802431BE52CZ}",
       u"The Fax Provider GUID \"{078DD899-3083-435B-9FAE-802431BE52CZ}\" is invalid."},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(utf16ToUtf8(b.text));
    try {
      FaxProviderClassIDFromOption(WideString(b.text));
      ADD_FAILURE() << "accepted";
    } catch (const EEngineError& e) {
      EXPECT_EQ(e.Code(), 579);
      EXPECT_EQ(AnsiToWide(e.message()), b.message);
    }
  }
}

// ---- fax merges --------------------------------------------------------------------------

constexpr char16_t kUser[] = u"U1";
constexpr char16_t kWinFaxOption[] = u"{E8CDDCD2-0D8D-4C25-A743-16CAF3431C5B}";

struct Recipient {
  std::u16string first, last, fax;
  std::string entity, address;
  bool rowFound = true;
};

// The CRM side of a fax job: a letter template, recipients with fax numbers, their
// contact rows and the user's options and details.
class FaxJobData final : public StubJobData {
 public:
  std::vector<Recipient> recipients{
      {u"Ann", u"Archer", u"+1 (555) 123-4567", "C1", "A1"},
      {u"Zoe", u"Miller", u"1-617-555-0100", "C2", "A2"},
  };
  std::optional<std::u16string> providerOption;
  std::vector<std::u16string> queries;

  InitialData GetInitialData(TJobContext&) override { return {u"JOB000000001", u"Admin"}; }
  std::optional<TemplateRow> ReadTemplate(TJobContext&, const std::u16string&,
                                          const std::u16string& fileName) override {
    const fs::path path = word::test::writeLetterTemplate(makeTempDir("tpl"));
    qdx::test::writeFile(pathFromWide(fileName), readFile(path));
    return TemplateRow{false, u"Letter", u"Contact", 25};
  }
  std::u16string PopulateDataSource(TJobContext& engine) override {
    std::vector<word::test::Row> rows;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
      char position[32];
      std::snprintf(position, sizeof position, "%010zu", i);
      rows.push_back({position, "F", utf16ToUtf8(recipients[i].first),
                      utf16ToUtf8(recipients[i].last), "", "Boston"});
      TStatusEdit status = engine.StatusList().Add();
      status->FirstName = recipients[i].first;
      status->LastName = recipients[i].last;
      status->FaxNumber = recipients[i].fax;
      status->EntityID = recipients[i].entity;
      status->AddressID = recipients[i].address;
      status->AccountID = "ACC" + recipients[i].entity;
      status->Account = u"Account of " + recipients[i].last;
    }
    const fs::path file = pathFromWide(engine.JobFolder()) / "JOB000000001.mdb";
    word::test::writeDataSource(file, {"FIRSTNAME", "LASTNAME", "ADDRESS2", "CONTACT_CITY"}, rows);
    return wideFromPath(file);
  }

  std::optional<std::vector<std::u16string>> ReadFirstRow(TJobContext&,
                                                          const TBoundQuery& query) override {
    const std::u16string& sql = query.SQL;
    queries.push_back(sql);
    if (sql.find(u"USEROPTIONS") != std::u16string::npos) {
      if (!providerOption) return std::nullopt;
      return std::vector<std::u16string>{*providerOption};
    }
    for (const Recipient& r : recipients) {
      const bool named = std::any_of(query.Values.begin(), query.Values.end(), [&](const auto& v) {
        return v.Name == u"ENTITYID" && v.Value.toString() == AnsiToWide(r.entity);
      });
      if (!named) continue;
      if (!r.rowFound) return std::nullopt;
      return std::vector<std::u16string>{u" ann@example.com ",
                                         u"Sales",
                                         u"6175550199",
                                         u"617 555 0198",
                                         u"Buyer",
                                         u"1 Main St",
                                         u"Suite 2",
                                         u"",
                                         u"",
                                         u"Boston",
                                         u"USA",
                                         u"MA",
                                         u"02110"};
    }
    return std::nullopt;
  }
  std::u16string UserDetail(std::u16string_view column) override {
    static const std::map<std::u16string_view, std::u16string> user{
        {u"USERNAME", u"Sam Sender"},
        {u"FAX", u"6175550000"},
        {u"PHONE", u"6175550001"},
        {u"HOME", u""},
        {u"ADDRESS1", u"9 Dock Rd"},
        {u"CITY", u"Salem"},
        {u"STATE", u"MA"},
        {u"COUNTRY", u" USA "},
        {u"POSTALCODE", u"01970"},
        {u"EMAIL", u" sam@example.com "},
        {u"USERCOMPANY", u"Quendrel Demo"}};
    const auto found = user.find(column);
    return found == user.end() ? std::u16string() : found->second;
  }
};

class FaxMergeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterServersOnce({"QDXDocW.so", "qdxword.so", "qdxfax.so", "QDXFaxW.so", "QDXWinFaxW.so"});
    std::error_code ec;
    fs::remove_all(faxSpoolDir(), ec);  // the faxes of earlier tests in this process
    auto fake = std::make_unique<FaxJobData>();
    data = fake.get();
    engine->SetJobData(std::move(fake));
    attachments = makeTempDir("attach");
    SetHostValues(engine.get(), {.userID = kUser});
  }

  // A merge document: a letter to fax for the fake's recipients.
  Variant NewDocument() {
    Variant document = NewMergeDocument(makeTempDir("doc") / "job.qmd");
    info = std::make_unique<LateBound>(LateBound(document).get(u"MailMergeInformation"));
    info->put(u"BaseTable", Variant(u"CONTACT"));
    info->put(u"AttachmentPath", Variant(wideFromPath(attachments)));
    info->put(u"OutputTo", Variant(static_cast<int>(docw::otFax)));
    info->put(u"TemplatePluginID", Variant(u"PLUGIN000001"));
    info->put(u"TemplatePluginName", Variant(u"Letter"));
    info->put(u"DoHistory", Variant(false));
    info->put(u"DoAttachments", Variant(false));
    info->put(u"EmailClient", Variant(static_cast<int>(docw::emailNone)));
    info->put(u"FaxMessage", Variant(u"Please sign"));
    info->put(u"FaxSubject", Variant(u"Your order"));
    fax::TFaxOptions options;
    options.FaxBillingCode = u"B-9";
    info->put(u"FaxJobOptions", Variant(options.GetXML()));
    return document;
  }

  bool RunMerge(Variant document) {
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(engine->Merge(&document, &result), S_OK);
    info.reset();
    return result != VARIANT_FALSE;
  }

  static std::vector<QJsonObject> SpooledFaxes() {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(faxSpoolDir(), ec))
      folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    std::vector<QJsonObject> faxes;
    for (const fs::path& folder : folders) {
      QJsonObject job =
          QJsonDocument::fromJson(QByteArray::fromStdString(readFile(folder / "metadata.json")))
              .object();
      job[u"folder"_qs] = QString::fromStdString(folder.string());
      faxes.push_back(job);
    }
    return faxes;
  }

  // The job's log, which is UTF-16, little-endian.
  std::u16string LogText() {
    const std::string bytes = readFile(pathFromWide(engine->LogFileName()));
    std::u16string log;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      log += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
    return log;
  }

  static QString Property(const QJsonObject& fax, const char16_t* name) {
    return fax[u"properties"_qs].toObject()[QString::fromStdU16String(name)].toString();
  }

  FaxJobData* data = nullptr;
  fs::path attachments;
  std::unique_ptr<LateBound> info;
};

TEST_F(FaxMergeTest, WinFaxSendsOneFaxPerRecipientWithNumberPartsCoverPageAndOptions) {
  data->providerOption = kWinFaxOption;
  qdx::test::writeFile(winFaxCoverPageDir(CreateFolder::IfMissing) / "contract.cvp", "cover");
  Variant document = NewDocument();
  info->put(u"FaxCoverPage", Variant(u"1"));
  ASSERT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);

  const std::vector<QJsonObject> faxes = SpooledFaxes();
  ASSERT_EQ(faxes.size(), 2u);
  struct Expected {
    const char16_t* to;
    const char16_t* country;
    const char16_t* area;
    const char16_t* number;
  };
  const Expected expected[] = {{u"Ann Archer", u"1 ", u"555", u" 123-4567"},
                               {u"Zoe Miller", u"1", u"617", u"555-0100"}};
  std::vector<QString> seen;
  for (const QJsonObject& fax : faxes) seen.push_back(Property(fax, u"SetTo"));
  for (const Expected& e : expected) {
    const auto it = std::find(seen.begin(), seen.end(), QString::fromStdU16String(e.to));
    ASSERT_NE(it, seen.end()) << utf16ToUtf8(e.to);
    const QJsonObject& fax = faxes[static_cast<std::size_t>(it - seen.begin())];
    EXPECT_EQ(Property(fax, u"SetCountryCode"), QString::fromStdU16String(e.country));
    EXPECT_EQ(Property(fax, u"SetAreaCode"), QString::fromStdU16String(e.area));
    EXPECT_EQ(Property(fax, u"SetNumber"), QString::fromStdU16String(e.number));
    EXPECT_EQ(Property(fax, u"SetCoverText"), u"Please sign"_qs);
    EXPECT_EQ(Property(fax, u"SetCoverPage"), u"1"_qs);
    EXPECT_EQ(Property(fax, u"SetSubject"), u"Your order"_qs);
    EXPECT_EQ(Property(fax, u"SetBillingCode"), u"B-9"_qs);
    EXPECT_EQ(Property(fax, u"SetCompany"),
              u"Account of "_qs + QString::fromStdU16String(e.to).section(u' ', 1));
    EXPECT_FALSE(fax[u"coverPage"_qs].toString().isEmpty());
  }
  TMailMergeStatusList& list = engine->StatusList();
  ASSERT_EQ(list.Count(), 2);
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Item(i).Status, stDelivered);
}

// Edited after the merge, each fax carries the subject the user gave its recipient.
TEST_F(FaxMergeTest, EachRecipientsEditedSubjectGoesToItsFax) {
  data->providerOption = kWinFaxOption;
  SetHostValues(engine.get(), {.mergeSilently = VARIANT_FALSE, .userID = kUser});
  host->answer = [this](DISPID id, enginew::IParams* bag) {
    if (id != enginew::kOnRequestEditAfter) return S_OK;
    const VARIANT* edited = host->events.back().args.front().pvarVal;
    LateBound list(ComPtr<IDispatch>(edited->pdispVal));
    for (int i = 0; i < list.get(u"Count").toInt32(); ++i) {
      const LateBound item = list.object(u"Item", {Variant(i)});
      item.put(u"Subject", Variant(u"Order of " + item.get(u"LastName").toString()));
    }
    SetParam(bag, u"Success", Variant(true));
    return S_OK;
  };
  Variant document = NewDocument();
  info->put(u"EditAfter", Variant(true));
  ASSERT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);

  const std::vector<QJsonObject> faxes = SpooledFaxes();
  ASSERT_EQ(faxes.size(), 2u);
  for (const QJsonObject& fax : faxes)
    EXPECT_EQ(Property(fax, u"SetSubject"),
              u"Order of "_qs + Property(fax, u"SetTo").section(u' ', 1));
}

TEST_F(FaxMergeTest, FaxServiceGetsRecipientAndSenderDetailsAndTheCoverPageByName) {
  const fs::path cover = faxServiceCoverPageDir(CreateFolder::IfMissing) / "urgent.cov";
  qdx::test::writeFile(cover, "cover");
  Variant document = NewDocument();
  // Cover pages are matched ignoring case.
  std::u16string name = utf8ToUtf16(cover.string());
  for (char16_t& c : name)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  info->put(u"FaxCoverPage", Variant(name));
  ASSERT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);

  const std::vector<QJsonObject> faxes = SpooledFaxes();
  ASSERT_EQ(faxes.size(), 2u);
  for (const QJsonObject& fax : faxes) {
    EXPECT_EQ(fax[u"provider"_qs].toString(), u"Fax service"_qs);
    EXPECT_EQ(Property(fax, u"CoverpageName"), QString::fromStdString(cover.string()));
    EXPECT_EQ(Property(fax, u"CoverpageNote"), u"Please sign"_qs);
    EXPECT_EQ(Property(fax, u"BillingCode"), u"B-9"_qs);
    EXPECT_EQ(Property(fax, u"RecipientAddress"), u"1 Main St Suite 2"_qs);
    EXPECT_EQ(Property(fax, u"RecipientCity"), u"Boston"_qs);
    EXPECT_EQ(Property(fax, u"RecipientOfficePhone"), u"617 555 0198"_qs);
    EXPECT_EQ(Property(fax, u"SenderName"), u"Sam Sender"_qs);
    EXPECT_EQ(Property(fax, u"SenderAddress"), u"9 Dock Rd Salem, MA USA 01970"_qs);
    EXPECT_EQ(Property(fax, u"SenderCompany"), u"Quendrel Demo"_qs);
    EXPECT_EQ(Property(fax, u"EmailAddress"), u"sam@example.com"_qs);
  }
  QStringList numbers;
  for (const QJsonObject& fax : faxes) numbers << Property(fax, u"FaxNumber");
  numbers.sort();
  // The formatted number is the trimmed number through the phone format.
  EXPECT_EQ(numbers.size(), 2);
  EXPECT_FALSE(numbers[0].isEmpty());
  EXPECT_FALSE(numbers[1].isEmpty());
}

TEST_F(FaxMergeTest, ARecipientWithoutAnAddressRowFailsAndTheOthersAreSent) {
  data->recipients[0].rowFound = false;
  ASSERT_TRUE(RunMerge(NewDocument())) << utf16ToUtf8(Last().message);
  EXPECT_EQ(SpooledFaxes().size(), 1u);
  const TMailMergeStatus& failed = engine->StatusList().Item(0);
  EXPECT_EQ(failed.Status, stFailed);
  EXPECT_EQ(failed.Reason, rsFaxNotSent);
  EXPECT_TRUE(failed.AddToIssuesGroup);
  EXPECT_EQ(engine->StatusList().Item(1).Status, stDelivered);
  const std::u16string log = LogText();
  EXPECT_NE(log.find(u"The fax message could not be sent to \"Ann Archer (C1)\" at \"+1 (555) "
                     u"123-4567\" because the following query was empty: SELECT A1.EMAIL"),
            std::u16string::npos)
      << utf16ToUtf8(log);
}

TEST_F(FaxMergeTest, AFailedCopyForTheFaxProgramFailsTheRecipientWithTheReason) {
  // Where the copy of Ann's document should go, a folder stands in the way.
  host->answer = [&](DISPID, enginew::IParams*) {
    TMailMergeStatusList& list = engine->StatusList();
    if (list.Count() > 0 && !list.Item(0).MergedFileName.empty() && !engine->JobFolder().empty()) {
      const fs::path blocker = pathFromWide(engine->JobFolder()) /
                               pathFromWide(list.Item(0).MergedFileName.str()).filename();
      if (blocker != pathFromWide(list.Item(0).MergedFileName.str())) {
        std::error_code ec;
        fs::create_directories(blocker / "x", ec);
      }
    }
    return S_OK;
  };
  Variant document = NewDocument();
  info->put(u"DoAttachments", Variant(true));
  RunMerge(document);  // attaching to CRM records is not part of this test
  const TMailMergeStatus& ann = engine->StatusList().Item(0);
  EXPECT_EQ(ann.Status, stFailed);
  EXPECT_EQ(ann.Reason, rsFaxNotSent);
  EXPECT_TRUE(ann.AddToIssuesGroup);
  EXPECT_EQ(engine->StatusList().Item(1).Status, stDelivered);
  const std::vector<QJsonObject> faxes = SpooledFaxes();
  ASSERT_EQ(faxes.size(), 1u);
  EXPECT_EQ(Property(faxes[0], u"RecipientName"), u"Zoe Miller"_qs);
  const std::u16string log = LogText();
  EXPECT_NE(log.find(u"The fax message could not be sent to \"Ann Archer (C1)\""),
            std::u16string::npos);
  EXPECT_NE(log.find(u"could not be copied to"), std::u16string::npos) << utf16ToUtf8(log);
}

// Once the faxes are spooled the user's fax folder keeps no copy of the letters, with
// or without the letters kept for the CRM records.
TEST_F(FaxMergeTest, TheUsersFaxFolderKeepsNoLetterOnceTheFaxesAreSpooled) {
  data->providerOption = kWinFaxOption;
  const fs::path folder = pathFromWide(GetMailMergeFaxTempFolder(kUser));
  for (const bool attachments : {false, true}) {
    SCOPED_TRACE(attachments ? "with attachments" : "without attachments");
    std::error_code ec;
    fs::remove_all(faxSpoolDir(), ec);
    Variant document = NewDocument();
    info->put(u"DoAttachments", Variant(attachments));
    RunMerge(document);  // attaching to CRM records is not part of this test
    EXPECT_EQ(SpooledFaxes().size(), 2u) << utf16ToUtf8(Last().message);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder, ec))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
}

TEST_F(FaxMergeTest, AMalformedProviderIdEndsTheJobBeforeTheMerge) {
  data->providerOption = u"not a guid";
  EXPECT_FALSE(RunMerge(NewDocument()));
  EXPECT_EQ(Last().message, u"The Fax Provider GUID is undefined or is defined incorrectly.");
  EXPECT_TRUE(SpooledFaxes().empty());
}

}  // namespace
}  // namespace qdx::engine::test
