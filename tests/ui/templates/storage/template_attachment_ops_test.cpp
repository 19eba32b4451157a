// The template manager's attachment operations on the sample database, directly and
// through qdxwebserver: loading with checksums, saving with new keys and a failed
// save, the local files of stored and library attachments, names from the database or
// a server that would leave their folders, and the clean-up of unchanged copies.
#include "ui/templates/storage/template_attachment_ops.h"

#include <fcntl.h>

#include <fstream>

#include "platform/base/binary_data.h"
#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "platform/win/files.h"
#include "platform/win/shell_folders.h"
#include "shared/path_mgr.h"
#include "shared/sales_library_files_transfer.h"
#include "shared/wide_string_util.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/framework/crc32.h"
#include "ui/templates/storage/template_items.h"

namespace qdx {
namespace {

using test::Transport;

const std::string kAgenda = "Agenda\r\n1. Welcome\r\n2. Our offer\r\n3. Next steps\r\n";

class TemplateAttachmentOps : public test::TemplatesData {
 protected:
  struct Session {
    std::shared_ptr<TMMDataMgr> manager = std::make_shared<TMMDataMgr>();
    TCookies cookies = sessionCookies();
    TTemplateAttachmentEnv env;
  };

  // A manager and the operations' environment as the template manager sets them up.
  static std::unique_ptr<Session> session(Transport transport) {
    auto s = std::make_unique<Session>();
    TMMDataMgr& m = *s->manager;
    const bool native = transport == Transport::Native;
    m.SetTransportType(native ? ttNative : ttHTTP);
    m.SetConnectionStr(native ? crmdb::connectionStringFor(*s_file) : s_server->url());
    m.SetCookies(&s->cookies);
    m.SetUserID(utf8ToUtf16(crmdb::kSampleUserId));
    TTemplateAttachmentEnv& env = s->env;
    env.Manager = &m;
    env.UserID = AnsiToWide(crmdb::kSampleUserId);
    env.NewRecordKey = [&m](TIDType kind) {
      return AnsiToWide(m.GetNewKeys(1, kind)->GetItem(0).UniqueKeys.GetItem(0).Key);
    };
    env.TransportType = m.TransportType();
    env.ConnectionString =
        native ? crmdb::connectionStringFor(*s_file) : WideString(s_server->url());
    env.LibraryPath = wideFromPath(*s_library);
    env.Cookies = &s->cookies;
    env.WaitSleep = test::quickWaitSleep();
    return s;
  }

  static WideString templateId(const char16_t* name) {
    return scalar(u"SELECT PLUGINID FROM PLUGIN WHERE NAME = '" + std::u16string(name) + u"'");
  }

  static void exec(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    connection->Execute(sql);
  }

  static std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
    const auto file = makeTempDir("attach") / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  static std::string read(const WideString& file) {
    std::ifstream in(pathFromWide(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static std::filesystem::path makeTempDir(const char* name) { return test::makeTempDir(name); }
};

TEST_F(TemplateAttachmentOps, LoadsLibraryFilesFirstThenStoredFilesWithTheirChecksums) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    auto s = session(transport);
    TTemplateAttachments attachments;
    attachments.Add().FileName = u"left over";
    LoadAttachments(s->env, templateId(u"Account E-mail"), attachments);
    ASSERT_EQ(attachments.Count(), 2);
    const TTemplateAttachmentItem& library = attachments.GetItem(0);
    EXPECT_EQ(library.AttachmentType_, atLibraryAttachment);
    EXPECT_EQ(library.FileName, u"Read Me.txt");
    EXPECT_FALSE(library.FileID.empty());
    EXPECT_EQ(library.FullPath, u"");
    const TTemplateAttachmentItem& stored = attachments.GetItem(1);
    EXPECT_EQ(stored.AttachmentType_, atRegularAttachment);
    EXPECT_EQ(stored.FileName, u"Meeting agenda.txt");
    EXPECT_EQ(stored.FileSize, static_cast<int>(kAgenda.size()));
    EXPECT_EQ(stored.CRC32, BufferCRC32(kAgenda.data(), kAgenda.size()));
    EXPECT_EQ(stored.PluginID, templateId(u"Account E-mail"));

    // An id is a value of the statement, never a part of it.
    LoadAttachments(s->env, u"x' OR '1' = '1", attachments);
    EXPECT_EQ(attachments.Count(), 0);
  }
}

TEST_F(TemplateAttachmentOps, SavesNewRowsWithNewKeysDeletesRemovedOnesAndStopsAtAMissingFile) {
  const auto file = writeFile("Price list.txt", "prices\n");
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    const WideString plugin = u"TSAVE" + AnsiToWide(nameOf(transport));
    exec(u"INSERT INTO PLUGINATTACHMENT (PLUGINATTACHID, PLUGINID, TYPE, FILENAME) VALUES ('OLD" +
         plugin + u"', '" + plugin + u"', 0, 'old.txt')");
    auto s = session(transport);
    s->env.SelectedPluginID = plugin;
    TTemplateAttachments attachments;
    LoadAttachments(s->env, plugin, attachments);
    ASSERT_EQ(attachments.Count(), 1);
    attachments.GetItem(0).Deleted = true;
    TTemplateAttachmentItem& neverStored = attachments.Add();
    neverStored.Deleted = true;
    TTemplateAttachmentItem& added = attachments.Add();
    added.FileName = wideFromPath(file);
    added.FileSize = 7;
    TTemplateAttachmentItem& library = attachments.Add();
    library.AttachmentType_ = atLibraryAttachment;
    library.FileName = u"Read Me.txt";
    library.FileID = u"BQDX10000001";
    library.FileSize = 77;

    SaveAttachments(s->env, attachments);
    ASSERT_EQ(attachments.Count(), 2);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM PLUGINATTACHMENT WHERE PLUGINID = '" + plugin + u"'"),
              u"2");
    const WideString key = attachments.GetItem(0).PLUGINATTACHID;
    ASSERT_FALSE(key.empty());
    EXPECT_NE(key, attachments.GetItem(1).PLUGINATTACHID);
    const std::u16string row = u" FROM PLUGINATTACHMENT WHERE PLUGINATTACHID = '" + key + u"'";
    EXPECT_EQ(scalar(u"SELECT FILENAME || '|' || USERID || '|' || TYPE || '|' || FILESIZE" + row),
              u"Price list.txt|UQDX10000001|0|7");
    EXPECT_EQ(scalar(u"SELECT CAST(DATA AS TEXT)" + row), u"prices\n");
    EXPECT_EQ(scalar(u"SELECT CRC32" + row),
              AnsiToWide(std::to_string(FileCRC32(wideFromPath(file)))));
    EXPECT_EQ(
        scalar(u"SELECT FILEID || '|' || TYPE FROM PLUGINATTACHMENT WHERE PLUGINATTACHID = '" +
               attachments.GetItem(1).PLUGINATTACHID + u"'"),
        u"BQDX10000001|1");

    // A file gone before saving: the rows before it stay, none is written for it.
    TTemplateAttachmentItem& before = attachments.Add();
    before.FileName = wideFromPath(file);
    TTemplateAttachmentItem& gone = attachments.Add();
    gone.FileName = wideFromPath(file.parent_path() / "gone.txt");
    try {
      SaveAttachments(s->env, attachments);
      ADD_FAILURE() << "no error";
    } catch (const ETemplateError& e) {
      EXPECT_EQ(e.WideMessage(), u"Error attaching file: File " + gone.FileName + u" not found.");
    }
    EXPECT_FALSE(before.PLUGINATTACHID.empty());
    EXPECT_TRUE(gone.PLUGINATTACHID.empty());
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM PLUGINATTACHMENT WHERE PLUGINID = '" + plugin + u"'"),
              u"3");
  }
}

TEST_F(TemplateAttachmentOps, StoredFilesAreCopiedIntoTheUsersFolderUnderTheirNamePartOnly) {
  const WideString plugin = u"TCOPY";
  exec(
      u"INSERT INTO PLUGINATTACHMENT (PLUGINATTACHID, PLUGINID, TYPE, FILENAME, DATA, CRC32) "
      u"VALUES ('CLIMB', 'TCOPY', 0, '../../climbed.txt', X'6869', 0), "
      u"('ROOTED', 'TCOPY', 0, '/etc/passwd', X'6869', 0), "
      u"('DOTS', 'TCOPY', 0, '..', X'6869', 0)");
  const WideString folder =
      WideIncludeTrailingPathDelimiter(GetMailMergeTempPath(AnsiToWide(crmdb::kSampleUserId)));
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    auto s = session(transport);
    TTemplateAttachments attachments;
    LoadAttachments(s->env, plugin, attachments);
    ASSERT_EQ(attachments.Count(), 3);
    EXPECT_EQ(GetAttachmentFile(s->env, attachments.GetItem(0)),
              folder + u"Attachments/CLIMB/climbed.txt");
    EXPECT_EQ(GetAttachmentFile(s->env, attachments.GetItem(1)),
              folder + u"Attachments/ROOTED/passwd");
    EXPECT_EQ(read(folder + u"Attachments/ROOTED/passwd"), "hi");
    EXPECT_THROW(GetAttachmentFile(s->env, attachments.GetItem(2)), ETemplateError);

    TTemplateAttachments agenda;
    LoadAttachments(s->env, templateId(u"Account E-mail"), agenda);
    TTemplateAttachmentItem& stored = agenda.GetItem(1);
    const WideString copy = GetAttachmentFile(s->env, stored);
    EXPECT_EQ(copy, folder + u"Attachments/" + stored.PLUGINATTACHID + u"/Meeting agenda.txt");
    EXPECT_EQ(read(copy), kAgenda);
    // A row that is gone: the user is told, and there is no file.
    stored.TempFileName.clear();
    stored.PLUGINATTACHID = u"NOSUCHROW";
    prompt_script::clear();
    EXPECT_EQ(GetAttachmentFile(s->env, stored), u"");
    EXPECT_EQ(boxes(),
              std::vector<std::u16string>{u"The attachment was not found in the database."});
  }
}

// Two templates may each store a file of one name: each opens its own bytes, also
// when it is opened again after the other; a key that is no plain name names no folder.
TEST_F(TemplateAttachmentOps, StoredFilesOfOneNameInTwoTemplatesKeepTheirOwnBytes) {
  exec(
      u"INSERT INTO PLUGINATTACHMENT (PLUGINATTACHID, PLUGINID, TYPE, FILENAME, DATA, CRC32) "
      u"VALUES ('SAMEA', 'TSAMEA', 0, 'price list.txt', X'4141', 0), "
      u"('SAMEB', 'TSAMEB', 0, 'price list.txt', X'4242', 0), "
      u"('../UP', 'TSAMEC', 0, 'price list.txt', X'4343', 0)");
  auto s = session(Transport::Native);
  TTemplateAttachments first, second, climbing;
  LoadAttachments(s->env, u"TSAMEA", first);
  LoadAttachments(s->env, u"TSAMEB", second);
  LoadAttachments(s->env, u"TSAMEC", climbing);
  ASSERT_EQ(first.Count(), 1);
  ASSERT_EQ(second.Count(), 1);
  const WideString a = GetAttachmentFile(s->env, first.GetItem(0));
  const WideString b = GetAttachmentFile(s->env, second.GetItem(0));
  EXPECT_NE(a, b);
  EXPECT_EQ(WideExtractFileName(a), u"price list.txt");
  EXPECT_EQ(read(GetAttachmentFile(s->env, first.GetItem(0))), "AA");
  EXPECT_EQ(read(GetAttachmentFile(s->env, second.GetItem(0))), "BB");
  ASSERT_EQ(climbing.Count(), 1);
  EXPECT_THROW(GetAttachmentFile(s->env, climbing.GetItem(0)), ETemplateError);
}

TEST_F(TemplateAttachmentOps, UnchangedCopiesAreClearedAndChangedOnesKept) {
  auto s = session(Transport::Native);
  TTemplateItems items;
  TTemplateItem& item = items.Add();
  LoadAttachments(s->env, templateId(u"Account E-mail"), item.Attachments);
  TTemplateAttachmentItem& stored = item.Attachments.GetItem(1);
  const WideString copy = GetAttachmentFile(s->env, stored);
  item.CacheFileName = wideFromPath(writeFile("cache.dot", "x"));
  ClearCachedFiles(items, s->env.UserID);
  EXPECT_FALSE(WideFileExists(copy));
  EXPECT_FALSE(WideDirectoryExists(WideExtractFilePath(copy)));  // the copy's own folder
  EXPECT_FALSE(WideFileExists(item.CacheFileName));

  stored.TempFileName.clear();
  GetAttachmentFile(s->env, stored);
  std::ofstream(pathFromWide(copy), std::ios::app) << "my notes";
  ClearCachedFiles(items, s->env.UserID);
  EXPECT_TRUE(WideFileExists(copy));
}

// Only copies the window wrote itself go: an empty file the user attached from disk
// has the checksum 0 of an attachment read from a row, yet it is the user's own.
TEST_F(TemplateAttachmentOps, OnlyCopiesTheWindowWroteAreCleared) {
  auto s = session(Transport::Native);
  TTemplateItems items;
  TTemplateItem& item = items.Add();
  LoadAttachments(s->env, templateId(u"Account E-mail"), item.Attachments);
  const WideString copy = GetAttachmentFile(s->env, item.Attachments.GetItem(1));
  TTemplateAttachmentItem& fromDisk = item.Attachments.Add();
  fromDisk.FileName = fromDisk.TempFileName = wideFromPath(writeFile("empty notes.txt", ""));
  fromDisk.FileSize = 0;
  ClearCachedFiles(items, s->env.UserID);
  EXPECT_FALSE(WideFileExists(copy));
  EXPECT_TRUE(WideFileExists(fromDisk.TempFileName));
}

// A merged file the host names may be removed only inside the temporary folder and
// the user's own scratch folder, links and ".." resolved: the rest of the user's data
// folder holds the mail store, the fax spool and the sample database.
TEST_F(TemplateAttachmentOps, OnlyMergedFilesInTheScratchFoldersAreDisposable) {
  namespace fs = std::filesystem;
  const WideString user = AnsiToWide(crmdb::kSampleUserId);
  const fs::path own = pathFromWide(GetMailMergeTempPath(user));
  const fs::path other = pathFromWide(GetMailMergeTempPath(u"UQDX10000002"));
  const fs::path data = shellFolderPath(ShellFolder::UserAppData, CreateFolder::IfMissing);
  for (const fs::path& folder : {own, other}) fs::create_directories(folder);
  const auto file = [](const fs::path& path) {
    std::ofstream(path) << "x";
    return path;
  };
  const fs::path link = tempFolder() / "merged-link.docx";
  fs::remove(link);
  fs::create_symlink(file(data / "mail store.db"), link);
  const struct {
    const char* what;
    fs::path path;
    WideString user;
    bool disposable;
  } cases[] = {
      {"temporary folder", file(tempFolder() / "merged.docx"), user, true},
      {"own scratch folder", file(own / "merged.docx"), user, true},
      {"other user's folder", file(other / "merged.docx"), user, false},
      {"data folder", data / "mail store.db", user, false},
      {"climbs out by ..", own / ".." / ".." / "mail store.db", user, false},
      {"link out of the temporary folder", link, user, false},
      {"no user: temporary folder only", own / "merged.docx", u"", false},
      {"a user id that climbs", own / ".." / "merged.docx", u"..", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsDisposableMergedFile(wideFromPath(c.path), c.user), c.disposable);
  }
  // The folders are the process's: the next case finds them as this one did.
  for (const fs::path& made : {link, tempFolder() / "merged.docx", own / "merged.docx",
                               other / "merged.docx", data / "mail store.db"})
    fs::remove(made);
}

TEST_F(TemplateAttachmentOps, LibraryFilesComeThroughTheTransferOverBothTransports) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    auto s = session(transport);
    TTemplateAttachments attachments;
    LoadAttachments(s->env, templateId(u"Account E-mail"), attachments);
    TTemplateAttachmentItem& library = attachments.GetItem(0);
    const WideString file = GetAttachmentFile(s->env, library);
    EXPECT_EQ(library.TempFileName, file);
    EXPECT_EQ(read(file), crmdb::sampleLibraryFiles().front().content);
    // Natively the library's own file; over HTTP a copy in the user's library folder.
    const WideString root = transport == Transport::Http
                                ? GetWebClientLibraryFolder(AnsiToWide(crmdb::kSampleUserId))
                                : wideFromPath(*s_library);
    EXPECT_EQ(file, WideIncludeTrailingPathDelimiter(root) + u"Read Me.txt");

    // A document row that climbs out of the library is not fetched.
    library.FileName = u"../../crm.db";
    exec(u"UPDATE LIBRARYDOCS SET FILENAME = '../../crm.db' WHERE FILEID = '" + library.FileID +
         u"'");
    EXPECT_THROW(GetLibraryAttachmentFile(s->env, library), ETemplateError);
    exec(u"UPDATE LIBRARYDOCS SET FILENAME = 'Read Me.txt' WHERE FILEID = '" + library.FileID +
         u"'");
  }
}

// Answers a server might give: every name that would leave its folder is refused.
TEST_F(TemplateAttachmentOps, LibraryAnswersThatLeaveTheirFoldersAreRefused) {
  auto s = session(Transport::Http);
  const WideString web = GetWebClientLibraryFolder(AnsiToWide(crmdb::kSampleUserId));
  const WideString root = WideIncludeTrailingPathDelimiter(web);
  struct Case {
    const char* name;
    std::function<void(TSalesLibraryFile&)> answer;
    WideString file;  // empty: refused
  };
  const auto downloaded = [](const char16_t* path, const char16_t* name) {
    return [=](TSalesLibraryFile& f) {
      f.Downloaded = true;
      f.Path = path;
      f.FileName = name;
      f.Data = BinaryData({'o', 'k'});
    };
  };
  const Case cases[] = {
      {"a folder of the library", downloaded(u"/Brochures", u"a.txt"), root + u"Brochures/a.txt"},
      {"a climbing folder", downloaded(u"../x", u"a.txt"), {}},
      {"a climbing folder, deeper", downloaded(u"Brochures/../../x", u"a.txt"), {}},
      {"a rooted name keeps its name part", downloaded(u"", u"/etc/passwd"), root + u"passwd"},
      {"a name of two dots", downloaded(u"", u".."), {}},
      {"the library's own file outside it",
       [](TSalesLibraryFile& f) {
         f.LocalPath = f.UseLocalFile = true;
         f.FullyQualifiedServerPath = u"/etc/passwd";
       },
       {}},
      {"a local copy outside the user's folder",
       [](TSalesLibraryFile& f) {
         f.UseLocalFile = true;
         f.FullyQualifiedLocalPath = u"/etc/passwd";
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSalesLibraryFile file;
    c.answer(file);
    if (c.file.empty()) {
      EXPECT_THROW(LibraryAnswerFile(s->env, file, root, web), ETemplateError);
    } else {
      EXPECT_EQ(LibraryAnswerFile(s->env, file, root, web), c.file);
      EXPECT_EQ(read(c.file), "ok");
      EXPECT_TRUE(file.Data.empty());
    }
  }
  EXPECT_FALSE(std::filesystem::exists("/etc/x"));
}

// A download whose bytes cannot be read fails with the file's name and leaves the copy
// that was there, whole.
TEST_F(TemplateAttachmentOps, AFailedDownloadKeepsTheCopyItWouldHaveReplaced) {
  auto s = session(Transport::Http);
  const WideString root =
      WideIncludeTrailingPathDelimiter(GetWebClientLibraryFolder(AnsiToWide(crmdb::kSampleUserId)));
  const WideString copy = root + u"Brochures/a.txt";
  std::filesystem::create_directories(pathFromWide(copy).parent_path());
  std::ofstream(pathFromWide(copy), std::ios::binary) << "the copy before";
  // The answer's bytes in a file that ends before them.
  const std::filesystem::path spooled = writeFile("answer.bin", "ok");
  auto fd = std::make_shared<const UniqueFd>(::open(spooled.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd->valid());
  TSalesLibraryFile file;
  file.Downloaded = true;
  file.Path = u"/Brochures";
  file.FileName = u"a.txt";
  file.Data = BinaryData(fd, 0, 100);
  try {
    LibraryAnswerFile(s->env, file, root, root);
    ADD_FAILURE() << "a download that cannot be read was saved";
  } catch (const ETemplateError& e) {
    EXPECT_NE(e.WideMessage().find(copy), WideString::npos) << utf16ToUtf8(e.WideMessage());
  }
  EXPECT_EQ(read(copy), "the copy before");
}

}  // namespace
}  // namespace qdx
