#include "engine/data/recipient_selection.h"

#include <iterator>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "platform/base/case_map.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/base/locale_settings.h"
#include "shared/group_info.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr int kErrMissing = 539;

// The count texts: a total, then the missing-address condition appended to it.
constexpr char kContactCountOne[] =
    "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT WHERE (CONTACTID = %s)";
constexpr char kContactCountIn[] =
    "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT WHERE (CONTACTID IN (%s))";
constexpr char kLeadCountOne[] =
    "SELECT COUNT(LEAD.LEADID) AS THE_COUNT FROM LEAD WHERE (LEADID = %s)";
constexpr char kLeadCountIn[] =
    "SELECT COUNT(LEAD.LEADID) AS THE_COUNT FROM LEAD WHERE (LEADID IN (%s))";
constexpr char kAccountCount[] =
    "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT INNER JOIN ACCOUNT ON "
    "(CONTACT.ACCOUNTID=ACCOUNT.ACCOUNTID) WHERE (CONTACT.ACCOUNTID = %s)";
constexpr char kOpportunityCount[] =
    "SELECT COUNT(CONTACT.CONTACTID) AS THE_COUNT FROM CONTACT INNER JOIN OPPORTUNITY_CONTACT ON "
    "(CONTACT.CONTACTID=OPPORTUNITY_CONTACT.CONTACTID) WHERE (OPPORTUNITY_CONTACT.OPPORTUNITYID = "
    "%s)";
constexpr char kMissingOracle[] = " AND (%s IS NULL)";
constexpr char kMissingOther[] = " AND (%s IS NULL OR %s = '')";
constexpr char kJoinedMissingOracle[] = " AND (CONTACT.%s IS NULL)";
constexpr char kJoinedMissingOther[] = " AND (CONTACT.%s IS NULL OR CONTACT.%s = '')";

constexpr char16_t kAccountCriteria[] =
    u"SELECT CONTACT.CONTACTID FROM {oj CONTACT INNER JOIN ACCOUNT ON "
    u"(CONTACT.ACCOUNTID=ACCOUNT.ACCOUNTID) } WHERE (ACCOUNT.ACCOUNTID = %s)";
constexpr char16_t kOpportunityCriteria[] =
    u"SELECT CONTACT.CONTACTID FROM {oj CONTACT INNER JOIN OPPORTUNITY_CONTACT ON "
    u"(CONTACT.CONTACTID=OPPORTUNITY_CONTACT.CONTACTID) } WHERE "
    u"(OPPORTUNITY_CONTACT.OPPORTUNITYID = %s)";

bool isBlankOrControl(char16_t c) {
  return c <= u' ';
}

const TGroupInfo& groupOf(const TRecipientSelection& selection) {
  if (selection.GroupID.empty() || !selection.Group)
    RaiseEngineError(msg::k539GroupIDOmbrexCRMDocumentDescription, kErrMissing);
  return *selection.Group;
}

const WideString& require(const WideString& value, const char16_t* message) {
  if (value.empty()) RaiseEngineError(message, kErrMissing);
  return value;
}

// Total and missing texts over one base text whose "%s" takes the ids.
TCountSQL countSQL(const char* base, const std::string& ids, const std::string& field, bool joined,
                   int databaseType) {
  TCountSQL result;
  result.Total = Format(base, {ids});
  const bool oracle = databaseType == dbOracle;
  const char* condition = joined ? (oracle ? kJoinedMissingOracle : kJoinedMissingOther)
                                 : (oracle ? kMissingOracle : kMissingOther);
  result.Missing =
      result.Total + (oracle ? Format(condition, {field}) : Format(condition, {field, field}));
  return result;
}

// The "= %s" form for exactly one id, the "IN (%s)" form otherwise.
TCountSQL listCountSQL(bool contactTable, WideStringView list, const std::string& field,
                       int databaseType) {
  const bool single = SplitCommaText(list).size() == 1;
  const char* base = contactTable ? (single ? kContactCountOne : kContactCountIn)
                                  : (single ? kLeadCountOne : kLeadCountIn);
  return countSQL(base, QuoteIdList(list), field, false, databaseType);
}

const WideString& entityIDList(const TRecipientSelection& selection) {
  return UseContactIDs(selection) ? selection.ContactIDs : selection.EntityIDs;
}

}  // namespace

std::string QuoteId(WideStringView id) {
  const std::string ansi = WideToAnsi(id);
  std::string quoted = "'";
  for (const char c : ansi) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

void ForEachCommaItem(WideStringView text, const std::function<void(WideString&)>& visit) {
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && isBlankOrControl(text[i])) ++i;
  };
  skipBlanks();
  WideString item;
  while (i < text.size()) {
    item.clear();
    if (text[i] == u'"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == u'"') {
          if (i + 1 < text.size() && text[i + 1] == u'"') {
            item += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < text.size() && text[i] != u',' && !isBlankOrControl(text[i])) item += text[i++];
    }
    visit(item);
    skipBlanks();
    if (i < text.size() && text[i] == u',') {
      ++i;
      if (i == text.size()) {  // a comma at the very end
        item.clear();
        visit(item);
      }
      skipBlanks();
    }
  }
}

std::vector<WideString> SplitCommaText(WideStringView text) {
  std::vector<WideString> items;
  ForEachCommaItem(text, [&](WideString& item) { items.push_back(std::move(item)); });
  return items;
}

std::string QuoteIdList(WideStringView list) {
  const std::vector<WideString> items = SplitCommaText(list);
  if (items.size() == 1) return QuoteId(items.front());
  std::string quoted;
  for (const WideString& item : items) quoted += QuoteId(item) + ",";
  if (!quoted.empty()) quoted.pop_back();
  return quoted;
}

bool IsContactMainTable(const TRecipientSelection& selection) {
  return SameText(selection.BaseTable, u"CONTACT");
}

bool IsLeadMainTable(const TRecipientSelection& selection) {
  return SameText(selection.BaseTable, u"LEAD");
}

bool UseCurrentContactID(const TRecipientSelection& selection) {
  if (selection.MergeWith != withCurrentEntity)
    RaiseEngineError(msg::k539ImproperUseUseCurrentContactIDMethod, kErrMissing);
  if (!selection.CurrentContactID.empty()) return true;
  if (!selection.CurrentEntityID.empty()) return false;
  RaiseEngineError(msg::k539CurrentContactIDCurrentEntityIDOmbrexCRMDocument, kErrMissing);
}

bool UseContactIDs(const TRecipientSelection& selection) {
  if (selection.MergeWith != withEntityIDs)
    RaiseEngineError(msg::k539ImproperUseUseContactIDsMethod, kErrMissing);
  if (!selection.ContactIDs.empty()) return true;
  if (!selection.EntityIDs.empty()) return false;
  RaiseEngineError(msg::k539ContactIDsEntityIDsOmbrexCRMDocument, kErrMissing);
}

const WideString* GetRecipientIdList(const TRecipientSelection& selection) {
  if (selection.MergeSource == msMergeFromPlugin) return &entityIDList(selection);
  if (selection.MergeSource == msMergePreview || selection.MergeWith != withEntityIDs)
    return nullptr;
  return &entityIDList(selection);
}

WideString GetContactsCriteria(const TRecipientSelection& selection) {
  switch (selection.MergeSource) {
    case msMergeFromPlugin:
      return AnsiToWide(QuoteIdList(entityIDList(selection)));
    case msMergePreview:
      return AnsiToWide(
          QuoteId(require(selection.CurrentEntityID, msg::k539CurrentEntityIDMergePreviewCalled)));
    default:
      break;
  }
  switch (selection.MergeWith) {
    case withCurrentEntity:
      return AnsiToWide(QuoteId(UseCurrentContactID(selection) ? selection.CurrentContactID
                                                               : selection.CurrentEntityID));
    case withCurrentGroup:
    case withSpecificGroup:
      return groupOf(selection).GetContactsSQL();
    case withAccount:
      return WideFormat(
          kAccountCriteria,
          {AnsiToWide(QuoteId(
              require(selection.AccountID, msg::k539AccountIDOmbrexCRMDocumentDescription)))});
    case withOpportunity:
      return WideFormat(
          kOpportunityCriteria,
          {AnsiToWide(QuoteId(require(selection.OpportunityID,
                                      msg::k539OpportunityIDOmbrexCRMDocumentDescription)))});
    case withEntityIDs:
      return AnsiToWide(QuoteIdList(entityIDList(selection)));
    case withExtEntityName:
      RaiseEngineError(msg::k539MergeWithValueWithExtEnityNameCurrentlyImplemented, kErrMissing);
    default:
      return {};
  }
}

TCountSQL GetValidateCountSQL(const TRecipientSelection& selection) {
  if (selection.OutputTo != otEmail && selection.OutputTo != otFax) return {};
  const std::string field =
      WideToAnsi(selection.OutputTo == otEmail ? selection.EmailFieldName : selection.FaxFieldName);
  const int type = selection.DatabaseType;
  const bool contact = IsContactMainTable(selection);
  if (selection.MergeSource == msMergePreview) return {};
  if (selection.MergeSource == msMergeFromPlugin) {
    if (contact) require(selection.ContactIDs, msg::k539ContactIDsMergeFromPluginCalled);
    return listCountSQL(contact, selection.ContactIDs, field, type);
  }
  switch (selection.MergeWith) {
    case withCurrentEntity:
      if (contact) {
        const WideString& id =
            UseCurrentContactID(selection) ? selection.CurrentContactID : selection.CurrentEntityID;
        return countSQL(kContactCountOne, QuoteId(id), field, false, type);
      }
      return countSQL(kLeadCountOne,
                      QuoteId(require(selection.CurrentEntityID,
                                      msg::k539CurrentEntityIDOmbrexCRMDocumentDescription)),
                      field, false, type);
    case withCurrentGroup:
    case withSpecificGroup:
      return countSQL(contact ? kContactCountIn : kLeadCountIn,
                      WideToAnsi(groupOf(selection).GetContactsSQL()), field, false, type);
    case withAccount:
      return countSQL(
          kAccountCount,
          QuoteId(require(selection.AccountID, msg::k539AccountIDOmbrexCRMDocumentDescription)),
          field, true, type);
    case withOpportunity:
      return countSQL(kOpportunityCount,
                      QuoteId(require(selection.OpportunityID,
                                      msg::k539OpportunityIDOmbrexCRMDocumentDescription)),
                      field, true, type);
    case withEntityIDs:
      return listCountSQL(contact, entityIDList(selection), field, type);
    case withExtEntityName:
      RaiseEngineError(msg::k539MergeWithValueWithExtEnityNameCurrentlyImplemented, kErrMissing);
    default:
      return {};
  }
}

WideString JudgeCounts(long long missing, long long total, int outputTo) {
  const bool email = outputTo == otEmail;
  if (total > 0 && missing > 0) {
    const double percent = static_cast<double>(missing) * 100.0 / static_cast<double>(total);
    const char16_t* plural = email ? msg::kEmailNounPlural : msg::kFaxNounPlural;
    if (percent >= 100) {
      if (total > 1) RaiseEngineError(msg::k563ProcessNoContacts, {plural}, 563);
      RaiseEngineError(msg::k563ProcessContactDoesHave, {email ? msg::kEmailNoun : msg::kFaxNoun},
                       563);
    }
    return WideFormat(msg::kMissingAddresses, {WideFormat(u"%.2f", {percent}), plural});
  }
  if (total == 0) RaiseEngineError(msg::k562NoContacts, 562);
  return {};
}

void CheckAllRecipientsExcluded(const TRecipientSelection& selection,
                                const std::vector<TExclusionEntry>& entries) {
  if (selection.MergeSource == msMergePreview) return;
  size_t skipped = 0;
  for (const TExclusionEntry& entry : entries) skipped += entry.Skipped ? 1 : 0;
  if (skipped != entries.size()) return;
  const bool lead = IsLeadMainTable(selection);
  const int code = lead ? 584 : 561;
  if (entries.size() == 1) {
    const TExclusionEntry& entry = entries.front();
    const char16_t* word = lead ? msg::kLeadWord : msg::kContactWord;
    switch (entry.Reason) {
      case 3:
        RaiseEngineError(
            lead ? msg::k584ProcessHadInvalidMissingE : msg::k561ProcessHadInvalidMissingE, {word},
            code);
      case 4:
        RaiseEngineError(
            lead ? msg::k584ProcessHadInvalidMissingFax : msg::k561ProcessHadInvalidMissingFax,
            {word}, code);
      case 7: {
        const auto& kinds = msg::kDoNotContactKinds;
        const bool known = entry.DoNotContactKind >= 0 &&
                           entry.DoNotContactKind < static_cast<int>(std::size(kinds));
        RaiseEngineError(lead ? msg::k584ProcessMarked : msg::k561ProcessMarked,
                         {word, known ? kinds[entry.DoNotContactKind] : kinds[0]}, code);
      }
      default:
        RaiseEngineError(lead ? msg::k584ProcessDoesMeetCriteriaInvalid
                              : msg::k561ProcessDoesMeetCriteriaInvalid,
                         {word}, code);
    }
  }
  RaiseEngineError(lead ? msg::k584ProcessDoMeetCriteriaE : msg::k561ProcessDoMeetCriteriaE,
                   {lead ? msg::kLeadWordPlural : msg::kContactWordPlural}, code);
}

WideString GetIssuesGroupName(DATE when, const TFormatSettings& settings) {
  const WideString order = WideUpperCase(settings.ShortDateFormat);
  const size_t d = order.find(u'D');
  const size_t m = order.find(u'M');
  const size_t y = order.find(u'Y');
  const char16_t* pattern = u"mm-dd-yy hh-nn";
  if (!order.empty()) {
    // npos sorts last, so a missing letter counts as coming after the others.
    switch (order.front()) {
      case u'M':
        pattern = d < y ? u"mm-dd-yy hh-nn" : u"mm-yy-dd hh-nn";
        if (d == WideString::npos) pattern = u"mm-dd-yy hh-nn";
        break;
      case u'D':
        pattern = m < y ? u"dd-mm-yy hh-nn" : u"dd-yy-mm hh-nn";
        break;
      case u'Y':
        pattern = d < m ? u"yy-dd-mm hh-nn" : u"yy-mm-dd hh-nn";
        break;
      default:
        break;
    }
  }
  return WideFormat(msg::kIssuesGroupName, {formatDateTime(pattern, when, settings)});
}

}  // namespace qdx::engine
