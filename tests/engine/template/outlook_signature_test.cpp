// The signature name of a MAPI profile, read through the mail stand-in's session
// from the profile's registry values: the list entry the index selects, the single
// name only where there is no list, and nothing for an index outside the list or a
// profile that cannot be logged on to.
#include "engine/template/outlook_signature.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/mail/message_store.h"
#include "platform/registry/registry.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

struct SignatureCase {
  const char* what;
  std::string profile;
  std::optional<std::vector<std::u16string>> names;
  std::optional<DWORD> index;
  std::optional<std::u16string> single;
  std::string expected;
};

TEST(OutlookSignatureName, ComesFromTheProfilesListOrItsSingleName) {
  // MAPI is loaded once a process: this case needs one where the mail stand-in's
  // provider is registered before that.
  if (qdx::test::ranInFreshProcess()) return;
  std::string out;
  ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxmail.so", &out), 0) << out;
  const std::vector<std::u16string> two{u"Formal", u"Caf\u00e9 short"};
  const std::vector<SignatureCase> cases{
      {"nothing set", "Outlook", std::nullopt, std::nullopt, std::nullopt, ""},
      {"the index selects", "Outlook", two, 1, std::nullopt, "Caf\xe9 short"},
      {"the default profile", "", two, 0, std::nullopt, "Formal"},
      {"index past the list", "Outlook", two, 2, u"Single", ""},
      {"negative index", "Outlook", two, 0xFFFFFFFF, std::nullopt, ""},
      {"list without index", "Outlook", two, std::nullopt, u"Single", ""},
      {"only the single name", "Outlook", std::nullopt, 5, u"Single", "Single"},
      {"unknown profile", "Someone else", two, 0, u"Single", ""},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.what);
    RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, mail::kProfileKey);
    for (const char16_t* name : {u"SignatureNames", u"SignatureIndex", u"SignatureName"})
      key.deleteValue(name);
    if (c.names) key.writeMultiString(u"SignatureNames", *c.names);
    if (c.index) key.writeDword(u"SignatureIndex", *c.index);
    if (c.single) key.writeString(u"SignatureName", *c.single);
    EXPECT_EQ(engine::GetOutlook2000SignatureName(c.profile), c.expected);
  }
}

}  // namespace
}  // namespace qdx
