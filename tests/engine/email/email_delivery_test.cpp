// Merge jobs delivered by e-mail, through the Word and mail stand-ins, an SMTP sink
// on 127.0.0.1 and a fake of the CRM steps: one message per recipient with its
// merged body, the job's attachments and the account manager as reply-to; a missing
// merged file or manager fails only that recipient; a cancel stops the step between
// two messages and the transport is logged off all the same; under Outlook 9 the
// signature field takes the signature the MAPI profile names.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>

#include "engine/data/data_access.h"
#include "engine/email/cdo_session.h"
#include "engine/email/outlook_mapi.h"
#include "engine/engine_error.h"
#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/mail/mapi.h"
#include "platform/mail/message_store.h"
#include "platform/registry/registry.h"
#include "platform/win/message.h"
#include "shared/mapi_loader.h"
#include "shared/path_mgr.h"
#include "tests/engine/engine_test_support.h"
#include "tests/platform/mail/mail_fixture.h"
#include "tests/platform/mail/smtp_sink.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::engine::test {
namespace {

namespace fs = std::filesystem;
using qdx::test::makeTempDir;
using qdx::test::readFile;

struct Recipient {
  std::u16string first, last, email;
  std::string accountID;
};

// The CRM side of an e-mail job: the letter template and the recipients given; the
// attachment steps reach the sample database.
class EmailJobData final : public StubJobData {
 public:
  std::vector<Recipient> recipients;
  std::unique_ptr<TEngineDataAccess> data;
  std::function<void(TMailMergeEngine&)> onPopulate;  // once the template's settings are read
  std::string templateOpening;                        // paragraphs before the letter's own

  TEngineDataAccess* DataAccess() override { return data.get(); }

  InitialData GetInitialData(TJobContext&) override { return {u"JOB000000007", u"Admin"}; }
  std::optional<TemplateRow> ReadTemplate(TJobContext&, const std::u16string&,
                                          const std::u16string& fileName) override {
    const fs::path path =
        templateOpening.empty()
            ? word::test::writeLetterTemplate(makeTempDir("tpl"))
            : word::test::writePackage(makeTempDir("tpl") / "letter.dot",
                                       templateOpening + word::test::letterBody());
    qdx::test::writeFile(pathFromWide(fileName), readFile(path));
    return TemplateRow{false, u"Offer", u"Contact", 25};
  }
  std::u16string PopulateDataSource(TJobContext& engine) override {
    std::vector<word::test::Row> rows;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
      const Recipient& r = recipients[i];
      char position[32];
      std::snprintf(position, sizeof position, "%010zu", i);
      rows.push_back({position, "F", utf16ToUtf8(r.first), utf16ToUtf8(r.last), "", "Boston"});
      TStatusEdit status = engine.StatusList().Add();
      status->FirstName = r.first;
      status->LastName = r.last;
      status->Email = r.email;
      status->AccountID = r.accountID;
      status->EntityID = "C" + std::to_string(i);
    }
    if (onPopulate) onPopulate(static_cast<TMailMergeEngine&>(engine));
    const fs::path file = pathFromWide(engine.JobFolder()) / "JOB000000007.mdb";
    word::test::writeDataSource(file, {"FIRSTNAME", "LASTNAME", "ADDRESS2", "CONTACT_CITY"}, rows);
    return wideFromPath(file);
  }
  std::u16string UserDetail(std::u16string_view column) override {
    return column == u"USERNAME" ? u"Sam Sender" : u"sam@example.com";
  }
};

class EmailJobTest : public EngineTest {
 protected:
  void SetUp() override {
    // MAPI is loaded once a process, where the mail stand-in's provider is then
    // registered or not: each case runs in a process where it is.
    if (qdx::test::ranInFreshProcess()) return;
    EngineTest::SetUp();
    RegisterServersOnce({"QDXDocW.so", "qdxword.so", "qdxmail.so"});
    auto fake = std::make_unique<EmailJobData>();
    data = fake.get();
    const fs::path database = makeTempDir("crm") / "crm.db";
    crmdb::createSampleDatabase(database, {});
    data->data = std::make_unique<TEngineDataAccess>(*engine);
    data->data->UserID = u"U1";
    data->data->ConnectionString = crmdb::connectionStringFor(database);
    data->data->CreateDataComponents(enginew::transNative);
    data->recipients = {{u"Ann", u"Archer", u"ann@example.com", "A1"},
                        {u"Zoe", u"Miller", u" zoe@example.com ", "A2"},
                        {u"Ben", u"Cole", u"ben@example.com", "A1"}};
    engine->SetJobData(std::move(fake));
    SetHostValues(engine.get());
  }
  void TearDown() override {
    if (qdx::test::ranInFreshProcess()) return;
    if (CDOLoggedOn()) CDOLogoff();
    EngineTest::TearDown();
  }

  Variant NewDocument(int client) {
    Variant document = NewMergeDocument(makeTempDir("doc") / "job.qmd");
    const LateBound info(LateBound(document).get(u"MailMergeInformation"));
    info.put(u"BaseTable", Variant(u"CONTACT"));
    info.put(u"AttachmentPath", Variant(wideFromPath(makeTempDir("attach"))));
    info.put(u"OutputTo", Variant(static_cast<int>(docw::otEmail)));
    info.put(u"EmailClient", Variant(client));
    info.put(u"EmailFormat", Variant(client == docw::emailOutlook ? 0 : 1));
    info.put(u"EmailSubject", Variant(u"Our offer"));
    info.put(u"EmailCC", Variant(u"Carl <carl@example.com>"));
    info.put(u"EmailSaveCopy", Variant(true));
    info.put(u"TemplatePluginID", Variant(u"PLUGIN000001"));
    info.put(u"TemplatePluginName", Variant(u"Offer"));
    info.put(u"DoHistory", Variant(false));
    info.put(u"DoAttachments", Variant(false));
    return document;
  }

  bool RunMerge(Variant document) {
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(engine->Merge(&document, &result), S_OK);
    return result != VARIANT_FALSE;
  }
  std::string ErrorText() {
    std::string text;
    for (const auto& [code, message] : Errors())
      text += std::to_string(code) + " " + utf16ToUtf8(message) + "\n";
    return text;
  }

  std::vector<std::pair<int, std::u16string>> Errors() {
    std::vector<std::pair<int, std::u16string>> found;
    ComPtr<enginew::IErrors> errors;
    engine->get_Errors(errors.put());
    LONG count = 0;
    errors->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<enginew::IError> item;
      errors->get_Item(i, item.put());
      LONG hr = 0;
      item->get_ErrorCode(&hr);
      Bstr message;
      item->get_Message(message.put());
      found.emplace_back(HResultToEngineError(hr), message.str());
    }
    return found;
  }

  // Runs action on the host's progress reports whose text holds the fragment.
  void OnProgress(std::u16string fragment, std::function<void(int)> action) {
    host->answer = [this, fragment, action, seen = 0](DISPID id, enginew::IParams*) mutable {
      if (id != enginew::kOnShowProgress) return S_OK;
      const FiredEvent& event = host->events.back();
      for (const Variant& arg : event.args)
        if (arg.vt == VT_BSTR && arg.toString().find(fragment) != std::u16string::npos) {
          action(++seen);
          break;
        }
      return S_OK;
    };
  }

  EmailJobData* data = nullptr;
  mail::test::SmtpSink sink;
  qdx::test::ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
  qdx::test::ScopedEnv from{"QDX_MAIL_FROM", "merge@example.com"};
};

TEST_F(EmailJobTest, EachRecipientGetsItsMergedMessageWithAttachmentsAndTheManagerAsReplyTo) {
  if (qdx::test::ranInFreshProcess()) return;
  const fs::path dir = makeTempDir("files");
  qdx::test::writeFile(dir / "prices.pdf", "%PDF prices");
  Variant document = NewDocument(docw::emailOutlook);
  // A file of the caller's own, kept as the job's attachment list.
  LateBound(document).object(u"MailMergeInformation").put(u"OverrideAttachments", Variant(true));
  LateBound(document).call(u"AddAttachment",
                           {Variant(static_cast<int>(atTempAttachment)), Variant(u""),
                            Variant(wideFromPath(dir / "prices.pdf")), Variant(u""), Variant(u"")});
  data->onPopulate = [](TMailMergeEngine& e) {
    e.EmailInfo().ReplyToType = 1;  // the account's manager
    TAccountManager& manager = e.AccountManagers().Add();
    manager.AccountID = "A1";
    manager.UserName = u"Mona Manager";
    manager.EmailAddress = u" mona@example.com ";
  };

  ASSERT_TRUE(RunMerge(document)) << ErrorText();
  const auto got = sink.received();
  ASSERT_EQ(got.size(), 2u);
  const std::vector<std::string> names{"Ann Archer <ann@example.com>",
                                       "Ben Cole <ben@example.com>"};
  for (std::size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE(names[k]);
    const std::string view = mail::test::pythonView(got[k].data);
    EXPECT_NE(view.find("TO " + names[k] + "\n"), std::string::npos) << view;
    EXPECT_NE(view.find("SUBJECT Our offer\n"), std::string::npos) << view;
    // Without a sender of its own the message goes out as the profile's own.
    EXPECT_NE(view.find("FROM merge@example.com\n"), std::string::npos) << view;
    EXPECT_NE(view.find("CC Carl <carl@example.com>\n"), std::string::npos) << view;
    EXPECT_NE(view.find("REPLYTO Mona Manager <mona@example.com>\n"), std::string::npos) << view;
    const std::string first = names[k].substr(0, 3);
    EXPECT_NE(view.find("Dear " + first), std::string::npos) << view;
    EXPECT_NE(view.find("|prices.pdf||attachment|len 11|"), std::string::npos) << view;
  }
  TMailMergeStatusList& list = engine->StatusList();
  EXPECT_EQ(list.GetStatus(0), stDelivered);
  EXPECT_EQ(list.GetStatus(2), stDelivered);
  // The plain text of each HTML message was kept for the job's history notes.
  EXPECT_EQ(fs::path(pathFromWide(list.GetTextFileName(0))).extension(), ".txt");
  EXPECT_EQ(list.GetStatus(1), stFailed);
  EXPECT_EQ(list.GetReason(1), rsEmailNotSent);
  EXPECT_TRUE(list.GetAddToIssuesGroup(1));
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second,
            u"Unable to send e-mail to zoe@example.com. The Account manager info could not be "
            u"found.");
}

TEST_F(EmailJobTest, AMissingMergedFileFailsItsRecipientAndACancelStopsBetweenMessages) {
  if (qdx::test::ranInFreshProcess()) return;
  std::u16string removed;
  // While the first message goes out the second recipient's document disappears; the
  // user cancels in the progress window as the third is announced: the window sends
  // its request to the engine's window that the report names.
  OnProgress(u"Sending e-mail ", [&](int seen) {
    if (seen == 1) {
      removed = engine->StatusList().Item(1).MergedFileName;
      fs::remove(pathFromWide(removed));
    }
    if (seen == 3) {
      const auto window = static_cast<std::uintptr_t>(host->events.back().args.at(3).toInt32());
      EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(window), kMsgCancelMerge, 0, 0), 1);
    }
  });
  Variant document = NewDocument(docw::emailExchange);
  LateBound(document).object(u"MailMergeInformation").put(u"OverrideAttachments", Variant(true));
  EXPECT_FALSE(RunMerge(document));
  const auto got = sink.received();
  ASSERT_EQ(got.size(), 1u) << ErrorText();
  const std::string view = mail::test::pythonView(got[0].data);
  EXPECT_NE(view.find("TO ann@example.com\n"), std::string::npos) << view;
  EXPECT_NE(view.find("|Dear Ann,\\nName: Archer"), std::string::npos) << view;
  // The cancel ended a job whose delivery had started: the recipient not reached is
  // named, and so is the one delivered, before the cancel itself.
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0].second, u"Unable to send e-mail to  zoe@example.com . The file \"" + removed +
                                  u"\" was not found");
  EXPECT_NE(errors[1].second.find(u"was not delivered: the job ended first."),
            std::u16string::npos);
  EXPECT_TRUE(
      errors[2].second.starts_with(u"1 of 3 recipients were delivered before the job ended."))
      << utf16ToUtf8(errors[2].second);
  EXPECT_EQ(errors[3].first, 535);
  EXPECT_EQ(engine->StatusList().GetStatus(1), stFailed);
  EXPECT_EQ(engine->StatusList().GetStatus(2), stFailed);
  EXPECT_FALSE(CDOLoggedOn());  // the session was logged off before the cancel went on
  // Reported as every cancelled job: the flag reads true and the host hears it once.
  VARIANT_BOOL canceled = VARIANT_FALSE;
  engine->get_Canceled(&canceled);
  EXPECT_EQ(canceled, VARIANT_TRUE);
  const std::vector<DISPID> ids = firedIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), enginew::kOnCancel), 1);
}

// Copy texts as mail programs write them, with a trailing ";" or an empty piece
// between two: every transport sends every message, each copy to its address.
TEST_F(EmailJobTest, BlankPiecesOfTheCopyTextsFailNoMessageOnAnyTransport) {
  if (qdx::test::ranInFreshProcess()) return;
  struct Copies {
    const char16_t* cc;
    const char16_t* bcc;
    std::vector<std::string> reached;  // beside the recipient, by the transports that copy
  };
  const Copies texts[] = {
      {u"Carl <carl@example.com>;", u"", {"<carl@example.com>"}},
      {u"carl@example.com;; Dora <dora@example.com>",
       u"audit@example.com; ",
       {"<carl@example.com>", "<dora@example.com>", "<audit@example.com>"}},
      {u" ; ", u";audit@example.com", {"<audit@example.com>"}},
  };
  data->recipients = {{u"Ann", u"Archer", u"ann@example.com", "A1"},
                      {u"Ben", u"Cole", u"ben@example.com", "A1"}};
  for (const int client : {docw::emailExchange, docw::emailOutlook, docw::emailQuendrel}) {
    for (const Copies& c : texts) {
      SCOPED_TRACE("client " + std::to_string(client) + ", CC \"" + utf16ToUtf8(c.cc) +
                   "\", BCC \"" + utf16ToUtf8(c.bcc) + "\"");
      const std::size_t before = sink.received().size();
      Variant document = NewDocument(client);
      const LateBound info(LateBound(document).get(u"MailMergeInformation"));
      info.put(u"EmailCC", Variant(c.cc));
      info.put(u"EmailBCC", Variant(c.bcc));
      ASSERT_TRUE(RunMerge(document)) << ErrorText();
      const auto got = sink.received();
      ASSERT_EQ(got.size(), before + 2) << ErrorText();
      for (std::size_t k = before; k < got.size(); ++k) {
        std::vector<std::string> expected{k == before ? "<ann@example.com>" : "<ben@example.com>"};
        // The CDO session sends to the recipient alone.
        if (client != docw::emailExchange)
          expected.insert(expected.end(), c.reached.begin(), c.reached.end());
        EXPECT_EQ(got[k].recipients, expected);
      }
      EXPECT_EQ(engine->StatusList().GetDeliveredCount(), 2);
    }
  }
}

// A named property of the public string set, as 8-bit text; empty when missing.
std::u16string NamedText(mail::IMessage* message, const std::u16string& name) {
  using namespace qdx::mail;
  GUID set = PS_PUBLIC_STRINGS;
  MAPINAMEID id{&set, MNID_STRING, {}};
  std::u16string text = name;
  id.Kind.lpwstrName = text.data();
  MAPINAMEID* ids[] = {&id};
  SPropTagArray* tags = nullptr;
  if (message->GetIDsFromNames(1, ids, 0, &tags) != S_OK) return {};
  SPropTagArray one{1, {propTag(PT_STRING8, propId(tags->aulPropTag[0]))}};
  FreeMapiBuffer(tags);
  ULONG count = 0;
  SPropValue* v = nullptr;
  std::u16string value;
  if (message->GetProps(&one, 0, &count, &v) == S_OK) value = utf8ToUtf16(v->Value.lpszA);
  FreeMapiBuffer(v);
  return value;
}

TEST_F(EmailJobTest, ATemplateRunLeavesEachMessageForTheUserMarkedAsMerged) {
  if (qdx::test::ranInFreshProcess()) return;
  engine->put_AttachmentPath(Bstr(wideFromPath(makeTempDir("attach"))).get());
  engine->put_EmailSystem(enginew::emailOutlook);
  VARIANT_BOOL result = VARIANT_FALSE;
  ASSERT_EQ(engine->MergeFromPlugin(Bstr(u"P1").get(), enginew::mmEmail, Bstr(u"'C0'").get(),
                                    Bstr(u"").get(), Bstr(u"").get(), &result),
            S_OK);
  for (const auto& [code, message] : Errors()) ADD_FAILURE() << code << " " << utf16ToUtf8(message);
  ASSERT_NE(result, VARIANT_FALSE);
  EXPECT_TRUE(sink.received().empty());  // shown to the user, not sent

  LateBound outlook(createInstanceByName(u"Outlook.Application").query<IDispatch>());
  const LateBound items = outlook.object(u"GetNamespace", {Variant(u"MAPI")})
                              .object(u"GetDefaultFolder", {Variant(5)})
                              .object(u"Items");
  std::set<std::u16string> entities;
  for (int k = 1; k <= items.get(u"Count").toInt32(); ++k) {
    const Variant object = items.object(u"Item", {Variant(k)}).get(u"MAPIOBJECT");
    ComPtr<mail::IMessage> message;
    ASSERT_EQ(object.punkVal->QueryInterface(mail::IMessage::iid, message.putVoid()), S_OK);
    if (NamedText(message.get(), u"Quendrel_IsMailMergedMessage") != u"True") continue;
    const std::u16string entity = NamedText(message.get(), u"Quendrel_MailMerge_EntityID");
    entities.insert(entity);
    EXPECT_EQ(NamedText(message.get(), u"Quendrel_MailMerge_UserID"), u"U1");
    EXPECT_EQ(NamedText(message.get(), u"Quendrel_MailMerge_AccountID"),
              entity == u"C1" ? u"A2" : u"A1");
    EXPECT_EQ(NamedText(message.get(), u"Quendrel_MailMerge_EntityMainTable"), u"CONTACT");
  }
  EXPECT_EQ(entities, (std::set<std::u16string>{u"C0", u"C1", u"C2"}));

  // The job ends with its log: no CRM rows, file transfer, labels or "Finished." report.
  for (const FiredEvent& event : host->events) {
    if (event.id != enginew::kOnShowProgress) continue;
    EXPECT_NE(event.args.at(1).toString(), u"Finished.");
    EXPECT_LE(event.args.at(6).toInt32(), 80);
  }
}

// Where the installed Outlook is version 9 the signature field takes the signature
// the merge document's MAPI profile names, from the user's signature folder.
TEST_F(EmailJobTest, AnOutlook9ProfilesSignatureReplacesTheSignatureField) {
  // Outlook's version is read with MAPI, in the case's own process: it names
  // version 9 before that.
  if (qdx::test::ranInFreshProcess()) return;
  RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"Outlook.Application\\CurVer")
      .writeString(u"", u"Outlook.Application.9");
  ASSERT_EQ(GetOutlookMajorVersion(), 9);
  RegKey profile = RegKey::createOrThrow(HKEY_CURRENT_USER, mail::kProfileKey);
  profile.writeMultiString(u"SignatureNames", {u"Short", u"Formal"});
  profile.writeDword(u"SignatureIndex", 1);
  const fs::path folder = pathFromWide(GetOutlookSignatureFolder());
  fs::create_directories(folder);
  word::test::writePackage(folder / "Formal.rtf",
                           "<w:p><w:r><w:t>Kind regards from the desk</w:t></w:r></w:p>", {}, {},
                           false);
  data->templateOpening =
      "<w:p><w:fldSimple w:instr=\" MERGEFIELD Signature &lt;QDXMergeField "
      "name=&quot;OUTLOOK_SIGNATURE&quot;/&gt; \"><w:r><w:t>\xC2\xABSignature\xC2\xBB</w:t>"
      "</w:r></w:fldSimple></w:p>";
  data->recipients.resize(1);
  Variant document = NewDocument(docw::emailOutlook);
  LateBound(document).object(u"MailMergeInformation").put(u"MAPIProfileName", Variant(u"Outlook"));

  ASSERT_TRUE(RunMerge(document)) << ErrorText();
  const auto got = sink.received();
  ASSERT_EQ(got.size(), 1u);
  const std::string view = mail::test::pythonView(got[0].data);
  EXPECT_NE(view.find("Kind regards from the desk"), std::string::npos) << view;
  EXPECT_EQ(view.find("Signature"), std::string::npos) << view;
}

}  // namespace
}  // namespace qdx::engine::test
