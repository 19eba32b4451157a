// The template manager's PLUGIN rows on the sample database, directly and through
// qdxwebserver: the duplicate test, templates stored from a base (or Normal.dot),
// saved, retyped, renamed and deleted, the cache file and the lost connection.
#include <QApplication>

#include "host/crmdb/sample_schema.h"
#include "platform/ado/recordset.h"
#include "platform/base/private_folder.h"
#include "platform/base/unicode.h"
#include "platform/com/safearray.h"
#include "platform/registry/registry.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/manager/form_templates.h"

// After the platform headers, whose names the system ones would clash with.
#include <sys/wait.h>
#include <unistd.h>

namespace qdx {
namespace {

namespace fs = std::filesystem;
using test::Transport;
namespace msg = template_storage_msg;

class TemplateStorage : public test::TemplatesData {
 protected:
  void SetUp() override {
    TemplatesData::SetUp();
    TMMDataMgr().SetbConnectionLost(false);
  }
  void TearDown() override {
    TMMDataMgr().SetbConnectionLost(false);
    TemplatesData::TearDown();
  }

  static std::unique_ptr<TFormTemplates> newForm(Transport transport,
                                                 const std::u16string& user = u"ADMIN") {
    auto form = std::make_unique<TFormTemplates>();
    form->TransportType = transport == Transport::Native ? ttNative : ttHTTP;
    form->ConnectionString =
        transport == Transport::Native ? crmdb::connectionStringFor(*s_file) : s_server->url();
    form->Cookies = sessionCookies();
    form->UserID = user;
    form->UserName = u"Administrator";
    form->ConfigureManagers();
    return form;
  }

  static std::u16string idOf(const std::u16string& name) {
    return scalar(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE TYPE = 25 AND NAME = " +
                  test::sqlText(name));
  }
  // A value as the system reads it back (texts are stored UTF-8 encoded).
  static std::u16string value(const std::u16string& column, const std::u16string& id) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    return GetFieldAsWide(
        connection
            ->Execute(u"SELECT " + column + u" FROM PLUGIN WHERE PLUGINID = " + test::sqlText(id))
            ->field(0L));
  }
  // The attachment rows of a template, every column but the two keys, in a fixed order.
  static std::u16string attachmentRows(const std::u16string& pluginID) {
    return scalar(
        u"SELECT COALESCE(group_concat(TYPE || '|' || COALESCE(FILEID, '-') || '|' || FILENAME || "
        u"'|' || FILESIZE || '|' || USERID || '|' || COALESCE(CRC32, '-') || '|' || "
        u"COALESCE(hex(DATA), '-') || '|' || COALESCE(ATTACHDATE, '-') || '|' || "
        u"COALESCE(FILEDATE, '-'), ';'), '') FROM (SELECT * FROM PLUGINATTACHMENT WHERE PLUGINID "
        u"= " +
        test::sqlText(pluginID) + u" ORDER BY TYPE, FILENAME)");
  }
  static int rowsOf(const std::u16string& id) {
    return std::stoi(utf16ToUtf8(value(u"COUNT(*)", id)));
  }
  static std::string dataOf(const std::u16string& id) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    const Variant data =
        connection->Execute(u"SELECT DATA FROM PLUGIN WHERE PLUGINID = " + test::sqlText(id))
            ->field(0L)
            .Value();
    if (data.vt != (VT_ARRAY | VT_UI1)) return "<none>";
    SafeArray borrowed = SafeArray::attach(data.parray);  // the variant keeps it
    const std::vector<BYTE> bytes = borrowed.bytes();
    borrowed.detach();
    return std::string(bytes.begin(), bytes.end());
  }
  static void execute(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    connection->Execute(sql);
  }

  static TTemplatePlugInData record(TFormTemplates& form, const std::u16string& name) {
    TTemplatePlugInData r;
    r.PluginID = form.NewRecordKey(idPlugIn);
    r.Name = name;
    r.Family = u"Letter";
    r.UserID = u"ADMIN";
    r.CreateDate = r.ModifyDate = 45300;
    r.Version = 1;
    r.OutputType = cFAX;
    r.DataCode = u"LEAD";
    return r;
  }
};

TEST_F(TemplateStorage, TheDuplicateTestBindsEveryValueAndComparesTemplateOnlyWhenGiven) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    auto form = newForm(transport);
    EXPECT_FALSE(form->PluginExists(25, u"Contact", u"", u"ADMIN", u"O'Brien's letter"));
    // The values never reach the text; they were bound for that one run only.
    EXPECT_EQ(form->SingleRowMgr().ADOQuery().SQLText(),
              u"SELECT COUNT(*) FROM PLUGIN WHERE TYPE = 25 AND FAMILY = ? AND USERID = ? AND "
              u"NAME = ?");
    EXPECT_EQ(form->SingleRowMgr().ADOQuery().Parameters.count(), 0);
    EXPECT_FALSE(form->PluginExists(25, u"Contact", u"EMAIL", u"ADMIN", u"Contact Letter"));
    EXPECT_NE(form->SingleRowMgr().ADOQuery().SQLText().find(u" TEMPLATE = ? AND "),
              std::u16string::npos);
    const struct {
      std::u16string family, templateType, owner, name;
      bool exists;
    } cases[] = {
        {u"Contact", u"LETTER", u"ADMIN", u"Contact Letter", true},
        {u"Contact", u"", u"ADMIN", u"Contact Letter", true},
        {u"Contact", u"FAX", u"ADMIN", u"Contact Letter", false},
        {u"Contact", u"", u"UQDX10000001", u"Contact Letter", false},
        {u"Account", u"", u"ADMIN", u"Contact Letter", false},
        {u"Contact", u"", u"ADMIN' OR 'x' = 'x", u"Contact Letter", false},
        {u"Contact", u"", u"ADMIN", u"Contact Letter%s%d", false},
        {u"Contact", u"", u"ADMIN", std::u16string(4000, u'\u0416'), false},
    };
    for (const auto& c : cases)
      EXPECT_EQ(form->PluginExists(25, c.family, c.templateType, c.owner, c.name), c.exists)
          << utf16ToUtf8(c.owner + u"/" + c.templateType);
  }
}

TEST_F(TemplateStorage, StoresFromABaseItsStandInOrNormalDotAndNothingWithoutData) {
  const std::u16string letter = idOf(u"Contact Letter");
  const std::u16string quote = idOf(u"Price Quote");
  // A base whose DATA is NULL.
  execute(
      u"INSERT INTO PLUGIN (PLUGINID, NAME, TYPE, USERID) VALUES ('PNODATA00001', "
      u"'Empty', 25, 'ADMIN')");
  const std::filesystem::path wordFolder = *s_folder / "Word Templates";
  std::filesystem::create_directories(wordFolder);
  test::writeFile(wordFolder / "Normal.dot", "the Normal.dot bytes");
  const std::u16string normalFolder = wideFromPath(wordFolder) + u"/";

  struct Case {
    const char* what;
    std::u16string base;
    bool showPreviewButton;
    std::u16string wordFolder;
    bool failCopy;
    bool result;
    std::string data;           // of the new row; empty when none is written
    std::u16string copiedFrom;  // the attachments' source; empty when not copied
    std::u16string box;
  };
  const Case cases[] = {
      {"the base itself", letter, true, normalFolder, false, true, dataOf(letter), letter, u""},
      {"a template based on the gone base", utf8ToUtf16(crmdb::kGoneBaseTemplate), true,
       normalFolder, false, true, dataOf(quote), utf8ToUtf16(crmdb::kGoneBaseTemplate), u""},
      {"no base, preview on", u"PNONE0000001", true, normalFolder, false, false, "", u"",
       TranslateToWide(msg::kNoBaseTemplate)},
      {"no base: Normal.dot", u"PNONE0000001", false, normalFolder, false, true,
       "the Normal.dot bytes", u"", u""},
      {"no base, no Normal.dot", u"PNONE0000001", false, u"/nowhere/", false, false, "", u"",
       u"Microsoft Word's Normal.dot file does not exist in \\n/nowhere/Normal.dot\\nThis file is "
       u"needed to create a new Word Template."},
      {"a base without data", u"PNODATA00001", false, normalFolder, false, false, "", u"",
       u"An error occurred while storing the new template file to the database: "},
      {"attachments not copied", letter, false, normalFolder, true, true, dataOf(letter), letter,
       TranslateToWide(msg::kAttachmentsNotCopied)},
  };
  for (Transport transport : test::kBothTransports) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(nameOf(transport)) + ": " + c.what);
      prompt_script::clear();
      auto form = newForm(transport);
      form->ShowPreviewButton = c.showPreviewButton;
      form->GetUserWordTemplatesFolderHook = [&] { return c.wordFolder; };
      std::vector<std::pair<std::u16string, std::u16string>> copies;
      form->CopyTemplateAttachmentsHook = [&](WideStringView from, WideStringView to) {
        copies.emplace_back(from, to);
        if (c.failCopy) throw ETemplateError(u"copy failed");
      };
      const TTemplatePlugInData r = record(*form, u"Stored \u0141\u00f3d\u017a");
      EXPECT_EQ(form->StoreTemplateFromBase(c.base, r), c.result);
      const auto shown = boxes();
      if (c.box.empty()) {
        EXPECT_TRUE(shown.empty()) << utf16ToUtf8(shown.empty() ? u"" : shown[0]);
      } else {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].substr(0, c.box.size()), c.box);
      }
      if (c.data.empty()) {
        EXPECT_EQ(rowsOf(r.PluginID), 0);
      } else {
        EXPECT_EQ(dataOf(r.PluginID), c.data);
        EXPECT_EQ(value(u"NAME", r.PluginID), r.Name);
        EXPECT_EQ(value(u"TEMPLATE", r.PluginID), u"FAX");
        EXPECT_EQ(value(u"DATACODE", r.PluginID), u"LEAD");
        EXPECT_EQ(value(u"AUTHOR", r.PluginID) + value(u"COMPANY", r.PluginID),
                  u"AdministratorADMIN");
        EXPECT_EQ(value(u"DEV", r.PluginID) + value(u"VERSION", r.PluginID) +
                      value(u"COMPANYVERSION", r.PluginID),
                  u"T10");
      }
      if (c.copiedFrom.empty()) {
        EXPECT_TRUE(copies.empty());
      } else {
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].first, c.copiedFrom);
        EXPECT_EQ(copies[0].second, r.PluginID);
      }
    }
  }
}

TEST_F(TemplateStorage, ASavedTemplateReadsBackWithItsNewContent) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    auto form = newForm(transport);
    const TTemplatePlugInData r = record(*form, u"Round trip " + utf8ToUtf16(nameOf(transport)));
    ASSERT_TRUE(form->StoreTemplateFromBase(idOf(u"Contact Letter"), r));
    TTemplateItem item;
    item.PluginID = r.PluginID;
    item.CacheFileName = form->GetTemplateCacheFile(r.PluginID);
    EXPECT_EQ(test::readFile(pathFromWide(item.CacheFileName)), dataOf(idOf(u"Contact Letter")));
    // The user edits the file: new bytes, a document any reader opens.
    std::string out;
    ASSERT_EQ(
        test::runCommand("/usr/bin/python3 -c 'import docx, sys; d = docx.Document(); "
                         "d.add_paragraph(\"Saved over \" + sys.argv[2]); d.save(sys.argv[1])' " +
                             utf16ToUtf8(item.CacheFileName) + " " + nameOf(transport),
                         &out),
        0)
        << out;
    int attachmentSaves = 0;
    form->SaveAttachmentsHook = [&](TTemplateAttachments&) { ++attachmentSaves; };
    form->SaveTemplate(item);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(attachmentSaves, 1);
    EXPECT_EQ(value(u"VERSION", r.PluginID), u"2");
    const std::filesystem::path saved = *s_folder / ("saved-" + std::string(nameOf(transport)));
    test::writeFile(saved, dataOf(r.PluginID));
    ASSERT_EQ(test::runCommand(
                  "/usr/bin/python3 -c 'import docx, sys; "
                  "print(\"|\".join(p.text for p in docx.Document(sys.argv[1]).paragraphs))' " +
                      saved.string(),
                  &out),
              0)
        << out;
    EXPECT_EQ(out, "Saved over " + std::string(nameOf(transport)) + "\n");
  }
}

TEST_F(TemplateStorage, ACopiedTemplateCarriesItsBasesAttachmentsUnderNewKeys) {
  const std::u16string base = idOf(u"Account E-mail");
  const std::u16string baseRows = attachmentRows(base);
  // The sample's e-mail holds a stored file and a sales-library file.
  ASSERT_EQ(
      scalar(u"SELECT COUNT(*) FROM PLUGINATTACHMENT WHERE PLUGINID = " + test::sqlText(base)),
      u"2");
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    prompt_script::clear();
    auto form = newForm(transport);
    const TTemplatePlugInData r = record(*form, u"Copied e-mail " + utf8ToUtf16(nameOf(transport)));
    ASSERT_TRUE(form->StoreTemplateFromBase(base, r));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(attachmentRows(r.PluginID), baseRows);
    EXPECT_EQ(scalar(u"SELECT COUNT(DISTINCT PLUGINATTACHID) FROM PLUGINATTACHMENT WHERE "
                     u"PLUGINID = " +
                     test::sqlText(r.PluginID) +
                     u" AND PLUGINATTACHID NOT IN (SELECT "
                     u"PLUGINATTACHID FROM PLUGINATTACHMENT WHERE PLUGINID = " +
                     test::sqlText(base) + u")"),
              u"2");
    EXPECT_EQ(attachmentRows(base), baseRows);

    // The copy's attachments as the window reads them: the library file first, then the
    // stored file, whose local copy holds the stored bytes.
    TTemplateItem& item = form->Items().Add();
    item.PluginID = r.PluginID;
    form->LoadAttachments(r.PluginID, item.Attachments);
    ASSERT_EQ(item.Attachments.Count(), 2);
    EXPECT_EQ(item.Attachments.GetItem(0).AttachmentType_, atLibraryAttachment);
    TTemplateAttachmentItem& stored = item.Attachments.GetItem(1);
    EXPECT_EQ(stored.FileName, u"Meeting agenda.txt");
    const WideString local = form->GetAttachmentFile(stored);
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(test::readFile(pathFromWide(local)),
              "Agenda\r\n1. Welcome\r\n2. Our offer\r\n3. Next steps\r\n");
    // Unchanged, the local copy goes with the window's cached files.
    form->ClearCachedFiles();
    EXPECT_FALSE(WideFileExists(local));

    // Saving the template writes the attachment the user removed through the window's
    // own attachment save.
    item.CacheFileName = form->GetTemplateCacheFile(r.PluginID);
    stored.Deleted = true;
    form->SaveTemplate(item);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(item.Attachments.Count(), 1);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM PLUGINATTACHMENT WHERE PLUGINID = " +
                     test::sqlText(r.PluginID) + u" AND TYPE = 0"),
              u"0");
    EXPECT_EQ(value(u"VERSION", r.PluginID), u"2");
  }
}

TEST_F(TemplateStorage, AttachmentsThatCannotBeCopiedLeaveTheCopiedTemplate) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    prompt_script::clear();
    auto form = newForm(transport);
    const TTemplatePlugInData r =
        record(*form, u"Copied without attachments " + utf8ToUtf16(nameOf(transport)));
    execute(u"CREATE TRIGGER refuse_copies BEFORE INSERT ON PLUGINATTACHMENT WHEN NEW.PLUGINID = " +
            test::sqlText(r.PluginID) + u" BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const bool stored = form->StoreTemplateFromBase(idOf(u"Contact E-mail"), r);
    execute(u"DROP TRIGGER refuse_copies");
    EXPECT_TRUE(stored);
    EXPECT_EQ(boxes(), std::vector<std::u16string>{TranslateToWide(msg::kAttachmentsNotCopied)});
    EXPECT_EQ(rowsOf(r.PluginID), 1);
    EXPECT_EQ(attachmentRows(r.PluginID), u"");
  }
}

TEST_F(TemplateStorage, TheWindowsSchemaCheckRunsTheHostsRebuildWhenTheDatabaseAsksForOne) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    prompt_script::clear();
    execute(u"UPDATE PLUGIN SET DATACODE = 'rebuild_schema' WHERE PLUGINID = 'XMLSCHEMA'");
    auto form = newForm(transport, u"USCHEMAWIRE1");
    int rebuilds = 0;
    form->OnRequestRebuildSchema = [&](Variant&, Variant& success) {
      ++rebuilds;
      success = Variant(true);
    };
    const WideString local = SchemaCacheFileName(form->UserID);
    std::filesystem::create_directories(pathFromWide(local).parent_path());
    test::writeFile(pathFromWide(local), "the user's older copy");
    form->CheckSchemaCache();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(test::readFile(pathFromWide(local)), crmdb::sampleSchemaXml());
    EXPECT_EQ(scalar(u"SELECT COALESCE(DATACODE, '') FROM PLUGIN WHERE PLUGINID = 'XMLSCHEMA'"),
              u"");
  }
}

// A row the database refuses (a name wider than PLUGIN.NAME) is reported, never
// taken for stored.
TEST_F(TemplateStorage, ARowTheDatabaseRefusesIsReportedNotTakenForStored) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    prompt_script::clear();
    auto form = newForm(transport);
    TTemplatePlugInData r = record(*form, std::u16string(65, u'N'));
    EXPECT_ANY_THROW(form->StoreNewTemplate(r));
    EXPECT_EQ(rowsOf(r.PluginID), 0);
  }
}

// A template whose file this window read, saved meanwhile by another user's window:
// the save is refused with a message and writes nothing; the edit stays in the file.
// Saved again after reading the new version, it is written.
TEST_F(TemplateStorage, ASaveOverAnotherUsersNewerVersionIsRefusedAndLosesNothing) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    prompt_script::clear();
    auto mine = newForm(transport);
    auto theirs = newForm(transport);
    const TTemplatePlugInData r = record(*mine, u"Shared edit " + utf8ToUtf16(nameOf(transport)));
    ASSERT_TRUE(mine->StoreTemplateFromBase(idOf(u"Contact Letter"), r));
    TTemplateItem myItem, theirItem;
    myItem.PluginID = theirItem.PluginID = r.PluginID;
    myItem.CacheFileName = mine->GetTemplateCacheFile(r.PluginID);
    theirItem.CacheFileName = theirs->GetTemplateCacheFile(r.PluginID);
    // Two windows of one user never share a copy.
    EXPECT_NE(myItem.CacheFileName, theirItem.CacheFileName);
    test::writeFile(pathFromWide(theirItem.CacheFileName), "their version");
    theirs->SaveTemplate(theirItem);
    EXPECT_EQ(dataOf(r.PluginID), "their version");
    test::writeFile(pathFromWide(myItem.CacheFileName), "my version");
    int attachmentSaves = 0;
    mine->SaveAttachmentsHook = [&](TTemplateAttachments&) { ++attachmentSaves; };
    try {
      mine->SaveTemplate(myItem);
      ADD_FAILURE() << "the save went through";
    } catch (const ETemplateError& e) {
      EXPECT_EQ(e.WideMessage(), TranslateToWide(msg::kSavedByAnother));
    }
    EXPECT_EQ(attachmentSaves, 0);
    EXPECT_EQ(dataOf(r.PluginID), "their version");
    EXPECT_EQ(value(u"VERSION", r.PluginID), u"2");
    EXPECT_EQ(test::readFile(pathFromWide(myItem.CacheFileName)), "my version");
    // The cache of the other window goes with it, not with this one.
    theirs.reset();
    EXPECT_TRUE(WideFileExists(myItem.CacheFileName));
    // Read again, the user's file is saved over the version he has now seen.
    mine->GetTemplateCacheFile(r.PluginID);
    test::writeFile(pathFromWide(myItem.CacheFileName), "my version");
    mine->SaveTemplate(myItem);
    EXPECT_EQ(dataOf(r.PluginID), "my version");
    EXPECT_EQ(value(u"VERSION", r.PluginID), u"3");
    EXPECT_TRUE(boxes().empty());
  }
}

// A window killed while it held template copies (a time-out) cannot remove its folder:
// the next window's start does, as the next job does a killed job's. A live window's
// folder stays.
TEST_F(TemplateStorage, TheFolderOfAKilledWindowGoesWhenTheNextWindowStarts) {
  auto live = newForm(Transport::Native);
  const fs::path liveFolder =
      pathFromWide(live->GetTemplateCacheFile(idOf(u"Contact Letter"))).parent_path();
  const std::string prefix = "qdx-templates-";
  ASSERT_TRUE(liveFolder.filename().string().starts_with(prefix)) << liveFolder;
  const fs::path temp = liveFolder.parent_path();
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The window's folder as the window makes it; no destructor runs, as under a kill.
    auto* held = new TPrivateFolder(temp, prefix);
    test::writeFile(held->path() / "TEMPLATE1.dot", "the template's copy");
    const std::string name = held->path().string();
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], name.data(), name.size());
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string killed(4096, '\0');
  const ssize_t n = ::read(pipeEnds[0], killed.data(), killed.size());
  ::close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_GT(n, 0);
  killed.resize(static_cast<size_t>(n));
  ASSERT_TRUE(fs::exists(fs::path(killed) / "TEMPLATE1.dot"));

  auto next = newForm(Transport::Native);
  next->GetTemplateCacheFile(idOf(u"Contact Letter"));
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(liveFolder));
  const fs::path nextFolder = pathFromWide(next->CacheFileNameFor(u"X")).parent_path();
  next.reset();
  live.reset();
  EXPECT_FALSE(fs::exists(nextFolder));
  EXPECT_FALSE(fs::exists(liveFolder));
}

// Two windows save one template at one moment, each from the version it read: the
// second window's whole save comes between the first's read of the row and its
// write. The second lands, VERSION rises by one, and the first is told and writes
// nothing (the row's version decides in the statement that writes it).
TEST_F(TemplateStorage, ASaveBetweenAnothersReadAndWriteLandsAndTheOtherIsTold) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    prompt_script::clear();
    auto first = newForm(transport);
    auto second = newForm(transport);
    const TTemplatePlugInData r = record(*first, u"Raced " + utf8ToUtf16(nameOf(transport)));
    ASSERT_TRUE(first->StoreTemplateFromBase(idOf(u"Contact Letter"), r));
    TTemplateItem firstItem, secondItem;
    firstItem.PluginID = secondItem.PluginID = r.PluginID;
    firstItem.CacheFileName = first->GetTemplateCacheFile(r.PluginID);
    secondItem.CacheFileName = second->GetTemplateCacheFile(r.PluginID);
    test::writeFile(pathFromWide(firstItem.CacheFileName), "first writer");
    test::writeFile(pathFromWide(secondItem.CacheFileName), "second writer");
    // The first save's attachments are written after its row was read.
    first->SaveAttachmentsHook = [&](TTemplateAttachments&) { second->SaveTemplate(secondItem); };
    try {
      first->SaveTemplate(firstItem);
      ADD_FAILURE() << "both saves went through";
    } catch (const ETemplateError& e) {
      EXPECT_EQ(e.WideMessage(), TranslateToWide(msg::kSavedByAnother));
    }
    EXPECT_EQ(value(u"VERSION", r.PluginID), u"2");
    EXPECT_EQ(dataOf(r.PluginID), "second writer");
    EXPECT_EQ(test::readFile(pathFromWide(firstItem.CacheFileName)), "first writer");
    EXPECT_TRUE(boxes().empty());
  }
}

// An id with characters outside the code page names its own row when deleted.
TEST_F(TemplateStorage, ATemplateWhoseIdIsInAnyScriptIsDeletedByItsOwnId) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    prompt_script::clear();
    auto form = newForm(transport);
    TTemplatePlugInData r = record(*form, u"Script id " + utf8ToUtf16(nameOf(transport)));
    r.PluginID = u"P\u0416\u4e2d" + r.PluginID.substr(3);
    execute(u"INSERT INTO PLUGIN (PLUGINID, NAME, TYPE) VALUES (" + test::sqlText(r.PluginID) +
            u", 'script id', 25)");
    // The id as the code page would have it must not be the one removed.
    const std::u16string lossy = u"P??" + r.PluginID.substr(3);
    execute(u"INSERT INTO PLUGIN (PLUGINID, NAME, TYPE) VALUES (" + test::sqlText(lossy) +
            u", 'decoy', 25)");
    TTemplateItem item;
    item.PluginID = r.PluginID;
    form->DeleteTemplate(item);
    EXPECT_EQ(rowsOf(r.PluginID), 0);
    EXPECT_EQ(rowsOf(lossy), 1);
    // Gone already: said so.
    EXPECT_THROW(form->DeleteTemplate(item), ETemplateError);
    execute(u"DELETE FROM PLUGIN WHERE PLUGINID = " + test::sqlText(lossy));
    EXPECT_TRUE(boxes().empty());
  }
}

TEST_F(TemplateStorage, SavingATemplateWhoseRowIsGoneWritesNothing) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    prompt_script::clear();
    auto form = newForm(transport);
    TTemplateItem item;
    item.PluginID = form->NewRecordKey(idPlugIn);
    item.CacheFileName = wideFromPath(*s_folder / "gone.dot");
    test::writeFile(*s_folder / "gone.dot", "bytes nobody may store");
    bool attachmentsSaved = false;
    form->SaveAttachmentsHook = [&](TTemplateAttachments&) { attachmentsSaved = true; };
    form->SaveTemplate(item);
    EXPECT_TRUE(attachmentsSaved);
    EXPECT_EQ(boxes(), std::vector<std::u16string>{TranslateToWide(msg::kSaveFile)});
    EXPECT_EQ(rowsOf(item.PluginID), 0);
  }
}

TEST_F(TemplateStorage, NewRetypedRenamedAndDeletedTemplateRows) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    prompt_script::clear();
    auto form = newForm(transport);
    TTemplatePlugInData r = record(*form, u"New O'Neil " + utf8ToUtf16(nameOf(transport)));
    r.TemplateType = u"FAX";
    form->StoreNewTemplate(r);
    EXPECT_EQ(value(u"NAME", r.PluginID), r.Name);
    EXPECT_EQ(value(u"DATA IS NULL", r.PluginID), u"1");
    // The same name, family, owner and type again: refused.
    TTemplatePlugInData again = record(*form, r.Name);
    again.TemplateType = u"FAX";
    form->StoreNewTemplate(again);
    EXPECT_EQ(boxes(), std::vector<std::u16string>{TranslateToWide(msg::kDuplicate)});
    EXPECT_EQ(rowsOf(again.PluginID), 0);

    TTemplateItem item;
    item.PluginID = r.PluginID;
    EXPECT_TRUE(form->ChangeTemplateType(item, u"EMAIL"));
    EXPECT_EQ(value(u"TEMPLATE", r.PluginID) + value(u"VERSION", r.PluginID), u"EMAIL2");

    // Renamed onto an existing template: refused; renamed and given away: written,
    // VERSION kept.
    prompt_script::clear();
    TTemplateProperties values{cLetter, u"Contact Letter", u"Contact", u"ADMIN", u""};
    form->SaveTemplateProperties(item, values, pcName | pcFamily | pcOutputType);
    EXPECT_EQ(boxes(), std::vector<std::u16string>{utf8ToUtf16(msg::kDuplicate)});
    EXPECT_EQ(value(u"NAME", r.PluginID), r.Name);
    values = {cLetter, u"Renamed \u00e9", u"Memo", u"UQDX10000001", u"CONTACT"};
    form->SaveTemplateProperties(item, values, pcName | pcFamily | pcOwner);
    EXPECT_EQ(value(u"NAME || '/' || FAMILY || '/' || USERID || '/' || VERSION", r.PluginID),
              u"Renamed \u00e9/Memo/UQDX10000001/2");
    // The main table alone, not applicable to the document: nothing; applicable:
    // DATACODE and the document that now carries it.
    const std::filesystem::path cache = *s_folder / "main-table.dot";
    test::writeFile(cache, "document with the new main table");
    item.CacheFileName = wideFromPath(cache);
    bool applicable = false;
    form->ApplyMainTableToDocumentHook = [&](TTemplateItem&, WideStringView) { return applicable; };
    form->SaveTemplateProperties(item, values, pcMainTable);
    EXPECT_EQ(value(u"DATACODE", r.PluginID), u"LEAD");
    applicable = true;
    form->SaveTemplateProperties(item, values, pcMainTable);
    EXPECT_EQ(value(u"DATACODE", r.PluginID), u"CONTACT");
    EXPECT_EQ(dataOf(r.PluginID), "document with the new main table");

    // Deleted with its attachments, an id with an apostrophe among them.
    execute(u"INSERT INTO PLUGINATTACHMENT (PLUGINATTACHID, PLUGINID) VALUES ('A''1', " +
            test::sqlText(r.PluginID) + u"), ('A2', " + test::sqlText(r.PluginID) + u")");
    item.Attachments.Add().PLUGINATTACHID = u"A'1";
    item.Attachments.Add().PLUGINATTACHID = u"A2";
    form->DeleteTemplate(item);
    EXPECT_EQ(item.Attachments.Count(), 0);
    EXPECT_EQ(rowsOf(r.PluginID), 0);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM PLUGINATTACHMENT WHERE PLUGINID = " +
                     test::sqlText(r.PluginID)),
              u"0");
    // A row gone meanwhile cannot be retyped.
    prompt_script::clear();
    EXPECT_FALSE(form->ChangeTemplateType(item, u"FAX"));
    EXPECT_EQ(boxes(), std::vector<std::u16string>{TranslateToWide(msg::kUpdateType)});
  }
}

TEST_F(TemplateStorage, TheCacheFileIsTheTemplatesDataOrAnError) {
  execute(
      u"INSERT INTO PLUGIN (PLUGINID, NAME, TYPE, USERID) VALUES ('PNODATA00002', "
      u"'Empty', 25, 'ADMIN')");
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    auto form = newForm(transport);
    const std::u16string id = idOf(u"Contact Fax");
    const WideString file = form->GetTemplateCacheFile(id);
    // In a folder of the window's own in the temporary folder.
    const WideString folder = WideExtractFilePath(file);
    EXPECT_EQ(file, folder + id + u".dot");
    EXPECT_TRUE(folder.starts_with(WideGetTempPath()));
    EXPECT_NE(folder, WideGetTempPath());
    EXPECT_EQ(test::readFile(pathFromWide(file)), dataOf(id));
    EXPECT_EQ(
        std::filesystem::status(pathFromWide(file)).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const std::u16string missing : {u"PNODATA00002", u"PNOROW000001"}) {
      try {
        form->GetTemplateCacheFile(missing);
        ADD_FAILURE() << "no error";
      } catch (const ETemplateError& e) {
        EXPECT_EQ(e.WideMessage(),
                  u"An error occurred while retrieving the template file from the database. "
                  u"File contains no data. " +
                      folder + missing + u".dot");
      }
    }
    // An id names a file in the temporary folder, never one elsewhere.
    EXPECT_THROW(form->GetTemplateCacheFile(u"../" + id), ETemplateError);
    EXPECT_TRUE(WideFileExists(folder + u".._" + id + u".dot"));
    EXPECT_FALSE(WideFileExists(folder + u"../" + id + u".dot"));
    // The folder goes with the window.
    form.reset();
    EXPECT_FALSE(std::filesystem::exists(pathFromWide(folder)));
  }
  EXPECT_EQ(TFormTemplates::CheckCacheFile(u"/no/such.dot"), u"File does not exist. /no/such.dot");
}

TEST_F(TemplateStorage, ALostConnectionStopsTheOperationAndClosesTheWindow) {
  auto form = newForm(Transport::Native);
  form->show();
  EXPECT_TRUE(form->CheckConnection(form->MainMgr()));
  EXPECT_FALSE(form->NewRecordKey(idPlugIn).empty());
  form->MainMgr().SetbConnectionLost(true);
  EXPECT_TRUE(form->NewRecordKey(idPlugIn).empty());
  TTemplatePlugInData r = record(*form, u"Never stored");
  r.PluginID = u"PLOST0000001";
  EXPECT_FALSE(form->StoreTemplateFromBase(idOf(u"Contact Letter"), r));
  EXPECT_TRUE(form->isVisible());  // closed through the event queue, not inside the call
  QApplication::processEvents();
  EXPECT_FALSE(form->isVisible());
  form->MainMgr().SetbConnectionLost(false);
  EXPECT_EQ(rowsOf(r.PluginID), 0);
}

}  // namespace
}  // namespace qdx
