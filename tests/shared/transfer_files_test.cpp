// The file, folder and variant routines of the transfers that move documents.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "shared/transfer_util.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

TEST(TransferFiles, NetworkAndLocalPathForms) {
  EXPECT_EQ(GetUNCServerName(u"//fileserver/share/docs"), u"fileserver");
  EXPECT_EQ(GetUNCServerName(u"//fileserver"), u"fileserver");
  EXPECT_EQ(GetUNCServerName(u"/home/user/docs"), u"");
  EXPECT_EQ(GetUNCServerName(u"docs"), u"");
  EXPECT_TRUE(IsDrivePath(u"/home/user"));
  EXPECT_FALSE(IsDrivePath(u"/"));
  EXPECT_FALSE(IsDrivePath(u"//fileserver/share"));
  EXPECT_FALSE(IsDrivePath(u"relative/path"));
  const std::string host = GetLocalComputerName();
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host.find('.'), std::string::npos);
  std::string shouted = host;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(IsLocalComputerName(shouted));
  EXPECT_FALSE(IsLocalComputerName(host + "x"));
  const auto folder = test::makeTempDir("unc");
  const std::u16string expanded = ExpandUNCFolder(wideFromPath(folder));
  EXPECT_EQ(expanded, wideFromPath(folder) + u"/");  // a local folder stays as it is
}

TEST(TransferFiles, SizesDatesAndSilentDeletes) {
  const auto folder = test::makeTempDir("files");
  const auto file = folder / "doc.txt";
  std::ofstream(file) << "twelve bytes";
  const std::u16string name = wideFromPath(file);
  EXPECT_EQ(GetFileSizeByName(name), 12);
  EXPECT_EQ(GetFileSizeByName(name + u".missing"), -1);

  // 1 March 2024 10:15:31 local: the file date keeps two-second steps.
  const DATE set = 45352.0 + (10 * 3600 + 15 * 60 + 31) / 86400.0;
  ASSERT_EQ(SetFileDateTime(name, set), 0);
  EXPECT_DOUBLE_EQ(GetFileDateTime(name), 45352.0 + (10 * 3600 + 15 * 60 + 30) / 86400.0);
  EXPECT_THROW(GetFileDateTime(name + u".missing"), EConvertError);
  EXPECT_EQ(SetFileDateTime(name + u".missing", set), ENOENT);

  EXPECT_EQ(ShellDeleteFile(name), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(ShellDeleteFile(name), ENOENT);
}

TEST(TransferFiles, PathsStayInsideTheirFolder) {
  const auto folder = test::makeTempDir("inside");
  std::filesystem::create_directories(folder / "lib" / "sub");
  std::filesystem::create_directory_symlink(folder, folder / "lib" / "up");
  const std::u16string lib = wideFromPath(folder / "lib");
  EXPECT_TRUE(PathLiesInside(lib, lib + u"/sub/file.txt"));
  EXPECT_TRUE(PathLiesInside(lib + u"/", lib + u"/new.txt"));
  EXPECT_FALSE(PathLiesInside(lib, lib));
  EXPECT_FALSE(PathLiesInside(lib, lib + u"/../secret.txt"));
  EXPECT_FALSE(PathLiesInside(lib, lib + u"/sub/../../secret.txt"));
  EXPECT_FALSE(PathLiesInside(lib, lib + u"/up/secret.txt"));  // a link out of the folder
  EXPECT_FALSE(PathLiesInside(lib, lib + u"x/file.txt"));      // a sibling with a longer name
  EXPECT_FALSE(PathLiesInside(u"", lib + u"/file.txt"));
}

TEST(TransferFiles, VarIfNullTakesTheDefaultForNullAndEmpty) {
  EXPECT_EQ(VarIfNull(Variant::null(), Variant(7)).toInt32(), 7);
  EXPECT_EQ(VarIfNull(Variant(), Variant(u"d")).toString(), u"d");
  EXPECT_EQ(VarIfNull(Variant(u"v"), Variant(u"d")).toString(), u"v");
}

}  // namespace
}  // namespace qdx
