// Recipient selection: the criteria texts, the count queries byte for byte in both
// dialects, the id lists, the count verdicts, the refusal of fully excluded jobs and
// the issues-group name.
#include "engine/data/recipient_selection.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/data/recipient_criteria.h"
#include "engine/engine_error.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "shared/group_info.h"

namespace qdx::engine {
namespace {

int codeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EEngineError& e) {
    return e.Code();
  }
  return 0;
}

std::string messageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EEngineError& e) {
    return e.what();
  }
  return {};
}

TRecipientSelection emailJob(int mergeWith, const char16_t* baseTable, int databaseType) {
  TRecipientSelection s;
  s.MergeWith = mergeWith;
  s.BaseTable = baseTable;
  s.OutputTo = otEmail;
  s.DatabaseType = databaseType;
  s.EmailFieldName = u"EMAIL";
  s.FaxFieldName = u"FAX";
  s.CurrentContactID = u"C1";
  s.CurrentEntityID = u"Q1";
  s.AccountID = u"A1";
  s.OpportunityID = u"O1";
  s.ContactIDs = u"C1,C2";
  return s;
}

struct CountCase {
  int mergeWith;
  const char16_t* baseTable;
  int databaseType;
  const char* total;
  const char* missing;
};

TEST(RecipientSelection, CountSQLTextsInBothDialects) {
  const CountCase cases[] = {
      {withCurrentEntity, u"CONTACT", dbOracle,
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT WHERE (CONTACTID = 'C1')",
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT WHERE (CONTACTID = 'C1') AND "
       "(EMAIL IS NULL)"},
      {withCurrentEntity, u"CONTACT", dbOther,
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT WHERE (CONTACTID = 'C1')",
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT WHERE (CONTACTID = 'C1') AND "
       "(EMAIL IS NULL OR EMAIL = '')"},
      {withCurrentEntity, u"LEAD", dbOther,
       "SELECT COUNT(LEAD.LEADID) AS THE_COUNT FROM LEAD WHERE (LEADID = 'Q1')",
       "SELECT COUNT(LEAD.LEADID) AS THE_COUNT FROM LEAD WHERE (LEADID = 'Q1') AND (EMAIL IS NULL "
       "OR EMAIL = '')"},
      {withAccount, u"LEAD", dbOracle,
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT INNER JOIN ACCOUNT ON "
       "(CONTACT.ACCOUNTID=ACCOUNT.ACCOUNTID) WHERE (CONTACT.ACCOUNTID = 'A1')",
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT INNER JOIN ACCOUNT ON "
       "(CONTACT.ACCOUNTID=ACCOUNT.ACCOUNTID) WHERE (CONTACT.ACCOUNTID = 'A1') AND (CONTACT.EMAIL "
       "IS NULL)"},
      {withAccount, u"CONTACT", dbOther,
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT INNER JOIN ACCOUNT ON "
       "(CONTACT.ACCOUNTID=ACCOUNT.ACCOUNTID) WHERE (CONTACT.ACCOUNTID = 'A1')",
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT INNER JOIN ACCOUNT ON "
       "(CONTACT.ACCOUNTID=ACCOUNT.ACCOUNTID) WHERE (CONTACT.ACCOUNTID = 'A1') AND (CONTACT.EMAIL "
       "IS NULL OR CONTACT.EMAIL = '')"},
      {withOpportunity, u"CONTACT", dbOther,
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT INNER JOIN OPPORTUNITY_CONTACT "
       "ON (CONTACT.CONTACTID=OPPORTUNITY_CONTACT.CONTACTID) WHERE "
       "(OPPORTUNITY_CONTACT.OPPORTUNITYID = 'O1')",
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT INNER JOIN OPPORTUNITY_CONTACT "
       "ON (CONTACT.CONTACTID=OPPORTUNITY_CONTACT.CONTACTID) WHERE "
       "(OPPORTUNITY_CONTACT.OPPORTUNITYID = 'O1') AND (CONTACT.EMAIL IS NULL OR CONTACT.EMAIL = "
       "'')"},
      {withEntityIDs, u"CONTACT", dbOracle,
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT WHERE (CONTACTID IN "
       "('C1','C2'))",
       "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT WHERE (CONTACTID IN "
       "('C1','C2')) AND (EMAIL IS NULL)"},
      {withEntityIDs, u"LEAD", dbOther,
       "SELECT COUNT(LEAD.LEADID) AS THE_COUNT FROM LEAD WHERE (LEADID IN ('C1','C2'))",
       "SELECT COUNT(LEAD.LEADID) AS THE_COUNT FROM LEAD WHERE (LEADID IN ('C1','C2')) AND (EMAIL "
       "IS NULL OR EMAIL = '')"},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.total);
    const TCountSQL sql = GetValidateCountSQL(emailJob(c.mergeWith, c.baseTable, c.databaseType));
    EXPECT_EQ(sql.Total, c.total);
    EXPECT_EQ(sql.Missing, c.missing);
  }
}

TEST(RecipientSelection, GroupCountsUseTheGroupSubQuery) {
  TGroupInfo group;
  group.SelectSQL = u"A1.CONTACTID";
  group.FromSQL = u"CONTACT A1";
  group.WhereSQL = u"A1.TYPE = 'X'";
  TRecipientSelection s = emailJob(withSpecificGroup, u"CONTACT", dbOther);
  s.OutputTo = otFax;
  s.GroupID = u"G1";
  s.Group = &group;
  const TCountSQL sql = GetValidateCountSQL(s);
  EXPECT_EQ(sql.Total,
            "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT WHERE (CONTACTID IN (SELECT "
            "DISTINCT A1.CONTACTID FROM CONTACT A1 WHERE A1.TYPE = 'X'))");
  EXPECT_EQ(sql.Missing, sql.Total + " AND (FAX IS NULL OR FAX = '')");
  s.GroupID.clear();
  EXPECT_EQ(codeOf([&] { GetValidateCountSQL(s); }), 539);
}

TEST(RecipientSelection, NoCountsForLettersPreviewsOrUnknownKinds) {
  TRecipientSelection s = emailJob(withEntityIDs, u"CONTACT", dbOther);
  s.OutputTo = 1 + otFax;
  EXPECT_TRUE(GetValidateCountSQL(s).Total.empty());
  s = emailJob(withEntityIDs, u"CONTACT", dbOther);
  s.MergeSource = msMergePreview;
  EXPECT_TRUE(GetValidateCountSQL(s).Missing.empty());
  s = emailJob(9, u"CONTACT", dbOther);
  EXPECT_TRUE(GetValidateCountSQL(s).Total.empty());
  s = emailJob(withExtEntityName, u"CONTACT", dbOther);
  EXPECT_EQ(codeOf([&] { GetValidateCountSQL(s); }), 539);
}

TEST(RecipientSelection, PluginMergeNeedsContactIDsOnlyForContacts) {
  TRecipientSelection s = emailJob(withEntityIDs, u"CONTACT", dbOther);
  s.MergeSource = msMergeFromPlugin;
  s.ContactIDs.clear();
  s.EntityIDs = u"E1";
  EXPECT_EQ(messageOf([&] { GetValidateCountSQL(s); }),
            "The ContactIDs property is not set. This property must be set when MergeFromPlugin() "
            "is called.");
  s.BaseTable = u"LEAD";
  EXPECT_EQ(GetValidateCountSQL(s).Total,
            "SELECT COUNT(LEAD.LEADID) AS THE_COUNT FROM LEAD WHERE (LEADID IN ())");
}

TEST(RecipientSelection, IdListsFollowCommaText) {
  EXPECT_EQ(QuoteIdList(u"C1,C2,"), "'C1','C2',''");
  EXPECT_EQ(QuoteIdList(u"C1 C2"), "'C1','C2'");
  EXPECT_EQ(QuoteIdList(u"C1"), "'C1'");
  EXPECT_EQ(QuoteIdList(u"\"O'Neil, J\",X"), "'O''Neil, J','X'");
  EXPECT_EQ(QuoteId(u"a'b"), "'a''b'");
  TRecipientSelection s = emailJob(withEntityIDs, u"CONTACT", dbOther);
  s.ContactIDs = u"C9";
  EXPECT_EQ(GetValidateCountSQL(s).Total,
            "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT WHERE (CONTACTID = 'C9')");
}

TEST(RecipientSelection, CriteriaForEveryKind) {
  TGroupInfo group;
  group.SelectSQL = u"A1.CONTACTID";
  group.FromSQL = u"CONTACT A1";
  struct Case {
    int mergeWith;
    std::u16string criteria;
  } cases[] = {
      {withCurrentEntity, u"'C1'"},
      {withSpecificGroup, u"SELECT DISTINCT A1.CONTACTID FROM CONTACT A1"},
      {withAccount,
       u"SELECT CONTACT.CONTACTID FROM {oj CONTACT INNER JOIN ACCOUNT ON "
       u"(CONTACT.ACCOUNTID=ACCOUNT.ACCOUNTID) } WHERE (ACCOUNT.ACCOUNTID = 'A1')"},
      {withOpportunity,
       u"SELECT CONTACT.CONTACTID FROM {oj CONTACT INNER JOIN OPPORTUNITY_CONTACT ON "
       u"(CONTACT.CONTACTID=OPPORTUNITY_CONTACT.CONTACTID) } WHERE "
       u"(OPPORTUNITY_CONTACT.OPPORTUNITYID = 'O1')"},
      {withEntityIDs, u"'C1','C2'"},
      {9, u""},
  };
  for (const Case& c : cases) {
    TRecipientSelection s = emailJob(c.mergeWith, u"CONTACT", dbOther);
    s.GroupID = u"G1";
    s.Group = &group;
    EXPECT_EQ(GetContactsCriteria(s), c.criteria);
  }
  TRecipientSelection s = emailJob(withCurrentEntity, u"CONTACT", dbOther);
  s.CurrentContactID.clear();
  EXPECT_EQ(GetContactsCriteria(s), u"'Q1'");
  s.CurrentEntityID.clear();
  EXPECT_EQ(codeOf([&] { GetContactsCriteria(s); }), 539);
  s = emailJob(withAccount, u"CONTACT", dbOther);
  s.AccountID.clear();
  EXPECT_EQ(codeOf([&] { GetContactsCriteria(s); }), 539);
  s = emailJob(withEntityIDs, u"CONTACT", dbOther);
  s.MergeSource = msMergePreview;
  EXPECT_EQ(GetContactsCriteria(s), u"'Q1'");
}

// An id list is bound chunk by chunk to a text that does not grow with it; the ids
// go in the order an IN list's key walk gives, each once.
TEST(RecipientSelection, IdListsAreBoundInChunks) {
  auto texts = [](const std::vector<TBoundValue>& values) {
    std::vector<std::u16string> out;
    for (const TBoundValue& v : values) out.push_back(v.Value.toString());
    return out;
  };
  TRecipientSelection s = emailJob(withEntityIDs, u"CONTACT", dbOther);
  s.ContactIDs = u"C3, C1 \"O'Hara\" C3 c2";
  TRecipientCriteria criteria = GetRecipientCriteria(s);
  EXPECT_EQ(criteria.Text(), u"?,?,?,?");
  ASSERT_EQ(criteria.ChunkCount(), 1u);
  EXPECT_EQ(texts(criteria.ChunkValues(0)),
            (std::vector<std::u16string>{u"C1", u"C3", u"O'Hara", u"c2"}));

  std::vector<WideString> ids;
  for (int i = 1200; i > 0; --i) ids.push_back(u"X" + utf8ToUtf16(std::to_string(10000 + i)));
  criteria = TRecipientCriteria::OfIds(ids);
  const size_t n = TRecipientCriteria::kChunkSize;
  EXPECT_EQ(criteria.Text().size(), 2 * n - 1);
  ASSERT_EQ(criteria.ChunkCount(), 3u);
  const std::vector<std::u16string> first = texts(criteria.ChunkValues(0));
  const std::vector<std::u16string> last = texts(criteria.ChunkValues(2));
  ASSERT_EQ(first.size(), n);
  ASSERT_EQ(last.size(), n);
  EXPECT_EQ(first.front(), u"X10001");
  EXPECT_EQ(texts(criteria.ChunkValues(1)).front(), u"X" + utf8ToUtf16(std::to_string(10001 + n)));
  // The short last chunk repeats its last id, which the IN list takes once.
  EXPECT_EQ(last[1200 - 2 * n - 1], u"X11200");
  EXPECT_EQ(last.back(), u"X11200");

  // Other criteria stay texts, run once with nothing bound.
  s = emailJob(withCurrentEntity, u"CONTACT", dbOther);
  criteria = GetRecipientCriteria(s);
  EXPECT_EQ(criteria.Text(), u"'C1'");
  EXPECT_EQ(criteria.ChunkCount(), 1u);
  EXPECT_TRUE(criteria.ChunkValues(0).empty());
}

// A job's id list is read ahead of its fill only where reading it cannot raise; it
// then gives what the fill itself would read.
TEST(RecipientSelection, IdListCriteriaOnlyWhereTheListReadsCleanly) {
  TRecipientSelection s = emailJob(withEntityIDs, u"CONTACT", dbOther);
  s.ContactIDs = u"C3, C1 C3";
  const std::optional<TRecipientCriteria> early = GetIdListCriteria(s);
  ASSERT_TRUE(early.has_value());
  const TRecipientCriteria late = GetRecipientCriteria(s);
  EXPECT_EQ(early->Text(), late.Text());
  EXPECT_EQ(early->ChunkValues(0).size(), late.ChunkValues(0).size());
  EXPECT_EQ(early->ChunkValues(0)[1].Value.toString(), u"C3");

  struct Case {
    int mergeWith, source;
    const char16_t* ids;
  };
  for (const Case& c :
       {Case{withEntityIDs, msMerge, u""}, Case{withCurrentGroup, msMergeFromPlugin, u"C1"},
        Case{withEntityIDs, msMergePreview, u"C1"}}) {
    s = emailJob(c.mergeWith, u"CONTACT", dbOther);
    s.MergeSource = c.source;
    s.ContactIDs = c.ids;
    EXPECT_FALSE(GetIdListCriteria(s).has_value()) << utf16ToUtf8(c.ids);
  }
}

TEST(RecipientSelection, CountVerdicts) {
  EXPECT_EQ(messageOf([] { JudgeCounts(1, 1, otEmail); }),
            "Unable to process mail merge. The contact does not have an e-mail address.");
  EXPECT_EQ(messageOf([] { JudgeCounts(3, 3, otFax); }),
            "Unable to process mail merge. There are no fax numbers for any of the contacts.");
  EXPECT_EQ(codeOf([] { JudgeCounts(0, 0, otEmail); }), 562);
  EXPECT_EQ(JudgeCounts(0, 3, otEmail), u"");
  EXPECT_EQ(JudgeCounts(1, 3, otEmail),
            u"Approximately 33.33% of the e-mail addresses are missing. Do you wish to continue?");
}

TEST(RecipientSelection, FullyExcludedJobsAreRefused) {
  TRecipientSelection s = emailJob(withEntityIDs, u"CONTACT", dbOther);
  // The kind is shown by its text, not its number.
  const std::vector<TExclusionEntry> one{{true, 7, 2}};
  EXPECT_EQ(messageOf([&] { CheckAllRecipientsExcluded(s, one); }),
            "Unable to process mail merge. The Contact was marked \"Do Not E-mail\".");
  EXPECT_EQ(messageOf([&] {
              CheckAllRecipientsExcluded(s, {{true, 7, 3}});
            }),
            "Unable to process mail merge. The Contact was marked \"Do Not Mail\".");
  EXPECT_EQ(codeOf([&] { CheckAllRecipientsExcluded(s, one); }), 561);
  EXPECT_EQ(messageOf([&] {
              CheckAllRecipientsExcluded(s, {{true, 3, {}}});
            }),
            "Unable to process mail merge. The Contact had an invalid or missing e-mail address.");
  s.BaseTable = u"lead";
  EXPECT_EQ(codeOf([&] { CheckAllRecipientsExcluded(s, {}); }), 584);
  EXPECT_EQ(messageOf([&] { CheckAllRecipientsExcluded(s, {}); }),
            "Unable to process mail merge. The Leads do not meet the merge criteria (e.g. \"Do Not "
            "Solicit\"), and/or have invalid or missing e-mail addresses or fax numbers.");
  EXPECT_EQ(codeOf([&] { CheckAllRecipientsExcluded(s, {{true, 1, {}}, {false, 0, {}}}); }), 0);
  s.MergeSource = msMergePreview;
  EXPECT_EQ(codeOf([&] { CheckAllRecipientsExcluded(s, {}); }), 0);
}

TEST(RecipientSelection, IssuesGroupNameFollowsTheDateOrder) {
  // 13 December 2026, 14:05.
  const DATE when = 46369.0 + (14 * 60 + 5) / 1440.0;
  struct Case {
    const char16_t* format;
    const char16_t* name;
  } cases[] = {{u"dd.MM.yyyy", u"MM Issues 13-12-26 14-05"},
               {u"", u"MM Issues 12-13-26 14-05"},
               {u"M/d/yyyy", u"MM Issues 12-13-26 14-05"},
               {u"yyyy-MM-dd", u"MM Issues 26-12-13 14-05"},
               {u"yyyy/dd/MM", u"MM Issues 26-13-12 14-05"}};
  for (const Case& c : cases) {
    TFormatSettings settings;
    settings.ShortDateFormat = c.format;
    EXPECT_EQ(GetIssuesGroupName(when, settings), c.name);
  }
}

}  // namespace
}  // namespace qdx::engine
