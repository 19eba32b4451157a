// The e-mail body conversions and the Outlook transport's MAPI routines against
// the Outlook stand-in: a merged HTML page goes into an item with the pictures of
// its own folder inline, named by content id, and nothing from elsewhere; a
// built message reads back as plain text; named properties and editor formats
// land on the message.
#include "engine/email/body_conversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "engine/email/outlook_mapi.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/mail/mapi.h"
#include "tests/common/test_support.h"
#include "tests/platform/mail/mail_fixture.h"
#include "tests/platform/mail/smtp_sink.h"

namespace qdx::mail {
namespace {

TEST(URLToLocalPath, SchemesSlashesAndEscapes) {
  const struct {
    const char* url;
    std::optional<std::string> path;
  } cases[] = {
      {"pic.png", "pic.png"},
      {"file:///home/u/pic.png", "home/u/pic.png"},
      {"images/a%20b.gif", "images/a b.gif"},
      {"a%41%2f", "aA/"},
      {"end%20", "end "},
      {"100%", "100%"},
      {"50%-off.png", "50%-off.png"},
      {"%4", "%4"},
      {"bad%zz.png", std::nullopt},
      {"bad%4g.png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(URLToLocalPath(c.url), c.path) << c.url;
}

TEST(PictureMimeTag, ByTheFirstLetterOfTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.png", "image/png"},  {"a.PJPEG", "image/png"}, {"a.gif", "image/gif"},
      {"a.jpg", "image/jpeg"}, {"a.Jpeg", "image/jpeg"}, {"a", "image/jpeg"},
      {"a.", "image/jpeg"},    {"a.bmp", "image/bmp"},   {"a.tif", "application/octet-stream"}};
  for (const auto& [name, mime] : cases) EXPECT_EQ(PictureMimeTag(name), mime) << name;
}

TEST(HtmlAndRtfText, FragmentsAndNonLatinText) {
  EXPECT_EQ(HTMLToText("junk before <p>Hello <b>there</b></p><p>second</p>"),
            u"Hello there\r\nsecond");
  EXPECT_EQ(HTMLToText("<html><body>Gr\xfc\xdf"
                       "e &#321; &#29579; &#128512;</body></html>"),
            u"Gr\u00fc\u00dfe \u0141 \u738b \U0001F600");
  EXPECT_EQ(HTMLToText(""), u"");
  EXPECT_EQ(RTFToText("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\par \\u26085?}"),
            u"\u041f\u0440\u0438\r\n\u65e5");
  EXPECT_EQ(RTFToText(""), u"");
}

class OutlookItems : public ::testing::Test {
 protected:
  void SetUp() override {
    // MAPI is loaded once a process, where the mail stand-in's provider is then
    // registered or not: each case runs in a process where it is.
    if (qdx::test::ranInFreshProcess()) return;
    ASSERT_EQ(apartment.result(), S_OK);
    std::string out;
    ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxmail.so", &out), 0) << out;
    outlook.emplace(createInstanceByName(u"Outlook.Application").query<IDispatch>());
    ns.emplace(outlook->object(u"GetNamespace", {Variant(u"MAPI")}));
  }
  LateBound newItem() {
    return ns->object(u"GetDefaultFolder", {Variant(5)})
        .object(u"Items")
        .object(u"Add", {Variant(u"IPM.Note")});
  }
  static ComPtr<IMessage> messageOf(const LateBound& item) {
    const Variant object = item.get(u"MAPIOBJECT");
    ComPtr<IMessage> message;
    EXPECT_EQ(object.punkVal->QueryInterface(IMessage::iid, message.putVoid()), S_OK);
    return message;
  }
  // One property as the message holds it (PT_ERROR when missing).
  static SPropValue* prop(IMAPIProp* message, ULONG tag) {
    SPropTagArray tags{1, {tag}};
    ULONG count = 0;
    SPropValue* values = nullptr;
    message->GetProps(&tags, 0, &count, &values);
    return values;
  }
  static ULONG named(IMessage* message, const GUID& set, ULONG kind, LONG id,
                     const char16_t* name) {
    GUID copy = set;
    MAPINAMEID n{&copy, kind, {}};
    if (kind == MNID_ID)
      n.Kind.lID = id;
    else
      n.Kind.lpwstrName = const_cast<WCHAR*>(name);
    MAPINAMEID* names[] = {&n};
    SPropTagArray* tags = nullptr;
    message->GetIDsFromNames(1, names, 0, &tags);
    const ULONG tag = tags ? tags->aulPropTag[0] : 0;
    FreeMapiBuffer(tags);
    return tag;
  }

  ComApartment apartment;
  std::optional<LateBound> outlook, ns;
};

TEST_F(OutlookItems, PicturesOfThePageFolderGoInlineAndNothingFromElsewhere) {
  if (qdx::test::ranInFreshProcess()) return;
  const auto root = qdx::test::makeTempDir("pages");
  const auto dir = root / "job";
  std::filesystem::create_directories(dir / "sub dir");
  qdx::test::writeFile(dir / "one.png", "PNG-one");
  qdx::test::writeFile(dir / "sub dir" / "two 2.GIF", "GIF-two");
  qdx::test::writeFile(root / "secret.png", "outside the page's folder");
  std::filesystem::create_symlink(root / "secret.png", dir / "link.png");
  qdx::test::writeFile(dir / "page.html",
                       "<html><head><title>t</title></head><body><p>Dear Anna</p>"
                       "<img src=\"one.png\">"                // img1: attached
                       "<img src=\"sub%20dir/two%202.GIF\">"  // img2: attached
                       "<img src=\"missing.jpg\">"            // img3: no file
                       "<img src=\"../secret.png\">"          // img4: outside
                       "<img src=\"link.png\">"               // img5: links outside
                       "<img src=\"file:///etc/passwd\">"     // img6: not in the folder
                       "</body></html>");
  LateBound item = newItem();
  ASSERT_TRUE(LoadHTMLIntoMailItem(utf8ToUtf16((dir / "page.html").string()), item));

  EXPECT_EQ(item.object(u"Attachments").get(u"Count").toInt32(), 2);
  ComPtr<IMessage> message = messageOf(item);
  const struct {
    const char* cid;
    const char* file;
    const char* mime;
    const char* data;
  } expected[] = {{"img1", "one.png", "image/png", "PNG-one"},
                  {"img2", "two 2.GIF", "image/gif", "GIF-two"}};
  for (ULONG i = 0; i < 2; ++i) {
    ComPtr<IAttach> attach;
    ASSERT_EQ(message->OpenAttach(i, nullptr, 0, attach.put()), S_OK);
    for (auto [tag, want] : {std::pair{PR_ATTACH_CONTENT_ID, expected[i].cid},
                             {PR_ATTACH_LONG_FILENAME, expected[i].file},
                             {PR_ATTACH_MIME_TAG, expected[i].mime}}) {
      SPropValue* v = prop(attach.get(), propTag(PT_STRING8, propId(tag)));
      EXPECT_STREQ(v->Value.lpszA, want);
      FreeMapiBuffer(v);
    }
    SPropValue* data = prop(attach.get(), PR_ATTACH_DATA_BIN);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data->Value.bin.lpb), data->Value.bin.cb),
              expected[i].data);
    FreeMapiBuffer(data);
  }
  const std::string html = utf16ToUtf8(item.get(u"HTMLBody").toString());
  for (const char* kept :
       {"src=\"cid:img1\"", "src=\"cid:img2\"", "src=\"missing.jpg\"", "src=\"../secret.png\"",
        "src=\"link.png\"", "src=\"file:///etc/passwd\""})
    EXPECT_NE(html.find(kept), std::string::npos) << kept << "\n" << html;
  EXPECT_EQ(item.get(u"BodyFormat").toInt32(), 2);
  EXPECT_EQ(utf16ToUtf8(item.get(u"Body").toString()), "Dear Anna");

  // The item had no attachments before: the smart-no-attach flag is set.
  const ULONG flag = named(message.get(), PSETID_Common, MNID_ID, 0x8514, nullptr);
  ASSERT_NE(propType(flag), PT_ERROR);
  SPropValue* v = prop(message.get(), propTag(PT_BOOLEAN, propId(flag)));
  EXPECT_EQ(propType(v->ulPropTag), PT_BOOLEAN);
  EXPECT_EQ(v->Value.b, 1);
  FreeMapiBuffer(v);

  // Delivered, the pictures are related parts the HTML shows by content id.
  mail::test::SmtpSink sink;
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  item.object(u"Recipients").call(u"Add", {Variant(u"anna@example.com")});
  item.object(u"Recipients").call(u"ResolveAll");
  ASSERT_EQ(message->SubmitMessage(0), S_OK);
  ASSERT_EQ(sink.received().size(), 1u);
  const std::string view = mail::test::pythonView(sink.received()[0].data);
  EXPECT_NE(view.find("PART image/png|one.png|<img1>|inline|len 7|"), std::string::npos) << view;
  EXPECT_NE(view.find("PART image/gif|two 2.GIF|<img2>|inline|len 7|"), std::string::npos) << view;
  size_t parts = 0;
  for (size_t at = view.find("\nPART "); at != std::string::npos; at = view.find("\nPART ", at + 1))
    ++parts;
  EXPECT_EQ(parts, 4u) << view;  // plain text, HTML and the two pictures
}

// A picture named in another script keeps its name on the item and in the message sent.
TEST_F(OutlookItems, APictureNamedInAnyScriptArrivesUnderItsName) {
  if (qdx::test::ranInFreshProcess()) return;
  const auto dir = qdx::test::makeTempDir("pages");
  qdx::test::writeFile(dir / "\u0444\u043e\u0442\u043e.png", "PNG-photo");
  qdx::test::writeFile(dir / "page.html",
                       "<html><body><p>Hi</p><img src=\"%D1%84%D0%BE%D1%82%D0%BE.png\">"
                       "</body></html>");
  LateBound item = newItem();
  ASSERT_TRUE(LoadHTMLIntoMailItem(utf8ToUtf16((dir / "page.html").string()), item));
  ComPtr<IMessage> message = messageOf(item);
  ComPtr<IAttach> attach;
  ASSERT_EQ(message->OpenAttach(0, nullptr, 0, attach.put()), S_OK);
  SPropValue* name = prop(attach.get(), PR_ATTACH_LONG_FILENAME);
  ASSERT_EQ(propType(name->ulPropTag), PT_UNICODE);
  EXPECT_EQ(std::u16string(name->Value.lpszW), u"\u0444\u043e\u0442\u043e.png");
  FreeMapiBuffer(name);

  mail::test::SmtpSink sink;
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  item.object(u"Recipients").call(u"Add", {Variant(u"anna@example.com")});
  item.object(u"Recipients").call(u"ResolveAll");
  ASSERT_EQ(message->SubmitMessage(0), S_OK);
  ASSERT_EQ(sink.received().size(), 1u);
  const std::string view = mail::test::pythonView(sink.received()[0].data);
  EXPECT_NE(view.find("PART image/png|\u0444\u043e\u0442\u043e.png|<img1>|inline|len 9|"),
            std::string::npos)
      << view;
}

TEST_F(OutlookItems, AnItemWithAttachmentsGetsNoFlagAndBadPagesAreRefused) {
  if (qdx::test::ranInFreshProcess()) return;
  const auto dir = qdx::test::makeTempDir("pages");
  qdx::test::writeFile(dir / "terms.pdf", "%PDF");
  qdx::test::writeFile(dir / "page.html", "<p>Hi</p>");
  qdx::test::writeFile(dir / "bad.html", "<img src=\"x%zz.png\">");
  LateBound item = newItem();
  item.object(u"Attachments")
      .call(u"Add", {Variant(utf8ToUtf16((dir / "terms.pdf").string())), Variant(1), Variant(1)});
  ASSERT_TRUE(LoadHTMLIntoMailItem(utf8ToUtf16((dir / "page.html").string()), item));
  ComPtr<IMessage> message = messageOf(item);
  const ULONG flag = named(message.get(), PSETID_Common, MNID_ID, 0x8514, nullptr);
  if (propType(flag) != PT_ERROR) {
    SPropValue* v = prop(message.get(), propTag(PT_BOOLEAN, propId(flag)));
    EXPECT_EQ(propType(v->ulPropTag), PT_ERROR);
    FreeMapiBuffer(v);
  }
  EXPECT_FALSE(LoadHTMLIntoMailItem(utf8ToUtf16((dir / "bad.html").string()), newItem()));
  EXPECT_FALSE(LoadHTMLIntoMailItem(utf8ToUtf16((dir / "none.html").string()), newItem()));
}

TEST_F(OutlookItems, NamedPropertiesEditorFormatsAndBodyReadBack) {
  if (qdx::test::ranInFreshProcess()) return;
  LateBound item = newItem();
  ComPtr<IMessage> message = messageOf(item);
  SetPublicNamedProperty(message.get(), u"Quendrel_IsMailMergedMessage", Variant(u"True"));
  SetPublicNamedProperty(message.get(), u"Count", Variant(7));
  SetPublicNamedProperty(message.get(), u"Flag", Variant(true));
  SetPublicNamedProperty(message.get(), u"Skipped", Variant(1.5));
  const ULONG text =
      named(message.get(), PS_PUBLIC_STRINGS, MNID_STRING, 0, u"Quendrel_IsMailMergedMessage");
  SPropValue* v = prop(message.get(), propTag(PT_STRING8, propId(text)));
  EXPECT_STREQ(v->Value.lpszA, "True");
  FreeMapiBuffer(v);
  v = prop(
      message.get(),
      propTag(PT_LONG, propId(named(message.get(), PS_PUBLIC_STRINGS, MNID_STRING, 0, u"Count"))));
  EXPECT_EQ(v->Value.l, 7);
  FreeMapiBuffer(v);
  const ULONG skipped = named(message.get(), PS_PUBLIC_STRINGS, MNID_STRING, 0, u"Skipped");
  v = prop(message.get(), propTag(PT_UNSPECIFIED, propId(skipped)));
  EXPECT_EQ(propType(v->ulPropTag), PT_ERROR);
  FreeMapiBuffer(v);

  SetHTMLEditorFormat(message.get());
  v = prop(message.get(), PR_INETMAIL_OVERRIDE_FORMAT);
  EXPECT_EQ(v->Value.l, 0x160000);
  FreeMapiBuffer(v);
  SetPlainTextEditorFormat(message.get());
  v = prop(message.get(), PR_MSG_EDITOR_FORMAT);
  EXPECT_EQ(v->Value.l, 1);
  FreeMapiBuffer(v);

  item.put(u"HTMLBody", Variant(u"<p>Dear <b>Anna</b></p>"));
  EXPECT_EQ(GetMessageBodyText(message.get()), u"Dear Anna");

  // A message with only its HTML body reads back from that body, its letters intact.
  item.put(u"HTMLBody", Variant(u"<p>Gr\u00fc\u00dfe, <b>J\u00fcrgen</b> \u2013 100 \u20ac</p>"));
  SPropTagArray plainBody{1, {PR_BODY}};
  ASSERT_EQ(message->DeleteProps(&plainBody, nullptr), S_OK);
  EXPECT_EQ(GetMessageBodyText(message.get()), u"Gr\u00fc\u00dfe, J\u00fcrgen \u2013 100 \u20ac");
}

}  // namespace
}  // namespace qdx::mail
