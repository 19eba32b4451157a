// The mail-merge information object through IDispatch by name, as the mail-merge
// dialog drives it: conversions, the scrambled connection string, the marks and the
// library's error rule.
#include "document/mail_merge_information.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "platform/base/date_time.h"
#include "platform/com/errorinfo.h"
#include "shared/scrambler.h"
#include "tests/document/dispatch_driver.h"
#include "tests/document/property_set_fixture.h"

namespace qdx::doc {
namespace {

using qdx::test::Driver;

Driver newInformation() {
  return Driver(makeObject<TMailMergeInformation>());
}

Variant streamArg(IStream* stream) {
  return Variant(static_cast<IUnknown*>(stream));
}

bool holds(const TPropertySet& set, DWORD pid) {
  bool found = false;
  set.ForEach(0,
              [&](DWORD, DWORD id, DWORD, std::span<const BYTE>) { found = found || id == pid; });
  return found;
}

TEST(MailMergeInformation, NewObjectIsEmptyUntilLoadedThenHasDefaults) {
  Driver mmi = newInformation();
  EXPECT_EQ(mmi.get(u"BaseTable").toString(), u"");
  EXPECT_EQ(mmi.get(u"EmailClient").toInt32(), 0);

  test::StreamFile file(u"\005MailMergeInformation");
  EXPECT_TRUE(mmi.call(u"LoadFromStream", {streamArg(file.stream())}).toBool());
  EXPECT_EQ(mmi.get(u"BaseTable").toString(), u"CONTACT");
  EXPECT_EQ(mmi.get(u"EmailClient").toInt32(), 2);
  EXPECT_EQ(mmi.get(u"TransportType").toInt32(), 3);
}

TEST(MailMergeInformation, WideTextsSurviveGetAndStream) {
  const std::u16string texts[] = {u"Καλημέρα", u"邮件合并", u"emoji \U0001F600 end",
                                  std::u16string(u"lone \xD800 x")};
  test::StreamFile file(u"\005MailMergeInformation");
  Driver writer = newInformation();
  for (const auto& text : texts) {
    writer.put(u"EmailSubject", Variant(text));
    EXPECT_EQ(writer.get(u"EmailSubject").toString(), text);
    ASSERT_TRUE(writer.call(u"SaveToStream", {streamArg(file.stream())}).toBool());
    Driver reader = newInformation();
    ASSERT_TRUE(reader.call(u"LoadFromStream", {streamArg(file.stream())}).toBool());
    EXPECT_EQ(reader.get(u"EmailSubject").toString(), text);
  }
}

TEST(MailMergeInformation, StoredTextThatIsNotUtf8ReadsAsAnsi) {
  EXPECT_EQ(Utf8UnitsToWide("caf\xE9"), u"café");                 // 8-bit text of another program
  EXPECT_EQ(Utf8UnitsToWide("cut \xE2\x82"), u"cut â‚");          // a sequence cut off at the end
  EXPECT_EQ(Utf8UnitsToWide("\xF0\x9F\x98\x80"), u"\U0001F600");  // four bytes from another writer
  EXPECT_EQ(WideToUtf8Units(u"\U0001F600"), "\xED\xA0\xBD\xED\xB8\x80");
}

TEST(MailMergeInformation, ConnectionStringIsStoredScrambledNeverInClear) {
  const std::u16string clear = u"Provider=SQLite;Data Source=/srv/crm.db;Password=hunter2";
  Driver mmi = newInformation();
  // A random first byte each time: one in 255 pairs may match, eight stores never all do.
  std::set<std::u16string> seen;
  std::u16string second;
  for (int i = 0; i < 8; ++i) {
    mmi.put(u"ConnectionString", Variant(clear));
    second = mmi.get(u"ConnectionString").toString();
    EXPECT_EQ(CryptString(utf16ToUtf8(second), "", false), utf16ToUtf8(clear));
    seen.insert(second);
  }
  EXPECT_GT(seen.size(), 1u);

  test::StreamFile file(u"\005MailMergeInformation");
  ASSERT_TRUE(mmi.call(u"SaveToStream", {streamArg(file.stream())}).toBool());
  const std::string bytes = file.bytes();
  EXPECT_EQ(bytes.find("hunter2"), std::string::npos);
  EXPECT_EQ(bytes.find("Provider"), std::string::npos);
  EXPECT_NE(bytes.find(utf16ToUtf8(second)), std::string::npos);

  mmi.put(u"ConnectionString", Variant(u""));
  const std::u16string empty = mmi.get(u"ConnectionString").toString();
  EXPECT_FALSE(empty.empty());
  EXPECT_EQ(CryptString(utf16ToUtf8(empty), "", false), "");
}

TEST(MailMergeInformation, BooleansAreMinusOneAndAnyNonZeroIsTrue) {
  Driver mmi = newInformation();
  Variant one(SHORT{1});
  mmi.put(u"Remote", one);
  const Variant read = mmi.get(u"Remote");
  EXPECT_EQ(read.vt, VT_BOOL);
  EXPECT_EQ(read.boolVal, VARIANT_TRUE);
  mmi.put(u"Remote", Variant(false));
  EXPECT_EQ(mmi.get(u"Remote").boolVal, VARIANT_FALSE);
}

TEST(MailMergeInformation, MarksFollowTheLastLoadAndDeleteLeavesThePropertyOut) {
  test::StreamFile file(u"\005MailMergeInformation");
  Driver writer = newInformation();
  writer.put(u"AccountID", Variant(u"A1"));
  writer.put(u"EmailCC", Variant(u"cc@example.com"));
  ASSERT_TRUE(writer.call(u"SaveToStream", {streamArg(file.stream())}).toBool());

  Driver mmi = newInformation();
  EXPECT_FALSE(mmi.call(u"WasRead", {Variant(docw::mpAccountID)}).toBool());
  ASSERT_TRUE(mmi.call(u"LoadFromStream", {streamArg(file.stream())}).toBool());
  EXPECT_TRUE(mmi.call(u"WasRead", {Variant(docw::mpAccountID)}).toBool());
  EXPECT_TRUE(mmi.call(u"WasRead", {Variant(docw::mpEmailCC)}).toBool());

  mmi.call(u"DeleteProperty", {Variant(docw::mpEmailCC)});
  ASSERT_TRUE(mmi.call(u"SaveToStream", {streamArg(file.stream())}).toBool());
  EXPECT_FALSE(holds(file.read(FMTID_MailMergeInformation), 18));
  mmi.put(u"EmailCC", Variant(u"again@example.com"));
  ASSERT_TRUE(mmi.call(u"SaveToStream", {streamArg(file.stream())}).toBool());
  EXPECT_TRUE(holds(file.read(FMTID_MailMergeInformation), 18));

  test::StreamFile other(u"\005MailMergeInformation");
  ASSERT_TRUE(mmi.call(u"LoadFromStream", {streamArg(other.stream())}).toBool());
  EXPECT_FALSE(mmi.call(u"WasRead", {Variant(docw::mpAccountID)}).toBool());
}

TEST(MailMergeInformation, LastMembersAddressThePropertiesTheirNamesSay) {
  EXPECT_EQ(TMailMergeInformation::PropertyIndex(docw::mpExtEntityName), 84);
  EXPECT_EQ(TMailMergeInformation::PropertyIndex(docw::mpUseTemplateDoclProperties), 86);  // PID 88
  EXPECT_EQ(TMailMergeInformation::PropertyIndex(86), 85);                                 // PID 87
  EXPECT_EQ(TMailMergeInformation::PropertyIndex(87), -1);
  EXPECT_EQ(TMailMergeInformation::PropertyIndex(200), -1);

  test::StreamFile file(u"\005MailMergeInformation");
  Driver mmi = newInformation();
  mmi.put(u"UseTemplateDocProperties", Variant(true));
  mmi.put(u"ScheduleFollowUpPriority", Variant(u"High"));
  ASSERT_TRUE(mmi.call(u"SaveToStream", {streamArg(file.stream())}).toBool());
  ASSERT_TRUE(mmi.call(u"LoadFromStream", {streamArg(file.stream())}).toBool());
  EXPECT_TRUE(mmi.call(u"WasRead", {Variant(docw::mpUseTemplateDoclProperties)}).toBool());
  EXPECT_FALSE(mmi.call(u"WasRead", {Variant(88)}).toBool());
  EXPECT_FALSE(mmi.call(u"WasRead", {Variant(200)}).toBool());
  mmi.call(u"DeleteProperty", {Variant(200)});
  mmi.call(u"DeleteProperty", {Variant(docw::mpUseTemplateDoclProperties)});
  ASSERT_TRUE(mmi.call(u"SaveToStream", {streamArg(file.stream())}).toBool());
  const TPropertySet set = file.read(FMTID_MailMergeInformation);
  EXPECT_FALSE(holds(set, 88));
  EXPECT_TRUE(holds(set, 87));
}

// A date beyond the calendar, from a caller that hands over a DATE as it is, is refused
// with the property's name; the stored date stays and the document still saves. The
// calendar's own ends are taken.
TEST(MailMergeInformation, ADateBeyondTheCalendarIsRefusedAndTheStoredOneKept) {
  Driver mmi = newInformation();
  mmi.put(u"FaxDate", Variant::fromDate(-1.25));
  for (const double bad :
       {1e300, -1e300, kMaxDate + 1, kMinDate - 1, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    HRESULT hr = S_OK;
    EXPECT_EQ(Driver::failure([&] { mmi.put(u"FaxDate", Variant::fromDate(bad)); }, &hr),
              u"The FaxDate value is out of range. The valid range is the years 100 to 9999.");
    EXPECT_EQ(hr, E_UNEXPECTED);
    EXPECT_EQ(mmi.get(u"FaxDate").toDouble(), -1.25);
  }
  test::StreamFile file(u"\005MailMergeInformation");
  for (const double edge : {kMinDate, kMaxDate}) {
    mmi.put(u"ScheduleFollowUpStartDate", Variant::fromDate(edge));
    ASSERT_TRUE(mmi.call(u"SaveToStream", {streamArg(file.stream())}).toBool());
    Driver reader = newInformation();
    ASSERT_TRUE(reader.call(u"LoadFromStream", {streamArg(file.stream())}).toBool());
    EXPECT_NEAR(reader.get(u"ScheduleFollowUpStartDate").toDouble(), edge, 1e-6);
  }
}

TEST(MailMergeInformation, StreamArgumentsThatAreNotStreamsGiveFalse) {
  Driver mmi = newInformation();
  EXPECT_FALSE(mmi.call(u"LoadFromStream", {Variant(u"not a stream")}).toBool());
  EXPECT_FALSE(
      mmi.call(u"SaveToStream", {Variant(static_cast<IUnknown*>(mmi.dispatch()))}).toBool());
}

TEST(MailMergeInformation, WrongTypeInStreamIsUnexpectedWithTheMessageAndProgId) {
  test::StreamFile file(u"\005MailMergeInformation");
  TPropertySet set(GUID_NULL, FMTID_MailMergeInformation);
  set.AddString("A1", 2);
  set.AddI4(7, 6);  // BaseTable is a text
  ASSERT_TRUE(set.WriteToStream(file.stream()));

  ComPtr<TMailMergeInformation> object = makeObject<TMailMergeInformation>();
  Driver mmi(object);
  HRESULT hr = S_OK;
  const std::u16string message =
      Driver::failure([&] { mmi.call(u"LoadFromStream", {streamArg(file.stream())}); }, &hr);
  EXPECT_EQ(hr, E_UNEXPECTED);
  EXPECT_NE(message.find(u"PIDMMI_BASETABLE"), std::u16string::npos) << utf16ToUtf8(message);
  EXPECT_EQ(mmi.get(u"AccountID").toString(), u"A1");  // read before the failure

  VARIANT_BOOL ok = 0;
  EXPECT_EQ(object->LoadFromStream(streamArg(file.stream()), &ok), E_UNEXPECTED);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  Bstr source;
  info->GetSource(source.put());
  EXPECT_EQ(source.str(), u"QDXDocW.MailMergeInformation");
}

TEST(MailMergeInformation, AnswersObjectSafetyAndEveryMemberIsBound) {
  ComPtr<TMailMergeInformation> object = makeObject<TMailMergeInformation>();
  ComPtr<IObjectSafety> answered;
  ASSERT_EQ(object->QueryInterface(IObjectSafety::iid, answered.putVoid()), S_OK);
  DWORD supported = 0, enabled = 0;
  ASSERT_EQ(
      answered->GetInterfaceSafetyOptions(docw::IMailMergeInformation::iid, &supported, &enabled),
      S_OK);
  EXPECT_EQ(enabled, INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA);
  // One COM identity: IObjectSafety leads back to the object and holds it alive.
  ComPtr<IUnknown> viaSafety, viaObject;
  ASSERT_EQ(answered->QueryInterface(IUnknown::iid, viaSafety.putVoid()), S_OK);
  ASSERT_EQ(object->QueryInterface(IUnknown::iid, viaObject.putVoid()), S_OK);
  EXPECT_EQ(viaSafety.get(), viaObject.get());
  EXPECT_TRUE(answered.query<docw::IMailMergeInformation>());
  EXPECT_TRUE(
      com::unboundMembers<TMailMergeInformation>(TMailMergeInformation::interfaceDef()).empty());
}

}  // namespace
}  // namespace qdx::doc
