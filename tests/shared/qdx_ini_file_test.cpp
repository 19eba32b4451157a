#include "shared/qdx_ini_file.h"

#include <gtest/gtest.h>

#include "tests/common/test_support.h"

namespace qdx {
namespace {

TEST(QdxIniFile, ReadsSectionsLongerThanTheFirstBuffer) {
  std::string text = "[Big]\n";
  TStringList expected;
  for (int i = 0; i < 1500; ++i) {  // about 30,000 characters of key names
    expected.push_back("Control_Name_Number_" + std::to_string(i));
    text += expected.back() + "=1,2,3,4\n";
  }
  text += "[Small]\nA=1\n";
  const auto path = test::makeTempDir("ini") / "QdxIntForms.qdx";
  test::writeFile(path, text);

  TQdxIniFile ini(path.string());
  TStringList names;
  ini.ReadSection("Big", names);
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(ini.ValueExists("Big", "control_name_number_1499"));  // served by the override
  ini.ReadSection("Small", names);
  EXPECT_EQ(names, TStringList{"A"});
  EXPECT_EQ(ini.ReadString("Big", "Control_Name_Number_7", ""), "1,2,3,4");
}

TEST(QdxIniFile, MissingSectionOrFileGivesAnEmptyList) {
  const auto path = test::makeTempDir("ini") / "a.ini";
  test::writeFile(path, "[A]\nk=v\n");
  TStringList names{"stale"};
  TQdxIniFile(path.string()).ReadSection("B", names);
  EXPECT_TRUE(names.empty());
  names = {"stale"};
  TQdxIniFile((path.parent_path() / "none.ini").string()).ReadSection("A", names);
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace qdx
