// The provider's MAPI session: logon, the default store found through its table,
// and the address book kept with the store (resolving names, opening entries with
// their proxies, and the address dialog through the prompt hook).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/unicode.h"
#include "platform/mail/mapi.h"
#include "platform/mail/message_store.h"
#include "platform/win/message_box.h"
#include "tests/common/test_support.h"

namespace qdx::mail {
namespace {

using LogonFn = HRESULT (*)(uintptr_t, void*, void*, ULONG, IMAPISession**);
using QueryFn = HRESULT (*)(IMAPITable*, SPropTagArray*, void*, void*, LONG, SRowSet**);
using FreeRowsFn = void (*)(SRowSet*);
using FreeListFn = void (*)(ADRLIST*);
using GetOnePropFn = HRESULT (*)(IMAPIProp*, ULONG, SPropValue**);
using AllocFn = LONG (*)(ULONG, void**);
using FreeFn = ULONG (*)(void*);

class MapiSession : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = dlopen((qdx::test::libDir() / "qdxmail.so").c_str(), RTLD_NOW);
    ASSERT_NE(m_library, nullptr) << dlerror();
    logon = reinterpret_cast<LogonFn>(dlsym(m_library, "MAPILogonEx"));
    query = reinterpret_cast<QueryFn>(dlsym(m_library, "HrQueryAllRows"));
    freeRows = reinterpret_cast<FreeRowsFn>(dlsym(m_library, "FreeProws"));
    freeList = reinterpret_cast<FreeListFn>(dlsym(m_library, "FreePadrlist"));
    getOneProp = reinterpret_cast<GetOnePropFn>(dlsym(m_library, "HrGetOneProp"));
    alloc = reinterpret_cast<AllocFn>(dlsym(m_library, "MAPIAllocateBuffer"));
    freeBuffer = reinterpret_cast<FreeFn>(dlsym(m_library, "MAPIFreeBuffer"));
    ASSERT_TRUE(logon && query && freeRows && freeList && getOneProp && alloc && freeBuffer);
    MessageStore::open()->setAddressEntries({{u"Ann Lee", u"SMTP", u"ann@example.com", {}},
                                             {u"Exchange User",
                                              u"EX",
                                              u"/o=org/cn=ex",
                                              {u"smtp:old@example.com", u"SMTP:ex@example.com"}},
                                             {u"Sam Okafor", u"SMTP", u"sam@example.com", {}},
                                             {u"Sam Okafor", u"SMTP", u"sam2@example.com", {}}});
    prompt_script::clear();
    prompt_script::force(true);
  }
  void TearDown() override {
    prompt_script::force(false);
    prompt_script::clear();
  }

  // A one-entry list holding a display name and a recipient type.
  ADRLIST* nameList(const char16_t* name, LONG type) {
    void* block = nullptr;
    alloc(sizeof(ADRLIST), &block);
    auto* list = static_cast<ADRLIST*>(block);
    void* props = nullptr;
    alloc(sizeof(SPropValue) * 2, &props);
    auto* values = static_cast<SPropValue*>(props);
    values[0] = SPropValue{};
    values[0].ulPropTag = PR_DISPLAY_NAME;
    values[0].Value.lpszW = const_cast<WCHAR*>(name);  // read, never freed on its own
    values[1] = SPropValue{};
    values[1].ulPropTag = PR_RECIPIENT_TYPE;
    values[1].Value.l = type;
    list->cEntries = 1;
    list->aEntries[0] = ADRENTRY{0, 2, values};
    return list;
  }

  static std::u16string text(const ADRENTRY& entry, ULONG tag) {
    for (ULONG i = 0; i < entry.cValues; ++i)
      if (entry.rgPropVals[i].ulPropTag == tag) return entry.rgPropVals[i].Value.lpszW;
    return u"(none)";
  }

  ComPtr<IAddrBook> openBook() {
    ComPtr<IMAPISession> session;
    EXPECT_EQ(logon(0, nullptr, nullptr, 0x69, session.put()), S_OK);
    ComPtr<IAddrBook> book;
    EXPECT_EQ(session->OpenAddressBook(0, nullptr, 0, book.put()), S_OK);
    return book;
  }

  void* m_library = nullptr;
  LogonFn logon = nullptr;
  QueryFn query = nullptr;
  FreeRowsFn freeRows = nullptr;
  FreeListFn freeList = nullptr;
  GetOnePropFn getOneProp = nullptr;
  AllocFn alloc = nullptr;
  FreeFn freeBuffer = nullptr;
};

TEST_F(MapiSession, LogonFindsTheDefaultStoreThroughItsTable) {
  ComPtr<IMAPISession> session;
  const char* other = "Someone else";
  EXPECT_EQ(logon(0, const_cast<char*>(other), nullptr, 0, session.put()),
            static_cast<HRESULT>(0x80040111));
  ASSERT_EQ(logon(0, const_cast<char16_t*>(u"Outlook"), nullptr, MAPI_UNICODE, session.put()),
            S_OK);
  ComPtr<IMAPITable> table;
  ASSERT_EQ(session->GetMsgStoresTable(0, table.put()), S_OK);
  struct {
    ULONG cValues = 2;
    ULONG aulPropTag[2] = {PR_ENTRYID, PR_DEFAULT_STORE};
  } columns;
  SPropValue wanted{};
  wanted.ulPropTag = PR_DEFAULT_STORE;
  for (const bool isDefault : {true, false}) {
    wanted.Value.b = isDefault;
    SRestriction restriction{};
    restriction.rt = RES_PROPERTY;
    restriction.res.resProperty = {RELOP_EQ, PR_DEFAULT_STORE, &wanted};
    SRowSet* rows = nullptr;
    ASSERT_EQ(query(table.get(), reinterpret_cast<SPropTagArray*>(&columns), &restriction, nullptr,
                    0, &rows),
              S_OK);
    ASSERT_EQ(rows->cRows, isDefault ? 1u : 0u);
    if (isDefault) {
      const SBinary& id = rows->aRow[0].lpProps[0].Value.bin;
      EXPECT_EQ(std::vector<BYTE>(id.lpb, id.lpb + id.cb), MessageStore::open()->storeId());
      ComPtr<IMsgStore> store;
      EXPECT_EQ(session->OpenMsgStore(0, id.cb, id.lpb, nullptr, MDB_WRITE, store.put()), S_OK);
    }
    freeRows(rows);
  }
  BYTE wrong[] = {1, 2};
  ComPtr<IMsgStore> store;
  EXPECT_EQ(session->OpenMsgStore(0, 2, wrong, nullptr, 0, store.put()), MAPI_E_NOT_FOUND);
  EXPECT_EQ(session->Logoff(0, 0, 0), S_OK);
}

TEST_F(MapiSession, ResolvedNamesOpenAsEntriesWithTheirProxies) {
  ComPtr<IAddrBook> book = openBook();
  ADRLIST* list = nameList(u"exchange user", MAPI_CC);
  ASSERT_EQ(book->ResolveName(0, 0, nullptr, list), S_OK);
  const ADRENTRY& entry = list->aEntries[0];
  EXPECT_EQ(text(entry, PR_DISPLAY_NAME), u"Exchange User");
  EXPECT_EQ(text(entry, PR_ADDRTYPE), u"EX");
  const SPropValue* id = nullptr;
  for (ULONG i = 0; i < entry.cValues; ++i)
    if (entry.rgPropVals[i].ulPropTag == PR_ENTRYID) id = &entry.rgPropVals[i];
  ASSERT_NE(id, nullptr);
  ComPtr<IUnknown> opened;
  ULONG type = 0;
  ASSERT_EQ(
      book->OpenEntry(id->Value.bin.cb, id->Value.bin.lpb, nullptr, 0x10, &type, opened.put()),
      S_OK);
  EXPECT_EQ(type, MAPI_MAILUSER);
  ComPtr<IMAPIProp> user;
  ASSERT_EQ(opened->QueryInterface(IMAPIProp::iid, user.putVoid()), S_OK);
  SPropValue* proxies = nullptr;
  ASSERT_EQ(getOneProp(user.get(), PR_EMS_AB_PROXY_ADDRESSES, &proxies), S_OK);
  ASSERT_EQ(proxies->Value.MVszA.cValues, 2u);
  EXPECT_STREQ(proxies->Value.MVszA.lppszA[1], "SMTP:ex@example.com");
  freeBuffer(proxies);
  SPropValue* smtp = nullptr;
  EXPECT_EQ(getOneProp(user.get(), PR_SMTP_ADDRESS, &smtp), MAPI_E_NOT_FOUND);
  freeList(list);

  list = nameList(u"Sam Okafor", MAPI_TO);
  EXPECT_EQ(book->ResolveName(0, 0, nullptr, list), MAPI_E_AMBIGUOUS_RECIP);
  freeList(list);
  list = nameList(u"Nobody", MAPI_TO);
  EXPECT_EQ(book->ResolveName(0, 0, nullptr, list), MAPI_E_NOT_FOUND);
  freeList(list);
  BYTE unknown[] = {9, 9, 9};
  EXPECT_EQ(book->OpenEntry(3, unknown, nullptr, 0, &type, opened.put()), MAPI_E_UNKNOWN_ENTRYID);
}

TEST_F(MapiSession, AddressShowsTheWellsAndReturnsWhatWasChosen) {
  ComPtr<IAddrBook> book = openBook();
  WideString caption = u"Address Book", wells = u"&Message recipients";
  WideString cc = u"CC", bcc = u"BCC";
  LPWSTR titles[] = {cc.data(), bcc.data()};
  ULONG types[] = {MAPI_CC, MAPI_BCC};
  ADRPARM parameters{};
  parameters.ulFlags = DIALOG_MODAL | AB_RESOLVE | AB_UNICODEUI;
  parameters.lpszCaption = caption.data();
  parameters.lpszDestWellsTitle = wells.data();
  parameters.cDestFields = 2;
  parameters.lppszDestTitles = titles;
  parameters.lpulDestComps = types;

  ADRLIST* list = nameList(u"Kept Name", MAPI_BCC);
  prompt_script::pushAnswer(IDCANCEL);
  EXPECT_EQ(book->Address(nullptr, &parameters, &list), MAPI_E_USER_CANCEL);
  EXPECT_EQ(text(list->aEntries[0], PR_DISPLAY_NAME), u"Kept Name");

  PromptAnswer answer(IDOK);
  answer.wells = {{{u"Exchange User", u"ex@example.com"}}, {{u"Kept Name", u""}}};
  prompt_script::pushAnswer(answer);
  ASSERT_EQ(book->Address(nullptr, &parameters, &list), S_OK);
  const auto prompts = prompt_script::recorded();
  ASSERT_EQ(prompts.size(), 2u);
  const Prompt& shown = prompts[1];
  EXPECT_EQ(shown.kind, PromptKind::AddressBook);
  EXPECT_EQ(shown.caption, u"Address Book");
  EXPECT_EQ(shown.text, u"&Message recipients");
  ASSERT_EQ(shown.wells.size(), 2u);
  EXPECT_EQ(shown.wells[0].title, u"CC");
  EXPECT_TRUE(shown.wells[0].entries.empty());
  EXPECT_EQ(shown.wells[1].entries, (std::vector<AddressBookEntry>{{u"Kept Name", u""}}));
  ASSERT_EQ(shown.addressEntries.size(), 4u);
  EXPECT_EQ(shown.addressEntries[1], (AddressBookEntry{u"Exchange User", u"ex@example.com"}));

  ASSERT_EQ(list->cEntries, 2u);
  EXPECT_EQ(text(list->aEntries[0], PR_DISPLAY_NAME), u"Exchange User");
  EXPECT_EQ(text(list->aEntries[0], PR_ADDRTYPE), u"EX");
  EXPECT_EQ(text(list->aEntries[1], PR_DISPLAY_NAME), u"Kept Name");
  for (ULONG e = 0; e < 2; ++e) {
    LONG type = 0;
    for (ULONG i = 0; i < list->aEntries[e].cValues; ++i)
      if (list->aEntries[e].rgPropVals[i].ulPropTag == PR_RECIPIENT_TYPE)
        type = list->aEntries[e].rgPropVals[i].Value.l;
    EXPECT_EQ(type, e == 0 ? MAPI_CC : MAPI_BCC);
  }
  freeList(list);
}

TEST_F(MapiSession, ADamagedAddressBookIsReportedWithItsText) {
  qdx::test::writeFile(MessageStore::open()->root() / "addressbook.xml",
                       "<addressbook><entry name=");
  ComPtr<IAddrBook> book = openBook();
  ADRPARM parameters{};
  ADRLIST* list = nullptr;
  const HRESULT hr = book->Address(nullptr, &parameters, &list);
  EXPECT_EQ(hr, MAPI_E_CORRUPT_DATA);
  MAPIERROR* error = nullptr;
  ASSERT_EQ(book->GetLastError(hr, 0, &error), S_OK);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(error->lpszError),
               "The store's address book is damaged.");
  freeBuffer(error);
  EXPECT_TRUE(prompt_script::recorded().empty());
}

}  // namespace
}  // namespace qdx::mail
