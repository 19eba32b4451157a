// The host prompts around a job's delivery, against a real merge document and the
// scripted host: the fax options written into the document's fax settings, the
// completion of a fax or a letter with its history id, notes and regarding rules,
// and the follow-up activity of a sales-process run.
#include "engine/host/host_prompts.h"

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "tests/engine/engine_test_support.h"

namespace qdx::engine::test {
namespace {

class HostPromptsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterServersOnce({"QDXDocW.so"});
    document = NewMergeDocument(qdx::test::makeTempDir("prompts") / "job.qmd");
    ASSERT_FALSE(HasFailure());
    info = std::make_unique<LateBound>(LateBound(document).get(u"MailMergeInformation"));
    TStatusEdit first = statusList.Add();
    first->FirstName = u"Zoe";
    first->LastName = u"Miller";
    first->FaxNumber = u"+1 617 555 0100";
    first->AccountID = "A1";
    first->Account = u"Acme";
    first->EntityID = "C1";
    first->OpportunityID = "O1";
    first->OpportunityName = u"Big deal";
    first->HistoryID = "H1";
    first->Status = stDelivered;
  }

  TPromptJob Job(enginew::MergeMode mode) {
    return TPromptJob{*info,
                      statusList,
                      u"CONTACT",
                      u"T1",
                      u"ADMIN",
                      mode,
                      silent,
                      u"{11111111-2222-3333-4444-555555555555}",
                      [this](const std::u16string& text) { regardingUpdates.push_back(text); }};
  }

  // The host answers the event id with the given values; others stay unanswered.
  void Answer(DISPID id, std::vector<std::pair<std::u16string, Variant>> values) {
    host->answer = [id, values](DISPID fired, enginew::IParams* bag) {
      if (fired == id && bag)
        for (const auto& [name, value] : values) SetParam(bag, name, value);
      return S_OK;
    };
  }

  const FiredEvent* Fired(DISPID id) const {
    for (const FiredEvent& e : host->events)
      if (e.id == id) return &e;
    return nullptr;
  }

  std::vector<Prompt> Boxes() const {
    std::vector<Prompt> boxes;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) boxes.push_back(p);
    return boxes;
  }

  // The engine error a call raises: code and message.
  template <typename Call>
  std::pair<int, std::string> ErrorOf(Call call) {
    try {
      call();
    } catch (const EEngineError& e) {
      return {e.Code(), e.message()};
    }
    return {0, {}};
  }

  Variant document;
  std::unique_ptr<LateBound> info;
  TMailMergeStatusList statusList;
  bool silent = false;
  std::vector<std::u16string> regardingUpdates;
};

// ---- fax options -------------------------------------------------------------------

TEST_F(HostPromptsTest, FaxOptionsGoIntoTheDocumentsFaxSettings) {
  info->put(u"FaxSubject", Variant(u"Offer"));
  info->put(u"FaxJobOptions", Variant(u"kept"));
  const DATE when = 46000.5;
  host->answer = [&](DISPID id, enginew::IParams* bag) {
    if (id != enginew::kOnRequestFaxOptions) return S_OK;
    // The questions the bag carries, before the host changes them.
    EXPECT_EQ(uParamsUtil::GetParamValue(bag, u"CoverPage").toString(), kNoCoverPage);
    EXPECT_EQ(uParamsUtil::GetParamValue(bag, u"Subject").toString(), u"Offer");
    EXPECT_EQ(uParamsUtil::GetParamValue(bag, u"DeliveryDateTime").type(), VT_DATE);
    EXPECT_EQ(uParamsUtil::GetParamValue(bag, u"Priority").toInt32(), 1);
    SetParam(bag, u"CoverPage", Variant(u"Urgent"));
    SetParam(bag, u"Message", Variant(u"Please call back."));
    SetParam(bag, u"Subject", Variant(u"New offer"));
    SetParam(bag, u"BillingCode", Variant(u"B7"));
    SetParam(bag, u"ClientID", Variant(u"CL9"));
    SetParam(bag, u"DeliveryType", Variant(u"1"));  // a number as text still counts
    SetParam(bag, u"DeliveryDateTime", Variant::fromDate(when));
    SetParam(bag, u"Keywords", Variant(u"k1 k2"));
    SetParam(bag, u"Priority", Variant(0));
    SetParam(bag, u"SendSecure", Variant(true));
    SetParam(bag, u"SendBy", Variant(u"Ann"));
    // The host removed "JobOptions": the document keeps its own.
    for (LONG i = 0;; ++i) {
      ComPtr<enginew::IParam> item;
      if (FAILED(bag->get_Item(i, item.put()))) break;
      Bstr name;
      item->get_Name(name.put());
      if (name.str() == u"JobOptions") {
        bag->Delete(i);
        break;
      }
    }
    SetParam(bag, u"Success", Variant(true));
    return S_OK;
  };
  const std::u16string message = RequestFaxOptions(*engine, Job(enginew::mmFax));
  EXPECT_EQ(message, u"Please call back.");

  const FiredEvent* event = Fired(enginew::kOnRequestFaxOptions);
  ASSERT_NE(event, nullptr);
  ASSERT_EQ(event->args.size(), 5u);
  EXPECT_EQ(event->args[0].toString(), u"Zoe Miller");
  EXPECT_EQ(event->args[1].toString(), u"+1 617 555 0100");
  EXPECT_EQ(event->args[2].toString(), u"{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(event->args[3].toString(), u"CONTACT");
  // The progress window was hidden before the host's dialog.
  EXPECT_EQ(host->events.front().id, enginew::kOnHideProgress);

  EXPECT_EQ(info->get(u"FaxCoverPage").toString(), u"Urgent");
  EXPECT_EQ(info->get(u"FaxMessage").toString(), u"Please call back.");
  EXPECT_EQ(info->get(u"FaxSubject").toString(), u"New offer");
  EXPECT_EQ(info->get(u"FaxBillingCode").toString(), u"B7");
  EXPECT_EQ(info->get(u"FaxClientCode").toString(), u"CL9");
  EXPECT_EQ(info->get(u"FaxDelivery").toInt32(), 1);
  EXPECT_DOUBLE_EQ(info->get(u"FaxDate").toDate(), when);
  EXPECT_EQ(info->get(u"FaxKeywords").toString(), u"k1 k2");
  EXPECT_EQ(info->get(u"FaxPriority").toInt32(), 0);
  EXPECT_TRUE(info->get(u"FaxSendSecure").toBool());
  EXPECT_EQ(info->get(u"FaxSendBy").toString(), u"Ann");
  EXPECT_EQ(info->get(u"FaxJobOptions").toString(), u"kept");
}

TEST_F(HostPromptsTest, FaxOptionsFailuresAndCancelsEndTheJobWithTheirCodes) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::u16string, Variant>> answer;
    int code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"unanswered",
       {},
       526,
       "There was an unknown error in displaying the Mail Merge Fax Options dialog."},
      {"empty error",
       {{u"Error", Variant(u"")}},
       526,
       "There was an unknown error in displaying the Mail Merge Fax Options dialog."},
      {"error deleted",
       {{u"Error", Variant()}},
       526,
       "There was an unknown error in displaying the Mail Merge Fax Options dialog."},
      {"host's error",
       {{u"Error", Variant(u"No modem")}},
       526,
       "There was an error in displaying the Mail Merge Fax Options dialog. No modem"},
      {"user cancelled, any case",
       {{u"Error", Variant(u"user_canceled")}},
       535,
       "The Mail Merge was canceled."},
      {"cancelled with success",
       {{u"Success", Variant(true)}, {u"Canceled", Variant(true)}},
       535,
       "The Mail Merge was canceled."},
      {"cancel as text does not count",
       {{u"Success", Variant(true)}, {u"Canceled", Variant(u"True")}},
       0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine = makeObject<TMailMergeEngine>();
    host = makeObject<ScriptedHost>();
    Connect(engine.get(), static_cast<IDispatch*>(host.get()));
    Answer(enginew::kOnRequestFaxOptions, c.answer);
    const auto [code, message] = ErrorOf([&] { RequestFaxOptions(*engine, Job(enginew::mmFax)); });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(engine->Progress().IsCanceled(), c.code == 535);
  }
}

// ---- completion of a fax or a letter -------------------------------------------------

TEST_F(HostPromptsTest, TheCompletionEventCarriesTheJobsFaxOrLetter) {
  info->put(u"ContactIDs", Variant(u"'C1','C2'"));
  info->put(u"OpportunityID", Variant(u"O1"));
  info->put(u"HistoryInfoRegarding", Variant(u"Offer"));
  struct Case {
    const char* what;
    enginew::MergeMode mode;
    bool attachments, history;
    DISPID id;
    std::u16string type, historyID, notes;
  };
  const std::vector<Case> cases{
      {"fax with history and attachments", enginew::mmFax, true, true,
       enginew::kOnRequestCompleteFax, u"FAX", u"H1", u"Call me"},
      {"fax without attachments", enginew::mmFax, false, true, enginew::kOnRequestCompleteFax,
       u"FAX", u"", u"Call me"},
      {"letter: no notes", enginew::mmLetter, true, true, enginew::kOnRequestCompleteLetter,
       u"Letter", u"H1", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host->events.clear();
    info->put(u"DoAttachments", Variant(c.attachments));
    info->put(u"DoHistory", Variant(c.history));
    Answer(c.id, {{u"Success", Variant(true)}});
    RequestCompletion(*engine, Job(c.mode), u"Call me");
    ASSERT_EQ(host->events.size(), 1u);
    const FiredEvent& e = host->events[0];
    EXPECT_EQ(e.id, c.id);
    ASSERT_EQ(e.args.size(), 9u);
    const std::vector<std::u16string> expected{c.type,  u"'C1','C2'", c.historyID, u"O1",
                                               c.notes, u"ADMIN",     u"CONTACT",  u"T1"};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(e.args[i].toString(), expected[i]);
    EXPECT_TRUE(regardingUpdates.empty());  // "Regarding" came back as sent
  }
  // An e-mail job is never completed through the host.
  host->events.clear();
  RequestCompletion(*engine, Job(enginew::mmEmail), u"");
  EXPECT_TRUE(host->events.empty());
}

TEST_F(HostPromptsTest, AChangedRegardingRewritesTheRecordsAndRefreshesTheHost) {
  info->put(u"HistoryInfoRegarding", Variant(u"Offer"));
  // The answer as sent, or deleted, changes nothing.
  Answer(enginew::kOnRequestCompleteFax,
         {{u"Success", Variant(true)}, {u"Regarding", Variant(u"Offer")}});
  RequestCompletion(*engine, Job(enginew::mmFax), u"");
  EXPECT_TRUE(regardingUpdates.empty());
  Answer(enginew::kOnRequestCompleteFax, {{u"Success", Variant(true)}, {u"Regarding", Variant()}});
  RequestCompletion(*engine, Job(enginew::mmFax), u"");
  EXPECT_TRUE(regardingUpdates.empty());

  // A change of letter case alone is the user's edit too.
  Answer(enginew::kOnRequestCompleteFax,
         {{u"Success", Variant(true)}, {u"Regarding", Variant(u"OFFER")}});
  RequestCompletion(*engine, Job(enginew::mmFax), u"");
  EXPECT_EQ(regardingUpdates, std::vector<std::u16string>{u"OFFER"});

  regardingUpdates.clear();
  host->events.clear();
  Answer(enginew::kOnRequestCompleteFax,
         {{u"Success", Variant(true)}, {u"Regarding", Variant(u"Signed offer")}});
  RequestCompletion(*engine, Job(enginew::mmFax), u"");
  EXPECT_EQ(regardingUpdates, std::vector<std::u16string>{u"Signed offer"});
  ASSERT_EQ(host->events.size(), 3u);
  EXPECT_EQ(host->events[1].id, enginew::kOnHideProgress);
  EXPECT_EQ(host->events[2].id, enginew::kOnRequestRefresh);
  ASSERT_EQ(host->events[2].args.size(), 1u);
  EXPECT_EQ(host->events[2].args[0].toInt32(), enginew::refAttachments);
}

TEST_F(HostPromptsTest, AFailedCompletionOrFollowUpOnlyShowsItsBox) {
  info->put(u"ScheduleFollowUpType", Variant(static_cast<int>(docw::fuPhoneCall)));
  struct Case {
    const char* what;
    std::function<void()> call;
    DISPID id;
    std::vector<std::pair<std::u16string, Variant>> answer;
    std::u16string box;  // empty: no box
  };
  const std::vector<Case> cases{
      {"fax, host's error gets its full stop",
       [this] { RequestCompletion(*engine, Job(enginew::mmFax), u""); },
       enginew::kOnRequestCompleteFax,
       {{u"Error", Variant(u"Busy")}},
       u"There was an error trying to display the Complete Fax dialog. Busy."},
      {"letter unanswered",
       [this] { RequestCompletion(*engine, Job(enginew::mmLetter), u""); },
       enginew::kOnRequestCompleteLetter,
       {},
       u"There was an unknown error trying to display the Complete Letter dialog."},
      {"follow-up with an error that ends in a full stop",
       [this] { RequestScheduleFollowUp(*engine, Job(enginew::mmLetter)); },
       enginew::kOnRequestScheduleFollowUp,
       {{u"Error", Variant(u"No calendar.")}},
       u"There was an error trying to display the Schedule FollowUp dialog. No calendar."},
      {"follow-up unanswered",
       [this] { RequestScheduleFollowUp(*engine, Job(enginew::mmLetter)); },
       enginew::kOnRequestScheduleFollowUp,
       {},
       u"There was an unknown error trying to display the Schedule FollowUp dialog."},
  };
  for (const bool quiet : {false, true}) {
    silent = quiet;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (quiet ? " (silent)" : ""));
      prompt_script::clear();
      Answer(c.id, c.answer);
      EXPECT_NO_THROW(c.call());
      const std::vector<Prompt> boxes = Boxes();
      if (quiet) {
        EXPECT_TRUE(boxes.empty());
      } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, u"Error");
        EXPECT_EQ(boxes[0].text, c.box);
      }
    }
  }
}

// ---- follow-up --------------------------------------------------------------------------

TEST_F(HostPromptsTest, TheFollowUpCarriesTheFirstRecipientAndTheActivityType) {
  info->put(u"ScheduleFollowUpType", Variant(static_cast<int>(docw::fuToDo)));
  Answer(enginew::kOnRequestScheduleFollowUp, {{u"Success", Variant(true)}});
  RequestScheduleFollowUp(*engine, Job(enginew::mmLetter));
  const FiredEvent* event = Fired(enginew::kOnRequestScheduleFollowUp);
  ASSERT_NE(event, nullptr);
  ASSERT_EQ(event->args.size(), 10u);
  EXPECT_EQ(event->args[0].toInt32(), enginew::futToDo);
  const std::vector<std::u16string> expected{u"A1", u"Acme",     u"C1",      u"Miller, Zoe",
                                             u"O1", u"Big deal", u"CONTACT", u"T1"};
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(event->args[i + 1].toString(), expected[i]);
  EXPECT_TRUE(Boxes().empty());

  // Without a first name the contact is the last name alone.
  host->events.clear();
  statusList.Edit(0)->FirstName.clear();
  RequestScheduleFollowUp(*engine, Job(enginew::mmLetter));
  ASSERT_NE(Fired(enginew::kOnRequestScheduleFollowUp), nullptr);
  EXPECT_EQ(Fired(enginew::kOnRequestScheduleFollowUp)->args[4].toString(), u"Miller");
}

TEST_F(HostPromptsTest, AFollowUpWithoutAnActivityTypeAsksAndShowsNothing) {
  info->put(u"ScheduleFollowUpType", Variant(static_cast<int>(docw::fuNone)));
  prompt_script::clear();
  RequestScheduleFollowUp(*engine, Job(enginew::mmLetter));
  EXPECT_TRUE(host->events.empty());
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace qdx::engine::test
