// The Outlook and CDO stand-ins as the merge engine meets them: registered with
// qdxregsvr, created by ProgID through COM, driven late-bound, with the Extended
// MAPI message behind an item. What the engine relies on: an added item's
// MAPIOBJECT is the message of that item; a saved item has an entry id and its
// folder a store id, and GetItemFromID finds it again; without a QApplication
// Display opens no inspector; SubmitMessage succeeds exactly when the message is
// queued.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/memory_stream.h"
#include "platform/com/runtime.h"
#include "platform/mail/mapi.h"
#include "platform/mail/mapi_memory.h"
#include "platform/registry/registry.h"
#include "shared/mapi_loader.h"
#include "tests/common/test_support.h"
#include "tests/platform/mail/mail_fixture.h"
#include "tests/platform/mail/smtp_sink.h"

namespace qdx::mail {
namespace {

using test::pythonView;
using test::SmtpSink;

ComPtr<IMessage> messageOf(const LateBound& item) {
  const Variant object = item.get(u"MAPIOBJECT");
  EXPECT_EQ(object.vt, VT_UNKNOWN);
  ComPtr<IMessage> message;
  EXPECT_EQ(object.punkVal->QueryInterface(IMessage::iid, message.putVoid()), S_OK);
  return message;
}

void setString8(IMAPIProp* object, ULONG tag, const char* value) {
  SPropValue v{};
  v.ulPropTag = propTag(PT_STRING8, propId(tag));
  v.Value.lpszA = const_cast<char*>(value);
  ASSERT_EQ(object->SetProps(1, &v, nullptr), S_OK);
}

std::string getString8(IMAPIProp* object, ULONG tag) {
  SPropTagArray tags{1, {propTag(PT_STRING8, propId(tag))}};
  ULONG count = 0;
  SPropValue* values = nullptr;
  const HRESULT hr = object->GetProps(&tags, 0, &count, &values);
  std::string result = hr == S_OK ? values[0].Value.lpszA : "<missing>";
  MAPIFreeBuffer(values);
  return result;
}

ULONG namedId(IMAPIProp* object, const char16_t* name, ULONG flags) {
  GUID set = PS_PUBLIC_STRINGS;
  MAPINAMEID id{&set, MNID_STRING, {}};
  id.Kind.lpwstrName = const_cast<WCHAR*>(name);
  MAPINAMEID* ids[] = {&id};
  SPropTagArray* tags = nullptr;
  const HRESULT hr = object->GetIDsFromNames(1, ids, flags, &tags);
  const ULONG tag = tags ? tags->aulPropTag[0] : 0;
  MAPIFreeBuffer(tags);
  return SUCCEEDED(hr) && propType(tag) != PT_ERROR ? tag : 0;
}

class OutlookStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(apartment.result(), S_OK);
    std::string out;
    ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxmail.so", &out), 0) << out;
    // The message store is the process's: each test counts only the messages it made.
    std::error_code ignored;
    std::filesystem::remove_all(platformPath(PlatformDir::Data, "mail"), ignored);
    outlook.emplace(createInstanceByName(u"Outlook.Application").query<IDispatch>());
    ns.emplace(outlook->object(u"GetNamespace", {Variant(u"MAPI")}));
    ns->call(u"Logon", {Variant(u"Outlook"), Variant(), Variant(false), Variant(false)});
  }

  LateBound folder(int type) { return ns->object(u"GetDefaultFolder", {Variant(type)}); }
  LateBound newItem(LateBound box) {
    return box.object(u"Items").object(u"Add", {Variant(u"IPM.Note")});
  }

  ComApartment apartment;
  std::optional<LateBound> outlook, ns;
};

TEST_F(OutlookStandIn, RegistrationMakesItOutlookAndTheMapiProvider) {
  EXPECT_EQ(RegKey::openOrThrow(HKEY_CLASSES_ROOT, u"Outlook.Application\\CurVer").readString(u""),
            u"Outlook.Application.16");
  EXPECT_TRUE(IsMapiLoaded());
  EXPECT_TRUE(IsOutlookInstalled());
  EXPECT_EQ(GetOutlookMajorVersion(), 16);
  for (const char* name : {"MAPIInitialize", "MAPIUninitialize", "MAPIAllocateBuffer",
                           "MAPIAllocateMore", "MAPIFreeBuffer"})
    EXPECT_NE(MapiEntryPoint(name), nullptr) << name;
  using Alloc = LONG (*)(ULONG, void**);
  using More = LONG (*)(ULONG, void*, void**);
  using Free = ULONG (*)(void*);
  void* buffer = nullptr;
  void* more = nullptr;
  ASSERT_EQ(reinterpret_cast<Alloc>(MapiEntryPoint("MAPIAllocateBuffer"))(16, &buffer), S_OK);
  ASSERT_EQ(reinterpret_cast<More>(MapiEntryPoint("MAPIAllocateMore"))(64, buffer, &more), S_OK);
  reinterpret_cast<Free>(MapiEntryPoint("MAPIFreeBuffer"))(buffer);  // frees both (sanitizer)
}

TEST_F(OutlookStandIn, ItemAndItsMapiMessageAreOneMessage) {
  LateBound item = newItem(folder(5));
  ComPtr<IMessage> message = messageOf(item);
  item.put(u"Subject", Variant(u"From the object model"));
  EXPECT_EQ(getString8(message.get(), PR_SUBJECT), "From the object model");
  setString8(message.get(), PR_SUBJECT, "From MAPI \xE4");
  EXPECT_EQ(item.get(u"Subject").toString(), u"From MAPI \u00e4");
}

TEST_F(OutlookStandIn, SavedItemIsFoundAgainWithItsNamedProperties) {
  LateBound box = folder(5);
  LateBound item = newItem(box);
  EXPECT_EQ(item.get(u"EntryID").toString(), u"");
  ComPtr<IMessage> message = messageOf(item);
  const ULONG tag = namedId(message.get(), u"Quendrel_MailMerge_AccountID", MAPI_CREATE);
  ASSERT_NE(tag, 0u);
  EXPECT_GE(propId(tag), 0x8000u);
  EXPECT_EQ(namedId(message.get(), u"Quendrel_MailMerge_AccountID", 0), tag);
  EXPECT_EQ(namedId(message.get(), u"Never_Created", 0), 0u);
  setString8(message.get(), tag, "ACC-1");
  item.put(u"Subject", Variant(u"Kept"));
  item.call(u"Save");

  const std::u16string entryId = item.get(u"EntryID").toString();
  const std::u16string storeId = box.get(u"StoreID").toString();
  ASSERT_FALSE(entryId.empty());
  ASSERT_FALSE(storeId.empty());
  LateBound found = ns->object(u"GetItemFromID", {Variant(entryId), Variant(storeId)});
  EXPECT_EQ(found.get(u"Subject").toString(), u"Kept");
  EXPECT_EQ(getString8(messageOf(found).get(), tag), "ACC-1");
  EXPECT_THROW(ns->call(u"GetItemFromID", {Variant(u"00FF"), Variant(storeId)}), ComError);
  EXPECT_THROW(ns->call(u"GetItemFromID", {Variant(entryId), Variant(u"00FF")}), ComError);
  EXPECT_THROW(ns->call(u"GetItemFromID", {Variant(u"not hex")}), ComError);
}

// This program has no QApplication: no window can open, so no inspector does.
TEST_F(OutlookStandIn, WithoutAWindowSystemDisplayOpensNoInspector) {
  LateBound inspectors = outlook->object(u"Inspectors");
  LateBound item = newItem(folder(16));
  item.put(u"Subject", Variant(u"Shown"));
  item.call(u"Save");
  item.call(u"Display", {Variant(false)});
  EXPECT_EQ(inspectors.get(u"Count").toInt32(), 0);
  EXPECT_EQ(outlook->get(u"ActiveInspector").pdispVal, nullptr);
}

TEST_F(OutlookStandIn, VersionIsReadFromTheApplicationOrTheItemAndAnItemIsDeleted) {
  EXPECT_EQ(outlook->get(u"Version").toString(), u"16.0.0.0");
  LateBound drafts = folder(16);
  LateBound item = newItem(drafts);
  EXPECT_EQ(item.object(u"Application").get(u"Version").toString(), u"16.0.0.0");
  EXPECT_EQ(item.get(u"OutlookVersion").toString(), u"16.0.0.0");
  item.call(u"Delete");  // never saved: nothing to remove
  item.call(u"Save");
  EXPECT_EQ(drafts.object(u"Items").get(u"Count").toInt32(), 1);
  item.call(u"Delete");
  EXPECT_EQ(drafts.object(u"Items").get(u"Count").toInt32(), 0);
}

// An item built as the engine builds one: recipients through ModifyRecipients, the
// body and an attachment through the object model, an inline picture created on
// the MAPI message with its data streamed in.
LateBound buildMessage(LateBound item, const std::filesystem::path& dir) {
  ComPtr<IMessage> message = messageOf(item);
  std::u16string name = u"R\u00e9ne", address = u"rene@example.com";
  std::u16string ccName = u"No Address";
  SPropValue to[3]{}, cc[2]{};
  to[0].ulPropTag = PR_DISPLAY_NAME;
  to[0].Value.lpszW = name.data();
  to[1].ulPropTag = PR_RECIPIENT_TYPE;
  to[1].Value.l = MAPI_TO;
  to[2].ulPropTag = PR_EMAIL_ADDRESS;
  to[2].Value.lpszW = address.data();
  cc[0].ulPropTag = PR_DISPLAY_NAME;
  cc[0].Value.lpszW = ccName.data();
  cc[1].ulPropTag = PR_RECIPIENT_TYPE;
  cc[1].Value.l = MAPI_CC;
  struct {
    ULONG cEntries;
    ADRENTRY aEntries[2];
  } list{2, {{0, 3, to}, {0, 2, cc}}};
  EXPECT_EQ(message->ModifyRecipients(MODRECIP_ADD, reinterpret_cast<ADRLIST*>(&list)), S_OK);

  item.put(u"Subject", Variant(u"Your offer"));
  item.put(u"Body", Variant(u"ignored: the HTML body replaces it"));
  item.put(u"HTMLBody",
           Variant(u"<html><body><p>Dear R\u00e9ne</p><img src=\"cid:img1\"></body></html>"));
  qdx::test::writeFile(dir / "terms.pdf", "%PDF-1.4 terms");
  item.object(u"Attachments")
      .call(u"Add", {Variant(utf8ToUtf16((dir / "terms.pdf").string())), Variant(1), Variant(1)});

  ComPtr<IAttach> attach;
  ULONG number = 0;
  EXPECT_EQ(message->CreateAttach(nullptr, 0, &number, attach.put()), S_OK);
  std::u16string file = u"logo.png", mime = u"image/png", cid = u"img1";
  SPropValue props[4]{};
  props[0].ulPropTag = PR_ATTACH_LONG_FILENAME;
  props[0].Value.lpszW = file.data();
  props[1].ulPropTag = PR_ATTACH_MIME_TAG;
  props[1].Value.lpszW = mime.data();
  props[2].ulPropTag = PR_ATTACH_CONTENT_ID;
  props[2].Value.lpszW = cid.data();
  props[3].ulPropTag = PR_ATTACH_METHOD;
  props[3].Value.l = 1;
  EXPECT_EQ(attach->SetProps(4, props, nullptr), S_OK);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(attach->OpenProperty(PR_ATTACH_DATA_BIN, &IStream::iid, 0, MAPI_CREATE | MAPI_MODIFY,
                                 unknown.put()),
            S_OK);
  ComPtr<IStream> stream;
  unknown->QueryInterface(IStream::iid, stream.putVoid());
  const std::string png("\x89PNG\r\n\x1a\npicture", 15);
  ULONG written = 0;
  EXPECT_EQ(stream->Write(png.data(), static_cast<ULONG>(png.size()), &written), S_OK);
  EXPECT_EQ(stream->Commit(0), S_OK);
  EXPECT_EQ(attach->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
  return item;
}

TEST_F(OutlookStandIn, UndeliverableRecipientFailsSubmissionAndDeleteAfterSubmitRemovesTheItem) {
  SmtpSink sink;
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  qdx::test::ScopedEnv from("QDX_MAIL_FROM", "merge@example.com");
  LateBound sent = folder(5);
  LateBound item = buildMessage(newItem(sent), qdx::test::makeTempDir("files"));
  ComPtr<IMessage> message = messageOf(item);
  // The CC row has no address: Outlook could not deliver it, nor can the stand-in.
  const HRESULT failed = message->SubmitMessage(0);
  EXPECT_NE(failed, S_OK);
  MAPIERROR* error = nullptr;
  ASSERT_EQ(message->GetLastError(failed, MAPI_UNICODE, &error), S_OK);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(utf16ToUtf8(error->lpszError).find("has no e-mail address"), std::string::npos)
      << utf16ToUtf8(error->lpszError);
  MAPIFreeBuffer(error);
  EXPECT_TRUE(sink.received().empty());
  EXPECT_EQ(item.object(u"Recipients").call(u"ResolveAll").toBool(), false);

  LateBound plain = newItem(sent);
  plain.object(u"Recipients").call(u"Add", {Variant(u"Desk <desk@example.com>")});
  EXPECT_TRUE(plain.object(u"Recipients").call(u"ResolveAll").toBool());
  plain.put(u"Subject", Variant(u"Plain"));
  plain.put(u"Body", Variant(u"Just text"));
  plain.put(u"DeleteAfterSubmit", Variant(true));
  EXPECT_EQ(messageOf(plain)->SubmitMessage(0), S_OK);
  ASSERT_EQ(sink.received().size(), 1u);
  EXPECT_EQ(sink.received()[0].recipients, std::vector<std::string>{"<desk@example.com>"});
  EXPECT_EQ(sent.object(u"Items").get(u"Count").toInt32(), 0);  // deleted after submission
}

TEST_F(OutlookStandIn, HtmlMessageWithPictureAndAttachmentReadsBackInPython) {
  SmtpSink sink;
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  qdx::test::ScopedEnv from("QDX_MAIL_FROM", "merge@example.com");
  LateBound sent = folder(5);
  LateBound item = newItem(sent);
  item.object(u"Recipients").call(u"Add", {Variant(u"rene@example.com")});
  LateBound built = buildMessage(item, qdx::test::makeTempDir("files"));
  // Drop the address-less CC row the builder adds, through the MAPI message.
  ComPtr<IMessage> message = messageOf(built);
  std::u16string address = u"rene@example.com", name = u"R\u00e9ne";
  SPropValue row[3]{};
  row[0].ulPropTag = PR_DISPLAY_NAME;
  row[0].Value.lpszW = name.data();
  row[1].ulPropTag = PR_RECIPIENT_TYPE;
  row[1].Value.l = MAPI_TO;
  row[2].ulPropTag = PR_EMAIL_ADDRESS;
  row[2].Value.lpszW = address.data();
  ADRLIST only{1, {{0, 3, row}}};
  ASSERT_EQ(message->ModifyRecipients(0, &only), S_OK);
  built.put(u"SentOnBehalfOfName", Variant(u"The Boss"));
  built.call(u"Save");
  ASSERT_EQ(message->SubmitMessage(0), S_OK);

  ASSERT_EQ(sink.received().size(), 1u);
  EXPECT_EQ(sink.received()[0].from, "<merge@example.com>");
  const std::string view = pythonView(sink.received()[0].data);
  EXPECT_NE(view.find("SUBJECT Your offer\n"), std::string::npos) << view;
  EXPECT_NE(view.find("FROM The Boss <merge@example.com>\n"), std::string::npos) << view;
  EXPECT_NE(view.find("TO R\u00e9ne <rene@example.com>\n"), std::string::npos) << view;
  EXPECT_NE(view.find("PART text/plain||||"), std::string::npos) << view;
  EXPECT_NE(view.find("|Dear R\u00e9ne"), std::string::npos) << view;
  EXPECT_NE(view.find("<p>Dear R\u00e9ne</p>"), std::string::npos) << view;
  EXPECT_EQ(view.find("ignored"), std::string::npos) << view;
  EXPECT_NE(view.find("MULTIPART multipart/related\nPART text/html"), std::string::npos) << view;
  EXPECT_NE(view.find("PART image/png|logo.png|<img1>|inline|len 15|" +
                      test::md5Hex(std::string("\x89PNG\r\n\x1a\npicture", 15))),
            std::string::npos)
      << view;
  EXPECT_NE(view.find("PART application/octet-stream|terms.pdf||attachment|len 14|"),
            std::string::npos)
      << view;
  // Kept under Sent Items, found again by its entry id.
  EXPECT_EQ(sent.object(u"Items").get(u"Count").toInt32(), 1);
  EXPECT_EQ(ns->object(u"GetItemFromID", {built.get(u"EntryID")}).get(u"Subject").toString(),
            u"Your offer");
}

// The HTML body is kept in the ANSI code page, as the system reads it; what the code
// page cannot hold stays in the HTML as a character reference.
TEST_F(OutlookStandIn, HtmlBodyBeyondTheCodePageKeepsItsCharactersAsReferences) {
  LateBound item = newItem(folder(16));
  item.put(u"HTMLBody", Variant(u"<p>R\u00e9ne \u20ac \u03a9 \U0001F600</p>"));
  EXPECT_EQ(item.get(u"HTMLBody").toString(), u"<p>R\u00e9ne \u20ac &#937; &#128512;</p>");
  EXPECT_EQ(item.get(u"Body").toString(), u"R\u00e9ne \u20ac \u03a9 \U0001F600");
}

// Without a sender of its own a message is from the profile's address, and the
// profile's address is the sender of one sent on behalf of someone else. The
// application's messages share one relay connection.
TEST_F(OutlookStandIn, MessagesAreFromTheProfilesOwnAddressOverOneConnection) {
  SmtpSink sink;
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  qdx::test::ScopedEnv from("QDX_MAIL_FROM", nullptr);
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\Mail\\Profiles\\Outlook")
      .writeString(u"EmailAddress", u"desk@example.com");
  for (const char16_t* onBehalf : {u"", u"The Boss <boss@example.com>"}) {
    LateBound item = newItem(folder(5));
    item.object(u"Recipients").call(u"Add", {Variant(u"a@example.com")});
    item.object(u"Recipients").call(u"ResolveAll");
    item.put(u"Body", Variant(u"Text"));
    ComPtr<IMessage> message = messageOf(item);
    if (*onBehalf) {
      std::u16string name = u"The Boss", address = u"boss@example.com";
      SPropValue values[2]{};
      values[0].ulPropTag = PR_SENT_REPRESENTING_NAME;
      values[0].Value.lpszW = name.data();
      values[1].ulPropTag = PR_SENT_REPRESENTING_EMAIL_ADDRESS;
      values[1].Value.lpszW = address.data();
      ASSERT_EQ(message->SetProps(2, values, nullptr), S_OK);
    }
    ASSERT_EQ(message->SubmitMessage(0), S_OK);
  }
  const auto got = sink.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].from, "<desk@example.com>");
  EXPECT_EQ(got[1].from, "<desk@example.com>");
  const std::string own = pythonView(got[0].data), onBehalf = pythonView(got[1].data);
  EXPECT_NE(own.find("FROM desk@example.com\n"), std::string::npos) << own;
  EXPECT_NE(onBehalf.find("FROM The Boss <boss@example.com>\n"), std::string::npos) << onBehalf;
  EXPECT_NE(onBehalf.find("HEADER Sender: desk@example.com\n"), std::string::npos) << onBehalf;
  EXPECT_EQ(sink.connections(), 1);
}

TEST_F(OutlookStandIn, WithoutRelayTheSubmittedMessageWaitsInTheOutboxFolder) {
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", nullptr);
  LateBound item = newItem(folder(5));
  item.object(u"Recipients").call(u"Add", {Variant(u"a@example.com")});
  item.object(u"Recipients").call(u"ResolveAll");
  item.put(u"Body", Variant(u"Queued"));
  ASSERT_EQ(messageOf(item)->SubmitMessage(0), S_OK);
  const auto outbox = platformPath(PlatformDir::Data, "mail") / "outbox";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(outbox)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(pythonView(qdx::test::readFile(files[0])).find("PART text/plain||||len 7|Queued"),
            std::string::npos);
}

// The copy kept under Sent Items is made while the message is sent: a message the
// relay refuses leaves the folder as it was, with no half-made file, and is filed
// once a later submission sends it.
TEST_F(OutlookStandIn, RefusedMessageIsFiledUnderSentItemsOnlyOnceSent) {
  qdx::test::ScopedEnv from("QDX_MAIL_FROM", "merge@example.com");
  LateBound sent = folder(5);
  LateBound item = newItem(sent);
  item.object(u"Recipients").call(u"Add", {Variant(u"Desk <desk@example.com>")});
  item.object(u"Recipients").call(u"ResolveAll");
  item.put(u"Subject", Variant(u"Offer"));
  item.put(u"Body", Variant(u"Text"));
  const auto sentFolder = platformPath(PlatformDir::Data, "mail") / "folders" / "Sent Items";
  {
    SmtpSink refusing(/*refuseRecipients=*/true);
    qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", refusing.url().c_str());
    EXPECT_NE(messageOf(item)->SubmitMessage(0), S_OK);
  }
  EXPECT_TRUE(std::filesystem::is_empty(sentFolder));
  EXPECT_EQ(item.get(u"EntryID").toString(), u"");

  ns->call(u"Logoff");  // the next logon's session reads the new relay
  ns->call(u"Logon", {Variant(u"Outlook"), Variant(), Variant(false), Variant(false)});
  SmtpSink sink;
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  ASSERT_EQ(messageOf(item)->SubmitMessage(0), S_OK);
  EXPECT_EQ(sink.received().size(), 1u);
  EXPECT_EQ(sent.object(u"Items").get(u"Count").toInt32(), 1);
  EXPECT_EQ(ns->object(u"GetItemFromID", {item.get(u"EntryID")}).get(u"Subject").toString(),
            u"Offer");
}

TEST_F(OutlookStandIn, ProviderUncompressesCompressedRtfStreams) {
  using Wrap = HRESULT (*)(IStream*, ULONG, IStream**);
  const auto wrap = reinterpret_cast<Wrap>(MapiEntryPoint("WrapCompressedRTFStream"));
  ASSERT_NE(wrap, nullptr);
  // The stored form: sizes, "MELA", a zero checksum and the text.
  std::vector<BYTE> stored{17, 0, 0, 0, 5, 0, 0, 0, 'M', 'E', 'L', 'A', 0, 0, 0, 0};
  for (char c : std::string("{rtf}")) stored.push_back(static_cast<BYTE>(c));
  ComPtr<IStream> rtf;
  ASSERT_EQ(wrap(createMemoryStream(stored).get(), 2, rtf.put()), S_OK);
  const auto text = readAllBytes(rtf.get());
  EXPECT_EQ(std::string(text.begin(), text.end()), "{rtf}");
  stored[0] = 99;
  EXPECT_EQ(wrap(createMemoryStream(stored).get(), 2, rtf.put()), MAPI_E_CORRUPT_DATA);
  EXPECT_EQ(wrap(createMemoryStream(stored).get(), MAPI_MODIFY, rtf.put()), MAPI_E_NO_SUPPORT);
}

class CdoStandIn : public OutlookStandIn {};

TEST_F(CdoStandIn, SessionSendsTheTextToTheRecipientAsTheEngineAddsIt) {
  SmtpSink sink;
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  LateBound session(createInstanceByName(u"MAPI.Session").query<IDispatch>());
  EXPECT_THROW(session.get(u"Outbox"), ComError);  // not logged on
  EXPECT_THROW(session.call(u"Logon", {}, {{u"ProfileName", Variant(u"Somebody else")}}), ComError);
  session.call(u"Logon", {},
               {{u"newSession", Variant(false)},
                {u"ShowDialog", Variant(false)},
                {u"ParentWindow", Variant(0)}});
  EXPECT_EQ(session.get(u"Name").toString(), u"Outlook");
  LateBound message(session.object(u"Outbox")
                        .object(u"Messages")
                        .invoke(u"Add", DISPATCH_METHOD, {}, {{u"Subject", Variant(u"CDO")}}));
  message.put(u"Text", Variant(u"Body text\r\nsecond line"));
  LateBound byName = LateBound(message.object(u"Recipients")
                                   .invoke(u"Add", DISPATCH_METHOD, {},
                                           {{u"Name", Variant(u"Anna")}, {u"Type", Variant(1)}}));
  byName.put(u"Name", Variant(u"anna@example.com"));
  message.object(u"Recipients")
      .invoke(u"Add", DISPATCH_METHOD, {},
              {{u"Address", Variant(u"SMTP:ben@example.com")}, {u"Type", Variant(1)}});
  message.invoke(u"Send", DISPATCH_METHOD, {}, {{u"ShowDialog", Variant(false)}});
  ASSERT_EQ(sink.received().size(), 1u);
  EXPECT_EQ(sink.received()[0].recipients,
            (std::vector<std::string>{"<anna@example.com>", "<ben@example.com>"}));
  const std::string view = pythonView(sink.received()[0].data);
  EXPECT_NE(view.find("SUBJECT CDO\n"), std::string::npos) << view;
  EXPECT_NE(view.find("|Body text\\nsecond line"), std::string::npos) << view;
  session.call(u"Logoff");
  EXPECT_THROW(session.get(u"Name"), ComError);
}

}  // namespace
}  // namespace qdx::mail
