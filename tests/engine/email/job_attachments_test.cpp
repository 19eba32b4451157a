// The attachment steps of a job against the sample CRM database, directly and
// through the web server stand-in: the merge document's list from the template's
// rows and the caller's files, the files fetched into the downloaded list, the edit
// infos pointed at them, names from the database or the server that would lead out
// of their folder, and a later job of the same engine that starts afresh.
#include "engine/email/job_attachments.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "engine/data/data_access.h"
#include "engine/engine_error.h"
#include "engine/job/job_cleanup.h"
#include "engine/queued_attachments.h"
#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/base/unicode.h"
#include "shared/data_binder.h"
#include "shared/downloaded_attachments.h"
#include "shared/path_mgr.h"
#include "shared/scrambler.h"
#include "shared/transfer.h"
#include "shared/transfer_util.h"
#include "tests/engine/transport_fixture.h"

namespace qdx::engine {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kUser[] = u"UQDX10000001";
constexpr char16_t kPlugin[] = u"PTEST0000001";

// A scripted automation object answering by name: properties kept as set, and as a
// collection Count and Item(index).
class FakeObject final : public ComObject<IDispatch> {
 public:
  std::map<std::u16string, Variant> props;
  std::vector<ComPtr<FakeObject>> items;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) {
      auto it = std::find(kNames.begin(), kNames.end(), std::u16string(names[i]));
      if (it == kNames.end()) return DISP_E_UNKNOWNNAME;
      ids[i] = static_cast<DISPID>(it - kNames.begin()) + 1;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id < 1 || id > static_cast<DISPID>(kNames.size())) return DISP_E_MEMBERNOTFOUND;
    const std::u16string& name = kNames[static_cast<size_t>(id - 1)];
    Variant value;
    if (name == u"Count") {
      value = Variant(static_cast<int>(items.size()));
    } else if (name == u"Item") {
      const int index = Variant(params->rgvarg[0]).toInt32();
      if (index < 0 || index >= static_cast<int>(items.size())) return DISP_E_BADINDEX;
      value = Variant(static_cast<IDispatch*>(items[static_cast<size_t>(index)].get()));
    } else if (flags & DISPATCH_PROPERTYPUT) {
      props[name] = Variant(params->rgvarg[0]);
      return S_OK;
    } else {
      value = props[name];
    }
    if (result) VariantCopy(result, &value);
    return S_OK;
  }

 private:
  static inline const std::vector<std::u16string> kNames = {
      u"Count",    u"Item",     u"AttachmentType", u"FileID",
      u"FileName", u"FullPath", u"PluginAttachID", u"Attachments"};
};

ComPtr<FakeObject> Attachment(int type, std::u16string fileID, std::u16string fileName,
                              std::u16string fullPath, std::u16string pluginAttachID) {
  auto item = makeObject<FakeObject>();
  item->props[u"AttachmentType"] = Variant(type);
  item->props[u"FileID"] = Variant(fileID);
  item->props[u"FileName"] = Variant(fileName);
  item->props[u"FullPath"] = Variant(fullPath);
  item->props[u"PluginAttachID"] = Variant(pluginAttachID);
  return item;
}
ComPtr<FakeObject> Collection(std::vector<ComPtr<FakeObject>> items) {
  auto collection = makeObject<FakeObject>();
  collection->items = std::move(items);
  return collection;
}
ComPtr<FakeObject> EditInfo(std::vector<ComPtr<FakeObject>> attachments) {
  auto info = makeObject<FakeObject>();
  info->props[u"Attachments"] = Variant(static_cast<IDispatch*>(Collection(attachments).get()));
  return info;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int EngineCode(const std::function<void()>& step, std::string* message = nullptr) {
  try {
    step();
  } catch (const EEngineError& e) {
    if (message) *message = e.what();
    return e.Code();
  }
  return 0;
}

// One attachment of the merge document, its fields joined by '|'.
std::vector<std::u16string> DocumentList(const Variant& document) {
  const LateBound list = LateBound(document).object(u"Attachments");
  std::vector<std::u16string> rows;
  for (int i = 0; i < list.get(u"Count").toInt32(); ++i) {
    const LateBound a(list.get(u"Item", {Variant(i)}));
    rows.push_back(a.get(u"AttachmentType").toString() + u"|" + a.get(u"FileID").toString() + u"|" +
                   a.get(u"FileName").toString() + u"|" + a.get(u"FullPath").toString() + u"|" +
                   a.get(u"PluginAttachID").toString());
  }
  return rows;
}

void RegisterDocumentLibrary() {
  test::RegisterServersOnce({"QDXDocW.so"});
}

// A new merge document for an e-mail job from the test template.
Variant NewEmailDocument(const fs::path& folder) {
  Variant document = test::NewMergeDocument(folder / "job.qmd");
  const LateBound info(LateBound(document).get(u"MailMergeInformation"));
  info.put(u"OutputTo", Variant(static_cast<int>(docw::otEmail)));
  info.put(u"TemplatePluginID", Variant(kPlugin));
  return document;
}

class JobAttachmentsTest : public test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    RegisterDocumentLibrary();
    createDatabase("job-attachments");
    m_library = m_folder / "library";
    fs::create_directories(m_library / "Brochures");
    std::ofstream(m_library / "Brochures" / "price list.pdf") << "prices";
    std::ofstream(m_folder / "escape.pdf") << "not a library file";
    execute(
        u"INSERT INTO LIBRARYDIRS (DIRID, DIRNAME, FULLPATH) VALUES ('D1', 'Brochures', "
        u"'\\Brochures')");
    execute(
        u"INSERT INTO LIBRARYDOCS (DIRID, FILEID, FILENAME) VALUES ('D1', 'F1', 'price "
        u"list.pdf')");
    connectData({"--library", m_library.string()});
    data->UserID = kUser;
    m_brief = m_folder / "brief.txt";
    std::ofstream(m_brief) << "brief";
    document = NewEmailDocument(m_folder);
    std::error_code ignored;
    fs::remove_all(pathFromWide(GetMailMergeTempPath(kUser)), ignored);
    fs::remove_all(pathFromWide(GetWebClientLibraryFolder(kUser)), ignored);
  }
  void TearDown() override {
    engine->DownloadedAttachments().Clear();
    TransportTest::TearDown();
  }

  // A template attachment row; data in hex, NULL for none.
  void AddRow(const std::u16string& id, int type, const std::u16string& fileID,
              const std::u16string& fileName, const std::u16string& hexData) {
    auto text = [](const std::u16string& v) { return v.empty() ? u"NULL" : u"'" + v + u"'"; };
    execute(
        u"INSERT INTO PLUGINATTACHMENT (PLUGINATTACHID, PLUGINID, TYPE, FILEID, FILENAME, "
        u"DATA) VALUES ('" +
        id + u"', '" + kPlugin + u"', " + utf8ToUtf16(std::to_string(type)) + u", " + text(fileID) +
        u", " + text(fileName) + u", " + (hexData.empty() ? u"NULL" : u"X'" + hexData + u"'") +
        u")");
  }

  TJobAttachments Steps(ComPtr<IDispatch> pluginAttachments = {}, ComPtr<IDispatch> editInfos = {},
                        bool fromPlugin = true) {
    TJobAttachmentsInput input;
    input.Engine = engine.get();
    input.Data = [this]() -> TEngineDataAccess& { return *data; };
    input.Document = document.toDispatch();
    input.PluginAttachments = std::move(pluginAttachments);
    input.EditInfos = std::move(editInfos);
    input.Queued = &queued;
    input.FromPlugin = fromPlugin;
    input.Http = http();
    input.LibraryPath = wideFromPath(m_library);
    input.UserID = kUser;
    return TJobAttachments(std::move(input));
  }
  LateBound Info() const { return LateBound(LateBound(document).get(u"MailMergeInformation")); }

  // The downloaded list as "type|description|file id|plug-in id|path".
  std::vector<std::u16string> Downloaded() const {
    std::vector<std::u16string> rows;
    const TDownloadedAttachments& list = engine->DownloadedAttachments();
    for (int i = 0; i < list.Count(); ++i) {
      const TDownloadedAttachment& a = list.GetItem(i);
      rows.push_back(utf8ToUtf16(std::to_string(a.Type_)) + u"|" + a.Description + u"|" + a.FileID +
                     u"|" + a.PluginAttachID + u"|" + a.FullyQualifiedPathAndFileName);
    }
    return rows;
  }
  std::u16string TempFolder() const { return GetMailMergeTempPath(kUser); }
  // The job's own folder inside the user's temporary folder, where its template files
  // were saved (with a trailing separator).
  std::u16string SavedIn() const {
    const TDownloadedAttachments& list = engine->DownloadedAttachments();
    for (int i = 0; i < list.Count(); ++i) {
      if (list.GetItem(i).Type_ != atRegularAttachment) continue;
      const fs::path file = pathFromWide(list.GetItem(i).FullyQualifiedPathAndFileName);
      EXPECT_EQ(file.parent_path().parent_path(), pathFromWide(TempFolder()).parent_path());
      return wideFromPath(file.parent_path()) + u"/";
    }
    return {};
  }
  std::u16string LocalLibrary() const { return GetWebClientLibraryFolder(kUser); }

  fs::path m_library, m_brief;
  Variant document;
  TQueuedAttachments queued;
};

TEST_P(JobAttachmentsTest, TemplateRowsAndCallerFilesBecomeLocalFiles) {
  AddRow(u"R1", 0, u"", u"terms.txt", u"7465726D73");  // "terms"
  AddRow(u"R2", 0, u"", u"", u"78");                   // nameless: "x"
  AddRow(u"R3", 0, u"", u"", u"79");                   // nameless: "y"
  AddRow(u"L1", 1, u"F1", u"", u"");
  const auto plugin =
      Collection({Attachment(atTempAttachment, u"", wideFromPath(m_brief), u"Brief for you", u"")});
  Steps(plugin).GetAttachmentsFromPlugin();
  EXPECT_EQ(DocumentList(document),
            (std::vector<std::u16string>{u"1|F1|price list.pdf|\\Brochures|", u"0||terms.txt||R1",
                                         u"0||||R2", u"0||||R3",
                                         u"2||" + wideFromPath(m_brief) + u"|Brief for you|"}));

  Steps(plugin).DownloadAttachments();
  const std::u16string temp = SavedIn();
  const std::u16string library = http() ? LocalLibrary() + u"Brochures/price list.pdf"
                                        : wideFromPath(m_library) + u"/Brochures/price list.pdf";
  EXPECT_EQ(Downloaded(),
            (std::vector<std::u16string>{
                u"2|Brief for you|||" + wideFromPath(m_brief), u"0|||R1|" + temp + u"terms.txt",
                u"0|||R2|" + temp + u"Unknown File 1", u"0|||R3|" + temp + u"Unknown File 2",
                u"1||F1||" + library}));
  EXPECT_EQ(ReadFile(pathFromWide(temp + u"terms.txt")), "terms");
  EXPECT_EQ(ReadFile(pathFromWide(temp + u"Unknown File 2")), "y");
  EXPECT_EQ(ReadFile(pathFromWide(library)), "prices");
  if (!http()) return;
  // The delivered copy carries the library's time: the next job uses it in place.
  const fs::path copy = pathFromWide(library);
  EXPECT_EQ(GetFileDateTime(library),
            GetFileDateTime(wideFromPath(m_library / "Brochures" / "price list.pdf")));
  const DATE stamp = GetFileDateTime(library);
  std::ofstream(copy) << "local copy";
  ASSERT_EQ(SetFileDateTime(library, stamp), 0);
  engine->DownloadedAttachments().Clear();
  queued.Clear();
  Steps(plugin).DownloadAttachments();
  EXPECT_EQ(Downloaded().back(), u"1||F1||" + library);
  EXPECT_EQ(ReadFile(copy), "local copy");
}

TEST_P(JobAttachmentsTest, EmptyTemplateMissingRowAndWrongCallerType) {
  // No rows at all: the list stays empty and nothing is fetched.
  Steps().GetAttachmentsFromPlugin();
  EXPECT_TRUE(DocumentList(document).empty());
  Steps().DownloadAttachments();
  EXPECT_TRUE(Downloaded().empty());
  // A document naming a template attachment the database does not hold.
  LateBound(document).call(u"AddAttachment", {Variant(0), Variant(u""), Variant(u"gone.txt"),
                                              Variant(u""), Variant(u"R9")});
  EXPECT_EQ(EngineCode([&] { Steps().DownloadAttachments(); }), 534);
  // The caller of MergeFromPluginEx hands over files by path only.
  const auto library =
      Collection({Attachment(atLibraryAttachment, u"F1", u"price list.pdf", u"", u"")});
  std::string message;
  EXPECT_EQ(EngineCode([&] { Steps(library).GetAttachmentsFromPlugin(); }, &message), 550);
  EXPECT_NE(message.find("Only temporary attachments are supported"), std::string::npos);
}

TEST_P(JobAttachmentsTest, RemoteUserGetsOnlyDeliveredLibraryFiles) {
  AddRow(u"L1", 1, u"F1", u"", u"");
  execute(u"UPDATE LIBRARYDOCS SET STATUS = ' o ' WHERE FILEID = 'F1'");
  Info().put(u"Remote", Variant(true));
  Steps().GetAttachmentsFromPlugin();
  std::string message;
  EXPECT_EQ(EngineCode([&] { Steps().DownloadAttachments(); }, &message), 537);
  EXPECT_EQ(message,
            "The Sales Library file \"price list.pdf\" has been ordered, but has not been "
            "delivered.");
}

// A name from the database or the server is refused before anything is written
// with it; what was fetched before it stays as it was.
TEST_P(JobAttachmentsTest, HostileNamesAreRefused) {
  const std::u16string names[] = {u"..\\..\\x", u"/etc/passwd", u"C:\\x", u"..", u"sub/x"};
  AddRow(u"R1", 0, u"", u"good.txt", u"676F6F64");  // "good"
  for (const std::u16string& name : names) {
    SCOPED_TRACE(utf16ToUtf8(name));
    execute(u"DELETE FROM PLUGINATTACHMENT WHERE PLUGINATTACHID = 'R2'");
    std::u16string quoted;
    for (char16_t c : name) quoted += c == u'\'' ? std::u16string(u"''") : std::u16string(1, c);
    AddRow(u"R2", 0, u"", quoted, u"6576696C");  // "evil"
    engine->DownloadedAttachments().Clear();
    queued.Clear();
    Steps().GetAttachmentsFromPlugin();
    std::string message;
    EXPECT_EQ(EngineCode([&] { Steps().DownloadAttachments(); }, &message), 550);
    EXPECT_NE(message.find("is not a plain file name"), std::string::npos) << message;
    EXPECT_EQ(Downloaded(), std::vector<std::u16string>{u"0|||R1|" + SavedIn() + u"good.txt"});
    EXPECT_EQ(ReadFile(pathFromWide(SavedIn() + u"good.txt")), "good");
  }
  const fs::path temp = pathFromWide(TempFolder());
  EXPECT_FALSE(fs::exists(temp.parent_path().parent_path() / "x"));
  // Each run wrote the good file alone, in a folder of its own.
  for (const auto& entry : fs::recursive_directory_iterator(temp)) {
    if (!entry.is_directory()) {
      EXPECT_EQ(entry.path().filename(), "good.txt");
    }
  }

  // A library file whose name leads out of the library is never read nor written.
  execute(u"DELETE FROM PLUGINATTACHMENT");
  execute(
      u"INSERT INTO LIBRARYDOCS (DIRID, FILEID, FILENAME) VALUES ('D1', 'F2', "
      u"'..\\..\\escape.pdf')");
  AddRow(u"L2", 1, u"F2", u"", u"");
  engine->DownloadedAttachments().Clear();
  queued.Clear();
  Steps().GetAttachmentsFromPlugin();
  std::string message;
  EXPECT_EQ(EngineCode([&] { Steps().DownloadAttachments(); }, &message), 537);
  EXPECT_NE(message.find("lies outside the library folder"), std::string::npos) << message;
  EXPECT_TRUE(Downloaded().empty());
  EXPECT_EQ(ReadFile(m_folder / "escape.pdf"), "not a library file");
}

// The local copies are written only inside the user's library folder, even where a
// link in it leads elsewhere.
TEST_P(JobAttachmentsTest, DeliveredFileIsNotWrittenThroughALink) {
  if (!http()) GTEST_SKIP() << "the native transport reads the library in place";
  AddRow(u"L1", 1, u"F1", u"", u"");
  const fs::path outside = m_folder / "outside";
  fs::create_directories(outside);
  fs::create_directories(pathFromWide(LocalLibrary()));
  fs::create_directory_symlink(outside, pathFromWide(LocalLibrary() + u"Brochures"));
  Steps().GetAttachmentsFromPlugin();
  std::string message;
  EXPECT_EQ(EngineCode([&] { Steps().DownloadAttachments(); }, &message), 537);
  EXPECT_NE(message.find("lies outside its library folder"), std::string::npos) << message;
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(Downloaded().empty());
}

TEST_P(JobAttachmentsTest, EditInfosSharingAttachmentsGetTheirLocalFiles) {
  AddRow(u"R1", 0, u"", u"terms.txt", u"7465726D73");
  Info().put(u"EditAfter", Variant(true));
  const auto shared = Attachment(atRegularAttachment, u"", u"terms.txt", u"", u"R1");
  const auto sameLowerCase = Attachment(atRegularAttachment, u"", u"terms.txt", u"", u"r1");
  const auto brief = Attachment(atTempAttachment, u"", wideFromPath(m_brief), u"", u"");
  const auto library =
      Attachment(atLibraryAttachment, u"F1", u"price list.pdf", u"\\Brochures", u"");
  const auto infos = Collection({EditInfo({shared, brief}), EditInfo({sameLowerCase, library})});
  Steps({}, infos).DownloadAttachments();
  EXPECT_EQ(queued.Count(), 3);
  EXPECT_EQ(shared->props[u"FileName"].toString(), SavedIn() + u"terms.txt");
  EXPECT_EQ(sameLowerCase->props[u"FileName"].toString(), SavedIn() + u"terms.txt");
  EXPECT_EQ(brief->props[u"FileName"].toString(), wideFromPath(m_brief));
  EXPECT_EQ(library->props[u"FileName"].toString(),
            engine->DownloadedAttachments().GetItem(2).FullyQualifiedPathAndFileName);

  // An attachment that was not fetched stops the job, naming it.
  engine->DownloadedAttachments().Clear();
  queued.Clear();
  const auto missing =
      Attachment(atTempAttachment, u"", wideFromPath(m_folder / "gone.doc"), u"", u"");
  std::string message;
  EXPECT_EQ(EngineCode([&] { Steps({}, Collection({EditInfo({missing})})).DownloadAttachments(); },
                       &message),
            550);
  EXPECT_NE(message.find("gone.doc; PluginAttachID: ; FileID: ; Type: 2)"), std::string::npos)
      << message;
}

// Two jobs of one user may save template files of the same name at the same time:
// each job keeps its own copy under the file's own name, the name its message shows,
// and the job's clean-up removes the copies with their folders.
TEST_P(JobAttachmentsTest, JobsOfOneUserKeepTheirOwnCopiesOfAFileOfTheSameName) {
  AddRow(u"R1", 0, u"", u"terms.txt", u"7465726D73");  // "terms"
  Steps().GetAttachmentsFromPlugin();
  Steps().DownloadAttachments();
  execute(u"UPDATE PLUGINATTACHMENT SET DATA = X'6E6577' WHERE PLUGINATTACHID = 'R1'");  // "new"
  queued.Clear();
  Steps().DownloadAttachments();
  ASSERT_EQ(engine->DownloadedAttachments().Count(), 2);
  const fs::path first =
      pathFromWide(engine->DownloadedAttachments().GetItem(0).FullyQualifiedPathAndFileName);
  const fs::path second =
      pathFromWide(engine->DownloadedAttachments().GetItem(1).FullyQualifiedPathAndFileName);
  EXPECT_NE(first, second);
  for (const fs::path& file : {first, second}) {
    EXPECT_EQ(file.filename(), "terms.txt");
    EXPECT_EQ(file.parent_path().parent_path(), pathFromWide(TempFolder()).parent_path());
  }
  EXPECT_EQ(ReadFile(first), "terms");
  EXPECT_EQ(ReadFile(second), "new");

  TJobCleanup(*engine).CleanUpFiles();
  for (const fs::path& file : {first, second}) EXPECT_FALSE(fs::exists(file.parent_path()));
}

// Two template files of one name are two attachments: each is sent with its own
// bytes under the name its message shows, and the clean-up removes both.
TEST_P(JobAttachmentsTest, TwoTemplateFilesOfOneNameKeepTheirOwnBytes) {
  AddRow(u"R1", 0, u"", u"terms.txt", u"6F6E65");  // "one"
  AddRow(u"R2", 0, u"", u"terms.txt", u"74776F");  // "two"
  Steps().GetAttachmentsFromPlugin();
  Steps().DownloadAttachments();
  ASSERT_EQ(engine->DownloadedAttachments().Count(), 2);
  std::vector<fs::path> files;
  for (int i = 0; i < 2; ++i)
    files.push_back(
        pathFromWide(engine->DownloadedAttachments().GetItem(i).FullyQualifiedPathAndFileName));
  EXPECT_NE(files[0], files[1]);
  EXPECT_EQ(files[0].filename(), "terms.txt");
  EXPECT_EQ(files[1].filename(), "terms.txt");
  EXPECT_EQ(ReadFile(files[0]), "one");
  EXPECT_EQ(ReadFile(files[1]), "two");

  TJobCleanup(*engine).CleanUpFiles();
  for (const fs::path& file : files) EXPECT_FALSE(fs::exists(file.parent_path())) << file;
}

INSTANTIATE_TEST_SUITE_P(Transports, JobAttachmentsTest, ::testing::ValuesIn(test::kTransports),
                         test::nameOfTransport);

// The document alone decides, without the database: what the caller of
// MergeFromPluginEx may hand over, and a document that keeps its own list.
class DocumentAttachmentsTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterDocumentLibrary();
    m_folder = qdx::test::makeTempDir("document-attachments");
    document = NewEmailDocument(m_folder);
  }
  void TearDown() override {
    fs::remove_all(m_folder);
    EngineTest::TearDown();
  }
  TJobAttachments Steps(ComPtr<IDispatch> pluginAttachments, bool fromPlugin) {
    TJobAttachmentsInput input;
    input.Engine = engine.get();
    input.Data = []() -> TEngineDataAccess& { throw std::logic_error("no database here"); };
    input.Document = document.toDispatch();
    input.PluginAttachments = std::move(pluginAttachments);
    input.Queued = &queued;
    input.FromPlugin = fromPlugin;
    return TJobAttachments(std::move(input));
  }

  fs::path m_folder;
  Variant document;
  TQueuedAttachments queued;
};

TEST_F(DocumentAttachmentsTest, OwnListKeptAndOtherOutputsLeftAlone) {
  const LateBound info(LateBound(document).get(u"MailMergeInformation"));
  LateBound(document).call(u"AddAttachment", {Variant(2), Variant(u""), Variant(u"/tmp/own.doc"),
                                              Variant(u""), Variant(u"")});
  info.put(u"OverrideAttachments", Variant(true));
  Steps({}, false).GetAttachmentsFromPlugin();
  EXPECT_EQ(DocumentList(document), std::vector<std::u16string>{u"2||/tmp/own.doc||"});

  const auto library =
      Collection({Attachment(atLibraryAttachment, u"F1", u"price list.pdf", u"", u"")});
  info.put(u"OverrideAttachments", Variant(false));
  info.put(u"OutputTo", Variant(static_cast<int>(docw::otFile)));
  Steps(library, true).GetAttachmentsFromPlugin();  // not an e-mail: nothing happens
  EXPECT_EQ(DocumentList(document).size(), 1u);
}

TEST(QueuedAttachments, FindMatchesByTheKeyOfEachType) {
  const fs::path folder = qdx::test::makeTempDir("queued");
  std::ofstream(folder / "a.txt") << "a";
  TQueuedAttachments list;
  TQueuedAttachment& regular = list.Add();
  regular.PluginAttachID = u"R1";
  TQueuedAttachment& library = list.Add();
  library.Type_ = atLibraryAttachment;
  library.FileID = u"F1";
  TQueuedAttachment& temp = list.Add();
  temp.Type_ = atTempAttachment;
  temp.FileName = wideFromPath(folder / "a.txt");
  TQueuedAttachment& missing = list.Add();
  missing.Type_ = atTempAttachment;
  missing.FileName = wideFromPath(folder / "gone.txt");
  EXPECT_EQ(list.Find(u"", u"r1", atRegularAttachment, u""), &regular);
  EXPECT_EQ(list.Find(u"R1", u"", atLibraryAttachment, u""), nullptr);
  EXPECT_EQ(list.Find(u"f1", u"", atLibraryAttachment, u""), &library);
  EXPECT_EQ(list.Find(u"", u"", atTempAttachment, wideFromPath(folder / "a.txt")), &temp);
  // Two files that do not exist are not the same file.
  EXPECT_EQ(list.Find(u"", u"", atTempAttachment, wideFromPath(folder / "other.txt")), nullptr);
  EXPECT_EQ(list.Find(u"F1", u"R1", 7, u""), nullptr);
  EXPECT_TRUE(list.HasLibraryAttachments());
  fs::remove_all(folder);
}

ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// A job starts with nothing queued or downloaded, and keeps no caller's files after
// it ends: a later job of the same engine attaches only its own.
TEST_F(DocumentAttachmentsTest, LaterJobStartsWithEmptyLists) {
  engine->put_MergeSilently(VARIANT_TRUE);
  engine->QueuedAttachments().Add().FileName = u"/tmp/first.doc";
  engine->DownloadedAttachments().Add().FullyQualifiedPathAndFileName = u"/tmp/first.doc";
  Variant notADocument(u"job.qmd");
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(engine->Merge(&notADocument, &result), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_EQ(engine->QueuedAttachments().Count(), 0);
  EXPECT_EQ(engine->DownloadedAttachments().Count(), 0);

  const auto files = Collection({});
  const ULONG before = References(files.get());
  EXPECT_EQ(
      engine->MergeFromPluginEx(Bstr(u"PNONE0000001").get(), enginew::mmEmail, Bstr(u"C1").get(),
                                Bstr(u"").get(), Bstr(u"").get(), files.get(), &result),
      S_OK);
  EXPECT_EQ(References(files.get()), before);
}

}  // namespace
}  // namespace qdx::engine
