#include "ui/framework/mail_merge_ui_options.h"

#include <gtest/gtest.h>

#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "shared/path_mgr.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

constexpr char16_t kKey[] = u"Software\\Quendrel\\MailMerge\\Users\\JSMITH\\Options";
// Quoted for the shell.
const std::string kRegKey = "'HKCU\\Software\\Quendrel\\MailMerge\\Users\\JSMITH\\Options'";

int qdxreg(const std::string& arguments, std::string* output = nullptr) {
  return test::runProgram("qdxreg", arguments, output);
}

TEST(MailMergeUIOptionsTest, FreshUserReadsDefaultsAndGetsTheKey) {
  ASSERT_FALSE(RegKey::exists(HKEY_CURRENT_USER, kKey));
  TMailMergeUIOptions options(u"jsmith");
  EXPECT_EQ(options.UserID(), u"JSMITH");
  EXPECT_TRUE(RegKey::exists(HKEY_CURRENT_USER, kKey));
  EXPECT_TRUE(options.GetEmailSaveCopy());
  EXPECT_FALSE(options.GetAttachDocumentToEachContact());
  EXPECT_FALSE(options.GetCreateAddressLabels());
  EXPECT_FALSE(options.GetEditAfter());
  EXPECT_FALSE(options.GetEditBefore());
  EXPECT_EQ(options.GetFileDirectory(), GetSystemPathW(u"PersonalData"));
  EXPECT_FALSE(options.GetFileDirectory().empty());
  EXPECT_EQ(options.GetPrinter(), u"");
  EXPECT_EQ(options.GetLabelPluginID(), u"");
}

TEST(MailMergeUIOptionsTest, WrittenOptionsAreSeenByQdxregAndReadBack) {
  {
    TMailMergeUIOptions options(u"JSmith");
    options.SetEmailSaveCopy(false);
    options.SetEditBefore(true);
    options.SetCreateAddressLabels(true);
    options.SetFileDirectory(u"/srv/merged letters");
    options.SetPrinter(u"Office Laser");
    options.SetLabelPluginID(u"{LABEL-5160}");
    options.SetPrintLabelPrinter(u"Label Writer");
  }
  std::string out;
  ASSERT_EQ(qdxreg("query " + kRegKey, &out), 0) << out;
  EXPECT_NE(out.find("EmailSaveCopy    REG_DWORD    0x0"), std::string::npos) << out;
  EXPECT_NE(out.find("EditBefore    REG_DWORD    0x1"), std::string::npos) << out;
  EXPECT_NE(out.find("FileDirectory    REG_SZ    /srv/merged letters"), std::string::npos) << out;
  EXPECT_NE(out.find("Printer    REG_SZ    Office Laser"), std::string::npos) << out;

  // Another tool changes them; a lower-case id reads the same key.
  ASSERT_EQ(0, qdxreg("add " + kRegKey + " /v EditAfter /t REG_DWORD /d 1 /f"));
  ASSERT_EQ(0, qdxreg("add " + kRegKey + " /v LabelPrinter /d \"Zebra 2\" /f"));
  TMailMergeUIOptions options(u"jsmith");
  EXPECT_FALSE(options.GetEmailSaveCopy());
  EXPECT_TRUE(options.GetEditBefore());
  EXPECT_TRUE(options.GetCreateAddressLabels());
  EXPECT_TRUE(options.GetEditAfter());
  EXPECT_EQ(options.GetFileDirectory(), u"/srv/merged letters");
  EXPECT_EQ(options.GetPrinter(), u"Office Laser");
  EXPECT_EQ(options.GetLabelPluginID(), u"{LABEL-5160}");
  EXPECT_EQ(options.GetLabelPrinter(), u"Zebra 2");
  EXPECT_EQ(options.GetPrintLabelPrinter(), u"Label Writer");
  EXPECT_EQ(options.GetPrintLabelPluginID(), u"");
}

TEST(MailMergeUIOptionsTest, BooleansCountOnlyTheLowestByte) {
  const std::pair<const char*, bool> cases[] = {{"0", false},     {"1", true},
                                                {"256", false},   {"257", true},
                                                {"0x100", false}, {"0xFFFFFF00", false}};
  TMailMergeUIOptions options(u"jsmith");
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored);
    ASSERT_EQ(0, qdxreg("add " + kRegKey + " /v EmailSaveCopy /t REG_DWORD /d " + stored + " /f"));
    ASSERT_EQ(0, qdxreg("add " + kRegKey + " /v EditAfter /t REG_DWORD /d " + stored + " /f"));
    EXPECT_EQ(options.GetEmailSaveCopy(), expected);
    EXPECT_EQ(options.GetEditAfter(), expected);
  }
}

TEST(MailMergeUIOptionsTest, ErrorsOfCreationAndOfStoredTypes) {
  try {
    TMailMergeUIOptions options(u"");
    FAIL() << "created without a user id";
  } catch (const EMailMergeUIOptionsError& e) {
    EXPECT_EQ(e.WideMessage(), u"The UserID is undefined in MailMergeUIOptions.Create().");
  }
  TMailMergeUIOptions options(u"jsmith");
  ASSERT_EQ(0, qdxreg("add " + kRegKey + " /v EditBefore /d yes /f"));
  ASSERT_EQ(0, qdxreg("add " + kRegKey + " /v Printer /t REG_DWORD /d 1 /f"));
  EXPECT_THROW(options.GetEditBefore(), RegistryError);
  EXPECT_THROW(options.GetPrinter(), RegistryError);
}

}  // namespace
}  // namespace qdx
