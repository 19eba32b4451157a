// The two summary-information objects through IDispatch by name: texts in any script, the
// security range, the stamped dates, the marks and the change tracking the merge
// document relies on for Word documents.
#include "document/summary_information.h"

#include <gtest/gtest.h>

#include "tests/common/script_names.h"
#include "tests/document/dispatch_driver.h"
#include "tests/document/property_set_fixture.h"

namespace qdx::doc {
namespace {

using qdx::test::Driver;

Variant streamArg(IStream* stream) {
  return Variant(static_cast<IUnknown*>(stream));
}

TEST(SummaryInformation, NewObjectsAnswerTheirDefaults) {
  Driver si(makeObject<TSummaryInformation>());
  Driver dsi(makeObject<TDocumentSummaryInformation>());
  EXPECT_EQ(si.get(u"CodePage").toInt32(), 1252);
  EXPECT_EQ(dsi.get(u"CodePage").toInt32(), 1252);
  EXPECT_EQ(si.get(u"CreateDateTime").toDouble(), 0);
  EXPECT_EQ(si.get(u"Title").toString(), u"");
  EXPECT_FALSE(si.call(u"WasRead", {Variant(docw::spTitle)}).toBool());
}

TEST(SummaryInformation, DocumentSecurityAcceptsZeroToFifteenOnly) {
  Driver si(makeObject<TSummaryInformation>());
  si.put(u"DocumentSecurity", Variant(15));
  EXPECT_EQ(si.get(u"DocumentSecurity").toInt32(), 15);
  for (int bad : {16, -1}) {
    HRESULT hr = S_OK;
    EXPECT_EQ(Driver::failure([&] { si.put(u"DocumentSecurity", Variant(bad)); }, &hr),
              u"The DocumentSecurity value is out of range. The valid range is 0..15.");
    EXPECT_EQ(hr, E_UNEXPECTED);
    EXPECT_EQ(si.get(u"DocumentSecurity").toInt32(), 15);
  }
}

TEST(SummaryInformation, ADateBeyondTheCalendarIsRefusedAndTheStoredOneKept) {
  Driver si(makeObject<TSummaryInformation>());
  si.put(u"LastPrintedDateTime", Variant::fromDate(45292.5));
  HRESULT hr = S_OK;
  EXPECT_EQ(
      Driver::failure([&] { si.put(u"LastPrintedDateTime", Variant::fromDate(-1e300)); }, &hr),
      u"The LastPrintedDateTime value is out of range. The valid range is the years 100 to 9999.");
  EXPECT_EQ(hr, E_UNEXPECTED);
  EXPECT_EQ(si.get(u"LastPrintedDateTime").toDouble(), 45292.5);
}

TEST(SummaryInformation, TextsInEveryScriptSurviveAPutAndASave) {
  for (const auto& [script, name] : qdx::test::kScriptNames) {
    SCOPED_TRACE(script);
    const std::u16string text(name);
    test::StreamFile summaryFile, documentFile(u"\005DocumentSummaryInformation");
    Driver si(makeObject<TSummaryInformation>());
    si.put(u"Template", Variant(text + u".dot"));
    si.put(u"Author", Variant(text));
    EXPECT_EQ(si.get(u"Author").toString(), text);
    ASSERT_TRUE(si.call(u"SaveToStream", {streamArg(summaryFile.stream())}).toBool());
    Driver dsi(makeObject<TDocumentSummaryInformation>());
    dsi.put(u"CompanyName", Variant(text));
    ASSERT_TRUE(dsi.call(u"SaveToStream", {streamArg(documentFile.stream())}).toBool());

    Driver siBack(makeObject<TSummaryInformation>());
    ASSERT_TRUE(siBack.call(u"LoadFromStream", {streamArg(summaryFile.stream())}).toBool());
    EXPECT_EQ(siBack.get(u"Template").toString(), text + u".dot");
    EXPECT_EQ(siBack.get(u"Author").toString(), text);
    Driver dsiBack(makeObject<TDocumentSummaryInformation>());
    ASSERT_TRUE(dsiBack.call(u"LoadFromStream", {streamArg(documentFile.stream())}).toBool());
    EXPECT_EQ(dsiBack.get(u"CompanyName").toString(), text);
  }
}

TEST(SummaryInformation, SaveStampsTheDatesAndLoadSetsTheMarks) {
  test::StreamFile file;
  Driver si(makeObject<TSummaryInformation>());
  si.put(u"Title", Variant(u"Quarterly letter"));
  si.put(u"EditTime", Variant(42));
  ASSERT_TRUE(si.call(u"SaveToStream", {streamArg(file.stream())}).toBool());
  EXPECT_GT(si.get(u"CreateDateTime").toDouble(), 40000.0);
  EXPECT_EQ(si.get(u"EditTime").toInt32(), 42);

  Driver reader(makeObject<TSummaryInformation>());
  ASSERT_TRUE(reader.call(u"LoadFromStream", {streamArg(file.stream())}).toBool());
  EXPECT_EQ(reader.get(u"Title").toString(), u"Quarterly letter");
  EXPECT_TRUE(reader.call(u"WasRead", {Variant(docw::spTitle)}).toBool());
  EXPECT_FALSE(reader.call(u"WasRead", {Variant(18)}).toBool());
  EXPECT_FALSE(reader.call(u"WasRead", {Variant(200)}).toBool());
  Driver dsi(makeObject<TDocumentSummaryInformation>());
  EXPECT_FALSE(dsi.call(u"WasRead", {Variant(16)}).toBool());
}

TEST(SummaryInformation, DocumentSummaryBooleansAndCounts) {
  test::StreamFile file(u"\005DocumentSummaryInformation");
  Driver dsi(makeObject<TDocumentSummaryInformation>());
  dsi.put(u"Scale", Variant(SHORT{1}));
  dsi.put(u"CompanyName", Variant(u"Ombrex"));
  dsi.put(u"LineCount", Variant(12));
  EXPECT_EQ(dsi.get(u"Scale").vt, VT_BOOL);
  EXPECT_EQ(dsi.get(u"Scale").boolVal, VARIANT_TRUE);
  ASSERT_TRUE(dsi.call(u"SaveToStream", {streamArg(file.stream())}).toBool());
  Driver reader(makeObject<TDocumentSummaryInformation>());
  ASSERT_TRUE(reader.call(u"LoadFromStream", {streamArg(file.stream())}).toBool());
  EXPECT_EQ(reader.get(u"CompanyName").toString(), u"Ombrex");
  EXPECT_EQ(reader.get(u"LineCount").toInt32(), 12);
  EXPECT_TRUE(reader.get(u"Scale").toBool());
}

TEST(SummaryInformation, ModifiedTracksPutsAndDeletesUntilTheNextLoadOrSave) {
  test::StreamFile file;
  ComPtr<TSummaryInformation> object = makeObject<TSummaryInformation>();
  Driver si(object);
  EXPECT_FALSE(object->Modified());
  si.put(u"Subject", Variant(u"x"));
  EXPECT_TRUE(object->Modified());
  ASSERT_TRUE(si.call(u"SaveToStream", {streamArg(file.stream())}).toBool());
  EXPECT_FALSE(object->Modified());
  si.call(u"DeleteProperty", {Variant(docw::spSubject)});
  EXPECT_TRUE(object->Modified());
  ASSERT_TRUE(si.call(u"LoadFromStream", {streamArg(file.stream())}).toBool());
  EXPECT_FALSE(object->Modified());
}

TEST(SummaryInformation, EveryMemberIsBound) {
  EXPECT_TRUE(
      com::unboundMembers<TSummaryInformation>(TSummaryInformation::interfaceDef()).empty());
  EXPECT_TRUE(
      com::unboundMembers<TDocumentSummaryInformation>(TDocumentSummaryInformation::interfaceDef())
          .empty());
}

}  // namespace
}  // namespace qdx::doc
