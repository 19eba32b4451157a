// The engine's merge data holders and small text routines.
#include <gtest/gtest.h>

#include "platform/base/unicode.h"
#include "shared/account_managers.h"
#include "shared/db_code_pick_lists.h"
#include "shared/downloaded_attachments.h"
#include "shared/email_attachments.h"
#include "shared/merge_text_util.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

TEST(AccountManagers, FindsIdsAddedInAnyOrder) {
  TAccountManagers managers;
  EXPECT_EQ(managers.FindByAccountID("A1"), nullptr);
  // Out of order, and in the order a database collation might give: "_" and "a"
  // sort differently once ASCII letters are folded to upper case.
  for (const char* id : {"Zeta", "b_2", "B12", "alpha", "_x", "a", "Beta"}) {
    TAccountManager& m = managers.Add();
    m.AccountID = id;
    m.UserName = utf8ToUtf16(std::string("user of ") + id);
  }
  for (const char* id : {"Zeta", "b_2", "B12", "alpha", "_x", "a", "Beta"}) {
    const TAccountManager* found = managers.FindByAccountID(id);
    ASSERT_NE(found, nullptr) << id;
    EXPECT_EQ(found->AccountID, id);
  }
  EXPECT_EQ(managers.FindByAccountID("ZETA")->AccountID, "Zeta");
  EXPECT_EQ(managers.FindByAccountID("missing"), nullptr);
  // Items keep their own order; an id changed after a search is found anew.
  EXPECT_EQ(managers.GetItem(0).AccountID, "Zeta");
  managers.GetItem(0).AccountID = "Omega";
  EXPECT_EQ(managers.FindByAccountID("Zeta"), nullptr);
  EXPECT_EQ(managers.FindByAccountID("omega"), &managers.GetItem(0));
  EXPECT_THROW(managers.GetItem(7), std::out_of_range);
}

TEST(AccountManagers, ItemsOfOneManagerShareItsTexts) {
  TAccountManagers managers;
  // Each row read makes its own strings.
  for (const char* id : {"A1", "A2", "A3"}) {
    TAccountManager& m = managers.Add();
    m.AccountID = id;
    m.AccountManagerID = std::string("U1");
    m.UserName = WideString(u"Lee Hughes");
    m.EmailAddress = WideString(u"LHughes@example.com");
  }
  TAccountManager& first = managers.GetItem(0);
  TAccountManager& second = managers.GetItem(1);
  EXPECT_TRUE(first.UserName.shares(second.UserName));
  EXPECT_TRUE(first.EmailAddress.shares(second.EmailAddress));
  EXPECT_TRUE(first.AccountManagerID.shares(second.AccountManagerID));
  // A shared text changed on one item stays as it was on the other.
  second.UserName = u"Pat Moreno";
  EXPECT_EQ(first.UserName, u"Lee Hughes");
  EXPECT_EQ(managers.FindByAccountID("a2")->UserName, u"Pat Moreno");
  EXPECT_EQ(managers.FindByAccountID("A3")->EmailAddress, u"LHughes@example.com");
  EXPECT_EQ(&managers.GetItem(0), &first);
}

TEST(CodePickLists, FindByCodeAndItemTextByPath) {
  TDBCodePickLists lists;
  TDBCodePickList& first = lists.Add();
  first.PickListCode = "TITLE";
  TDBCodePickList& second = lists.Add();
  second.PickListCode = "Status";
  TDBCodePickListItem& item = second.PickListItems().Add();
  item.PickListItemPath = "Open/New";
  item.TextValue = u"Neu ge\u00F6ffnet";
  second.PickListItems().Add().PickListItemPath = "Closed";
  EXPECT_EQ(lists.FindByPickListCode("status"), &second);
  EXPECT_EQ(lists.FindByPickListCode(""), nullptr);
  EXPECT_EQ(lists.FindByPickListCode("none"), nullptr);
  EXPECT_EQ(FindTextByItemPath(second.PickListItems(), "OPEN/new"), u"Neu ge\u00F6ffnet");
  EXPECT_EQ(FindTextByItemPath(second.PickListItems(), "Closed"), u"Closed");  // empty text
  EXPECT_EQ(FindTextByItemPath(second.PickListItems(), "Other"), u"Other");

  TDBCodePickList copy;
  copy.Assign(second);
  EXPECT_EQ(copy.PickListCode, "Status");
  ASSERT_EQ(copy.PickListItems().Count(), 2);
  EXPECT_NE(&copy.PickListItems().GetItem(0), &item);
  EXPECT_EQ(copy.PickListItems().GetItem(0).TextValue, item.TextValue);
}

TEST(DownloadedAttachments, FindByTypeAndCopyToEmail) {
  const auto folder = test::makeTempDir("dl");
  test::writeFile(folder / "a.pdf", "a");
  test::writeFile(folder / "b.pdf", "b");
  const WideString a = utf8ToUtf16((folder / "a.pdf").string());
  TDownloadedAttachments list;
  auto add = [&](AttachmentType type, const char16_t* id, const WideString& file) {
    TDownloadedAttachment& item = list.Add();
    item.Type_ = type;
    item.FileID = id;
    item.PluginAttachID = id;
    item.FullyQualifiedPathAndFileName = file;
    item.Description = u"d";
    return &item;
  };
  TDownloadedAttachment* regular = add(atRegularAttachment, u"ID1", a);
  TDownloadedAttachment* temp = add(atTempAttachment, u"ID1", a);
  TDownloadedAttachment* library = add(atLibraryAttachment, u"ID1", u"/nowhere/x");
  TDownloadedAttachment* missing = add(atTempAttachment, u"X", u"/nowhere/missing");
  EXPECT_EQ(list.Find(u"id1", u"", u"", atLibraryAttachment), library);
  EXPECT_EQ(list.Find(u"", u"id1", u"", atRegularAttachment), regular);
  EXPECT_EQ(list.Find(u"", u"", a, atTempAttachment), temp);
  EXPECT_EQ(list.Find(u"", u"", utf8ToUtf16((folder / "b.pdf").string()), atTempAttachment),
            nullptr);
  // Two files that do not exist are not the same file.
  EXPECT_EQ(list.Find(u"", u"", u"/nowhere/other", atTempAttachment), nullptr);
  EXPECT_EQ(list.Find(u"ID1", u"ID1", a, 3), nullptr);
  (void)missing;

  TEmailAttachments mail;
  mail.Add().FileName = u"old";
  list.CopyToEmailAttachments(mail);
  ASSERT_EQ(mail.Count(), 4);
  EXPECT_EQ(mail.GetItem(0).FileName, a);
  EXPECT_EQ(mail.GetItem(0).Description, u"d");
  EXPECT_EQ(mail.GetItem(0).AttachID, u"");
}

TEST(MergeTextUtil, PipeFieldsLineBreaksAndNameValuePairs) {
  EXPECT_EQ(GetPipeField(u"|a|b|", 1), u"a");
  EXPECT_EQ(GetPipeField(u"|a|b|", 2), u"b");
  EXPECT_EQ(GetPipeField(u"|a|b|", 3), u"");
  EXPECT_EQ(GetPipeField(u"x|a|", 1), u"a");
  EXPECT_EQ(GetPipeField(u"||", 1), u"");
  EXPECT_EQ(ReplaceLineBreaks(u"a\r\nb\rc\nd\r\n", u' '), u"a b\rc\nd ");

  std::vector<WideString> list{u"stale"};
  ParseNameValuePairs(u"Server=db1; Name = a,b \"q\" ;novalue;server=other", list);
  const std::vector<WideString> expected{u"Server=db1", u"Name=a,b \"q\"", u"=", u"server=db1"};
  EXPECT_EQ(list, expected);
  ParseNameValuePairs(u"a=1;;", list);
  EXPECT_EQ(list, (std::vector<WideString>{u"a=1", u"=", u"="}));
  EXPECT_FALSE(IsHostClientProcess());  // the test program is not the CRM client
}

}  // namespace
}  // namespace qdx
