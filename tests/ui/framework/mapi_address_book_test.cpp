// The address book over a recording fake MAPI provider: what the dialog is given,
// how the chosen entries come back as lines, and which failures are reported.
#include "ui/framework/mapi_address_book.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "tests/ui/framework/fake_mapi_provider.h"

namespace qdx {
namespace {

using test::FakeEntry;
using test::FakeMapi;
using test::FakeProp;

constexpr ULONG kNameW = 0x3001001F, kNameA = 0x3001001E, kTypeW = 0x3002001F, kEmailW = 0x3003001F,
                kEmailA = 0x3003001E, kSmtpW = 0x39FE001F, kEntryId = 0x0FFF0102,
                kRecipientType = 0x0C150003, kProxies = 0x800F101E;

FakeProp text(ULONG tag, std::u16string value) {
  return FakeProp{tag, std::move(value), {}, 0, {}, {}};
}
FakeProp ansi(ULONG tag, std::string value) {
  return FakeProp{tag, {}, std::move(value), 0, {}, {}};
}
FakeProp number(ULONG tag, LONG value) {
  return FakeProp{tag, {}, {}, value, {}, {}};
}
FakeProp bytes(ULONG tag, std::vector<BYTE> value) {
  return FakeProp{tag, {}, {}, 0, std::move(value), {}};
}
FakeProp texts(ULONG tag, std::vector<std::string> value) {
  return FakeProp{tag, {}, {}, 0, {}, std::move(value)};
}

const FakeProp* find(const FakeEntry& entry, ULONG tag) {
  for (const FakeProp& p : entry)
    if (p.tag == tag) return &p;
  return nullptr;
}

class MapiAddressBook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Clients\\Mail\\Microsoft Outlook")
        .writeString(u"DllPathEx", utf8ToUtf16(QDX_FAKE_MAPI_LIBRARY));
  }
  void SetUp() override {
    prompt_script::clear();
    prompt_script::force(true);
    void* library = dlopen(QDX_FAKE_MAPI_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    m_fake = reinterpret_cast<test::FakeMapiStateFn>(dlsym(library, "FakeMapiState"))();
    *m_fake = FakeMapi{};
  }
  void TearDown() override {
    prompt_script::force(false);
    prompt_script::clear();
  }
  FakeMapi* m_fake = nullptr;
};

TEST_F(MapiAddressBook, ModeFiveSendsTheListsAndReadsTheChosenEntriesBack) {
  // What the book answers: a comma name, a "?" name completed from its entry, an
  // Exchange entry whose upper-case SMTP proxy wins, a name without any address, an
  // entry without a name, and a name with a comma and a double quote.
  m_fake->answer = {
      {text(kNameW, u"Lee, Ann"), text(kTypeW, u"SMTP"), ansi(kEmailA, "ann@example.com"),
       number(kRecipientType, 2)},
      {text(kNameW, u"B?rbel"), text(kTypeW, u"SMTP"), text(kEmailW, u"bb@example.com"),
       bytes(kEntryId, {7, 7}), number(kRecipientType, 2)},
      {ansi(kNameA, "Exchange User"), text(kTypeW, u"EX"), text(kEmailW, u"/o=org/cn=ex"),
       bytes(kEntryId, {8, 8}), number(kRecipientType, 3)},
      {text(kNameW, u"Nobody"), number(kRecipientType, 3)},
      {text(kTypeW, u"SMTP"), text(kEmailW, u"anon@example.com"), number(kRecipientType, 3)},
      {text(kNameW, u"Ray \"Rex\", Jr"), text(kSmtpW, u"ray@example.com"),
       number(kRecipientType, 2)},
  };
  m_fake->openable[{7, 7}] = {text(kNameW, u"B\u00e4rbel")};
  m_fake->openable[{8, 8}] = {texts(
      kProxies,
      {"X400:c=US", "smtp:old@example.com", "SMTP:primary@example.com", "smtp:later@example.com"})};
  m_fake->refuseModifyAccess = 1;  // the entry opens only with best access

  int beforeDialog = 0;
  {
    TMAPIAddressBook book(nullptr);
    book.OnBeforeDialog = [&](TMAPIAddressBook*) { ++beforeDialog; };
    book.Connect();
    ASSERT_TRUE(book.Connected());
    EXPECT_EQ(m_fake->logonFlags, 0x69u);
    TWideStringList to, cc{u"Ann Lee <ann@example.com>"},
        bcc{u"J\u00fcrgen <j@example.com>", u"Bob <>"};
    bool canceled = true;
    ASSERT_TRUE(book.ShowAddressBook(to, cc, bcc, TMAPIAddressBook::kModeCopies, canceled));
    EXPECT_FALSE(canceled);
    EXPECT_EQ(beforeDialog, 1);

    EXPECT_EQ(m_fake->dialogFlags, 0x61u);
    EXPECT_EQ(m_fake->caption, u"Address Book");
    EXPECT_EQ(m_fake->wellsTitle, u"&Message recipients");
    EXPECT_EQ(m_fake->wellTitles, (std::vector<std::u16string>{u"CC", u"BCC"}));
    EXPECT_EQ(m_fake->wellTypes, (std::vector<ULONG>{2, 3}));
    ASSERT_EQ(m_fake->given.size(), 3u);
    // The CC line: name, type, address and its one-off entry id, byte for byte.
    const FakeEntry& ann = m_fake->given[0];
    EXPECT_EQ(find(ann, kNameW)->text, u"Ann Lee");
    EXPECT_EQ(find(ann, kRecipientType)->number, 2);
    EXPECT_EQ(find(ann, kEmailW)->text, u"ann@example.com");
    std::vector<BYTE> id = {0,    0,    0,    0,    0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                            0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02, 0,    0,    0x01, 0x80};
    for (char16_t c : std::u16string(u"Ann Lee\0SMTP\0ann@example.com\0", 29)) {
      id.push_back(static_cast<BYTE>(c));
      id.push_back(0);
    }
    EXPECT_EQ(find(ann, kEntryId)->bytes, id);
    EXPECT_EQ(find(m_fake->given[1], kNameW)->text, u"J\u00fcrgen");
    EXPECT_EQ(find(m_fake->given[1], kRecipientType)->number, 3);
    // A line without address: name and type only.
    EXPECT_EQ(m_fake->given[2].size(), 2u);
    EXPECT_EQ(find(m_fake->given[2], kNameW)->text, u"Bob");

    EXPECT_TRUE(to.empty());
    EXPECT_EQ(cc,
              (TWideStringList{u"\"Lee, Ann\" <ann@example.com>", u"B\u00e4rbel <bb@example.com>",
                               u"\"Ray 'Rex', Jr\" <ray@example.com>"}));
    EXPECT_EQ(bcc, (TWideStringList{u"Exchange User <primary@example.com>", u"Nobody"}));
    // MAPI_MODIFY first, then best access, for each of the two opened entries.
    EXPECT_EQ(m_fake->openFlags, (std::vector<ULONG>{1, 0x10, 1, 0x10}));
    EXPECT_TRUE(prompt_script::recorded().empty());
  }
  EXPECT_EQ(m_fake->logoffs, 1);
  EXPECT_EQ(m_fake->buffers, 0) << "every MAPI buffer is freed";
}

TEST_F(MapiAddressBook, CancelWarningsAndNoConnectionShowNothing) {
  TWideStringList to{u"a <a@example.com>"}, cc, bcc;
  bool canceled = false;
  {
    TMAPIAddressBook book(nullptr);
    EXPECT_FALSE(book.ShowAddressBook(to, cc, bcc, TMAPIAddressBook::kModeFrom, canceled));
    EXPECT_EQ(m_fake->addressCalls, 0);
  }
  TMAPIAddressBook book(nullptr);
  book.Connect();
  m_fake->addressResult = static_cast<HRESULT>(0x80040113);
  EXPECT_FALSE(book.ShowAddressBook(to, cc, bcc, TMAPIAddressBook::kModeFrom, canceled));
  EXPECT_TRUE(canceled);
  EXPECT_EQ(m_fake->wellTitles, (std::vector<std::u16string>{u"From"}));
  for (HRESULT warning : {0x40203, 0x40380, 0x40481, 0x40482, 0x40580, 0x40680}) {
    m_fake->addressResult = warning;
    EXPECT_FALSE(book.ShowAddressBook(to, cc, bcc, TMAPIAddressBook::kModeReplyTo, canceled));
    EXPECT_FALSE(canceled);
  }
  EXPECT_EQ(to, (TWideStringList{u"a <a@example.com>"}));
  EXPECT_TRUE(prompt_script::recorded().empty());
  EXPECT_EQ(m_fake->addressCalls, 7);
}

TEST_F(MapiAddressBook, FailuresAreReportedInABox) {
  const struct {
    HRESULT hr;
    std::string providerText;
    std::u16string box;
  } cases[] = {
      {static_cast<HRESULT>(0x80040115), "The server is down.",
       u"The server is down. (-2147221227)"},
      {static_cast<HRESULT>(0x80004005), "", u"Unspecified error. (-2147467259)"},
      {static_cast<HRESULT>(0x80041234), "",
       u"An unknown error occurred in TMAPIAddressBook.ExecuteAddressBookDialog. (-2147216844)"},
  };
  TMAPIAddressBook book(nullptr);
  book.Connect();
  for (const auto& c : cases) {
    prompt_script::clear();
    m_fake->addressResult = c.hr;
    m_fake->providerErrorText = c.providerText;
    TWideStringList to, cc, bcc;
    bool canceled = true;
    EXPECT_FALSE(book.ShowAddressBook(to, cc, bcc, TMAPIAddressBook::kModeCopies, canceled));
    EXPECT_FALSE(canceled);
    const auto prompts = prompt_script::recorded();
    ASSERT_EQ(prompts.size(), 1u) << c.hr;
    EXPECT_EQ(prompts[0].text, c.box);
    EXPECT_EQ(prompts[0].caption, u"Error");
    EXPECT_EQ(prompts[0].type & MB_ICONMASK, MB_ICONERROR);
  }
}

TEST_F(MapiAddressBook, AFailedConnectionIsShownAndLeavesTheBookClosed) {
  const std::u16string first =
      u"The following error occured while trying to connect to a MAPI provider:\r\n";
  {
    m_fake->logonResult = static_cast<HRESULT>(0x80004005);
    TMAPIAddressBook book(nullptr);
    book.Connect();
    EXPECT_FALSE(book.Connected());
  }
  {
    m_fake->logonResult = S_OK;
    m_fake->defaultStore = false;
    TMAPIAddressBook book(nullptr);
    book.Connect();
    EXPECT_FALSE(book.Connected());
    TWideStringList to, cc, bcc;
    bool canceled = false;
    EXPECT_FALSE(book.ShowAddressBook(to, cc, bcc, TMAPIAddressBook::kModeCopies, canceled));
  }
  const auto prompts = prompt_script::recorded();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].text, first + u"Unspecified error.");
  EXPECT_EQ(prompts[1].text, first) << "no default store: MAPI_E_NOT_FOUND has no text";
  EXPECT_EQ(m_fake->addressCalls, 0);
  EXPECT_EQ(m_fake->buffers, 0);
}

TEST(RecipientsToText, JoinsTheLinesWithSemicolons) {
  EXPECT_EQ(RecipientsToText(u"a\r\nb"), u"a; b");
  EXPECT_EQ(RecipientsToText(u"a\r\nb\r\n"), u"a; b");
  EXPECT_EQ(RecipientsToText(u""), u"");
  EXPECT_EQ(RecipientsToText(u"  \"Lee, Ann\" <a@b.c>  "), u"\"Lee, Ann\" <a@b.c>");
}

}  // namespace
}  // namespace qdx
