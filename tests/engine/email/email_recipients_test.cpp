// Reply-to parsing, one-off entry identifiers byte for byte (golden values written
// from the documented layout) and the reply-to entry list.
#include "shared/email_recipients.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "shared/mapi_loader.h"
#include "shared/mapi_profiles.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

// Bytes from hex text (blanks ignored), then UTF-16LE of a text with "|" as 0.
std::vector<BYTE> hex(const std::string& text) {
  std::vector<BYTE> out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<BYTE>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}
std::vector<BYTE> utf16(const std::u16string& text) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c == u'|' ? 0 : c & 0xFF));
    out.push_back(static_cast<BYTE>(c == u'|' ? 0 : c >> 8));
  }
  return out;
}
std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const std::string kHeader = "00000000 812B1FA4BEA310199D6E00DD010F5402 0000 0180";

TEST(OneOffEntryID, RecipientAndReplyToFormsByteForByte) {
  const auto recipient = OneOffEntryID(u"Ann", u"a@b.c", OneOffForm::Recipient);
  EXPECT_EQ(recipient, hex(kHeader) + utf16(u"'Ann'|SMTP|a@b.c||"));
  EXPECT_EQ(recipient.size(), 26u + 2 * std::u16string(u"'Ann'|SMTP|a@b.c|").size());
  EXPECT_EQ(OneOffEntryID(u"a@b.c", u"a@b.c", OneOffForm::Recipient),
            hex(kHeader) + utf16(u"'a@b.c'|SMTP|a@b.c||"));
  EXPECT_EQ(OneOffEntryID(u"J\u00fcrgen", u"j@b.c", OneOffForm::ReplyTo),
            hex(kHeader) + utf16(u"J\u00fcrgen|SMTP|j@b.c|"));
}

TEST(ReplyToRecipients, EntriesAreSeparatedBySemicolonsAlone) {
  TReplyToRecipients list;
  list.Parse(u"a@ex.com, b@ex.com");
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0].DisplayName, u"a@ex.com, b@ex.com");
  EXPECT_EQ(list[0].Address, u"");
  EXPECT_TRUE(list[0].EntryID().empty());

  list.Parse(u" anna@ex.com ;; ben@ex.com ; ");
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list[0].DisplayName, u"Anna");
  EXPECT_EQ(list[0].Address, u"anna@ex.com");
  EXPECT_EQ(list[0].Text, u"anna@ex.com");
  EXPECT_EQ(list[1].DisplayName, u"Ben");
  EXPECT_EQ(list[1].MAPIAddress(), u"Ben [SMTP:ben@ex.com]");

  const struct {
    const char16_t* text;
    const char16_t* name;
    const char16_t* address;
  } cases[] = {
      {u"Desk Team <desk@ex.com>", u"Desk Team", u"desk@ex.com"},
      {u"\"Berg, Anna\" <anna@ex.com>", u"\"Berg, Anna\"", u"anna@ex.com"},
      {u"Desk <desk@ex.com", u"Desk <desk@ex.com", u""},
      {u"Just a name", u"Just a name", u""},
      {u"not@valid", u"not@valid", u""},
      {u"<only@ex.com>", u"", u"only@ex.com"},
  };
  for (const auto& c : cases) {
    list.Parse(c.text);
    ASSERT_EQ(list.Count(), 1u) << utf16ToUtf8(c.text);
    EXPECT_EQ(list[0].DisplayName, c.name) << utf16ToUtf8(c.text);
    EXPECT_EQ(list[0].Address, c.address) << utf16ToUtf8(c.text);
  }
  // The entry id of an address without a name names the address.
  EXPECT_EQ(list[0].EntryID(), hex(kHeader) + utf16(u"only@ex.com|SMTP|only@ex.com|"));
  EXPECT_EQ(list[0].DisplayName, u"only@ex.com");

  list.Parse(u"   ");
  EXPECT_EQ(list.Count(), 0u);
}

TEST(ReplyToRecipients, InvalidAddressInAngleBracketsIsAnError) {
  TReplyToRecipients list;
  try {
    list.Parse(u"ok@ex.com; Anna <anna@>");
    ADD_FAILURE() << "no error";
  } catch (const EInvalidReplyToRecipientAddress& e) {
    EXPECT_EQ(e.WideMessage(), u"The e-mail address \"anna@\" for \"Anna\" is invalid.");
  }
}

TEST(ReplyToRecipients, EntryListAlignsEachEntryToFourBytes) {
  TReplyToRecipients list;
  list.Parse(u"Desk <d@ex.com>; e@ex.com; No Address");
  const auto desk = hex(kHeader) + utf16(u"Desk|SMTP|d@ex.com|");  // 62 bytes
  const auto e = hex(kHeader) + utf16(u"E|SMTP|e@ex.com|");        // 56 bytes
  ASSERT_EQ(desk.size(), 62u);
  const auto expected = hex("03000000 84000000") + hex("3E000000") + desk + hex("0000") +
                        hex("38000000") + e + hex("00000000");
  EXPECT_EQ(list.EntryList(), expected);
}

TEST(EmailRecipients, AddedRecipientsAreToRecipientsWithAnIdentifier) {
  TEmailRecipients recipients;
  TEmailRecipient& r = recipients.Add();
  EXPECT_EQ(r.RecipientType, rtTo);
  r.DisplayName = u"Ann";
  r.EmailAddress = u"a@ex.com";
  r.RecipientType = rtCC;
  EXPECT_EQ(recipients[0].Identifier(), u"Ann|a@ex.com|2");
  EXPECT_EQ(recipients.Count(), 1u);
}

TEST(MAPIProfiles, WithoutAMapiProviderThereAreNone) {
  // MAPI is loaded once and kept for the process's life: the case runs where no
  // earlier case loaded the mail stand-in's provider.
  if (test::ranInFreshProcess()) return;
  ASSERT_FALSE(IsMapiLoaded());
  for (const char16_t* key :
       {u"SOFTWARE\\Clients\\Mail\\ExchangeMAPI", u"SOFTWARE\\Clients\\Mail\\Microsoft Outlook"}) {
    RegKey provider;
    if (provider.open(HKEY_LOCAL_MACHINE, key, KEY_ALL_ACCESS) == ERROR_SUCCESS)
      provider.deleteValue(u"DllPathEx");
  }
  TMAPIProfiles profiles;
  EXPECT_EQ(profiles.Count(), 0);
  EXPECT_EQ(profiles.DefaultIndex(), -1);
}

}  // namespace
}  // namespace qdx
