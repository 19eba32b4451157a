#include "shared/scrambler.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"

namespace qdx {
namespace {

// Golden values worked out by hand from the documented rule
// c = ((prev + b) mod 255) XOR keybyte, prev starting at the seed.
struct Vector {
  std::string text;
  std::string key;
  unsigned char seed;
  std::string scrambled;
};

const Vector kVectors[] = {
    {"AB", "KVTRWB", 0x10, "101A0A"},
    {"", "KVTRWB", 0x7F, "7F"},
    {"x", kBuiltInCookieKey, 0xA5, "A565"},
    {std::string(1, '\x01'), "A", 0xFF, "FF40"},  // (255 + 1) mod 255 = 1
    {"AAA", "AB", 0x00, "00000305"},              // a key shorter than the text restarts
};

TEST(Scrambler, WideTextsKeepTheAnsiFormAndCarryEveryOtherScriptAsUtf8) {
  // What older readers unscramble: the ANSI bytes, unchanged for a text they could hold.
  const std::u16string cafe = u"Data Source=/srv/Caf\u00E9/crm.db";
  EXPECT_EQ(CryptString(wideToAnsi(ScrambleWide(cafe, "")), "", false),
            "Data Source=/srv/Caf\xE9/crm.db");
  // A form written before reads back whole.
  EXPECT_EQ(UnscrambleWide(ansiToWide(scrambleWithSeed("Data Source=/srv/Caf\xE9/crm.db",
                                                       defaultScramblerKey(), 3)),
                           ""),
            cafe);
  // Any other script goes as UTF-8 behind its mark, and round-trips.
  const std::u16string lucja =
      u"Data Source=/srv/\u0141ucja/\u0434\u0430\u043D\u043D\u044B\u0435/"
      u"\u738B/crm.db";
  EXPECT_EQ(CryptString(wideToAnsi(ScrambleWide(lucja, "")), "", false),
            "\xEF\xBB\xBF" + utf16ToUtf8(lucja));
  for (const std::u16string& text :
       {cafe, lucja, std::u16string(), std::u16string(u"Smile \U0001F600")})
    EXPECT_EQ(UnscrambleWide(ScrambleWide(text, "KEY"), "KEY"), text);
}

TEST(Scrambler, MatchesTheFixedVectorsBothWays) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(scrambleWithSeed(v.text, v.key, v.seed), v.scrambled) << v.text;
    EXPECT_EQ(CryptString(v.scrambled, v.key, false), v.text) << v.scrambled;
  }
}

TEST(Scrambler, ModulusQuirkTurnsZeroIntoTwoFiftyFive) {
  // Byte 0 and byte 255 scramble alike; both come back as 255.
  EXPECT_EQ(scrambleWithSeed(std::string(1, '\0'), "A", 0), "0041");
  EXPECT_EQ(scrambleWithSeed(std::string(1, '\xFF'), "A", 0), "0041");
  EXPECT_EQ(CryptString("0041", "A", false), std::string(1, '\xFF'));
}

TEST(Scrambler, NewSeedEachTimeAndEveryByteButZeroRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::set<std::string> outputs;
  for (int k = 0; k < 20; ++k) {
    const std::string s = CryptString(all, "", true);
    ASSERT_EQ(s.size(), 2 + 2 * all.size());
    EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(CryptString(s, "", false), all);
    outputs.insert(s);
  }
  EXPECT_GT(outputs.size(), 1u);
}

TEST(Scrambler, EmptyKeyIsTheDefaultKeyAndLowerCaseIsAccepted) {
  const std::string s = CryptString("Server=db;Password=x", "", true);
  EXPECT_EQ(CryptString(s, kBuiltInDefaultKey, false), "Server=db;Password=x");
  std::string lower = scrambleWithSeed("Hi", kBuiltInDefaultKey, 0xAB);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(CryptString(lower, "", false), "Hi");
  // A trailing odd character is ignored.
  EXPECT_EQ(CryptString(scrambleWithSeed("Hi", "K", 1) + "F", "K", false), "Hi");
}

TEST(Scrambler, MalformedTextIsAConversionError) {
  for (const char* bad : {"", "1", "0G", "00ZZ", "0012X4"})
    EXPECT_THROW(CryptString(bad, "K", false), EConvertError) << bad;
}

TEST(Scrambler, KeysComeFromTheSettingsWhenSet) {
  EXPECT_EQ(defaultScramblerKey(), kBuiltInDefaultKey);
  EXPECT_EQ(cookieScramblerKey(), kBuiltInCookieKey);
  RegKey settings = RegKey::createOrThrow(HKEY_LOCAL_MACHINE, kScramblerSettingsKey);
  settings.writeString(kDefaultKeySetting, u"OTHER");
  settings.writeString(kCookieKeySetting, u"{00000000-1111-2222-3333-444444444444}");
  EXPECT_EQ(defaultScramblerKey(), "OTHER");
  EXPECT_EQ(cookieScramblerKey(), "{00000000-1111-2222-3333-444444444444}");
  EXPECT_EQ(CryptString(scrambleWithSeed("abc", "OTHER", 9), "", false), "abc");
  settings.writeString(kDefaultKeySetting, u"");
  EXPECT_EQ(defaultScramblerKey(), kBuiltInDefaultKey);
}

}  // namespace
}  // namespace qdx
