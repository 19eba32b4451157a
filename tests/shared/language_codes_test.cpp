// The language-code table: its rows, its orders and the row of the machine's locale,
// which comes from the locale file in the test's private machine folder.
#include "shared/language_codes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/collation.h"
#include "platform/base/root.h"

namespace qdx {
namespace {

std::filesystem::path localeFile() {
  return platformDir(PlatformDir::Machine, CreateFolder::IfMissing) / "locale.conf";
}

void setSystemLocale(const std::string& lang) {
  std::ofstream(localeFile()) << "LANG=" << lang << "\n";
}

TEST(LanguageCodesTest, TheSystemLocaleFindsItsRow) {
  struct Case {
    const char* lang;
    LCID lcid;
    const char16_t* code;  // null: no row
    const char16_t* description;
  } cases[] = {
      {"en_US.UTF-8", 1033, u"en-us", u"English (United States)"},
      {"en_GB.UTF-8", 2057, u"en-gb", u"English (United Kingdom)"},
      {"\"pt_BR.UTF-8\"", 1046, u"pt-br", u"Portuguese (Brazil)"},
      {"ca_ES.UTF-8", 1027, u"ca", u"Catalan"},
      {"hr_HR.UTF-8", 1050, u"hr", u"Croatian"},
      {"ka_GE.UTF-8", 1079, nullptr, nullptr},
      // Two rows carry 1042; in description order "Korean" comes first.
      {"ko_KR.UTF-8", 1042, u"ko", u"Korean"},
  };
  const TLanguageCodes codes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    setSystemLocale(c.lang);
    EXPECT_EQ(GetSystemDefaultLCID(), c.lcid);
    const TLanguageCode* row = codes.FindSystemDefault();
    if (!c.code) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Code, c.code);
    EXPECT_EQ(row->Description, c.description);
  }
}

TEST(LanguageCodesTest, WithoutALocaleFileTheMachineIsUnitedStatesEnglish) {
  std::filesystem::remove(localeFile());  // an earlier test of this process may have set one
  EXPECT_EQ(GetSystemDefaultLCID(), 1033u);
}

TEST(LanguageCodesTest, RowsAndSortKeys) {
  TLanguageCodes codes;
  ASSERT_EQ(codes.Count(), 131);
  // Filled in description order.
  EXPECT_EQ(codes.GetItem(0).Description, u"Afrikaans");
  EXPECT_EQ(codes.GetItem(codes.Count() - 1).Description, u"Zulu");
  int neutral = 0;
  for (int i = 0; i < codes.Count(); ++i) neutral += codes.GetItem(i).ID == 0;
  EXPECT_EQ(neutral, 7);

  codes.Sort(0);
  EXPECT_EQ(codes.GetItem(0).Code, u"af");
  EXPECT_EQ(codes.GetItem(codes.Count() - 1).Code, u"zu");
  for (int i = 1; i < codes.Count(); ++i)
    EXPECT_LE(compareText(codes.GetItem(i - 1).Code, codes.GetItem(i).Code, true), 0) << i;

  // Other keys leave the order alone.
  const WideString first = codes.GetItem(0).Code;
  codes.Sort(2);
  EXPECT_EQ(codes.GetItem(0).Code, first);

  codes.Sort(1);
  EXPECT_EQ(codes.GetItem(0).Description, u"Afrikaans");
  EXPECT_EQ(codes.GetItem(codes.Count() - 1).Description, u"Zulu");

  TLanguageCodes empty = TLanguageCodes::CreateEmpty();
  EXPECT_EQ(empty.Count(), 0);
  TLanguageCode& added = empty.Add(u"xx", u"Test", 1079);
  EXPECT_EQ(added.ID, 1079u);
  EXPECT_EQ(empty.Count(), 1);
}

}  // namespace
}  // namespace qdx
