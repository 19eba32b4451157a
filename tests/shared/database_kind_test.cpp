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

}  // namespace
}  // namespace qdx
