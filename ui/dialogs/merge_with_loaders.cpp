#include "ui/dialogs/merge_with_loaders.h"

#include "platform/ado/ado_query.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "shared/database_kind.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/dialogs/lookup_info.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/data_mgr.h"
#include "ui/templates/storage/known_plugin_records.h"

namespace qdx {
namespace {

constexpr char kUnknownOwner[] = "Unknown Owner";
constexpr char kProcessUserID[] = "PROCESS";
constexpr char16_t kProcessUserName[] = u"Process User";

constexpr char16_t kSecCodesSQL[] =
    u"SELECT SECCODEID, SECCODEDESC, SECCODETYPE FROM SECCODE ORDER BY SECCODEDESC";
constexpr char16_t kUsersSQL[] =
    u"SELECT UI.USERID, UI.UNAMELF, US.DEFAULTSECCODEID FROM USERINFO UI INNER JOIN "
    u"USERSECURITY US ON UI.USERID = US.USERID";

constexpr char16_t kSpecificGroupsSQL[] =
    u"SELECT ENTITYNAME_SINGULAR AS DISPLAYNAME, 'T' AS ISMAINTABLE FROM MM_MAINTABLE WHERE "
    u"MAINTABLE_NAME = ? UNION ALL SELECT DISPLAYNAME, 'F' AS ISMAINTABLE FROM MM_MAINTABLE_REL "
    u"A1 INNER JOIN MM_MAINTABLE A2 ON A1.MM_MAINTABLEID = A2.MM_MAINTABLEID WHERE "
    u"A2.MAINTABLE_NAME = ? AND A1.CANMERGETOGROUP = 'T'";
constexpr char16_t kSpecificGroupsUpperSQL[] =
    u"SELECT ENTITYNAME_SINGULAR AS DISPLAYNAME, 'T' AS ISMAINTABLE FROM MM_MAINTABLE WHERE "
    u"UPPER(MAINTABLE_NAME) = UPPER(?) UNION ALL SELECT DISPLAYNAME, 'F' AS ISMAINTABLE FROM "
    u"MM_MAINTABLE_REL A1 INNER JOIN MM_MAINTABLE A2 ON A1.MM_MAINTABLEID = A2.MM_MAINTABLEID "
    u"WHERE UPPER(A2.MAINTABLE_NAME) = UPPER(?) AND A1.CANMERGETOGROUP = 'T'";

constexpr char16_t kMainTablesSQL[] =
    u"SELECT MM_MAINTABLEID, ENTITYNAME_PLURAL, ENTITYNAME_SINGULAR, MAINTABLE_NAME, "
    u"MAINTABLE_BINDFIELD, ADDRESSTABLE_NAME, ADDRESSTABLE_BINDFIELD, ADDRESSTABLE_PICKLISTID, "
    u"ADDRESSTABLE_SUPPMULTIADDR FROM MM_MAINTABLE";
constexpr char16_t kOneMainTableWhere[] = u" WHERE UPPER(MAINTABLE_NAME) = UPPER(?)";
constexpr char16_t kRelatedTableMapSQL[] =
    u"SELECT A1.MAINTABLE_NAME, A2.TABLENAME FROM MM_MAINTABLE A1 LEFT JOIN MM_MAINTABLE_REL A2 "
    u"ON (A1.MM_MAINTABLEID = A2.MM_MAINTABLEID)";

constexpr char16_t kLookupTablesSQL[] =
    u"SELECT A1.MM_MAINTABLEID, A1.TABLENAME, A1.DATA FROM MM_MAINTABLE_REL A1 INNER JOIN "
    u"MM_MAINTABLE A2 ON A1.MM_MAINTABLEID = A2.MM_MAINTABLEID WHERE A2.MAINTABLE_NAME = ? ORDER "
    u"BY 1 ";
constexpr char16_t kLookupTablesUpperSQL[] =
    u"SELECT A1.MM_MAINTABLEID, A1.TABLENAME, A1.DATA FROM MM_MAINTABLE_REL A1 INNER JOIN "
    u"MM_MAINTABLE A2 ON A1.MM_MAINTABLEID = A2.MM_MAINTABLEID WHERE UPPER(A2.MAINTABLE_NAME) = "
    u"UPPER(?) ORDER BY 1 ";

constexpr char16_t kEquivalentsSQL[] =
    u"SELECT A2.FIELDNAME OTHERFIELD, A1.FIELDNAME CONTACTFIELD FROM MM_MAINTABLE_FIELD A1 LEFT "
    u"JOIN MM_MAINTABLE_FIELD A2 ON A1.MM_MAINTABLE_FIELDID = A2.CONTACT_EQUIVALENT INNER JOIN "
    u"MM_MAINTABLE A3 ON (A1.MM_MAINTABLEID = A3.MM_MAINTABLEID) WHERE %s = 'CONTACT' AND "
    u"A1.FIELDNAME IN (%s) AND A2.MM_MAINTABLEID = ?";
constexpr char16_t kContactFields[] =
    u"'DONOTSOLICIT', 'DONOTEMAIL', 'DONOTFAX', 'DONOTMAIL', 'FAX', 'EMAIL'";
constexpr char16_t kContactAndNameFields[] =
    u"'DONOTSOLICIT', 'DONOTEMAIL', 'DONOTFAX', 'DONOTMAIL', 'FAX', 'EMAIL', 'FIRSTNAME', "
    u"'LASTNAME'";

// The CONTACT fields with the member of TMainTableInfo that names each one's equivalent.
struct TEquivalent {
  const char16_t* ContactField;
  WideString TMainTableInfo::*Member;
  bool NameField;
};
constexpr TEquivalent kEquivalents[] = {
    {u"FAX", &TMainTableInfo::FaxField, false},
    {u"EMAIL", &TMainTableInfo::EmailField, false},
    {u"DONOTFAX", &TMainTableInfo::DoNotFaxField, false},
    {u"DONOTMAIL", &TMainTableInfo::DoNotMailField, false},
    {u"DONOTEMAIL", &TMainTableInfo::DoNotEmailField, false},
    {u"DONOTSOLICIT", &TMainTableInfo::DoNotSolicitField, false},
    {u"FIRSTNAME", &TMainTableInfo::FirstNameField, true},
    {u"LASTNAME", &TMainTableInfo::LastNameField, true}};

WideString text(const ado::RecordsetPtr& rs, const char16_t* column) {
  return GetFieldAsWide(rs->field(column));
}

// The row's MM_MAINTABLE columns; the contact-equivalent fields are left alone.
void readMainTable(const ado::RecordsetPtr& rs, TMainTableInfo& t) {
  t.MainTableID = text(rs, u"MM_MAINTABLEID");
  t.EntityNamePlural = text(rs, u"ENTITYNAME_PLURAL");
  t.EntityNameSingular = text(rs, u"ENTITYNAME_SINGULAR");
  t.MainTableName = text(rs, u"MAINTABLE_NAME");
  t.MainTableBindField = text(rs, u"MAINTABLE_BINDFIELD");
  t.AddressTableName = text(rs, u"ADDRESSTABLE_NAME");
  t.AddressTableBindField = text(rs, u"ADDRESSTABLE_BINDFIELD");
  t.AddressTablePickListID = text(rs, u"ADDRESSTABLE_PICKLISTID");
  t.AddressTableSuppMultiAddr = text(rs, u"ADDRESSTABLE_SUPPMULTIADDR") == u"T";
}

std::string trimmedID(WideStringView id) {
  return WideToAnsi(WideTrim(id));
}

TSecCodeType typeOfLetter(WideStringView type, TSecCodeType absent) {
  const WideString upper = WideUpperCase(type);
  switch (upper.empty() ? u' ' : upper.front()) {
    case u'D':
      return stDepartment;
    case u'G':
      return stTeam;
    case u'S':
      return stSystem;
    case u'U':
      return stUser;
    default:
      return absent;
  }
}

}  // namespace

void PrepareQuery(TADOQuery& query, const TLoaderQuery& from) {
  query.SQL = {from.SQL};
  query.setTag(from.Tag);
  query.Parameters.clear();
  for (const WideString& value : from.Values) query.Parameters.AddText(value);
}

ado::RecordsetPtr RunWindowQuery(TDataDialogBinding& binding, TADOQuery& query,
                                 const TLoaderQuery& from, const TCookies& cookies,
                                 const WideString& userID, const WideString& password) {
  query.Close();
  query.SetRecordset(nullptr);
  PrepareQuery(query, from);
  for (TDataTransport* t : std::initializer_list<TDataTransport*>{&binding.HTTPTransport(),
                                                                  &binding.NativeTransport()}) {
    t->Password = password;
    t->UserID = userID;
  }
  if (!binding.RunQuery(query, cookies)) return nullptr;
  return query.Recordset();
}

TLoaderRunner DataMgrRunner(TMMDataMgr& manager) {
  return [&manager](const TLoaderQuery& from) -> ado::RecordsetPtr {
    TADOQuery& query = manager.ADOQuery();
    query.Close();
    query.SetRecordset(nullptr);
    PrepareQuery(query, from);
    manager.QueryExecute();
    const ado::RecordsetPtr& rs = query.Recordset();
    return rs && rs->State() == ado::adStateOpen ? rs : nullptr;
  };
}

int DetectDatabaseKind(const TLoaderRunner& run, bool http, int kind) {
  const ado::RecordsetPtr rs = run({ProviderQuestion(http), {}, kProviderNameTag});
  if (!HasRows(rs)) return kind;
  rs->MoveFirst();
  const int found = DatabaseKindOfProvider(ProviderOfAnswer(GetFieldAsWide(rs->field(0L)), http));
  return found == kDatabaseUnknown ? kind : found;
}

WideString CleanSecCodeName(WideStringView text) {
  WideString name = WideTrim(text);
  if (!name.empty() && name.back() == u',') name.pop_back();
  if (!name.empty() && name.front() == u',') name.erase(0, 1);
  return name;
}

void LoadSecurityCodes(const TLoaderRunner& run, TSecCodes& codes) {
  codes = TSecCodes();
  if (const ado::RecordsetPtr rs = run({kSecCodesSQL}); HasRows(rs)) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      TSecCode& code = codes.Add();
      code.Value = trimmedID(text(rs, u"SECCODEID"));
      code.Description = CleanSecCodeName(text(rs, u"SECCODEDESC"));
      code.Type_ = typeOfLetter(text(rs, u"SECCODETYPE"), code.Type_);
    }
  }
  if (const ado::RecordsetPtr rs = run({kUsersSQL}); HasRows(rs)) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      TSecCode& user = codes.Add();
      user.Value = trimmedID(text(rs, u"USERID"));
      user.Description = CleanSecCodeName(text(rs, u"UNAMELF"));
      user.DefaultSecCodeId = WideToAnsi(text(rs, u"DEFAULTSECCODEID"));
      user.Type_ = stUser;
    }
  }
  TSecCode& process = codes.Add();
  process.Value = kProcessUserID;
  process.Description = kProcessUserName;
  process.Type_ = stUser;
}

void AnswerPluginQuestions(TMailMergeKnownPluginHelper& helper, const WideString& userID,
                           const int& databaseKind, TSecCodes& codes) {
  helper.OnGetCurrentUserId = [&userID](void*, std::string& id) { id = trimmedID(userID); };
  helper.OnGetIsOracle = [&databaseKind](void*, bool& isOracle) {
    isOracle = databaseKind == kDatabaseOracle;
  };
  helper.OnGetOwnerName = [&codes](void*, const std::string& ownerId, char& ownerType,
                                   WideString& ownerName) {
    ownerName = TranslateToWide(kUnknownOwner);
    ownerType = 'X';
    if (const TSecCode* code = codes.FindByValue(ownerId)) {
      ownerName = code->Description;
      ownerType = "UDGS"[code->Type_];
    }
  };
  helper.OnGetCurrentUserDefaultSecCodeId = [&codes, &userID](void*, std::string& id) {
    const TSecCode* user = codes.FindByValue(trimmedID(userID));
    id = user ? user->DefaultSecCodeId : std::string();
  };
}

TGroupEntries LoadGroups(const TLoaderRunner& run, TMailMergeKnownPluginHelper& helper,
                         WideStringView entityType) {
  const bool lead = SameText(entityType, u"LEAD");
  const std::vector<WideString> families =
      lead ? std::vector<WideString>{u"LEAD"}
           : std::vector<WideString>{u"ACCOUNT", u"CONTACT", u"OPPORTUNITY"};
  TKnownPluginRecords records;
  records.SetHelper(&helper);
  struct Unlink {
    TMailMergeKnownPluginHelper& helper;
    ~Unlink() { helper.Records = nullptr; }
  } unlink{helper};
  TKnownPluginLoadContract contract;
  const WideString sql = records.PrepareLoad(lead ? ptSupportGroup : ptGroup, contract, ltAll,
                                             &families, nullptr, true, {});
  TGroupEntries entries;
  const ado::RecordsetPtr rs = run({sql, contract.Values});
  if (!HasRows(rs)) return entries;
  TADOQuery query;
  query.SetRecordset(rs);
  records.Load(query, contract);
  for (int i = 0; i < records.Count(); ++i) {
    const TKnownPluginRecord& r = records.GetItem(i);
    entries.push_back(
        {TranslateWide(r.Family) + u": " + TranslateWide(r.ExtendedDisplayName), r.PluginId});
  }
  return entries;
}

TLoaderQuery SpecificGroupsQuery(WideStringView mainTableName, const TMergeWithStyle& style) {
  return {style.UpperCaseNames ? kSpecificGroupsUpperSQL : kSpecificGroupsSQL,
          {WideString(mainTableName), WideString(mainTableName)}};
}

TGroupEntries FilterSpecificGroups(const std::vector<TGroupSource>& sources,
                                   const TGroupEntries& groups, WideStringView entityNameSingular,
                                   const TMergeWithStyle& style) {
  TGroupEntries chosen;
  for (const TGroupSource& source : sources) {
    if (!source.IsMainTable) {
      const bool sameName = style.SkipIgnoringCase
                                ? WideCompareText(source.DisplayName, entityNameSingular) == 0
                                : source.DisplayName == entityNameSingular;
      if (sameName) continue;
    }
    const WideString prefix = WideUpperCase(TranslateWide(source.DisplayName));
    if (prefix.empty()) continue;
    for (const TGroupEntry& group : groups)
      if (WideUpperCase(group.Text).rfind(prefix, 0) == 0) chosen.push_back(group);
  }
  return chosen;
}

TGroupEntries LoadSpecificGroups(const TLoaderRunner& run, const TMainTableInfo& mainTable,
                                 const TGroupEntries& groups, const TMergeWithStyle& style) {
  std::vector<TGroupSource> sources;
  if (const ado::RecordsetPtr rs = run(SpecificGroupsQuery(mainTable.MainTableName, style));
      HasRows(rs)) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext())
      sources.push_back({text(rs, u"DISPLAYNAME"), text(rs, u"ISMAINTABLE") == u"T"});
  }
  return FilterSpecificGroups(sources, groups, mainTable.EntityNameSingular, style);
}

std::vector<TMainTableInfo> LoadMainTables(const TLoaderRunner& run) {
  std::vector<TMainTableInfo> tables;
  if (const ado::RecordsetPtr rs = run({kMainTablesSQL}); HasRows(rs)) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) readMainTable(rs, tables.emplace_back());
  }
  for (TMainTableInfo& t : tables) LoadContactEquivalents(run, t, TMergeWithStyle{});
  return tables;
}

void LoadMainTable(const TLoaderRunner& run, WideStringView name, TMainTableInfo& table,
                   const TMergeWithStyle& style) {
  const ado::RecordsetPtr rs =
      run({WideString(kMainTablesSQL) + kOneMainTableWhere, {WideString(name)}});
  if (HasRows(rs)) {
    rs->MoveFirst();
    readMainTable(rs, table);
  }
  LoadContactEquivalents(run, table, style);
}

TRelatedTableMap LoadRelatedTableMap(const TLoaderRunner& run) {
  TRelatedTableMap map;
  if (const ado::RecordsetPtr rs = run({kRelatedTableMapSQL}); HasRows(rs)) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      const WideString table = text(rs, u"TABLENAME");
      if (!table.empty()) map.emplace_back(table, text(rs, u"MAINTABLE_NAME"));
    }
  }
  return map;
}

int FindMainTable(const std::vector<TMainTableInfo>& tables, const TRelatedTableMap& map,
                  WideStringView name) {
  const WideString upper = WideUpperCase(name);
  WideString mapped;
  for (const auto& [related, mainTable] : map)
    if (WideCompareText(related, name) == 0) {
      mapped = mainTable;
      break;
    }
  for (size_t i = 0; i < tables.size(); ++i)
    if (tables[i].MainTableName == upper || (!mapped.empty() && tables[i].MainTableName == mapped))
      return static_cast<int>(i);
  return -1;
}

TLoaderQuery LookupTablesQuery(WideStringView mainTableName, const TMergeWithStyle& style) {
  return {style.UpperCaseNames ? kLookupTablesUpperSQL : kLookupTablesSQL,
          {WideString(mainTableName)}};
}

std::vector<std::unique_ptr<TLookupInfo>> LoadLookupTables(const TLoaderRunner& run,
                                                           WideStringView mainTableName,
                                                           const TMergeWithStyle& style) {
  std::vector<std::unique_ptr<TLookupInfo>> tables;
  if (const ado::RecordsetPtr rs = run(LookupTablesQuery(mainTableName, style)); HasRows(rs)) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      auto info = std::make_unique<TLookupInfo>(text(rs, u"DATA"));
      if (info->GetShowLookup()) tables.push_back(std::move(info));
    }
  }
  return tables;
}

WideString* ContactEquivalentField(TMainTableInfo& table, WideStringView contactField,
                                   const TMergeWithStyle& style) {
  for (const TEquivalent& e : kEquivalents)
    if ((style.NameFields || !e.NameField) && contactField == e.ContactField)
      return &(table.*e.Member);
  return nullptr;
}

TLoaderQuery ContactEquivalentsQuery(WideStringView mainTableID, const TMergeWithStyle& style) {
  const WideString name = style.UpperCaseNames ? u"UPPER(A3.MAINTABLE_NAME)" : u"A3.MAINTABLE_NAME";
  const WideString fields = style.NameFields ? kContactAndNameFields : kContactFields;
  WideString sql = kEquivalentsSQL;
  sql.replace(sql.find(u"%s"), 2, name);
  sql.replace(sql.find(u"%s"), 2, fields);
  return {sql, {WideString(mainTableID)}};
}

void LoadContactEquivalents(const TLoaderRunner& run, TMainTableInfo& table,
                            const TMergeWithStyle& style) {
  const bool contact = table.MainTableName == u"CONTACT";
  for (const TEquivalent& e : kEquivalents)
    if (style.NameFields || !e.NameField) table.*e.Member = contact ? e.ContactField : u"";
  if (contact) return;
  const ado::RecordsetPtr rs = run(ContactEquivalentsQuery(table.MainTableID, style));
  if (!HasRows(rs)) return;
  for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext())
    if (WideString* field = ContactEquivalentField(table, text(rs, u"CONTACTFIELD"), style))
      *field = text(rs, u"OTHERFIELD");
}

}  // namespace qdx
