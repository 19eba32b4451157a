#include "shared/database_kind.h"

#include <gtest/gtest.h>

#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "shared/scrambler.h"
#include "shared/wide_string_util.h"

namespace qdx {
namespace {

TEST(DatabaseKind, FromTheProviderNameAlone) {
  struct Case {
    std::u16string provider;
    int kind;
  };
  const Case cases[] = {{u"", kDatabaseUnknown},
                        {u"  ", kDatabaseUnknown},
                        {u"SQLite", kDatabaseOther},
                        {u"PostgreSQL", kDatabaseOther},
                        {u"MSDAORA.1", kDatabaseOracle},
                        {u"msdaora.1", kDatabaseOracle},
                        {u"OraOLEDB.Oracle.1", kDatabaseOracle},
                        {u"MSDAORA", kDatabaseOther}};
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.provider));
    EXPECT_EQ(DatabaseKindOfProvider(c.provider), c.kind);
  }
}

TEST(DatabaseKind, TheNativeAnswerKeepsOnlyTheProvider) {
  auto scrambled = [](const std::string& info) {
    return AnsiToWide(scrambleWithSeed(info, defaultScramblerKey(), 9));
  };
  EXPECT_EQ(ProviderOfNativeConnInfo(
                scrambled("Password=s3cret; provider = OraOLEDB.Oracle ;User ID=crm")),
            u"OraOLEDB.Oracle");
  EXPECT_EQ(ProviderOfNativeConnInfo(scrambled("Data Source=crm.db")), u"");
  EXPECT_EQ(ProviderOfAnswer(scrambled("Provider=SQLite;Data Source=x"), false), u"SQLite");
  EXPECT_EQ(ProviderOfAnswer(u"", false), u"");
  // Over HTTP the server sends the name itself.
  EXPECT_EQ(ProviderOfAnswer(u" MSDAORA.1 ", true), u"MSDAORA.1");
  EXPECT_THROW(ProviderOfNativeConnInfo(u"not scrambled"), Exception);
  EXPECT_EQ(ProviderQuestion(true), std::u16string(u"call qdx_GetProviderName"));
  EXPECT_EQ(ProviderQuestion(false), std::u16string(u"call qdx_GetNativeConnInfo"));
}

// The connection information is judged by the provider's own reading: values in
// quotes may hold ';' and names may hold any character; a part that is no
// "name=value" item, or a quote left open, is refused as scrambled with another key.
TEST(DatabaseKind, ConnectionInformationReadsAsTheProviderReadsIt) {
  struct Case {
    std::string info;
    const char16_t* provider;  // nullptr: refused
  };
  const Case cases[] = {
      {"Provider=PostgreSQL;Password=\"se;cret\";Database=crm", u"PostgreSQL"},
      {"Provider=PostgreSQL;Password='a;b';User ID=crm", u"PostgreSQL"},
      {"Password='it''s;x' ;Provider=SQLite", u"SQLite"},
      {"Provider=SQLite;Data Source=/srv/crm.db;Jet OLEDB:Database Password=x", u"SQLite"},
      {"Provider = \"OraOLEDB.Oracle\" ;;User ID=crm;", u"OraOLEDB.Oracle"},
      {"", u""},
      {"Provider=SQLite;Password=\"open;Database=crm", nullptr},
      {"Provider=SQLite;Password=\"a\"b;Database=crm", nullptr},
      {"Provider=SQLite;no value here", nullptr},
      {" = x;Provider=SQLite", nullptr},
      {"Provider=SQLite;Password=a\tb", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    const std::u16string scrambled = AnsiToWide(scrambleWithSeed(c.info, defaultScramblerKey(), 3));
    if (c.provider) {
      EXPECT_EQ(ProviderOfNativeConnInfo(scrambled), c.provider);
    } else {
      try {
        ProviderOfNativeConnInfo(scrambled);
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_EQ(e.message(), kUnreadableConnInfo);
      }
    }
  }
}

// Connection information scrambled with another key than the one in force reads
// as no text at all: the error says so, rather than that it names no provider.
TEST(DatabaseKind, InformationScrambledWithAnotherKeyIsNamedAsSuch) {
  const std::string info = "Provider=SQLite;Data Source=/srv/crm/crm.db;";
  EXPECT_EQ(ProviderOfNativeConnInfo(AnsiToWide(scrambleWithSeed(info, defaultScramblerKey(), 7))),
            u"SQLite");
  for (const char* key : {"MYKEY", "s3cret-Key", "{5D7E2A19-3C60-4F8B-9E14-A6D20C7B3F58}"}) {
    for (unsigned seed : {0u, 77u, 254u}) {
      SCOPED_TRACE(std::string(key) + " " + std::to_string(seed));
      const std::u16string other =
          AnsiToWide(scrambleWithSeed(info, key, static_cast<unsigned char>(seed)));
      try {
        ProviderOfNativeConnInfo(other);
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_NE(e.message().find("scrambler key in force"), std::string::npos) << e.message();
        EXPECT_NE(e.message().find("ScramblerDefaultKey"), std::string::npos) << e.message();
      }
    }
  }
}

}  // namespace
}  // namespace qdx
