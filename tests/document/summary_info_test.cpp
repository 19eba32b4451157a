#include "document/summary_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>

#include "platform/base/date_time.h"
#include "platform/base/unicode.h"
#include "tests/document/property_set_fixture.h"

namespace qdx::doc {
namespace {

using test::find;
using test::pids;
using test::StreamFile;

// The same "now" as the code's stamp, within a few seconds.
double nowDays() {
  using namespace std::chrono;
  const local_seconds local = toLocalTime(floor<seconds>(system_clock::now()));
  return dateFromTime(sys_seconds{local.time_since_epoch()});
}

std::vector<BYTE> lpwstr(std::u16string text) {
  text.push_back(0);
  std::vector<BYTE> out;
  const auto n = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(n >> (8 * i)));
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  return out;
}

// An 8-bit text value from the format: size, bytes, zero.
std::vector<BYTE> lpstr(const std::string& bytes) {
  std::vector<BYTE> out;
  const auto n = static_cast<std::uint32_t>(bytes.size() + 1);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(n >> (8 * i)));
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.push_back(0);
  return out;
}

// The same in a Unicode (1200) section: the size counts the bytes of the UTF-16
// units, the zero unit and the padding to four bytes.
std::vector<BYTE> lpstrUnicode(const std::u16string& text) {
  std::vector<BYTE> units;
  for (char16_t c : text + u'\0') {
    units.push_back(static_cast<BYTE>(c));
    units.push_back(static_cast<BYTE>(c >> 8));
  }
  while (units.size() % 4) units.push_back(0);
  std::vector<BYTE> out;
  const auto n = static_cast<std::uint32_t>(units.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(n >> (8 * i)));
  out.insert(out.end(), units.begin(), units.end());
  return out;
}

TEST(SummaryInfo, SetsAreReadAndSavedInTheirOwnCodePage) {
  struct Case {
    const char* name;
    std::optional<std::int16_t> codePage;  // none: the set records no code page
    std::u16string title;
    std::vector<BYTE> stored;
  };
  const Case cases[] = {
      {"Unicode", 1200, u"Quarterly review 王", lpstrUnicode(u"Quarterly review 王")},
      {"UTF-8", static_cast<std::int16_t>(65001), u"Отчёт 王",
       lpstr(qdx::utf16ToUtf8(u"Отчёт 王"))},
      {"Cyrillic", 1251, u"Отчёт", lpstr("\xCE\xF2\xF7\xB8\xF2")},
      {"none", std::nullopt, u"Caf\u00E9", lpstr("Caf\xE9")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamFile file;
    TPropertySet stored(GUID_NULL, FMTID_SummaryInformation);
    if (c.codePage) stored.AddI2(*c.codePage, 1);
    stored.AddItem(TPropertyItem{VT_LPSTR, 2, c.stored});
    stored.AddItem(
        TPropertyItem{VT_LPSTR, 4, c.codePage == 1200 ? lpstrUnicode(u"Sales") : lpstr("Sales")});
    ASSERT_TRUE(stored.WriteToStream(file.stream()));

    TSummaryInfo info;
    ASSERT_TRUE(info.LoadFromStream(file.stream()));
    EXPECT_EQ(info.GetText(siTitle), c.title);
    EXPECT_EQ(info.GetText(siAuthor), u"Sales");
    ASSERT_TRUE(info.SaveToStream(file.stream()));
    const auto saved = file.read(FMTID_SummaryInformation);
    if (c.codePage) {
      EXPECT_EQ(ValueAsI2(find(saved, 1)->value), *c.codePage);
      EXPECT_EQ(find(saved, 2)->value, c.stored);  // written back as it was
    }
    TSummaryInfo back;
    ASSERT_TRUE(back.LoadFromStream(file.stream()));
    EXPECT_EQ(back.GetText(siTitle), c.title);
  }
}

TEST(SummaryInfo, TextsTheCodePageCannotHoldAreSavedAsUtf8ThatOlefileReads) {
  StreamFile file;
  TPropertySet stored(GUID_NULL, FMTID_SummaryInformation);
  stored.AddI2(1252, 1);
  stored.AddString("Caf\xE9", 0x40);  // a property outside the set's table
  ASSERT_TRUE(stored.WriteToStream(file.stream()));
  TSummaryInfo info;
  ASSERT_TRUE(info.LoadFromStream(file.stream()));
  info.SetText(siTitle, u"Прайс-лист 王");
  info.SetText(siTemplate, u"Шаблон.dot");
  ASSERT_TRUE(info.SaveToStream(file.stream()));
  EXPECT_EQ(static_cast<WORD>(info.GetInt(siCodePage)), 65001);

  TSummaryInfo back;
  ASSERT_TRUE(back.LoadFromStream(file.stream()));
  EXPECT_EQ(back.GetText(siTitle), u"Прайс-лист 王");
  EXPECT_EQ(back.GetText(siTemplate), u"Шаблон.dot");

  const auto path = file.path();
  file.close();
  std::string out;
  const int rc = qdx::test::runCommand(
      "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
      "p=o.getproperties('\\x05SummaryInformation'); c='cp%d' % (p[1] & 0xFFFF); "
      "print(p[1] & 0xFFFF, p[2].decode(c), p[7].decode(c), p[64].decode(c))\" " +
          path.string(),
      &out);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "65001 Прайс-лист 王 Шаблон.dot Café\n");
}

TEST(SummaryInfo, NewSetStampsItsCreationAndLaterSavesTheLastSave) {
  StreamFile file;
  TSummaryInfo info;
  ASSERT_TRUE(info.SaveToStream(file.stream()));
  auto set = file.read(FMTID_SummaryInformation);
  EXPECT_EQ(pids(set), (std::vector<DWORD>{1, 12}));
  EXPECT_EQ(ValueAsI2(find(set, 1)->value), 1252);
  const double created = ValueAsDateTime(find(set, 12)->value, 1);
  EXPECT_NEAR(created, nowDays(), 10.0 / 86400);

  TSummaryInfo again;
  ASSERT_TRUE(again.LoadFromStream(file.stream()));
  EXPECT_NEAR(again.CreatedDateTime(), created, 1e-6);
  ASSERT_TRUE(again.SaveToStream(file.stream()));
  set = file.read(FMTID_SummaryInformation);
  EXPECT_EQ(pids(set), (std::vector<DWORD>{1, 13, 12}));
  EXPECT_NEAR(ValueAsDateTime(find(set, 12)->value, 1), created, 1e-6);
  EXPECT_NEAR(ValueAsDateTime(find(set, 13)->value, 1), nowDays(), 10.0 / 86400);
}

TEST(SummaryInfo, SecurityNumberAndLevelsMapBothWays) {
  TSummaryInfo info;
  info.SetSecurity(20);
  EXPECT_EQ(info.DocumentSecurity(), slUnknown);
  info.SetDocumentSecurity(slUnknown);
  EXPECT_EQ(info.Security(), 0);
  info.SetDocumentSecurity(slPasswordProtected | slReadOnlyEnforced);
  EXPECT_EQ(info.Security(), 5);
  EXPECT_TRUE(info.IsAssigned(siDocumentSecurity));

  StreamFile file;
  TPropertySet set(GUID_NULL, FMTID_SummaryInformation);
  set.AddI4(3, 19);
  ASSERT_TRUE(set.WriteToStream(file.stream()));
  TSummaryInfo read;
  ASSERT_TRUE(read.LoadFromStream(file.stream()));
  EXPECT_EQ(read.Security(), 3);
  EXPECT_EQ(read.DocumentSecurity(), slPasswordProtected | slReadOnlyRecommended);
  EXPECT_TRUE(read.WasRead(siDocumentSecurity));
}

TEST(SummaryInfo, EditingTimeIsReadAsMinutesAndWrittenBack) {
  StreamFile file;
  // 25 hours as a FILETIME duration: read as the 60 minutes past the whole day.
  const std::uint64_t ticks = 25ull * 3600 * 10000000;
  TPropertySet set(GUID_NULL, FMTID_SummaryInformation);
  set.AddFileTime(FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}, 10);
  ASSERT_TRUE(set.WriteToStream(file.stream()));

  TSummaryInfo info;
  ASSERT_TRUE(info.LoadFromStream(file.stream()));
  EXPECT_EQ(info.EditTime(), 60);
  ASSERT_TRUE(info.SaveToStream(file.stream()));
  EXPECT_EQ(find(file.read(FMTID_SummaryInformation), 10)->value,
            find(set, 10)->value);  // unchanged, no time-zone shift

  // A value set through the property reaches the stream.
  TSummaryInfo set90;
  set90.SetEditTime(90);
  ASSERT_TRUE(set90.SaveToStream(file.stream()));
  TSummaryInfo reread;
  ASSERT_TRUE(reread.LoadFromStream(file.stream()));
  EXPECT_EQ(reread.EditTime(), 90);
}

TEST(SummaryInfo, ApplicationNameDefaultsToTheHostProgramWhenSetEmpty) {
  StreamFile file;
  TSummaryInfo info;
  ASSERT_TRUE(info.SaveToStream(file.stream()));
  EXPECT_EQ(find(file.read(FMTID_SummaryInformation), 18), nullptr);

  info.SetText(siApplicationName, u"");
  ASSERT_TRUE(info.SaveToStream(file.stream()));
  const auto saved = file.read(FMTID_SummaryInformation);
  const auto* app = find(saved, 18);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(ValueAsString(app->value), "document_tests");
}

TEST(SummaryInfo, WideTextsAndUnknownPropertiesOfAWordDocumentSurviveASave) {
  StreamFile file;
  TPropertySet word(GUID_NULL, FMTID_SummaryInformation);
  word.AddI2(1252, 1);
  word.AddItem(TPropertyItem{VT_LPWSTR, 2, lpwstr(u"Quarterly r\u00E9sum\u00E9")});
  word.AddString("Sales", 4);
  word.AddItem(TPropertyItem{71, 17, {8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 1, 2, 3, 4}});
  ASSERT_TRUE(word.WriteToStream(file.stream()));

  TSummaryInfo info;
  ASSERT_TRUE(info.LoadFromStream(file.stream()));
  EXPECT_EQ(info.GetText(siTitle), u"Quarterly r\u00E9sum\u00E9");
  EXPECT_EQ(info.GetText(siAuthor), u"Sales");
  info.SetText(siSubject, u"Renewals");
  ASSERT_TRUE(info.SaveToStream(file.stream()));

  const auto saved = file.read(FMTID_SummaryInformation);
  EXPECT_EQ(find(saved, 2)->type, VT_LPWSTR);
  EXPECT_EQ(ValueAsWideString(find(saved, 2)->value), u"Quarterly r\u00E9sum\u00E9");
  ASSERT_NE(find(saved, 17), nullptr);  // the thumbnail, kept as it was
  EXPECT_EQ(find(saved, 17)->type, 71u);
  EXPECT_EQ(find(saved, 17)->value, find(word, 17)->value);
  EXPECT_EQ(ValueAsString(find(saved, 3)->value), "Renewals");
}

TEST(SummaryInfo, WrongTypeStopsTheLoadWithTheSetsMessage) {
  StreamFile file;
  TPropertySet set(GUID_NULL, FMTID_SummaryInformation);
  set.AddString("Sales", 4);
  set.AddI4(1, 2);
  ASSERT_TRUE(set.WriteToStream(file.stream()));
  TSummaryInfo info;
  try {
    info.LoadFromStream(file.stream());
    FAIL();
  } catch (const ESummaryInformationError& e) {
    EXPECT_EQ(e.message(), "The data type VT_I4 is incorrect for the property ID PIDSI_TITLE.");
  }
  EXPECT_EQ(info.GetText(siAuthor), u"Sales");
}

TEST(DocumentSummaryInfo, WritesInOrderAndKeepsTheUserDefinedSection) {
  StreamFile file(u"\005DocumentSummaryInformation");
  // A document-summary stream as a word processor writes it: heading pairs (12)
  // in the first section and user-defined properties in a second one.
  TPropertySet word(GUID_NULL, FMTID_DocSummaryInformation);
  word.AddI2(1252, 1);
  word.AddString("Ombrex", 15);
  word.AddItem(TPropertyItem{0x100C, 12, {2, 0, 0, 0, 0x1E, 0, 0, 0, 2, 0, 0, 0, 'A', 0, 0, 0}});
  const std::vector<BYTE> userSection{0x18, 0, 0, 0, 1, 0, 0, 0, 2,  0, 0, 0,
                                      0x10, 0, 0, 0, 3, 0, 0, 0, 42, 0, 0, 0};
  word.SetOtherSections(
      {TPropertySection{qdx::makeGuid("{D5CDD505-2E9C-101B-9397-08002B2CF9AE}"), userSection}});
  ASSERT_TRUE(word.WriteToStream(file.stream()));

  TDocumentSummaryInfo info;
  ASSERT_TRUE(info.LoadFromStream(file.stream()));
  EXPECT_EQ(info.GetText(dsiCompanyName), u"Ombrex");
  info.SetInt(dsiLineCount, 12);
  info.SetBool(dsiScale, true);
  info.SetText(dsiCategory, u"Letters");
  ASSERT_TRUE(info.SaveToStream(file.stream()));

  const auto saved = file.read(FMTID_DocSummaryInformation);
  EXPECT_EQ(pids(saved), (std::vector<DWORD>{1, 2, 15, 5, 11, 12}));
  ASSERT_EQ(saved.OtherSections().size(), 1u);
  EXPECT_EQ(saved.OtherSections()[0].bytes, userSection);

  for (BYTE i : {16, 40}) info.DeleteProperty(i);  // beyond the set's width: nothing
  EXPECT_FALSE(info.WasRead(16));
}

TEST(SummaryInfo, OlefileReadsTheWrittenSet) {
  StreamFile file;
  TSummaryInfo info;
  info.SetText(siTitle, u"Welcome letter");
  info.SetText(siAuthor, u"ADMIN");
  ASSERT_TRUE(info.SaveToStream(file.stream()));
  const auto path = file.path();
  file.close();
  std::string out;
  const int rc = qdx::test::runCommand(
      "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
      "p=o.getproperties('\\x05SummaryInformation', convert_time=True); "
      "print(p[2].decode(), p[4].decode(), p[1], p[12].year)\" " +
          path.string(),
      &out);
  ASSERT_EQ(rc, 0) << out;
  using namespace std::chrono;
  const year_month_day today{floor<days>(toLocalTime(floor<seconds>(system_clock::now())))};
  EXPECT_EQ(out,
            "Welcome letter ADMIN 1252 " + std::to_string(static_cast<int>(today.year())) + "\n");
}

}  // namespace
}  // namespace qdx::doc
