// The template list: sorting in the user's collation and stably, the removal of
// public templates that share a base, the owner-free node text, and the copying of
// a template's attachments.
#include "ui/templates/storage/template_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"

namespace qdx {
namespace {

struct ItemRow {
  const char16_t* pluginId;
  const char16_t* nodeText;
  const char16_t* basedOn;
};

void fill(TTemplateItems& items, const std::vector<ItemRow>& rows) {
  for (const ItemRow& row : rows) {
    TTemplateItem& item = items.Add();
    item.PluginID = row.pluginId;
    item.NodeText = row.nodeText;
    item.BasedOn = row.basedOn;
    item.Name = row.nodeText;
  }
}

std::vector<WideString> ids(const TTemplateItems& items) {
  std::vector<WideString> out;
  for (int i = 0; i < items.Count(); ++i) out.push_back(items.GetItem(i).PluginID);
  return out;
}

class TemplateItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = *currentFormatSettings();
    TFormatSettings settings = formatSettingsForLocale("en_US");
    settings.ShortDateFormat = u"yyyy/mm/dd";
    settings.DateSeparator = u'-';
    setFormatSettings(settings);
  }
  void TearDown() override { setFormatSettings(m_saved); }

  TFormatSettings m_saved;
};

TEST_F(TemplateItemsTest, SortsByTheKindsPropertyStablyInTheUsersCollation) {
  // Accents and case sort as a reader expects, not by code unit; equal keys keep
  // their order.
  const std::vector<ItemRow> rows = {{u"4", u"Zeta", u"b"},
                                     {u"1", u"\u00e9mile", u"B"},
                                     {u"3", u"apple", u"a"},
                                     {u"2", u"Echo", u"b"},
                                     {u"10", u"ECHO", u"\u00e1"}};
  struct Case {
    int kind;
    std::vector<WideString> order;
  };
  const Case cases[] = {
      {TTemplateItems::kSortPluginID, {u"1", u"10", u"2", u"3", u"4"}},
      {TTemplateItems::kSortNodeText, {u"3", u"2", u"10", u"1", u"4"}},
      {TTemplateItems::kSortBasedOn, {u"3", u"10", u"4", u"1", u"2"}},
      {TTemplateItems::kSortNone, {u"4", u"1", u"3", u"2", u"10"}},
      {7, {u"4", u"1", u"3", u"2", u"10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TTemplateItems items;
    fill(items, rows);
    items.Sort(c.kind);
    EXPECT_EQ(ids(items), c.order);
    EXPECT_EQ(items.SortKind(), c.kind);
  }
}

TEST_F(TemplateItemsTest, ManyEqualKeysKeepTheirOrder) {
  // Enough items that an unstable sort would partition them.
  TTemplateItems items;
  std::vector<WideString> order;
  for (int i = 0; i < 64; ++i) {
    TTemplateItem& item = items.Add();
    item.PluginID = utf8ToUtf16(std::to_string(i));
    item.BasedOn = i % 2 ? u"base" : u"BASE";
    order.push_back(item.PluginID);
  }
  items.Sort(TTemplateItems::kSortBasedOn);
  EXPECT_EQ(ids(items), order);
  items.RemoveDuplicatePublicTemplates();
  EXPECT_EQ(ids(items), (std::vector<WideString>{u"63"}));
}

TEST_F(TemplateItemsTest, KeepsOnePublicTemplatePerBaseWithoutItsOwner) {
  TTemplateItems items;
  fill(items, {{u"P1", u"Offer [Team East]", u"BASE1"},
               {u"P2", u"Offer [Lee]", u"base1"},
               {u"P3", u"Offer [Admin]", u"Base1"},
               {u"P4", u"Memo [Lee]", u""},
               {u"P5", u"Memo [Admin]", u""},
               {u"P6", u"Fax [Admin]", u"BASE2"}});
  items.GetItem(0).Name = u"Offer";
  makeDate(2024, 3, 9, 0, 0, 0, &items.GetItem(0).ModifiedDate);
  items.Sort(TTemplateItems::kSortNodeText);

  items.RemoveDuplicatePublicTemplates();

  // The last of the equal ones in the node-text order survives, and the sort by node
  // text is restored; items without a base are all kept, owners and all.
  EXPECT_EQ(ids(items), (std::vector<WideString>{u"P6", u"P5", u"P4", u"P1"}));
  EXPECT_EQ(items.SortKind(), TTemplateItems::kSortNodeText);
  EXPECT_EQ(items.GetItem(3).NodeText, u"Offer     \u20682024-03-09\u2069");
  EXPECT_EQ(items.GetItem(0).NodeText, u"Fax [Admin]");
  EXPECT_EQ(items.GetItem(1).NodeText, u"Memo [Admin]");
}

TEST_F(TemplateItemsTest, StripsTheOwnerOnlyFromATextThatNamesOne) {
  struct Case {
    const char16_t* nodeText;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"Offer [Lee]", u"Offer     \u20682023-12-01\u2069"},
      {u"Offer ]Lee[", u"Offer     \u20682023-12-01\u2069"},
      {u"Offer [Lee", u"Offer [Lee"},
      {u"Offer Lee]", u"Offer Lee]"},
      {u"Offer", u"Offer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.nodeText));
    TTemplateItems items;
    TTemplateItem& item = items.Add();
    item.Name = u"Offer";
    item.NodeText = c.nodeText;
    makeDate(2023, 12, 1, 15, 30, 0, &item.ModifiedDate);
    items.StripOwnerFromNodeText(0);
    EXPECT_EQ(item.NodeText, c.expected);
  }
}

TEST(TemplateOutputType, MapsToAndFromTheTemplateColumn) {
  EXPECT_EQ(TemplateTypeText(cEMail), u"EMAIL");
  EXPECT_EQ(TemplateTypeText(cFAX), u"FAX");
  EXPECT_EQ(TemplateTypeText(cLetter), u"LETTER");
  EXPECT_EQ(TemplateTypeText(7), u"LETTER");
  struct Case {
    const char16_t* text;
    cOutputType tree;
    cOutputType row;
  };
  const Case cases[] = {
      {u"EMAIL", cEMail, cEMail},   {u"FAX", cFAX, cFAX},    {u"LETTER", cLetter, cLetter},
      {u"email", cEMail, cLetter},  {u"fax", cFAX, cLetter}, {u"Letter", cLetter, cLetter},
      {u"Fx", cFAX, cLetter},       {u"T", cEMail, cLetter}, {u"", cLetter, cLetter},
      {u"EMAIL ", cEMail, cLetter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.text));
    EXPECT_EQ(OutputTypeFromTreeText(c.text), c.tree);
    EXPECT_EQ(OutputTypeFromRowText(c.text), c.row);
  }
}

TEST(TemplateAttachments, AnItemsAttachmentsAreCopiedNotShared) {
  TTemplateItem original;
  TTemplateAttachmentItem& first = original.Attachments.Add();
  first.FileName = u"price list.pdf";
  first.AttachmentType_ = atLibraryAttachment;
  first.CRC32 = 0xCAFEF00Du;

  TTemplateItem copy = original;
  copy.Attachments.GetItem(0).Deleted = true;
  copy.Attachments.Add().FileName = u"extra.txt";

  ASSERT_EQ(original.Attachments.Count(), 1);
  EXPECT_FALSE(original.Attachments.GetItem(0).Deleted);
  EXPECT_EQ(copy.Attachments.Count(), 2);
  EXPECT_EQ(copy.Attachments.GetItem(0).FileName, u"price list.pdf");
  EXPECT_EQ(copy.Attachments.GetItem(0).AttachmentType_, atLibraryAttachment);
  EXPECT_EQ(copy.Attachments.GetItem(0).CRC32, 0xCAFEF00Du);
}

}  // namespace
}  // namespace qdx
