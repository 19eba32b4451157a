// The merge log: its bytes against the documented layout, entry shapes, the error
// count and the open and header rules.
#include "shared/mail_merge_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "platform/com/ole_error.h"
#include "tests/common/test_support.h"
#include "tests/common/unprivileged.h"

namespace qdx {
namespace {

namespace fs = std::filesystem;

class MailMergeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = *currentFormatSettings();
    TFormatSettings settings;
    settings.ShortDateFormat = u"yyyy/mm/dd";
    settings.DateSeparator = u'-';
    settings.LongTimeFormat = u"hh:nn:ss";
    setFormatSettings(settings);
    m_folder = test::makeTempDir("mmlog");
  }
  void TearDown() override { setFormatSettings(m_saved); }

  // The file decoded two bytes a character, low byte first, with every date and time
  // replaced by <DT>.
  std::string decoded(const fs::path& file) {
    const std::string bytes = test::readFile(file);
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
    static const std::regex dateTime(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    return std::regex_replace(utf16ToUtf8(text), dateTime, "<DT>");
  }

  TFormatSettings m_saved;
  fs::path m_folder;
};

TEST_F(MailMergeLogTest, HeaderAndEntriesFollowTheLayout) {
  const fs::path file = m_folder / "new" / "deeper" / "Mail Merge (ADMIN) job.log";
  TMailMergeLog log;
  ASSERT_TRUE(log.OpenLog(utf8ToUtf16(file.string())));
  EXPECT_TRUE(log.WriteHeader(u"{JOB-1}", u"Admin", u"Letter \u00C4"));
  EXPECT_TRUE(log.LogMessage(u"  line one\nline two\rline three\r\n \r\n"));
  EXPECT_TRUE(log.LogError(u"Bad thing", u"TEngine.Merge"));
  EXPECT_TRUE(log.LogUpdateBatchError(u"Save", u"Key violation", 7, u"help.chm", -12, 3604,
                                      u"Provider", u"23000"));
  EXPECT_TRUE(log.LogException(std::make_exception_ptr(
      EOleSysError("Unspecified error", static_cast<HRESULT>(0x80004005)))));
  EXPECT_TRUE(log.LogException(std::make_exception_ptr(
      EOleException(u"Denied", static_cast<HRESULT>(0x80070005), u"Word.Application", u"", 0))));
  EXPECT_TRUE(log.LogException(std::make_exception_ptr(EMailMergeLogError(u"plain"))));
  EXPECT_TRUE(log.LogMessage(u""));
  EXPECT_FALSE(log.LogException(std::make_exception_ptr(42)));
  EXPECT_EQ(log.ErrorCount(), 6);
  log.CloseLog();
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(log.LogFileName(), u"");

  const std::string bar(80, '=');
  const std::string golden = bar + "\r\n" + std::string(25, ' ') + "Ombrex CRM Mail Merge Log\r\n" +
                             bar +
                             "\r\n"
                             "JobID: {JOB-1}\r\n"
                             "Date/Time: <DT>\r\n"
                             "User: Admin\r\n"
                             "Template: Letter \xC3\x84\r\n" +
                             bar +
                             "\r\n"
                             "[Message - <DT>]\r\n"
                             // Only the whole entry is trimmed: the body's first blanks stay.
                             "  line one\r\nline two\r\nline three\r\n" +
                             bar +
                             "\r\n"
                             "[Error - <DT>]\r\n"
                             "Message: Bad thing\r\n"
                             "Procedure: TEngine.Merge\r\n" +
                             bar +
                             "\r\n"
                             "[UpdateBatch Error - <DT>]\r\n"
                             "Procedure: Save\r\n"
                             "Description: Key violation\r\n"
                             "HelpContext: 7\r\n"
                             "HelpFile: help.chm\r\n"
                             "NativeError: -12\r\n"
                             "Number: 3604\r\n"
                             "Source: Provider\r\n"
                             "SQLState: 23000\r\n" +
                             bar +
                             "\r\n"
                             "[Exception - <DT>]\r\n"
                             "Message: Unspecified error\r\n"
                             "Class: EOleSysError\r\n"
                             "ErrorCode: -2147467259\r\n" +
                             bar +
                             "\r\n"
                             "[Exception - <DT>]\r\n"
                             "Message: Denied\r\n"
                             "Class: EOleException\r\n"
                             "ErrorCode: -2147024891\r\n"
                             "Source: Word.Application\r\n" +
                             bar +
                             "\r\n"
                             "[Exception - <DT>]\r\n"
                             "Message: plain\r\n"
                             "Class: EMailMergeLogError\r\n" +
                             bar +
                             "\r\n"
                             "[Message - <DT>]\r\n";
  EXPECT_EQ(decoded(file), golden);
  // Little-endian code units, no byte-order mark: the file starts with "=" as 3D 00.
  const std::string bytes = test::readFile(file);
  EXPECT_EQ(bytes.substr(0, 4), std::string("=\0=\0", 4));

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(MailMergeLogTest, OpenAndHeaderRules) {
  test::alsoRunUnprivileged();
  TMailMergeLog log;
  try {
    log.OpenLog(u"");
    FAIL();
  } catch (const EMailMergeLogError& e) {
    EXPECT_EQ(e.WideMessage(), u"The ALogFileName passed to OpenLog has not been defined.");
  }
  EXPECT_THROW(log.LogMessage(u"closed"), EMailMergeLogError);

  // An existing read-only log is made writable and appended to.
  const fs::path file = m_folder / "existing.log";
  test::writeFile(file, std::string("x\0", 2));
  ::chmod(file.c_str(), 0444);
  const WideString name = utf8ToUtf16(file.string());
  ASSERT_TRUE(log.OpenLog(name));
  try {
    log.OpenLog(name);
    FAIL();
  } catch (const ETextLogError& e) {
    EXPECT_EQ(e.WideMessage(), u"The log \"" + name +
                                   u"\" is already open. The first log must be closed before the "
                                   u"second can be opened.");
  }
  try {
    log.WriteHeader(u"J", u"U", u"T");
    FAIL();
  } catch (const EMailMergeLogError& e) {
    EXPECT_EQ(e.WideMessage(), u"The log header has already been added to \"" + name + u"\".");
  }
  EXPECT_TRUE(log.WriteEntry(u"y", false));
  log.CloseLog();
  EXPECT_EQ(test::readFile(file), std::string("x\0y\0\r\0\n\0", 8));

  // A second writer is kept out while the log is open.
  TMailMergeLog first;
  TMailMergeLog second;
  ASSERT_TRUE(first.OpenLog(name));
  try {
    second.OpenLog(name);
    FAIL();
  } catch (const ETextLogError& e) {
    EXPECT_EQ(e.WideMessage(),
              u"Unable to open \"" + name + u"\". The file may be open by another process.");
  }
  EXPECT_FALSE(second.IsOpen());
  first.CloseLog();

  // A folder that cannot be made.
  test::writeFile(m_folder / "plainfile", "x");
  const WideString below = utf8ToUtf16((m_folder / "plainfile" / "sub" / "a.log").string());
  try {
    log.OpenLog(below);
    FAIL();
  } catch (const EMailMergeLogError& e) {
    EXPECT_EQ(e.WideMessage(), u"Unable to create the directory \"" +
                                   utf8ToUtf16((m_folder / "plainfile" / "sub").string()) + u"\".");
  }
  EXPECT_FALSE(log.IsOpen());

  // A link in the log's place is not followed.
  const fs::path target = m_folder / "target";
  test::writeFile(target, "");
  fs::create_symlink(target, m_folder / "link.log");
  EXPECT_THROW(log.OpenLog(utf8ToUtf16((m_folder / "link.log").string())), ETextLogError);
  EXPECT_EQ(test::readFile(target), "");

  // A folder in the log's place is refused, and keeps its mode.
  const fs::path folder = m_folder / "folder.log";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  EXPECT_THROW(log.OpenLog(utf8ToUtf16(folder.string())), ETextLogError);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}

}  // namespace
}  // namespace qdx
