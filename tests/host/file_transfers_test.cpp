// The sales-library files and mail-merge attachments transfers over both transports
// against one CRM database and one library folder: files are found, read in place or
// downloaded, and a file outside the library or attachment folder is refused.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "shared/mail_merge_attachments_transfer.h"
#include "shared/record_transfers.h"
#include "shared/sales_library_files_transfer.h"
#include "shared/transfer_util.h"
#include "tests/host/transfer_fixture.h"

namespace qdx {
namespace {

using test::kTransports;
using test::nameOf;
using test::Transport;

void writeText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string textOf(const BinaryData& data) {
  const std::vector<std::uint8_t> bytes = data.bytes();
  return {bytes.begin(), bytes.end()};
}

class FileTransfersTest : public test::TransfersTest {
 protected:
  std::vector<std::string> serverArguments() override {
    m_library = m_folder / "library";
    m_attachments = m_folder / "attachments";
    std::filesystem::create_directories(m_attachments);
    writeText(m_library / "brochures" / "a.txt", "alpha");
    writeText(m_library / "brochures" / "b.txt", "beta");
    writeText(m_folder / "secret.txt", "not for callers");
    return {"--library", m_library.string(), "--attachments", m_attachments.string()};
  }

  void SetUp() override {
    test::TransfersTest::SetUp();
    auto connection = ado::Connection::create();
    connection->Open(connectionString());
    for (const char* sql : {
             "INSERT INTO LIBRARYDIRS (DIRID, DIRNAME, FULLPATH) VALUES ('DIR1', 'Brochures', "
             "'\\brochures')",
             "INSERT INTO LIBRARYDIRS (DIRID, DIRNAME, FULLPATH) VALUES ('DIR2', 'Up', '..')",
             "INSERT INTO LIBRARYDOCS (FILEID, DIRID, FILENAME, DESCRIPTION, EXPIRES, FILESIZE) "
             "VALUES ('F1', 'DIR1', 'a.txt', 'Alpha', 'T', 5)",
             "INSERT INTO LIBRARYDOCS (FILEID, DIRID, FILENAME, EXPIRES) VALUES ('F2', 'DIR1', "
             "'missing.txt', 'F')",
             "INSERT INTO LIBRARYDOCS (FILEID, DIRID, FILENAME) VALUES ('F3', 'DIR1', "
             "'../../secret.txt')",
             "INSERT INTO LIBRARYDOCS (FILEID, DIRID, FILENAME) VALUES ('F4', 'DIR2', "
             "'secret.txt')",
         })
      connection->Execute(ansiToWide(sql));
  }

  std::u16string libraryFile(const char* name) const {
    return wideFromPath(m_library / "brochures" / name);
  }

  std::filesystem::path m_library;
  std::filesystem::path m_attachments;
};

TEST_P(FileTransfersTest, LibraryFilesByIDAreReadInPlaceOrDownloaded) {
  enum Outcome { InPlace, Downloaded, Missing, Outside, Unmatched };
  struct Case {
    const char* fileId;
    Outcome native;  // the library is this computer's: read in place
    Outcome http;    // the caller is elsewhere: the server sends the content
  } cases[] = {
      {"F1", InPlace, Downloaded}, {"F2", Missing, Missing},       {"F3", Outside, Outside},
      {"F4", Outside, Outside},    {"nope", Unmatched, Unmatched},
  };
  for (Transport transport : kTransports) {
    run<THTTPSalesLibraryFilesTransfer, TNativeSalesLibraryFilesTransfer>(
        transport,
        [&](TSalesLibraryFilesPayload& p) {
          p.LibraryPath = wideFromPath(m_library);
          p.WebClientLibraryPath = u"/srv/library";
          for (const Case& c : cases) p.SalesLibraryFiles.Add().FileID = c.fileId;
        },
        [&](TSalesLibraryFilesPayload& p) {
          ASSERT_EQ(p.SalesLibraryFiles.count(), 5);
          for (int i = 0; i < 5; ++i) {
            const TSalesLibraryFile& f = p.SalesLibraryFiles.GetItem(i);
            const Outcome outcome =
                transport == Transport::Native ? cases[i].native : cases[i].http;
            SCOPED_TRACE(cases[i].fileId);
            EXPECT_EQ(f.Processed, outcome != Unmatched);
            EXPECT_EQ(f.Found, outcome == InPlace || outcome == Downloaded);
            EXPECT_EQ(f.UseLocalFile, outcome == InPlace);
            EXPECT_EQ(f.LocalPath,
                      outcome == InPlace || (outcome == Missing && transport == Transport::Native));
            EXPECT_EQ(f.Downloaded, outcome == Downloaded);
            EXPECT_EQ(textOf(f.Data), outcome == Downloaded ? "alpha" : "");
            if (outcome == Outside) {
              EXPECT_EQ(f.ErrorCode, -4);
              EXPECT_NE(f.DownloadError.find(u"outside the library folder"), std::u16string::npos);
            }
            if (outcome == Missing && transport == Transport::Http) {
              EXPECT_EQ(f.ErrorCode, ENOENT);
              EXPECT_FALSE(f.DownloadError.empty());
            }
          }
          const TSalesLibraryFile& first = p.SalesLibraryFiles.GetItem(0);
          EXPECT_EQ(first.FullyQualifiedServerPath, libraryFile("a.txt"));
          EXPECT_EQ(first.Description, u"Alpha");
          EXPECT_EQ(first.Path, u"\\brochures");
          EXPECT_TRUE(first.Expires);
          EXPECT_FALSE(p.SalesLibraryFiles.GetItem(1).Expires);
          if (transport == Transport::Http) {
            EXPECT_EQ(first.ServerModifiedDate, GetFileDateTime(libraryFile("a.txt")));
          }
        });
  }
}

TEST_P(FileTransfersTest, LibraryFilesByPathStayInsideTheLibrary) {
  for (Transport transport : kTransports) {
    run<THTTPSalesLibraryFilesTransfer, TNativeSalesLibraryFilesTransfer>(
        transport,
        [&](TSalesLibraryFilesPayload& p) {
          p.LibraryPath = wideFromPath(m_library);
          p.WebClientLibraryPath = u"/srv/library";
          p.TransferType = ttSalesLibrary;
          p.SalesLibraryFiles.Add().FullyQualifiedServerPath = libraryFile("b.txt");
          p.SalesLibraryFiles.Add().FullyQualifiedServerPath = libraryFile("../../secret.txt");
          p.SalesLibraryFiles.Add();
          // A cached copy as new as the library's: used, and not sent again.
          TSalesLibraryFile& cached = p.SalesLibraryFiles.Add();
          cached.FullyQualifiedServerPath = libraryFile("a.txt");
          cached.FullyQualifiedLocalPath = u"/home/user/cache/a.txt";
          cached.LocalModifiedDate = GetFileDateTime(libraryFile("a.txt"));
        },
        [&](TSalesLibraryFilesPayload& p) {
          ASSERT_EQ(p.SalesLibraryFiles.count(), 4);
          const bool http = transport == Transport::Http;
          const TSalesLibraryFile& inside = p.SalesLibraryFiles.GetItem(0);
          EXPECT_TRUE(inside.Found);
          EXPECT_EQ(textOf(inside.Data), http ? "beta" : "");
          const TSalesLibraryFile& outside = p.SalesLibraryFiles.GetItem(1);
          EXPECT_FALSE(outside.Found);
          EXPECT_TRUE(outside.Data.empty());
          EXPECT_EQ(outside.ErrorCode, -4);
          const TSalesLibraryFile& none = p.SalesLibraryFiles.GetItem(2);
          EXPECT_EQ(none.ErrorCode, -3);
          EXPECT_EQ(none.DownloadError, u"The FullyQualifiedServerPath was undefined.");
          const TSalesLibraryFile& cached = p.SalesLibraryFiles.GetItem(3);
          EXPECT_TRUE(cached.UseLocalFile);
          EXPECT_TRUE(cached.Found);
          EXPECT_FALSE(cached.Downloaded);
          EXPECT_TRUE(cached.Data.empty());
        });
  }
}

// A FIFO planted in the library (no writer ever comes) is refused on its item at
// once instead of holding a server thread in open() for good.
TEST_P(FileTransfersTest, ANonRegularLibraryFileIsRefusedWithoutWaiting) {
  const auto fifo = m_library / "brochures" / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  THTTPSalesLibraryFilesTransfer transfer;
  std::vector<std::string> errors;
  m_server.prepare(transfer, errors);
  transfer.Payload.LibraryPath = wideFromPath(m_library);
  transfer.Payload.WebClientLibraryPath = u"/srv/library";
  transfer.Payload.TransferType = ttSalesLibrary;
  transfer.Payload.SalesLibraryFiles.Add().FullyQualifiedServerPath = libraryFile("pipe.txt");
  transfer.Payload.SalesLibraryFiles.Add().FullyQualifiedServerPath = libraryFile("a.txt");
  test::executeAndWait(transfer);
  ASSERT_TRUE(errors.empty()) << errors.front();
  const TSalesLibraryFile& pipe = transfer.Payload.SalesLibraryFiles.GetItem(0);
  EXPECT_FALSE(pipe.Downloaded);
  EXPECT_EQ(pipe.ErrorCode, ENXIO);
  EXPECT_TRUE(pipe.Data.empty());
  EXPECT_EQ(textOf(transfer.Payload.SalesLibraryFiles.GetItem(1).Data), "alpha");
}

TEST_P(FileTransfersTest, LibraryTransfersCheckTheirPathsFirst) {
  TNativeSalesLibraryFilesTransfer native;
  native.SetConnectionString(connectionString());
  bool began = false;
  native.OnTransferBegin = [&](TTransfer*) { began = true; };
  EXPECT_THROW(native.Execute(), ETransferError);
  EXPECT_FALSE(began);
  native.Payload.LibraryPath = wideFromPath(m_folder / "no such folder");
  try {
    native.Execute();
    ADD_FAILURE() << "no error";
  } catch (const ETransferError& e) {
    EXPECT_EQ(e.message().rfind("The Library path \"", 0), 0u) << e.message();
  }
  // A run refused for its paths is not complete, even after one that was.
  THTTPSalesLibraryFilesTransfer http;
  std::vector<std::string> errors;
  m_server.prepare(http, errors);
  http.Payload.LibraryPath = wideFromPath(m_library);
  http.Payload.WebClientLibraryPath = u"/srv/library";
  http.Payload.TransferType = ttSalesLibrary;
  http.Payload.SalesLibraryFiles.Add().FullyQualifiedServerPath = libraryFile("a.txt");
  test::executeAndWait(http);
  ASSERT_TRUE(errors.empty()) << errors.front();
  ASSERT_TRUE(http.ProcessingComplete());
  http.Payload.WebClientLibraryPath.clear();
  try {
    http.Execute();
    ADD_FAILURE() << "no error";
  } catch (const ETransferError& e) {
    EXPECT_EQ(e.message(), library_msg::kNoWebClientLibraryPath);
  }
  EXPECT_FALSE(http.ProcessingComplete());
}

TEST_P(FileTransfersTest, AttachmentsAreStoredOnlyInsideTheAttachmentFolder) {
  THTTPMailMergeAttachmentsTransfer http;
  std::vector<std::string> errors;
  m_server.prepare(http, errors);
  http.Payload.JobID = u"JOB1";
  const char16_t* names[] = {u"letter.docx", u"../escape.txt", u""};
  for (const char16_t* name : names) {
    TMailMergeAttachment& a = http.Payload.MailMergeAttachments.Add();
    a.DestinationFileName = name;
    a.OriginalFileName = u"original.docx";
    a.Data = BinaryData({'D', 'O', 'C'});
  }
  test::executeAndWait(http);
  ASSERT_TRUE(errors.empty()) << errors.front();
  const TMailMergeAttachments& items = http.Payload.MailMergeAttachments;
  ASSERT_EQ(items.count(), 3);
  EXPECT_TRUE(items.GetItem(0).Saved);
  EXPECT_TRUE(items.GetItem(0).Copied);
  EXPECT_EQ(items.GetItem(0).ErrorCode, 0);
  std::ifstream stored(m_attachments / "letter.docx", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "DOC");
  for (int i : {1, 2}) {
    EXPECT_FALSE(items.GetItem(i).Saved) << i;
    EXPECT_NE(items.GetItem(i).ErrorCode, 0) << i;
    EXPECT_FALSE(items.GetItem(i).ErrorMessage.empty()) << i;
  }
  EXPECT_FALSE(std::filesystem::exists(m_folder / "escape.txt"));

  // Natively the engine copies the documents itself: the items stay as they are.
  TNativeMailMergeAttachmentsTransfer native;
  native.Payload.MailMergeAttachments.Add().DestinationFileName = u"x.docx";
  int events = 0;
  native.OnTransferBegin = [&](TTransfer*) { ++events; };
  native.OnTransferComplete = [&](TTransfer*) { ++events; };
  native.Execute();
  EXPECT_EQ(events, 2);
  EXPECT_FALSE(native.Payload.MailMergeAttachments.GetItem(0).Saved);
  EXPECT_FALSE(std::filesystem::exists(m_attachments / "x.docx"));
}

// The store is shared by every server and job: a document whose name is taken (by
// another job's, or one sent twice) is stored under a free name, which the answer
// gives in the caller's own terms; the document already there is never replaced.
TEST_P(FileTransfersTest, AnAttachmentWhoseNameIsTakenGetsAFreeNameAndReplacesNothing) {
  writeText(m_attachments / "Mail Merge" / "U1 (x)" / "letter.doc", "another job's");
  // Made by this server's user and closed to others, whatever the umask was.
  std::filesystem::permissions(m_attachments / "Mail Merge" / "U1 (x)",
                               std::filesystem::perms(0755));
  THTTPMailMergeAttachmentsTransfer http;
  std::vector<std::string> errors;
  m_server.prepare(http, errors);
  http.Payload.JobID = u"JOB1";
  http.Payload.AttachmentPath = u"/client/store";
  for (const char* content : {"first", "second"}) {
    TMailMergeAttachment& a = http.Payload.MailMergeAttachments.Add();
    a.DestinationFileName = u"/client/store/Mail Merge/U1 (x)/letter.doc";
    a.OriginalFileName = u"merged.doc";
    a.Data = BinaryData(std::vector<std::uint8_t>(content, content + std::strlen(content)));
  }
  test::executeAndWait(http);
  ASSERT_TRUE(errors.empty()) << errors.front();
  const TMailMergeAttachments& items = http.Payload.MailMergeAttachments;
  ASSERT_EQ(items.count(), 2);
  const std::filesystem::path folder = m_attachments / "Mail Merge" / "U1 (x)";
  const std::pair<const char*, const char*> stored[] = {{"letter (2).doc", "first"},
                                                        {"letter (3).doc", "second"}};
  for (int i = 0; i < 2; ++i) {
    const TMailMergeAttachment& item = items.GetItem(i);
    EXPECT_TRUE(item.Copied) << i << " " << utf16ToUtf8(item.ErrorMessage);
    EXPECT_EQ(utf16ToUtf8(item.DestinationFileName),
              std::string("/client/store/Mail Merge/U1 (x)/") + stored[i].first);
    std::ifstream file(folder / stored[i].first, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), stored[i].second);
  }
  std::ifstream kept(folder / "letter.doc", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "another job's");
}

// A job folder's name is predictable: one planted under it by another user (open to
// all), a link there, or that and every numbered name after it, never receives a
// letter: the server stores the job's letters in one folder of its own under the next
// free name (a random one past the numbers), and the answer names it.
TEST_P(FileTransfersTest, APlantedJobFolderReceivesNoLetter) {
  namespace fs = std::filesystem;
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const fs::path elsewhere = m_folder / "elsewhere";
  fs::create_directories(elsewhere);
  const std::string asked = "U1 (12-18-2026 11.40.31 AM) 7";
  for (const std::string_view planted :
       {"another user's folder", "a link", "a link and every numbered name"}) {
    SCOPED_TRACE(planted);
    // Only root can give a folder to another user.
    if (planted == "another user's folder" && ::geteuid() != 0) continue;
    const fs::path merge = m_attachments / "Mail Merge";
    fs::remove_all(merge);
    fs::create_directories(merge);
    const fs::path at = merge / asked;
    if (planted == "another user's folder") {
      fs::create_directory(at);
      ASSERT_EQ(::chown(at.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      fs::permissions(at, fs::perms(0777));
    } else {
      fs::create_directory_symlink(elsewhere, at);
    }
    const bool everyNumber = planted == "a link and every numbered name";
    for (int n = 2; everyNumber && n < 1000; ++n)
      fs::create_directory_symlink(elsewhere, merge / (asked + " (" + std::to_string(n) + ")"));
    THTTPMailMergeAttachmentsTransfer http;
    std::vector<std::string> errors;
    m_server.prepare(http, errors);
    http.Payload.JobID = u"7";
    http.Payload.AttachmentPath = u"/client/store";
    for (const char* name : {"a.doc", "b.doc"}) {
      TMailMergeAttachment& a = http.Payload.MailMergeAttachments.Add();
      a.DestinationFileName =
          u"/client/store/Mail Merge/" + utf8ToUtf16(asked) + u"/" + utf8ToUtf16(name);
      a.OriginalFileName = u"merged.doc";
      a.Data = BinaryData({'D', 'O', 'C'});
    }
    test::executeAndWait(http);
    ASSERT_TRUE(errors.empty()) << errors.front();
    const TMailMergeAttachments& items = http.Payload.MailMergeAttachments;
    ASSERT_EQ(items.count(), 2);
    std::string folder;  // the one the server made, as the answer names it
    for (int i = 0; i < 2; ++i) {
      const TMailMergeAttachment& item = items.GetItem(i);
      ASSERT_TRUE(item.Copied) << utf16ToUtf8(item.ErrorMessage);
      const fs::path answered = pathFromWide(item.DestinationFileName);
      EXPECT_EQ(answered.filename(), i == 0 ? "a.doc" : "b.doc");
      EXPECT_EQ(answered.parent_path().parent_path(), "/client/store/Mail Merge");
      if (i == 0) folder = answered.parent_path().filename();
      EXPECT_EQ(answered.parent_path().filename(), folder);  // both in one folder
      EXPECT_TRUE(fs::is_regular_file(merge / folder / answered.filename()));
    }
    if (everyNumber) {
      EXPECT_EQ(folder.back(), '}') << folder;
    } else {
      EXPECT_EQ(folder, asked + " (2)");
    }
    EXPECT_TRUE(isFreeFolderNameOf(folder, asked)) << folder;
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

// A document the store refuses is reported to the caller by the caller's own name of it
// and the reason, never by the server's folders, which go to the server's log.
TEST_P(FileTransfersTest, AStoreFailureNamesTheReasonToTheCallerAndTheServersPathToTheLog) {
  std::filesystem::remove_all(m_attachments);  // gone since the server started
  THTTPMailMergeAttachmentsTransfer http;
  std::vector<std::string> errors;
  m_server.prepare(http, errors);
  http.Payload.JobID = u"JOB1";
  http.Payload.AttachmentPath = u"/client/store";
  TMailMergeAttachment& a = http.Payload.MailMergeAttachments.Add();
  a.DestinationFileName = u"/client/store/Mail Merge/U1 (x)/Письмо.doc";
  a.OriginalFileName = u"merged.doc";
  a.Data = BinaryData({'D', 'O', 'C'});
  test::executeAndWait(http);
  ASSERT_TRUE(errors.empty()) << errors.front();
  const TMailMergeAttachment& item = http.Payload.MailMergeAttachments.GetItem(0);
  EXPECT_FALSE(item.Saved);
  EXPECT_EQ(item.ErrorCode, ENOENT);
  EXPECT_EQ(utf16ToUtf8(item.ErrorMessage),
            "The file \"/client/store/Mail Merge/U1 (x)/Письмо.doc\" could not be stored on the "
            "server: No such file or directory.");
  std::string log;
  EXPECT_TRUE(test::waitUntil([&] {
    log = test::readFile(m_server.logFile());
    return log.find(" failed-items=1 ") != std::string::npos;
  })) << log;
  EXPECT_NE(log.find(": item 0 not stored: Cannot open \"" + m_attachments.string()),
            std::string::npos)
      << log;
}

// A refused ATTACHMENT row takes out of the store only the letter the server stored
// for that very row, named as it stored it, and only when the row was refused alone.
// Anyone holding the session may send rows and have them refused (a key already
// taken will do): none removes another job's letter that a row names, by any spelling
// of its name, nor one stored for another row, nor a job's log.
TEST_P(FileTransfersTest, ARefusedRowRemovesOnlyTheLetterStoredForIt) {
  namespace fs = std::filesystem;
  const std::u16string job = u"Mail Merge/U1 (12-18-2026 11.40.31 AM) 7/";
  const std::u16string log = u"Mail Merge (U1) 12-18-2026 11.40.31 AM.log";
  const fs::path folder = m_attachments / "Mail Merge" / "U1 (12-18-2026 11.40.31 AM) 7";
  // A job's upload: the letters of rows A1, A2 and A3, and its log.
  THTTPMailMergeAttachmentsTransfer upload;
  std::vector<std::string> errors;
  m_server.prepare(upload, errors);
  upload.Payload.JobID = u"7";
  upload.Payload.UserID = u"U1";
  upload.Payload.AttachmentPath = u"/client/store";
  for (const auto& [key, name] : std::vector<std::pair<std::string, std::u16string>>{
           {"A1", u"Letter1.doc"}, {"A2", u"Letter2.doc"}, {"A3", u"Letter3.doc"}, {"", log}}) {
    TMailMergeAttachment& item = upload.Payload.MailMergeAttachments.Add();
    item.AttachID = key;
    item.DestinationFileName = u"/client/store/" + job + name;
    item.OriginalFileName = u"merged.doc";
    item.Data = BinaryData({'D', 'O', 'C'});
  }
  test::executeAndWait(upload);
  ASSERT_TRUE(errors.empty()) << errors.front();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(upload.Payload.MailMergeAttachments.GetItem(i).Copied);

  // Each request inserts ATTACHMENT rows of (key, FILENAME) as user U1; true when
  // they went in.
  const auto insert = [&](const std::vector<std::pair<std::u16string, std::u16string>>& rows) {
    auto connection = ado::Connection::create();
    connection->Open(connectionString());
    auto rs = ado::Recordset::create();
    rs->Open(u"SELECT * FROM ATTACHMENT WHERE 1=2", connection, ado::adOpenStatic,
             ado::adLockBatchOptimistic);
    for (const auto& [key, name] : rows)
      rs->AddNew({u"ATTACHID", u"FILENAME", u"USERID"},
                 {Variant(key), Variant(name), Variant(u"U1")});
    rs->Update();
    rs->putActiveConnection(nullptr);
    THTTPInsertsTransfer request;
    std::vector<std::string> failures;
    m_server.prepare(request, failures);
    TInsert& item = request.Payload.Inserts.Add();
    item.MainTable = "ATTACHMENT";
    item.SetRecordset(rs);
    test::executeAndWait(request);
    EXPECT_TRUE(failures.empty()) << failures.front();
    return request.Payload.Inserts.GetItem(0).Committed;
  };
  // The job's first row goes in; the others are still to come.
  ASSERT_TRUE(insert({{u"A1", job + u"Letter1.doc"}}));
  const std::u16string doubled = u"Mail Merge//U1 (12-18-2026 11.40.31 AM) 7/";
  const std::vector<std::vector<std::pair<std::u16string, std::u16string>>> probes = {
      {{u"A1", doubled + u"Letter1.doc"}},
      {{u"A1", u"Mail Merge/./U1 (12-18-2026 11.40.31 AM) 7/Letter1.doc"}},
      {{u"A1", u"Mail Merge/x/../U1 (12-18-2026 11.40.31 AM) 7/Letter1.doc"}},
      {{u"A1", u"./" + job + u"Letter1.doc"}},
      {{u"A1", job + u"Letter1.doc"}},  // its row names it
      {{u"A1", job + u"Letter2.doc"}},  // stored for another row
      {{u"A1", doubled + u"Letter2.doc"}},
      {{u"A1", job + log}},
      {{u"A1", doubled + log}},
      {{u"A1", job + u"Letter2.doc/"}},
      // Refused together: which row the database refused is not known.
      {{u"A2", job + u"Letter2.doc"}, {u"A1", job + u"Letter3.doc"}},
  };
  for (const auto& probe : probes) {
    SCOPED_TRACE(utf16ToUtf8(probe.front().second));
    EXPECT_FALSE(insert(probe));
    for (const char16_t* name : {u"Letter1.doc", u"Letter2.doc", u"Letter3.doc", log.c_str()})
      EXPECT_TRUE(fs::exists(folder / pathFromWide(name))) << utf16ToUtf8(name);
  }
  // The job's own row of A2, refused alone (its key taken here by another row), takes
  // its letter out of the store; the others stay.
  auto connection = ado::Connection::create();
  connection->Open(connectionString());
  connection->Execute(u"INSERT INTO ATTACHMENT (ATTACHID) VALUES ('A2')");
  EXPECT_FALSE(insert({{u"A2", job + u"Letter2.doc"}}));
  EXPECT_FALSE(fs::exists(folder / "Letter2.doc"));
  for (const char16_t* name : {u"Letter1.doc", u"Letter3.doc", log.c_str()})
    EXPECT_TRUE(fs::exists(folder / pathFromWide(name))) << utf16ToUtf8(name);
}

INSTANTIATE_TEST_SUITE_P(Databases, FileTransfersTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

}  // namespace
}  // namespace qdx
