// The path table: defaults under the private root, the administrator's overrides (also
// when the machine's settings are read-only for the user), the "<>" documentation
// values, the Type2/Type4 markers, and the per-user working folders.
#include "shared/path_mgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/files.h"
#include "tests/common/test_support.h"

namespace {

namespace fs = std::filesystem;
using qdx::RegKey;
using qdx::WideString;

constexpr char16_t kOverrides[] = u"Software\\Quendrel\\PathManager";

class PathMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    qdx::FreePathTables();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Quendrel");
  }
  void TearDown() override { qdx::FreePathTables(); }
  static WideString root() { return qdx::utf8ToUtf16(qdx::test::rootDir().string()); }
  static RegKey overrides() { return RegKey::createOrThrow(HKEY_LOCAL_MACHINE, kOverrides); }
  static int qdxreg(const std::string& arguments) {
    return qdx::test::runProgram("qdxreg", arguments);
  }
};

TEST_F(PathMgrTest, EveryNameResolvesUnderTheRoot) {
  const WideString data = root() + u"/data", machine = root() + u"/machine",
                   docs = root() + u"/documents";
  const std::pair<const char16_t*, WideString> expected[] = {
      {u"CommonAppData", machine},
      {u"UserAppData", data},
      {u"PersonalData", docs},
      {u"CommonAppDataBasePath", machine + u"/Quendrel"},
      {u"PersonalDataBasePath", docs + u"/Quendrel"},
      {u"SyncDataBasePath", machine + u"/Quendrel/Sync"},
      {u"SyncOutfilesPath", machine + u"/Quendrel/Sync/Outfiles"},
      {u"SyncInfilesPath", machine + u"/Quendrel/Sync/Infiles"},
      {u"SyncArchivesPath", machine + u"/Quendrel/Sync/Archives"},
      {u"SyncTasksPath", machine + u"/Quendrel/Sync/Tasks"},
      {u"SyncQUEUEFilesPath", machine + u"/Quendrel/Sync/QUEUEFiles"},
      {u"SyncErrorFilesPath", machine + u"/Quendrel/Sync/FailedTrans"},
      {u"SyncRemoteDeployPath", machine + u"/Quendrel/Sync/PortalDeployments"},
      {u"BundlePath", machine + u"/Quendrel/Bundle"},
      {u"IntegrityCheckerPath", machine + u"/Quendrel/Integrity Checker"},
      {u"DocumentsPath", machine + u"/Quendrel/Documents"},
      {u"ReportsCheckoutPath", docs + u"/Quendrel/Reports"},
      {u"ReportsTempPath", docs + u"/Quendrel/Reports/Temp"},
      {u"ReportsRunPath", docs + u"/Quendrel/Reports/Run"},
      {u"CachePath", machine + u"/Quendrel/Cache"},
      {u"LibraryPath", machine + u"/Quendrel/Library"},
      {u"LocalisationPath", u""},
      {u"IntellisyncPath", u"QDXIntellisync"},
      {u"IntellisyncUserPath", u"QDXIntellisync"},
      {u"MailMergeCachePath", data + u"/Quendrel/MailMerge/Cache"},
      {u"MailMergeDataPath", data + u"/Quendrel/MailMerge/Data"},
      {u"MailMergeDebugPath", data + u"/Quendrel/MailMerge/Debug"},
      {u"MailMergeLogPath", data + u"/Quendrel/MailMerge/Log"},
      {u"MailMergeAttachmentsTempPath", data + u"/Quendrel/MailMerge/Temp/Attachments"},
      {u"MailMergeTempPath", data + u"/Quendrel/MailMerge/Temp"},
      {u"MailMergeFaxTempPath", data + u"/Quendrel/MailMerge/Temp/Fax"},
      {u"WebClientLibraryPath", machine + u"/Quendrel/Library"},
      {u"WebClientAttachmentsPath", docs + u"/Quendrel/Attachments"},
  };
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(qdx::GetSystemPathW(name), value) << qdx::utf16ToUtf8(name);
    const bool wideOnly = WideString(name).starts_with(u"Intellisync");
    EXPECT_EQ(qdx::GetSystemPath(qdx::utf16ToUtf8(name)), wideOnly ? "" : qdx::utf16ToUtf8(value))
        << qdx::utf16ToUtf8(name);
  }
  // The install folders: the program's for the wide table, the module's for the ANSI one
  // (the test program itself here, as this code is linked into it).
  const std::string programFolder = qdx::hostProgramPath().parent_path().string();
  EXPECT_EQ(qdx::GetSystemPathW(u"InstallBasePath"), qdx::utf8ToUtf16(programFolder));
  EXPECT_EQ(qdx::GetSystemPath("InstallBasePath"), programFolder);
  EXPECT_EQ(qdx::GetSystemPathW(u"mailmergetemppath"), data + u"/Quendrel/MailMerge/Temp");
  EXPECT_EQ(qdx::GetSystemPathW(u"NoSuchPath"), u"");
  // Without the key nothing is written.
  EXPECT_FALSE(RegKey::exists(HKEY_LOCAL_MACHINE, kOverrides));
}

// A program started by a path relative to the folder it was started in (as a user
// starts ./build/bin/X_tests) finds the same install folders as one started by its
// full path: the case above, run so.
TEST_F(PathMgrTest, AProgramStartedByARelativePathFindsTheSameFolders) {
  const fs::path program = qdx::hostProgramPath();
  const fs::path relative = program.parent_path().filename() / program.filename();
  std::string out;
  EXPECT_EQ(
      qdx::test::runCommand("cd " + qdx::test::quoted(program.parent_path().parent_path()) +
                                " && ./" + qdx::test::quoted(relative) +
                                " --gtest_filter=PathMgrTest.EveryNameResolvesUnderTheRoot 2>&1",
                            &out),
      0)
      << out;
}

TEST_F(PathMgrTest, EmptyKeyGetsTheDefaultsDocumented) {
  overrides();
  qdx::GetSystemPath("LibraryPath");
  std::vector<std::u16string> names =
      RegKey::openOrThrow(HKEY_LOCAL_MACHINE, kOverrides).valueNames();
  EXPECT_EQ(names.size(), 29u);
  EXPECT_THAT(names, testing::Not(testing::Contains(u"UserAppData")));
  EXPECT_THAT(names, testing::Not(testing::Contains(u"SyncRemoteDeployPath")));
  EXPECT_EQ(overrides().readString(u"LibraryPath"), u"<>" + root() + u"/machine/Quendrel/Library");

  qdx::GetSystemPathW(u"LibraryPath");
  names = RegKey::openOrThrow(HKEY_LOCAL_MACHINE, kOverrides).valueNames();
  EXPECT_EQ(names.size(), 31u);
  EXPECT_EQ(overrides().readString(u"IntellisyncUserPath"), u"<>QDXIntellisync");
}

TEST_F(PathMgrTest, OverridesAndMarkers) {
  RegKey key = overrides();
  key.writeString(u"CommonAppData", u"/srv/common/");
  key.writeString(u"ReportsCheckoutPath", u"<>/ignored");
  key.writeString(u"CachePath", u"Type4");
  key.writeString(u"DocumentsPath", u"Type2");
  key.writeString(u"BundlePath", u"type4");
  key.writeString(u"MailMergeLogPath", u"");
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Quendrel")
      .writeString(u"Path", u"/opt/quendrel/");

  EXPECT_EQ(qdx::GetSystemPathW(u"CommonAppData"), u"/srv/common");
  EXPECT_EQ(qdx::GetSystemPathW(u"CommonAppDataBasePath"), u"/srv/common/Quendrel");
  EXPECT_EQ(qdx::GetSystemPathW(u"LibraryPath"), u"/srv/common/Quendrel/Library");
  EXPECT_EQ(qdx::GetSystemPathW(u"ReportsCheckoutPath"), root() + u"/documents/Quendrel/Reports");
  EXPECT_EQ(qdx::GetSystemPathW(u"CachePath"), qdx::GetSystemPathW(u"InstallBasePath"));
  EXPECT_EQ(qdx::GetSystemPathW(u"DocumentsPath"), u"");
  EXPECT_EQ(qdx::GetSystemPathW(u"BundlePath"), u"type4");
  EXPECT_EQ(qdx::GetSystemPathW(u"MailMergeLogPath"), root() + u"/data/Quendrel/MailMerge/Log");
  EXPECT_EQ(qdx::GetSystemPathW(u"LocalisationPath"), u"/opt/quendrel");
  EXPECT_EQ(qdx::GetSystemPathW(u"IntellisyncPath"), u"/opt/quendrel/QDXIntellisync");
  EXPECT_EQ(qdx::GetSystemPath("CommonAppDataBasePath"), "/srv/common/Quendrel");
  // Existing values, the empty one included, are left as they were.
  EXPECT_EQ(key.readString(u"MailMergeLogPath"), u"");
  EXPECT_EQ(key.readString(u"ReportsCheckoutPath"), u"<>/ignored");
}

TEST_F(PathMgrTest, OverrideSetWithQdxregAppliesWhenTheMachineHiveIsReadOnly) {
  ASSERT_EQ(
      qdxreg(R"(add 'HKLM\Software\Quendrel\PathManager' /v MailMergeTempPath /d /srv/mm-temp /f)"),
      0);
  const qdx::test::ScopedEnv readOnly("QDX_REGISTRY_READONLY", "HKLM");
  EXPECT_EQ(qdx::GetSystemPathW(u"MailMergeTempPath"), u"/srv/mm-temp");
  EXPECT_EQ(qdx::GetSystemPath("MailMergeTempPath"), "/srv/mm-temp");
  // The documentation step could not write and changed nothing.
  EXPECT_THAT(RegKey::openOrThrow(HKEY_LOCAL_MACHINE, kOverrides).valueNames(),
              testing::ElementsAre(u"MailMergeTempPath"));
}

TEST_F(PathMgrTest, TableIsReadOncePerLoad) {
  EXPECT_EQ(qdx::GetSystemPathW(u"LibraryPath"), root() + u"/machine/Quendrel/Library");
  overrides().writeString(u"LibraryPath", u"/srv/lib");
  EXPECT_EQ(qdx::GetSystemPathW(u"LibraryPath"), root() + u"/machine/Quendrel/Library");
  qdx::FreePathTables();
  EXPECT_EQ(qdx::GetSystemPathW(u"LibraryPath"), u"/srv/lib");
}

TEST_F(PathMgrTest, NonTextOverrideFailsAndTheNextCallTriesAgain) {
  overrides().writeDword(u"LibraryPath", 7);
  try {
    qdx::GetSystemPathW(u"LibraryPath");
    ADD_FAILURE() << "no exception";
  } catch (const qdx::Exception& e) {
    EXPECT_THAT(e.message(),
                testing::StartsWith("The following error occurred calling PathMgr.Create: "));
  }
  EXPECT_THROW(qdx::GetSystemPath("LibraryPath"), qdx::Exception);
  overrides().deleteValue(u"LibraryPath");
  EXPECT_EQ(qdx::GetSystemPathW(u"LibraryPath"), root() + u"/machine/Quendrel/Library");
}

TEST_F(PathMgrTest, WorkingFoldersAndFileNames) {
  const WideString temp = root() + u"/data/Quendrel/MailMerge/Temp/";
  EXPECT_EQ(qdx::GetMailMergeTempPath(), temp);
  EXPECT_EQ(qdx::GetMailMergeTempPath(u"  ADMIN \t"), temp + u"ADMIN/");
  EXPECT_TRUE(fs::is_directory(qdx::utf16ToUtf8(temp + u"ADMIN")));
  // A sub-folder never leads out of its base.
  EXPECT_EQ(qdx::GetMailMergeTempPath(u"../../etc"), temp + u".._.._etc/");
  EXPECT_EQ(qdx::GetMailMergeTempPath(u".."), temp + u"__/");
  EXPECT_EQ(qdx::AppendSubFolder(u"/base", u"   "), u"/base");
  EXPECT_EQ(qdx::GetWebClientAttachmentsFolder(u"u1"),
            root() + u"/documents/Quendrel/Attachments/u1/");

  const WideString a = qdx::NewTempQmdFileName(u"ADMIN"), b = qdx::NewTempQmdFileName(u"ADMIN");
  EXPECT_NE(a, b);
  EXPECT_THAT(
      qdx::utf16ToUtf8(a),
      testing::MatchesRegex(
          qdx::utf16ToUtf8(temp) +
          "ADMIN/\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.qmd"));
  EXPECT_TRUE(qdx::BuildGUIDFileName(u".dot", u"").ends_with(u".dot"));

  // Type2 leaves no folder: nothing is made at the file system's root, and a user's
  // sub-folder goes under the user's own data folder instead.
  qdx::FreePathTables();
  overrides().writeString(u"MailMergeTempPath", u"Type2");
  overrides().writeString(u"WebClientLibraryPath", u"Type2");
  EXPECT_EQ(qdx::GetMailMergeTempPath(), u"");
  EXPECT_EQ(qdx::GetMailMergeTempPath(u"  "), u"");
  const std::string user = "qdx-user-" + std::to_string(::getpid());
  EXPECT_EQ(qdx::GetMailMergeTempPath(qdx::utf8ToUtf16(user)),
            temp + qdx::utf8ToUtf16(user) + u"/");
  EXPECT_EQ(qdx::NewTempLogFileName(qdx::utf8ToUtf16(user)).rfind(temp, 0), 0u);
  EXPECT_EQ(qdx::GetWebClientLibraryFolder(qdx::utf8ToUtf16(user)),
            root() + u"/data/Quendrel/Library/" + qdx::utf8ToUtf16(user) + u"/");
  std::error_code ec;
  const bool madeAtRoot = fs::exists(fs::path("/") / user, ec);
  if (madeAtRoot) fs::remove(fs::path("/") / user, ec);
  EXPECT_FALSE(madeAtRoot);
}

// A base folder that resolves empty would put the folders made in it at the file
// system's root, shared by every account: they are refused with a message instead.
TEST_F(PathMgrTest, FoldersMadeInAnEmptyBaseAreRefused) {
  RegKey key = overrides();
  key.writeString(u"UserAppData", u"Type2");
  key.writeString(u"CommonAppData", u"Type2");
  key.writeString(u"LibraryPath", u"/srv/lib");
  const std::string refusal =
      "The following error occurred calling PathMgr.GetSystemPath: The folder "
      "\"MailMergeTempPath\" cannot be used: the folder \"UserAppData\" that it is made in is "
      "not set.";
  const std::string user = "qdx-user-" + std::to_string(::getpid());
  try {
    qdx::GetMailMergeTempPath(qdx::utf8ToUtf16(user));
    ADD_FAILURE() << "no exception";
  } catch (const qdx::Exception& e) {
    EXPECT_EQ(e.message(), refusal);
  }
  const fs::path atRoot = fs::path("/Quendrel/MailMerge/Temp") / user;
  std::error_code ec;
  const bool madeAtRoot = fs::exists(atRoot, ec);
  if (madeAtRoot) fs::remove(atRoot, ec);
  EXPECT_FALSE(madeAtRoot);
  EXPECT_THROW(qdx::GetSystemPath("MailMergeDataPath"), qdx::Exception);
  // Refused along a chain of defaults too, and named by the folder that is not set.
  try {
    qdx::GetSystemPathW(u"SyncTasksPath");
    ADD_FAILURE() << "no exception";
  } catch (const qdx::Exception& e) {
    EXPECT_THAT(e.message(), testing::EndsWith("the folder \"CommonAppData\" that it is made in "
                                               "is not set."));
  }
  // The base itself, an override, and folders made elsewhere still resolve.
  EXPECT_EQ(qdx::GetSystemPathW(u"UserAppData"), u"");
  EXPECT_EQ(qdx::GetSystemPathW(u"LibraryPath"), u"/srv/lib");
  EXPECT_EQ(qdx::GetSystemPathW(u"ReportsTempPath"), root() + u"/documents/Quendrel/Reports/Temp");
  // Nothing refused is documented for administrators as a default.
  EXPECT_FALSE(key.valueExists(u"MailMergeTempPath"));
  EXPECT_FALSE(key.valueExists(u"SyncTasksPath"));
  EXPECT_TRUE(key.valueExists(u"ReportsTempPath"));
}

TEST_F(PathMgrTest, ClearingTheCacheKeepsSubFolders) {
  const fs::path cache = qdx::utf16ToUtf8(qdx::GetMailMergeCachePath(u"U1"));
  qdx::test::writeFile(cache / "a.dot", "x");
  qdx::test::writeFile(cache / "b.tmp", "y");
  fs::create_directory(cache / "keep");
  qdx::test::writeFile(cache / "keep" / "inner.txt", "z");
  qdx::ClearMailMergeCacheFolder(u"U1");
  EXPECT_FALSE(fs::exists(cache / "a.dot"));
  EXPECT_FALSE(fs::exists(cache / "b.tmp"));
  EXPECT_TRUE(fs::exists(cache / "keep" / "inner.txt"));
  qdx::ClearMailMergeDebugFolder(u"nobody");  // a folder with nothing in it
}

}  // namespace
