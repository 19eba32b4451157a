// Address syntax rules and the splitting of recipient texts.
#include "shared/email_util.h"

#include <gtest/gtest.h>

#include "shared/address_text.h"

namespace qdx {
namespace {

TEST(EmailUtil, AddressRules) {
  const std::string local64(64, 'a');
  const std::string label64(64, 'c');
  struct Case {
    std::string address;
    bool valid;
  } cases[] = {
      {"john.smith@example.com", true},
      {"  john@example.com  ", true},
      {"o'neil{x}|y~`!#$%&*+-/=?^_@ex-ample.co.uk", true},
      {local64 + "@example.com", true},
      {local64 + "a@example.com", false},
      {"a@" + label64.substr(0, 58) + ".b" + label64, false},
      {"a@b." + label64, true},
      {"a@b.c" + label64, false},
      {"john..smith@example.com", false},
      {".john@example.com", false},
      {"john.@example.com", false},
      {"john@example.com.", false},
      {"john@@example.com", false},
      {"jo@hn@example.com", false},
      {"john@examplecom", false},
      {"john@-example.com", false},
      {"john@example-.com", false},
      {"john@example.-com", false},
      {"a@b.", false},
      {"a@.c", false},
      {"a@bc", false},
      {"@b.cd", false},
      {"a.b@", false},
      {"a@b.c", true},
      {"a@.", false},
      {"j hn@example.com", false},
      {"j,hn@example.com", false},
      {"\"jo\"@example.com", false},
      {"j\xE9@example.com", false},
      {"john@ex\xE4mple.com", false},
      {"john@exa mple.com", false},
      {"a.b@", false},
      {"", false},
      {"    ", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsValidEmailAddress(c.address), c.valid) << "\"" << c.address << "\"";
  // The length test counts blanks and comes before anything else.
  EXPECT_FALSE(CheckEmailAddressSyntax("a@b."));
  EXPECT_TRUE(CheckEmailAddressSyntax(" a@b.c"));
}

TEST(AddressText, DisplayNamesAndAddresses) {
  struct Case {
    const char* recipient;
    const char* name;
    const char* address;
  } cases[] = {
      {"\"Smith, John\" <john@example.com>", "Smith, John", "john@example.com"},
      {"John Smith <john@example.com>", "John Smith", "john@example.com"},
      {"  John Smith  < john@example.com >  ", "John Smith", "john@example.com"},
      {"John Smith [john@example.com]", "John Smith", "john@example.com"},
      {"John Smith [not an address]", "John Smith", "John Smith [not an address]"},
      {"john@example.com (John Smith)", "John Smith", "john@example.com (John Smith)"},
      {"john@example.com", "", "john@example.com"},
      {" john@example.com", "", "john@example.com"},
      {"\"Unclosed <a@b.c>", "Unclosed <a@b.c>", "a@b.c"},
      {"Name <a@b.c", "Name", "a@b.c"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractDisplayName(c.recipient), c.name) << c.recipient;
    EXPECT_EQ(ExtractEmailAddress(c.recipient), c.address) << c.recipient;
  }
  EXPECT_EQ(TrimBlanks(" \ta \t "), "\ta \t");
  EXPECT_EQ(TextBefore(" a = b ", "="), "a");
  EXPECT_EQ(TextAfter(" a = b ", "="), "b");
  EXPECT_EQ(TextBefore(" ab ", "="), "ab");
  EXPECT_EQ(TextAfter(" ab ", "="), "ab");
}

}  // namespace
}  // namespace qdx
