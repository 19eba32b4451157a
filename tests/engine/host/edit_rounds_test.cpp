// The engine's attachment and edit-information collections, through their
// interfaces and by name as page script reaches them, and the edit rounds of a job
// with a scripted host: the edit of the template before the merge with its answers
// taken into the merge document and the job's e-mail settings, the edits after the
// merge of one or several documents, the host's wrong answers, the e-mail header of
// a merged document, and a second job on the same engine object.
#include "engine/host/edit_rounds.h"

#include <filesystem>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/path_mgr.h"
#include "tests/engine/engine_test_support.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::engine::test {
namespace {

namespace fs = std::filesystem;
using enginew::IAttachment;
using enginew::IAttachments;
using enginew::IEditInfo;
using enginew::IEditInfos;
using qdx::test::makeTempDir;

constexpr char16_t kUser[] = u"U1";

ComPtr<IDispatch> CreateByProgID(const char16_t* progID) {
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(progID, &clsid), S_OK);
  ComPtr<IDispatch> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid()),
            S_OK);
  return object;
}

std::u16string TextOf(IEditInfo* info, HRESULT (IEditInfo::*get)(BSTR*)) {
  Bstr value;
  EXPECT_EQ((info->*get)(value.put()), S_OK);
  return value.str();
}

// ---- the collections ------------------------------------------------------------------

class CollectionTest : public EngineTest {};

TEST_F(CollectionTest, AttachmentsAreCreatableByProgIDAndWorkByName) {
  LateBound list(CreateByProgID(enginew::kAttachmentsProgId));
  LateBound first = list.object(u"Add");
  EXPECT_EQ(first.get(u"AttachmentType").toInt32(), enginew::atRegularAttachment);
  for (const char16_t* name : {u"FileID", u"FileName", u"FullPath", u"PluginAttachID"})
    EXPECT_EQ(first.get(name).toString(), u"") << utf16ToUtf8(name);
  first.put(u"FileName", Variant(u"a.pdf"));
  first.put(u"AttachmentType", Variant(static_cast<int>(enginew::atTempAttachment)));
  list.object(u"Add").put(u"FileName", Variant(u"b.pdf"));
  EXPECT_EQ(list.get(u"Count").toInt32(), 2);
  EXPECT_EQ(list.object(u"Item", {Variant(1)}).get(u"FileName").toString(), u"b.pdf");
  EXPECT_EQ(list.object(u"GetItem", {Variant(0)}).get(u"AttachmentType").toInt32(),
            enginew::atTempAttachment);

  // An index outside the list fails and changes nothing.
  EXPECT_THROW(list.call(u"Delete", {Variant(2)}), ComError);
  EXPECT_THROW(list.get(u"Item", {Variant(-1)}), ComError);
  EXPECT_EQ(list.get(u"Count").toInt32(), 2);

  // _NewEnum yields the items in order.
  ComPtr<IAttachments> typed;
  ASSERT_EQ(list.dispatch()->QueryInterface(IAttachments::iid, typed.putVoid()), S_OK);
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(typed->get__NewEnum(unknown.put()), S_OK);
  ComPtr<IEnumVARIANT> walk;
  ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, walk.putVoid()), S_OK);
  std::vector<std::u16string> names;
  Variant item;
  while (walk->Next(1, &item, nullptr) == S_OK) {
    names.push_back(LateBound(item).get(u"FileName").toString());
    item.clear();
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a.pdf", u"b.pdf"}));

  list.call(u"Delete", {Variant(0)});
  EXPECT_EQ(list.object(u"Item", {Variant(0)}).get(u"FileName").toString(), u"b.pdf");
  list.call(u"Clear");
  EXPECT_EQ(list.get(u"Count").toInt32(), 0);
}

TEST_F(CollectionTest, EveryMemberOfTheTypeLibraryReachesItsMethod) {
  EXPECT_TRUE(com::unboundMembers<TAttachment>(TAttachment::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TAttachments>(TAttachments::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TEditInfo>(TEditInfo::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TEditInfos>(TEditInfos::interfaceDef()).empty());
}

TEST_F(CollectionTest, OnlyTheAttachmentListIsCreatable) {
  CLSID clsid{};
  for (const char16_t* progID :
       {u"QDXMMEngineW.EditInfo", u"QDXMMEngineW.EditInfos", u"QDXMMEngineW.Attachment"})
    EXPECT_TRUE(FAILED(CLSIDFromProgID(progID, &clsid))) << utf16ToUtf8(progID);
}

TEST_F(CollectionTest, EditInfosAddNewItemsAndFindThemByEntityIgnoringCase) {
  ComPtr<TEditInfos> infos = makeObject<TEditInfos>();
  LateBound byName(ComPtr<IDispatch>(static_cast<IDispatch*>(infos.get())));
  LateBound added = byName.object(u"Add");
  EXPECT_EQ(added.get(u"Importance").toInt32(), enginew::eiNormal);
  EXPECT_EQ(added.object(u"Attachments").get(u"Count").toInt32(), 0);
  for (const char16_t* name :
       {u"Account", u"EntityID", u"FileName", u"FirstName", u"From", u"LastName", u"Subject",
        u"ReplyToName", u"MainTable", u"ContactEmailCustomSQL"})
    EXPECT_EQ(added.get(name).toString(), u"") << utf16ToUtf8(name);
  for (const char16_t* name : {u"Modified", u"RequestDeliveryReceipt", u"RequestReadReceipt"})
    EXPECT_FALSE(added.get(name).toBool()) << utf16ToUtf8(name);
  for (const char16_t* name : {u"ReplyToType", u"Sensitivity", u"ContactEmailType"})
    EXPECT_EQ(added.get(name).toInt32(), 0) << utf16ToUtf8(name);
  // The recipient's fields are the engine's to set.
  EXPECT_THROW(added.put(u"EntityID", Variant(u"X")), ComError);

  infos->Append(ComPtr<IEditInfo>(
      makeObject<TEditInfo>(EditInfoRecipient{u"Acme", u"Cabc01", u"/m/1.doc", u"Ann", u"Archer"})
          .get()));
  LateBound found = byName.object(u"IndexOf", {Variant(u"cABC01")});
  EXPECT_EQ(found.get(u"LastName").toString(), u"Archer");
  EXPECT_EQ(found.get(u"Account").toString(), u"Acme");
  const Variant missing = byName.call(u"IndexOf", {Variant(u"C9")});
  EXPECT_TRUE(missing.vt == VT_EMPTY || (missing.vt == VT_DISPATCH && !missing.pdispVal));

  // The host may give an item another attachment list.
  LateBound other(CreateByProgID(enginew::kAttachmentsProgId));
  other.object(u"Add").put(u"FileID", Variant(u"F7"));
  found.put(u"Attachments", Variant(other.dispatch()));
  EXPECT_EQ(found.object(u"Attachments").object(u"Item", {Variant(0)}).get(u"FileID").toString(),
            u"F7");

  EXPECT_EQ(byName.get(u"Count").toInt32(), 2);
  EXPECT_THROW(byName.call(u"Delete", {Variant(5)}), ComError);
  byName.call(u"Delete", {Variant(0)});
  EXPECT_EQ(byName.object(u"Item", {Variant(0)}).get(u"EntityID").toString(), u"Cabc01");
}

TEST_F(CollectionTest, AMergedDocumentsHeaderComesFromItsCustomProperties) {
  std::string out;
  ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxword.so", &out), 0) << out;
  const fs::path templateFile = word::test::writeLetterTemplate(makeTempDir("hdr"));
  LateBound word(CreateByProgID(u"Word.Application"));
  const LateBound document =
      word.object(u"Documents").object(u"Open", {Variant(wideFromPath(templateFile))});
  const MergedDocumentEmail read = ReadMergedDocumentEmailProperties(document);
  EXPECT_EQ(read.Subject, u"Your order & more");
  // A number is not a format name.
  EXPECT_EQ(read.EmailFormat, docw::formatHTML);
  EXPECT_EQ(read.From, u"");
  EXPECT_EQ(read.MailClient, 0);
  document.call(u"Close", {Variant(false)});
  word.call(u"Quit");
}

// ---- the edit rounds of a job -----------------------------------------------------------

// The CRM side of a job: a letter template and recipients C0, C1, ... of the given names.
class EditJobData final : public StubJobData {
 public:
  std::vector<std::u16string> lastNames{u"Archer", u"Miller"};

  InitialData GetInitialData(TJobContext&) override { return {u"JOB000000001", u"Admin"}; }
  void ValidateRecipients(TJobContext& engine) override {
    if (onValidate) onValidate(static_cast<TMailMergeEngine&>(engine));
  }
  std::optional<TemplateRow> ReadTemplate(TJobContext&, const std::u16string&,
                                          const std::u16string& fileName) override {
    const fs::path path = word::test::writeLetterTemplate(makeTempDir("tpl"));
    qdx::test::writeFile(pathFromWide(fileName), qdx::test::readFile(path));
    return TemplateRow{false, u"Letter", u"Contact", 25};
  }
  std::u16string PopulateDataSource(TJobContext& engine) override {
    std::vector<word::test::Row> rows;
    for (std::size_t i = 0; i < lastNames.size(); ++i) {
      char position[32];
      std::snprintf(position, sizeof position, "%010zu", i);
      rows.push_back({position, "F", "Ann", utf16ToUtf8(lastNames[i]), "", "Boston"});
      TStatusEdit status = engine.StatusList().Add();
      status->FirstName = u"Ann";
      status->LastName = lastNames[i];
      status->Account = u"Acme";
      status->EntityID = "C" + std::to_string(i);
    }
    const fs::path file = pathFromWide(engine.JobFolder()) / "JOB000000001.mdb";
    word::test::writeDataSource(file, {"FIRSTNAME", "LASTNAME", "ADDRESS2", "CONTACT_CITY"}, rows);
    return wideFromPath(file);
  }
  void CreateFailedMergeGroup(TJobContext& engine, std::u16string&) override {
    if (onEnd) onEnd(static_cast<TMailMergeEngine&>(engine));
  }
  // A query as the layouts know it: its text, then its values in brackets.
  static std::u16string asText(const TBoundQuery& query) {
    std::u16string text = query.SQL;
    for (const TBoundValue& value : query.Values)
      text += u" [" + value.Name + u"=" + value.Value.toString() + u"]";
    return text;
  }
  std::optional<std::vector<std::u16string>> ReadFirstRow(TJobContext&,
                                                          const TBoundQuery& query) override {
    const std::u16string sql = asText(query);
    queries.push_back(sql);
    auto found = layouts.find(sql);
    if (found == layouts.end()) return std::nullopt;
    return std::vector<std::u16string>{found->second};
  }

  std::function<void(TMailMergeEngine&)> onValidate;
  std::function<void(TMailMergeEngine&)> onEnd;      // while the job's document is still open
  std::map<std::u16string, std::u16string> layouts;  // query to its PLUGINID
  std::vector<std::u16string> queries;
};

// What the scripted host does with an edit event: the by-reference argument (the
// first) and the bag.
using EditAnswer = std::function<void(VARIANT& edited, enginew::IParams* bag)>;

class EditJobTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterServersOnce({"QDXDocW.so", "qdxword.so", "qdxmail.so", "qdxfax.so", "QDXFaxW.so"});
    NewEngine();
    attachments = makeTempDir("attach");
    files = makeTempDir("out");
    std::error_code ignored;
    fs::remove_all(pathFromWide(GetMailMergeTempPath(kUser)), ignored);
    host->answer = [this](DISPID id, enginew::IParams* bag) {
      // A template fax run asks for the fax options after the edit; keep the defaults.
      if (id == enginew::kOnRequestFaxOptions) SetParam(bag, u"Success", Variant(true));
      if (id != enginew::kOnRequestEditDocument && id != enginew::kOnRequestEditAfter) return S_OK;
      VARIANT* edited = host->events.back().args.front().pvarVal;
      if (onEdit) onEdit(*edited, bag);
      return S_OK;
    };
  }

  void NewEngine() {
    engine = makeObject<TMailMergeEngine>();
    Connect(engine.get(), static_cast<IDispatch*>(host.get()));
    auto fake = std::make_unique<EditJobData>();
    data = fake.get();
    engine->SetJobData(std::move(fake));
    SetHostValues(engine.get(), {.mergeSilently = VARIANT_FALSE, .userID = kUser});
  }

  // A letter to files; the test keeps the document's information and attachment list,
  // which outlive the document's closing at the end of the job.
  Variant NewDocument() {
    Variant document = NewMergeDocument(makeTempDir("doc") / "job.qmd");
    info = std::make_unique<LateBound>(LateBound(document).get(u"MailMergeInformation"));
    documentAttachments = std::make_unique<LateBound>(LateBound(document).get(u"Attachments"));
    MakeLetterToFiles(*info, attachments, files);
    return document;
  }

  bool RunMerge(Variant document) {
    host->events.clear();
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(engine->Merge(&document, &result), S_OK);
    return result != VARIANT_FALSE;
  }

  std::vector<const FiredEvent*> Fired(DISPID id) const {
    std::vector<const FiredEvent*> found;
    for (const FiredEvent& e : host->events)
      if (e.id == id) found.push_back(&e);
    return found;
  }

  EditJobData* data = nullptr;
  EditAnswer onEdit;
  fs::path attachments, files;
  std::unique_ptr<LateBound> info, documentAttachments;
};

void Succeed(enginew::IParams* bag) {
  SetParam(bag, u"Success", Variant(true));
}

ComPtr<IEditInfo> EditInfoIn(const VARIANT& edited) {
  ComPtr<IEditInfo> item;
  EXPECT_EQ(edited.vt, VT_DISPATCH);
  if (edited.vt == VT_DISPATCH && edited.pdispVal)
    edited.pdispVal->QueryInterface(IEditInfo::iid, item.putVoid());
  return item;
}

TEST_F(EditJobTest, TheEditBeforeAnE_mailMergeTakesTheHostsAnswersIntoTheDocument) {
  // MAPI is loaded once a process: this case needs one where the mail stand-in's
  // provider is registered before that.
  if (qdx::test::ranInFreshProcess()) return;
  Variant document = NewDocument();
  info->put(u"OutputTo", Variant(static_cast<int>(docw::otEmail)));
  info->put(u"EmailClient", Variant(static_cast<int>(docw::emailOutlook)));
  info->put(u"EditBefore", Variant(true));
  info->put(u"EmailFrom", Variant(u"me@example.com"));
  info->put(u"EmailSubject", Variant(u"Hello"));
  LateBound(document).call(u"AddAttachment", {Variant(1), Variant(u"F1"), Variant(u"a.pdf"),
                                              Variant(u"/lib"), Variant(u"PA1")});
  std::u16string seenFile, seenFrom, seenSubject, seenEntity;
  LONG seenAttachments = -1;
  std::u16string seenFileID;
  onEdit = [&](VARIANT& edited, enginew::IParams* bag) {
    ComPtr<IEditInfo> item = EditInfoIn(edited);
    ASSERT_TRUE(item);
    seenFile = TextOf(item.get(), &IEditInfo::get_FileName);
    seenEntity = TextOf(item.get(), &IEditInfo::get_EntityID);
    seenFrom = TextOf(item.get(), &IEditInfo::get_From);
    seenSubject = TextOf(item.get(), &IEditInfo::get_Subject);
    LateBound byName(ComPtr<IDispatch>(edited.pdispVal));
    LateBound list = byName.object(u"Attachments");
    seenAttachments = list.get(u"Count").toInt32();
    if (seenAttachments > 0)
      seenFileID = list.object(u"Item", {Variant(0)}).get(u"FileID").toString();
    // The user changes the mail and swaps the attachment for a file of his own.
    byName.put(u"From", Variant(u"boss@example.com"));
    byName.put(u"Subject", Variant(u"Changed"));
    list.call(u"Clear");
    LateBound mine = list.object(u"Add");
    mine.put(u"AttachmentType", Variant(static_cast<int>(enginew::atTempAttachment)));
    mine.put(u"FileName", Variant(u"/tmp/notes.txt"));
    byName.put(u"ReplyToName", Variant(u"Boss"));
    byName.put(u"ReplyToType", Variant(static_cast<int>(enginew::toSpecificUser)));
    byName.put(u"Importance", Variant(static_cast<int>(enginew::eiHigh)));
    byName.put(u"Sensitivity", Variant(static_cast<int>(enginew::esConfidential)));
    byName.put(u"RequestReadReceipt", Variant(true));
    byName.put(u"ContactEmailType", Variant(static_cast<int>(enginew::ceEmailCustom)));
    byName.put(u"ContactEmailCustomSQL", Variant(u"SELECT EMAIL FROM X"));
    Succeed(bag);
    // The user cancels right after: the answers are taken before the checkpoint.
    engine->Progress().RequestCancel(CancelPrompt::NoPrompt);
  };
  EXPECT_FALSE(RunMerge(document));
  EXPECT_EQ(Last().code, 535);

  ASSERT_EQ(Fired(enginew::kOnRequestEditDocument).size(), 1u);
  const FiredEvent& event = *Fired(enginew::kOnRequestEditDocument).front();
  ASSERT_EQ(event.args.size(), 5u);
  EXPECT_EQ(event.args[1].toInt32(), enginew::mmEmail);
  EXPECT_EQ(event.args[2].toInt32(), enginew::etEditBefore);
  EXPECT_EQ(event.args[3].toString(), u"CONTACT");
  EXPECT_EQ(pathFromWide(seenFile).extension(), ".dot");
  EXPECT_EQ(seenEntity, u"");
  EXPECT_EQ(seenFrom, u"me@example.com");
  EXPECT_EQ(seenSubject, u"Hello");
  EXPECT_EQ(seenAttachments, 1);
  EXPECT_EQ(seenFileID, u"F1");

  EXPECT_EQ(info->get(u"EmailFrom").toString(), u"boss@example.com");
  EXPECT_EQ(info->get(u"EmailSubject").toString(), u"Changed");
  ASSERT_EQ(documentAttachments->get(u"Count").toInt32(), 1);
  const LateBound kept = documentAttachments->object(u"Item", {Variant(0)});
  EXPECT_EQ(kept.get(u"AttachmentType").toInt32(), docw::atTempAttachment);
  EXPECT_EQ(kept.get(u"FileName").toString(), u"/tmp/notes.txt");
  EXPECT_EQ(kept.get(u"FileID").toString(), u"");

  const TEmailInfo& email = engine->EmailInfo();
  EXPECT_EQ(email.ReplyToName, u"Boss");  // the document's client is Outlook
  EXPECT_EQ(email.ReplyToType, enginew::toSpecificUser);
  EXPECT_EQ(email.Importance, enginew::eiHigh);
  EXPECT_EQ(email.Sensitivity, enginew::esConfidential);
  EXPECT_TRUE(email.RequestReadReceipt);
  EXPECT_FALSE(email.RequestDeliveryReceipt);
  EXPECT_EQ(email.ContactEmailType, enginew::ceEmailCustom);
  EXPECT_EQ(email.ContactEmailCustomSQL, u"SELECT EMAIL FROM X");
}

TEST_F(EditJobTest, AFaxEditShowsOnlyTheFaxSubjectAndTakesItBack) {
  Variant document = NewDocument();
  info->put(u"OutputTo", Variant(static_cast<int>(docw::otFax)));
  info->put(u"EditBefore", Variant(true));
  info->put(u"FaxSubject", Variant(u"Fax about"));
  info->put(u"EmailFrom", Variant(u"me@example.com"));
  LateBound(document).call(u"AddAttachment", {Variant(1), Variant(u"F1"), Variant(u"a.pdf"),
                                              Variant(u"/lib"), Variant(u"PA1")});
  std::u16string from, subject;
  int attachmentCount = -1;
  onEdit = [&](VARIANT& edited, enginew::IParams* bag) {
    LateBound byName(ComPtr<IDispatch>(edited.pdispVal));
    from = byName.get(u"From").toString();
    subject = byName.get(u"Subject").toString();
    attachmentCount = byName.object(u"Attachments").get(u"Count").toInt32();
    byName.put(u"Subject", Variant(u"New fax subject"));
    Succeed(bag);
    engine->Progress().RequestCancel(CancelPrompt::NoPrompt);
  };
  EXPECT_FALSE(RunMerge(document));
  EXPECT_EQ(Last().code, 535) << utf16ToUtf8(Last().message);
  EXPECT_EQ(from, u"");
  EXPECT_EQ(subject, u"Fax about");
  EXPECT_EQ(attachmentCount, 0);
  EXPECT_EQ(info->get(u"FaxSubject").toString(), u"New fax subject");
  EXPECT_EQ(documentAttachments->get(u"Count").toInt32(), 1);  // only e-mails change them
}

TEST_F(EditJobTest, AnEditAfterOfOneDocumentGetsItsRecipientAndOfSeveralTheWholeList) {
  // One merged recipient: the document itself.
  data->lastNames = {u"Archer"};
  Variant document = NewDocument();
  info->put(u"EditAfter", Variant(true));
  std::u16string entity, file, account;
  onEdit = [&](VARIANT& edited, enginew::IParams* bag) {
    ComPtr<IEditInfo> item = EditInfoIn(edited);
    ASSERT_TRUE(item);
    entity = TextOf(item.get(), &IEditInfo::get_EntityID);
    file = TextOf(item.get(), &IEditInfo::get_FileName);
    account = TextOf(item.get(), &IEditInfo::get_Account);
    Succeed(bag);
  };
  EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);
  ASSERT_EQ(Fired(enginew::kOnRequestEditDocument).size(), 1u);
  EXPECT_TRUE(Fired(enginew::kOnRequestEditAfter).empty());
  EXPECT_EQ(Fired(enginew::kOnRequestEditDocument).front()->args[2].toInt32(),
            enginew::etEditAfter);
  EXPECT_EQ(entity, u"C0");
  EXPECT_EQ(account, u"Acme");
  EXPECT_EQ(pathFromWide(file).extension(), ".doc");

  // Two: the list, which the host may replace with one of its own.
  NewEngine();
  document = NewDocument();
  info->put(u"EditAfter", Variant(true));
  ComPtr<TEditInfos> replacement = makeObject<TEditInfos>();
  std::vector<std::u16string> listed;
  onEdit = [&](VARIANT& edited, enginew::IParams* bag) {
    ASSERT_EQ(edited.vt, VT_DISPATCH);
    LateBound list(ComPtr<IDispatch>(edited.pdispVal));
    for (int i = 0; i < list.get(u"Count").toInt32(); ++i)
      listed.push_back(list.object(u"Item", {Variant(i)}).get(u"EntityID").toString());
    EXPECT_EQ(list.object(u"IndexOf", {Variant(u"c1")}).get(u"LastName").toString(), u"Miller");
    VariantClear(&edited);
    edited.vt = VT_DISPATCH;
    edited.pdispVal = static_cast<IDispatch*>(replacement.get());
    edited.pdispVal->AddRef();
    Succeed(bag);
  };
  EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);
  EXPECT_TRUE(Fired(enginew::kOnRequestEditDocument).empty());
  ASSERT_EQ(Fired(enginew::kOnRequestEditAfter).size(), 1u);
  const FiredEvent& event = *Fired(enginew::kOnRequestEditAfter).front();
  EXPECT_EQ(event.args[1].toInt32(), enginew::mmLetter);
  EXPECT_EQ(event.args[2].toInt32(), docw::otFile);
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"C0", u"C1"}));
  EXPECT_EQ(engine->EditInfos(), static_cast<IEditInfos*>(replacement.get()));
}

TEST_F(EditJobTest, AHostThatAnswersWithTheWrongThingFailsTheJobWith559) {
  struct Case {
    const char* what;
    bool severalRecipients;
    std::function<Variant()> answer;
    std::u16string message;
  };
  const std::vector<Case> cases{
      {"text for one document", false, [] { return Variant(u""); },
       msg::k559EditInfoParameterGetEditInfoWrongType},
      {"another object for one document", false,
       [] { return Variant(static_cast<IDispatch*>(makeObject<TEditInfos>().get())); },
       msg::k559QueryInterfaceFailedEditInfoParameterGetEditInfo},
      {"text for the list", true, [] { return Variant(u"x"); },
       msg::k559EditInfosParameterGetEditInfosWrongType},
      {"nothing for the list", true, [] { return Variant(static_cast<IDispatch*>(nullptr)); },
       msg::k559QueryInterfaceFailedEditInfosParameterGetEditInfos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewEngine();
    if (!c.severalRecipients) data->lastNames = {u"Archer"};
    Variant document = NewDocument();
    info->put(u"EditAfter", Variant(true));
    onEdit = [&](VARIANT& edited, enginew::IParams* bag) {
      VariantClear(&edited);
      c.answer().detach(&edited);
      Succeed(bag);
    };
    EXPECT_FALSE(RunMerge(document));
    EXPECT_EQ(Last().code, 559);
    EXPECT_EQ(Last().message, c.message);
  }
}

TEST_F(EditJobTest, UnansweredEditsFailWithTheirOwnTexts) {
  struct Case {
    const char* what;
    const char16_t* editFlag;
    int recipients;
    int code;
    std::u16string message;
  };
  const std::vector<Case> cases{
      {"before", u"EditBefore", 2, 557, msg::k557UnknownErrorEditBefore},
      {"after one", u"EditAfter", 1, 556, msg::k556UnknownErrorEditAfter},
      {"after several", u"EditAfter", 2, 556, msg::k556UnknownErrorEditAfterPleaseSave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewEngine();
    data->lastNames.resize(static_cast<std::size_t>(c.recipients), u"Miller");
    Variant document = NewDocument();
    info->put(c.editFlag, Variant(true));
    onEdit = nullptr;
    EXPECT_FALSE(RunMerge(document));
    EXPECT_EQ(Last().code, c.code);
    EXPECT_EQ(Last().message, c.message);
  }
  // The host's own text goes into the message.
  NewEngine();
  Variant document = NewDocument();
  info->put(u"EditBefore", Variant(true));
  onEdit = [](VARIANT&, enginew::IParams* bag) { SetParam(bag, u"Error", Variant(u"No editor")); };
  EXPECT_FALSE(RunMerge(document));
  EXPECT_EQ(Last().message, u"There was an error in EditBefore. No editor.");
}

TEST_F(EditJobTest, ATemplateLetterRunOffersTheEditOfTheMergedDocument) {
  engine->put_AttachmentPath(Bstr(wideFromPath(attachments)).get());
  onEdit = [](VARIANT&, enginew::IParams*) {};  // unanswered
  VARIANT_BOOL result = VARIANT_TRUE;
  engine->MergeFromPlugin(Bstr(u"P1").get(), enginew::mmLetter, Bstr(u"'C0'").get(),
                          Bstr(u"").get(), Bstr(u"").get(), &result);
  EXPECT_EQ(result, VARIANT_FALSE);
  ASSERT_EQ(Fired(enginew::kOnRequestEditDocument).size(), 1u);
  EXPECT_EQ(Fired(enginew::kOnRequestEditDocument).front()->args[2].toInt32(),
            enginew::etEditAfter);
  EXPECT_EQ(Last().code, 556);
  EXPECT_EQ(Last().message, msg::k556UnknownErrorEditAfterPleaseSave);
}

TEST_F(EditJobTest, ATemplateFaxRunTakesTheEditThenTheMergedDocumentsHeader) {
  engine->put_AttachmentPath(Bstr(wideFromPath(attachments)).get());
  engine->put_EmailSystem(enginew::emailExchange);
  std::u16string editedFile;
  onEdit = [&](VARIANT& edited, enginew::IParams* bag) {
    ComPtr<IEditInfo> item = EditInfoIn(edited);
    ASSERT_TRUE(item);
    editedFile = TextOf(item.get(), &IEditInfo::get_FileName);
    item->put_Subject(Bstr(u"Edited").get());
    Succeed(bag);
  };
  std::u16string faxSubject;
  int emailFormat = -1;
  data->onEnd = [&](TMailMergeEngine& e) {
    faxSubject = e.Info().get(u"FaxSubject").toString();
    emailFormat = e.Info().get(u"EmailFormat").toInt32();
  };
  VARIANT_BOOL result = VARIANT_TRUE;
  engine->MergeFromPlugin(Bstr(u"P1").get(), enginew::mmFax, Bstr(u"'C0'").get(), Bstr(u"").get(),
                          Bstr(u"").get(), &result);
  ASSERT_EQ(Fired(enginew::kOnRequestEditDocument).size(), 1u) << utf16ToUtf8(Last().message);
  EXPECT_EQ(Fired(enginew::kOnRequestEditDocument).front()->args[1].toInt32(), enginew::mmFax);
  EXPECT_EQ(pathFromWide(editedFile).extension(), ".doc");
  // The subject the merged document carries wins over the edited one; an Exchange
  // system sends plain text.
  EXPECT_EQ(faxSubject, u"Your order & more") << utf16ToUtf8(Last().message);
  EXPECT_EQ(emailFormat, docw::formatPlainText);
}

TEST_F(EditJobTest, ASecondJobOnTheSameEngineEditsItsOwnTemplateAgain) {
  std::vector<std::u16string> filesSeen;
  onEdit = [&](VARIANT& edited, enginew::IParams* bag) {
    ComPtr<IEditInfo> item = EditInfoIn(edited);
    filesSeen.push_back(item ? TextOf(item.get(), &IEditInfo::get_FileName) : u"<none>");
    Succeed(bag);
  };
  for (int job = 0; job < 2; ++job) {
    SCOPED_TRACE(job);
    Variant document = NewDocument();
    info->put(u"EditBefore", Variant(true));
    EXPECT_TRUE(RunMerge(document)) << utf16ToUtf8(Last().message);
  }
  ASSERT_EQ(filesSeen.size(), 2u);
  for (const std::u16string& file : filesSeen)
    EXPECT_EQ(pathFromWide(file).extension(), ".dot") << utf16ToUtf8(file);
}

TEST_F(EditJobTest, TheFailedMergeGroupsLayoutIsLookedUpByNameThenByItsTranslatedName) {
  // Both sides fold in SQL: the translated name is bound as it reads.
  const std::u16string contacts =
      u"SELECT PLUGINID FROM PLUGIN WHERE (TYPE = 8) AND (UPPER(NAME) = UPPER(:NAME)) AND "
      u"(UPPER(FAMILY) = 'CONTACT') [NAME=ALL CONTACTS]";
  const std::u16string leadsByName =
      u"SELECT PLUGINID FROM PLUGIN WHERE (TYPE = 23) AND (UPPER(NAME) = UPPER(:NAME)) AND "
      u"(UPPER(FAMILY) = 'LEAD') [NAME=";
  const std::u16string leads = leadsByName + u"ALL LEADS]";
  const std::u16string translatedLeads = leadsByName + u"All Leads]";
  data->layouts[contacts] = u" L1 ";
  std::u16string contactLayout, leadLayout;
  std::vector<std::u16string> leadQueries;
  data->onValidate = [&](TMailMergeEngine& e) {
    contactLayout = GetIssuesGroupLayoutID(e, *data);
    e.Info().put(u"BaseTable", Variant(u"Lead"));
    data->queries.clear();
    leadLayout = GetIssuesGroupLayoutID(e, *data);
    leadQueries = data->queries;
    e.Progress().RequestCancel(CancelPrompt::NoPrompt);
  };
  EXPECT_FALSE(RunMerge(NewDocument()));
  EXPECT_EQ(contactLayout, u"L1");
  EXPECT_EQ(leadLayout, u"");
  // Without a dictionary the translated name reads the same.
  EXPECT_EQ(leadQueries, (std::vector<std::u16string>{leads, translatedLeads}));
}

}  // namespace
}  // namespace qdx::engine::test
