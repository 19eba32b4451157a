#include "ui/templates/storage/known_plugin_records.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "platform/ado/ado_query.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/collation.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/storage/field_values.h"

namespace qdx {
namespace {

constexpr char16_t kCRLF[] = u"\r\n";
constexpr const char16_t* kSelectLines[] = {
    u"SELECT P.PLUGINID, P.NAME, P.FAMILY, P.TYPE, P.USERID, P.CREATEDATE, P.LOCKED,",
    u"P.LOCKEDID, P.VERSION, P.SYSTEM, P.ISPUBLIC, P.DESCRIPTION, P.DATACODE,",
    u"P.BASEDON, P.TEMPLATE, P.AUTHOR, P.COMPANY, P.COMPANYVERSION, P.BASEDONCOMPANY,",
    u"P.BASEDONCOMPANYVERSION, P.RELEASED, P.DEV, P.READONLY, P.INSTALLATIONDATE,",
    u"P.RELEASEDDATE, P.DISPLAYNAME, P.MODIFYDATE, P.MODIFYUSER, P.CREATEUSER,",
    u"S.SECCODEDESC, S.SECCODETYPE",
    u"FROM PLUGIN P LEFT OUTER JOIN SECCODE S ON P.USERID = S.SECCODEID"};
constexpr char16_t kOrderBy[] = u"ORDER BY P.NAME, P.FAMILY, P.DEV DESC";
constexpr char16_t kBaseOnly[] =
    u"((P.BASEDON IS NULL) OR (P.BASEDON = '') OR (P.BASEDON = 'X') OR (P.BASEDON = 'STANDARD'))";
constexpr char16_t kBaseOnlyOracle[] =
    u"((P.BASEDON IS NULL) OR (P.BASEDON = 'X') OR (P.BASEDON = 'STANDARD'))";
constexpr char16_t kCustomOnly[] =
    u"((P.BASEDON IS NOT NULL) AND (P.BASEDON <> '') AND (P.BASEDON <> 'X') AND (P.BASEDON <> "
    u"'STANDARD'))";
constexpr char16_t kCustomOnlyOracle[] =
    u"((P.BASEDON IS NOT NULL) AND (P.BASEDON <> 'X') AND (P.BASEDON <> 'STANDARD'))";

constexpr char kVersionFormat[] = "%s (%s, ver. %4.4f)";
constexpr char16_t kOwnerFormat[] = u"%s (%s)";
constexpr char kFromToVersionFormat[] = " (from: %s, to: %s, ver. %4.4f)";
constexpr char kFromToFormat[] = " (from: %s, to: %s)";

constexpr int kMaxPluginType = ptDashPage;

// Result columns in the order of the SELECT.
enum Column {
  cPluginId,
  cName,
  cFamily,
  cType,
  cUserId,
  cCreateDate,
  cLocked,
  cLockedId,
  cVersion,
  cSystem,
  cIsPublic,
  cDescription,
  cDataCode,
  cBasedOn,
  cTemplate,
  cAuthor,
  cCompany,
  cCompanyVersion,
  cBasedOnCompany,
  cBasedOnCompanyVersion,
  cReleased,
  cDev,
  cReadOnly,
  cInstallationDate,
  cReleasedDate,
  cDisplayName,
  cModifyDate,
  cModifyUser,
  cCreateUser,
  cSecCodeDesc,
  cSecCodeType
};

// "(A\r\nOR B\r\n)": one line per entry, each entry bound to its "?" (added to values).
WideString listCondition(const std::vector<WideString>* entries, WideStringView column,
                         std::vector<WideString>& values) {
  if (!entries || entries->empty()) return {};
  WideString lines;
  for (const WideString& entry : *entries) {
    lines += WideFormat(lines.empty() ? u"UPPER(%s) = UPPER(?)" : u"OR UPPER(%s) = UPPER(?)",
                        {WideString(column)}) +
             kCRLF;
    values.push_back(entry);
  }
  return u"(" + lines + u")";
}

std::string trimmedText(const ado::Field& field) {
  return WideToAnsi(WideTrim(GetFieldAsWide(field)));
}

bool tFlag(const ado::Field& field) {
  return GetFieldAsWide(field) == u"T";
}

bool isSystemSecCode(const std::string& id) {
  return SameText(id, kSecCodeEveryone) || SameText(id, kSecCodeSystem2);
}

// Within 8-bit text the dictionary is asked; other names are shown as they are.
WideString translatedName(const WideString& name) {
  const bool narrow = std::all_of(name.begin(), name.end(), [](char16_t c) { return c <= 255; });
  return narrow ? TranslateWide(name) : name;
}

std::uint32_t elfHash(std::string_view bytes) {
  std::uint32_t h = 0;
  for (unsigned char byte : bytes) {
    h = (h << 4) + byte;
    if (const std::uint32_t g = h & 0xF0000000u) {
      h ^= g >> 24;
      h &= ~g;
    }
  }
  return h;
}

// Negative, zero or positive; a true flag first.
int trueFirst(bool a, bool b) {
  return static_cast<int>(b) - static_cast<int>(a);
}

int compareKeys(const TKnownPluginRecord& a, const TKnownPluginRecord& b, int order) {
  int c = 0;
  switch (order) {
    case 3:
      if ((c = CompareText(a.PluginId, b.PluginId)) != 0) return c;
      if ((c = WideCompareText(a.Name, b.Name)) != 0) return c;
      return WideCompareText(a.Family, b.Family);
    case 4:
      if ((c = CompareText(a.BasedOn, b.BasedOn)) != 0) return c;
      if ((c = WideCompareText(a.Name, b.Name)) != 0) return c;
      return WideCompareText(a.Family, b.Family);
    default:
      break;
  }
  const WideString& ka = order == 0 ? a.Name : order == 1 ? a.PrettyName : a.ExtendedDisplayName;
  const WideString& kb = order == 0 ? b.Name : order == 1 ? b.PrettyName : b.ExtendedDisplayName;
  if ((c = WideCompareText(ka, kb)) != 0) return c;
  if ((c = WideCompareText(a.Family, b.Family)) != 0) return c;
  if ((c = trueFirst(a.Dev, b.Dev)) != 0) return c;
  if (!a.Company.empty() && WideCompareText(a.Company, b.Company) == 0 &&
      a.CompanyVersion != b.CompanyVersion)
    return a.CompanyVersion > b.CompanyVersion ? -1 : 1;
  if ((c = trueFirst(a.Released, b.Released)) != 0) return c;
  if (a.ModifyDate != b.ModifyDate) return a.ModifyDate > b.ModifyDate ? -1 : 1;
  if (a.Ownership != b.Ownership) return a.Ownership > b.Ownership ? -1 : 1;
  // Last, so that which of two equal copies is preferred never depends on chance.
  return CompareText(a.PluginId, b.PluginId);
}

}  // namespace

bool TKnownPluginRecord::IsCustom() const {
  return !(BasedOn.empty() || BasedOn == "X" || BasedOn == "STANDARD");
}

std::string KnownPluginSimpleHash(WideStringView family, WideStringView name, int pluginType) {
  const std::uint32_t sum = elfHash(utf16ToUtf8(WideUpperCase(family))) +
                            elfHash(utf16ToUtf8(WideUpperCase(name))) +
                            elfHash(std::to_string(pluginType));
  char text[9];
  std::snprintf(text, sizeof text, "%08X", sum);
  return text;
}

// --- TMailMergeKnownPluginHelper ---------------------------------------------

std::string TMailMergeKnownPluginHelper::GetCurrentUserDefaultSecCodeId() {
  if (!OnGetCurrentUserDefaultSecCodeId)
    throw EKnownPluginLoadError(
        "The OnGetCurrentUserDefaultSecCodeId event has not been assigned.");
  std::string id;
  OnGetCurrentUserDefaultSecCodeId(this, id);
  return id;
}

std::string TMailMergeKnownPluginHelper::GetCurrentUserId() {
  if (!OnGetCurrentUserId)
    throw EKnownPluginLoadError("The OnGetCurrentUserId event has not been assigned.");
  std::string id;
  OnGetCurrentUserId(this, id);
  return id;
}

void TMailMergeKnownPluginHelper::GetOwnerName(const std::string& ownerId, char& ownerType,
                                               WideString& ownerName) {
  if (!OnGetOwnerName)
    throw EKnownPluginLoadError("The OnGetOwnerName event has not been assigned.");
  OnGetOwnerName(this, ownerId, ownerType, ownerName);
}

bool TMailMergeKnownPluginHelper::GetIsOracle() {
  if (!OnGetIsOracle) throw EKnownPluginLoadError("The OnGetIsOracle event has not been assigned.");
  bool isOracle = false;
  OnGetIsOracle(this, isOracle);
  return isOracle;
}

bool TMailMergeKnownPluginHelper::CreateHashes(TKnownPluginRecords& records, bool removeDuplicates,
                                               bool /*groupType*/) {
  for (int i = 0; i < records.Count(); ++i) {
    TKnownPluginRecord& r = records.GetItem(i);
    if (!removeDuplicates) {
      r.Hash = r.PluginId;
    } else if ((r.PluginType != ptGroup && r.PluginType != ptSupportGroup) || r.DataCode.empty()) {
      r.Hash = r.SimpleHash;
    } else {
      const std::string dataCode = utf16ToUtf8(r.DataCode);
      r.Hash = SameText(r.PluginId, dataCode) || SameText(r.BasedOn, dataCode)
                   ? WideToAnsi(r.DataCode)
                   : r.SimpleHash;
    }
  }
  return true;
}

// --- TKnownPluginRecords -------------------------------------------------------

void TKnownPluginRecords::SetHelper(TCustomKnownPluginHelper* helper) {
  m_helper = helper;
  if (helper) helper->Records = this;
}

TKnownPluginRecord& TKnownPluginRecords::GetItem(int index) {
  return m_items.at(static_cast<size_t>(index));
}

const TKnownPluginRecord& TKnownPluginRecords::GetItem(int index) const {
  return m_items.at(static_cast<size_t>(index));
}

WideString TKnownPluginRecords::PrepareLoad(TPlugInType pluginType,
                                            TKnownPluginLoadContract& contract,
                                            TKnownPluginLoadType loadKind,
                                            const std::vector<WideString>* families,
                                            const std::vector<WideString>* dataCodes,
                                            bool removeDuplicates, std::string_view ownerId) {
  if (!m_helper) throw EKnownPluginLoadError(known_plugin_msg::kNoHelper);
  contract.PluginType = pluginType;
  contract.LoadKind = loadKind;
  contract.Families = families;
  contract.DataCodes = dataCodes;
  contract.RemoveDuplicates = removeDuplicates;
  contract.OwnerId = WideToAnsi(WideTrim(AnsiToWide(ownerId)));
  contract.Values.clear();

  std::vector<WideString> conditions;
  conditions.push_back(listCondition(families, u"P.FAMILY", contract.Values));
  conditions.push_back(WideFormat(u"(P.TYPE = %d)", {static_cast<int>(pluginType)}));
  switch (loadKind) {
    case ltBaseOnly:
      conditions.emplace_back(m_helper->GetIsOracle() ? kBaseOnlyOracle : kBaseOnly);
      break;
    case ltCustomOnly:
      conditions.emplace_back(m_helper->GetIsOracle() ? kCustomOnlyOracle : kCustomOnly);
      break;
    case ltOwnerOnly:
      if (contract.OwnerId.empty()) throw EKnownPluginLoadError(known_plugin_msg::kNoOwnerId);
      conditions.emplace_back(u"(P.USERID = ?)");
      contract.Values.push_back(AnsiToWide(contract.OwnerId));
      break;
    case ltAll:
      break;
  }
  conditions.push_back(listCondition(dataCodes, u"P.DATACODE", contract.Values));

  WideString where;
  for (const WideString& condition : conditions) {
    const WideString c = WideTrim(condition);
    if (c.empty()) continue;
    where += (where.empty() ? u"WHERE " : u" AND ") + c;
  }
  WideString sql;
  for (const char16_t* line : kSelectLines) sql += WideString(line) + kCRLF;
  return sql + where + kCRLF + kOrderBy + kCRLF;
}

void TKnownPluginRecords::ReadRows(TADOQuery& query) {
  const ado::RecordsetPtr& rs = query.Recordset();
  if (!rs || rs->RecordCount() == 0) return;
  for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
    auto f = [&](Column c) -> ado::Field& { return rs->field(static_cast<long>(c)); };
    const int type = FieldAsInteger(f(cType));
    if (type < 0 || type > kMaxPluginType) continue;
    TKnownPluginRecord r;
    r.Helper = m_helper;
    r.PluginId = trimmedText(f(cPluginId));
    r.Name = GetFieldAsWide(f(cName));
    r.Family = GetFieldAsWide(f(cFamily));
    r.PluginType = static_cast<TPlugInType>(type);
    r.OwnerId = trimmedText(f(cUserId));
    r.CreateDate = FieldAsDateTime(f(cCreateDate));
    r.Locked = tFlag(f(cLocked));
    r.LockedId = trimmedText(f(cLockedId));
    r.Version = FieldAsInteger(f(cVersion));
    r.System = tFlag(f(cSystem));
    r.IsPublic = tFlag(f(cIsPublic));
    r.Description = GetFieldAsWide(f(cDescription));
    r.DataCode = GetFieldAsWide(f(cDataCode));
    r.BasedOn = trimmedText(f(cBasedOn));
    r.Template = GetFieldAsWide(f(cTemplate));
    r.Author = GetFieldAsWide(f(cAuthor));
    r.Company = GetFieldAsWide(f(cCompany));
    r.CompanyVersion = FieldAsFloat(f(cCompanyVersion));
    r.BasedOnCompany = GetFieldAsWide(f(cBasedOnCompany));
    r.BasedOnCompanyVersion = FieldAsFloat(f(cBasedOnCompanyVersion));
    r.Released = tFlag(f(cReleased));
    r.Dev = tFlag(f(cDev));
    r.ReadOnly = tFlag(f(cReadOnly));
    r.InstallationDate = FieldAsDateTime(f(cInstallationDate));
    r.ReleasedDate = FieldAsDateTime(f(cReleasedDate));
    r.DisplayName = GetFieldAsWide(f(cDisplayName));
    r.ModifyDate = FieldAsDateTime(f(cModifyDate));
    r.ModifyUser = trimmedText(f(cModifyUser));
    r.CreateUser = trimmedText(f(cCreateUser));
    r.OwnerType = WideToAnsi(GetFieldAsWide(f(cSecCodeType)));

    // A user's description reads "Last, First"; a stray comma at either end goes.
    WideString owner = WideTrim(GetFieldAsWide(f(cSecCodeDesc)));
    if (!owner.empty() && owner.back() == u',') owner.pop_back();
    if (!owner.empty() && owner.front() == u',') owner.erase(0, 1);
    r.OwnerName = owner;
    if (r.OwnerName.empty()) {
      char ownerType = 0;
      WideString name;
      m_helper->GetOwnerName(r.OwnerId, ownerType, name);
      if (!name.empty() && std::string_view("DGSUX").find(ownerType) != std::string_view::npos &&
          ownerType != 0) {
        r.OwnerName = name;
        r.OwnerType = std::string(1, ownerType);
      }
    }

    WideString pretty = !r.DisplayName.empty()   ? r.DisplayName
                        : !r.Name.empty()        ? r.Name
                        : !r.Description.empty() ? r.Description
                                                 : TranslateToWide(known_plugin_msg::kNoName);
    r.PrettyName = translatedName(pretty);
    r.SimpleHash = KnownPluginSimpleHash(r.Family, r.Name, type);
    m_items.push_back(std::move(r));
  }
}

void TKnownPluginRecords::Sort(int order) {
  std::stable_sort(m_items.begin(), m_items.end(),
                   [order](const TKnownPluginRecord& a, const TKnownPluginRecord& b) {
                     return compareKeys(a, b, order) < 0;
                   });
  m_sortOrder = order;
}

void TKnownPluginRecords::MarkChildren() {
  for (TKnownPluginRecord& r : m_items)
    r.HasChildren = std::any_of(m_items.begin(), m_items.end(), [&](const TKnownPluginRecord& k) {
      return SameText(k.BasedOn, r.PluginId);
    });
}

void TKnownPluginRecords::MarkSiblings() {
  for (TKnownPluginRecord& r : m_items) r.IsSibling = r.IsFirstSibling = false;
  for (TKnownPluginRecord& r : m_items) {
    if (!r.IsCustom()) continue;
    bool found = false;
    for (TKnownPluginRecord& k : m_items) {
      if (&k == &r || k.IsSibling || !SameText(k.BasedOn, r.BasedOn)) continue;
      k.IsSibling = true;
      found = true;
    }
    if (found) r.IsSibling = r.IsFirstSibling = true;
  }
}

void TKnownPluginRecords::MarkConflicts() {
  for (TKnownPluginRecord& r : m_items) r.IsConflict = r.IsFirstConflict = false;
  std::unordered_set<std::string> seen;
  seen.reserve(m_items.size() * 2);
  for (TKnownPluginRecord& r : m_items) {
    seen.clear();
    int count = 0;
    for (TKnownPluginRecord& k : m_items) {
      if (&k == &r || k.IsConflict || k.PluginType != r.PluginType ||
          WideCompareText(k.Family, r.Family) != 0 || WideCompareText(k.Name, r.Name) != 0)
        continue;
      if (r.IsCustom()) {
        if (!SameText(k.BasedOn, r.BasedOn)) continue;
        if (!seen.insert(UpperCase(k.Hash)).second) {
          k.IsConflict = true;
          ++count;
        }
      } else if (SameText(k.Hash, r.Hash)) {
        k.IsConflict = true;
        ++count;
      }
    }
    if (count > 0) r.IsConflict = r.IsFirstConflict = true;
  }
}

void TKnownPluginRecords::RemoveIf(bool (*dropped)(const TKnownPluginRecord&)) {
  m_items.erase(std::remove_if(m_items.begin(), m_items.end(), dropped), m_items.end());
}

void TKnownPluginRecords::SetExtendedDisplayNames() {
  const std::string userId = m_helper->GetCurrentUserId();
  for (TKnownPluginRecord& r : m_items) {
    const TKnownPluginRecord* other = nullptr;
    for (const TKnownPluginRecord& k : m_items)
      if (&k != &r && SameText(k.Hash, r.Hash)) {
        other = &k;
        break;
      }
    if (!other)
      for (const TKnownPluginRecord& k : m_items)
        if (&k != &r && SameText(k.SimpleHash, r.SimpleHash)) {
          other = &k;
          break;
        }
    const bool versionDiffers = other && r.CompanyVersion != other->CompanyVersion;
    const bool ownedByUser = SameText(r.OwnerId, userId);
    const bool lockedByAnother = !r.LockedId.empty() && !SameText(r.LockedId, userId);
    auto lockerName = [&] {
      char type = 0;
      WideString name;
      m_helper->GetOwnerName(r.LockedId, type, name);
      return name;
    };
    auto withOwner = [&](const WideString& owner) {
      return versionDiffers
                 ? TranslateFmtToWide(kVersionFormat, {r.PrettyName, owner, r.CompanyVersion})
                 : WideFormat(kOwnerFormat, {r.PrettyName, owner});
    };

    WideString e = r.PrettyName;
    if (ownedByUser && !lockedByAnother) {
      // 1: the user's own, free to edit.
    } else if (isSystemSecCode(r.OwnerId) && !other) {
      // 2: public and alone.
    } else if (!ownedByUser && lockedByAnother) {
      if (SameText(r.OwnerId, r.LockedId)) {
        if (other) e = withOwner(r.OwnerName);
      } else if (r.IsSibling || r.HasChildren || other) {
        e += versionDiffers ? TranslateFmtToWide(kFromToVersionFormat,
                                                 {lockerName(), r.OwnerName, r.CompanyVersion})
                            : TranslateFmtToWide(kFromToFormat, {lockerName(), r.OwnerName});
      }
    } else if (!ownedByUser) {
      if (other) e = withOwner(r.OwnerName);
    } else if (other) {
      e = withOwner(lockerName());
    }
    r.ExtendedDisplayName = e;
  }
}

void TKnownPluginRecords::Load(TADOQuery& query, const TKnownPluginLoadContract& contract) {
  if (!m_helper) throw EKnownPluginLoadError(known_plugin_msg::kNoHelper);
  m_items.clear();
  query.DisableControls();
  try {
    ReadRows(query);
  } catch (...) {
    query.EnableControls();
    throw;
  }
  query.EnableControls();
  if (m_items.empty()) return;

  const std::string defaultSecCode = m_helper->GetCurrentUserDefaultSecCodeId();
  const std::string userId = m_helper->GetCurrentUserId();
  for (TKnownPluginRecord& r : m_items) {
    if (isSystemSecCode(r.OwnerId))
      r.Ownership = poPublic;
    else if (SameText(r.OwnerId, userId))
      r.Ownership = poCurrentUser;
    else if (SameText(r.OwnerId, defaultSecCode))
      r.Ownership = poDefaultSecCodeId;
    else
      r.Ownership = poOther;
  }
  Sort(0);
  MarkChildren();
  MarkSiblings();
  const bool groupType = contract.PluginType == ptGroup || contract.PluginType == ptSupportGroup;
  if (!m_helper->CreateHashes(*this, contract.RemoveDuplicates, groupType))
    throw EKnownPluginLoadError(known_plugin_msg::kHashesNotHandled);
  for (const TKnownPluginRecord& r : m_items) {
    if (r.Hash.empty())
      throw EKnownPluginLoadError(known_plugin_msg::kInvalidHash,
                                  {r.Family, r.Name, AnsiToWide(r.PluginId)});
  }
  for (const TKnownPluginRecord& r : m_items) {
    if (r.SimpleHash.empty())
      throw EKnownPluginLoadError(known_plugin_msg::kInvalidSimpleHash,
                                  {r.Family, r.Name, AnsiToWide(r.PluginId)});
  }
  if (contract.RemoveDuplicates) {
    MarkConflicts();
    RemoveIf([](const TKnownPluginRecord& r) { return r.IsConflict && !r.IsFirstConflict; });
    for (TKnownPluginRecord& r : m_items) r.IsConflict = r.IsFirstConflict = false;
    MarkChildren();
    MarkSiblings();
    RemoveIf([](const TKnownPluginRecord& r) { return r.IsSibling && !r.IsFirstSibling; });
    for (TKnownPluginRecord& r : m_items) r.IsSibling = r.IsFirstSibling = false;
  }
  Sort(1);
  SetExtendedDisplayNames();
  Sort(2);
}

// --- TSecCodes -------------------------------------------------------------------

TSecCode& TSecCodes::Add() {
  return m_items.emplace_back();
}

TSecCode& TSecCodes::GetItem(int index) {
  return m_items.at(static_cast<size_t>(index));
}

TSecCode* TSecCodes::FindByValue(std::string_view id) {
  if (id.empty()) return nullptr;
  for (TSecCode& code : m_items)
    if (AnsiCompareText(code.Value, id) == 0) return &code;
  return nullptr;
}

void TSecCodes::Merge(const TSecCodes& other) {
  for (const TSecCode& code : other.m_items)
    if (!FindByValue(code.Value)) m_items.push_back(code);
}

void TSecCodes::SortByDescription() {
  std::stable_sort(m_items.begin(), m_items.end(), [](const TSecCode& a, const TSecCode& b) {
    return WideCompareText(a.Description, b.Description) < 0;
  });
}

}  // namespace qdx
