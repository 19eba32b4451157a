// Known plug-in records: the PLUGIN rows of one plug-in type (groups, label layouts,
// templates) with their owners, each logical plug-in once although the database holds
// copies and versions, with their relations and the texts the lists show. PrepareLoad
// builds the SELECT, the caller runs it through its own transport, Load reads the
// result; what only the calling window knows comes through a helper. Also the
// security-code list the sharing and owner choices fill. One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/exception.h"
#include "platform/base/types.h"

namespace qdx {

class TADOQuery;

// The values of PLUGIN.TYPE.
enum TPlugInType : std::uint8_t {
  ptContactProc = 0,
  ptSalesProc,
  ptBasic,
  ptForm,
  ptProfile,
  ptSQL,
  ptSystemReport,
  ptTemplate,
  ptGroup,
  ptReportProfile,
  ptReport,
  ptDocument,
  ptWordDoc,
  ptMacro,
  ptMenu,
  ptToolbar,
  ptNavbar,
  ptIQReport,
  ptBitmap,
  ptCRWReports,
  ptContextMenu,
  ptSPXReports,
  ptListView,
  ptSupportGroup,
  ptSupportForm,
  ptMMTemplate,
  ptXMLDBSchema,
  ptActiveScript,
  ptActiveForm,
  ptActiveXControl,
  ptMainView,
  ptGlobalScript,
  ptStoredProcPrj,
  ptStoredProc,
  ptText,
  ptDashWidget,
  ptDashPage
};

enum TKnownPluginOwnership { poOther = 0, poPublic, poDefaultSecCodeId, poCurrentUser };
enum TKnownPluginLoadType { ltAll = 0, ltBaseOnly, ltCustomOnly, ltOwnerOnly };
// In SECCODE.SECCODETYPE: "U", "D", "G" and "S".
enum TSecCodeType { stUser = 0, stDepartment, stTeam, stSystem };

// Everyone; a plug-in owned by either system code counts as public.
inline constexpr char kSecCodeEveryone[] = "SYST00000001";
inline constexpr char kSecCodeSystem2[] = "SYST00000002";

namespace known_plugin_msg {
inline constexpr char kNoHelper[] = "The Helper has not been defined.";
inline constexpr char kNoOwnerId[] =
    "The load type is defined as ltOwnerOnly but the OwnerId has not been defined.";
inline constexpr char kHashesNotHandled[] = "The hash creation has not been handled.";
inline constexpr char kInvalidHash[] = "The Hash is invalid for %s:%s (PluginId: %s).";
inline constexpr char kInvalidSimpleHash[] = "The SimpleHash is invalid for %s:%s (PluginId: %s).";
inline constexpr char kNoName[] = "<No name>";
}  // namespace known_plugin_msg

class EKnownPluginLoadError : public Exception {
 public:
  using Exception::Exception;
};

class TCustomKnownPluginHelper;
class TKnownPluginRecords;

// One PLUGIN row. Load fills it; callers read it. Narrow texts (ids, security codes)
// are std::string, the row's texts wide.
struct TKnownPluginRecord {
  std::string PluginId;
  WideString Name;
  WideString Family;
  TPlugInType PluginType = ptContactProc;
  std::string OwnerId;
  DATE CreateDate = 0;
  bool Locked = false;
  std::string LockedId;
  std::int32_t Version = 0;
  bool System = false;
  bool IsPublic = false;
  WideString Description;
  WideString DataCode;
  std::string BasedOn;
  WideString Template;
  WideString Author;
  WideString Company;
  double CompanyVersion = 0;
  WideString BasedOnCompany;
  double BasedOnCompanyVersion = 0;
  bool Released = false;
  bool Dev = false;
  bool ReadOnly = false;
  DATE InstallationDate = 0;
  DATE ReleasedDate = 0;
  WideString DisplayName;
  DATE ModifyDate = 0;
  std::string ModifyUser;
  std::string CreateUser;
  WideString OwnerName;
  std::string OwnerType;
  TKnownPluginOwnership Ownership = poOther;
  WideString PrettyName;
  WideString ExtendedDisplayName;
  bool HasChildren = false;
  bool IsSibling = false;
  bool IsFirstSibling = false;
  bool IsConflict = false;
  bool IsFirstConflict = false;
  bool IsDuplicate = false;  // never set
  std::string Hash;          // the identity duplicates are found by; set by the helper
  std::string SimpleHash;    // of family, name and type
  TCustomKnownPluginHelper* Helper = nullptr;  // not owned

  // A base plug-in: BASEDON empty, "X" or "STANDARD"; else a custom copy of BasedOn.
  bool IsCustom() const;
};

// ELF hash of the upper-cased family and name (UTF-8) and the decimal type, summed,
// as 8 upper-case hexadecimal digits.
std::string KnownPluginSimpleHash(WideStringView family, WideStringView name, int pluginType);

// What PrepareLoad was given, handed back to Load. The lists are the caller's and
// must live until Load returns.
struct TKnownPluginLoadContract {
  TPlugInType PluginType = ptContactProc;
  TKnownPluginLoadType LoadKind = ltAll;
  const std::vector<WideString>* Families = nullptr;
  const std::vector<WideString>* DataCodes = nullptr;
  bool RemoveDuplicates = false;
  std::string OwnerId;
  // The values of the SELECT's "?" markers, in order: names are bound, never spliced.
  std::vector<WideString> Values;
};

// What only the calling window knows.
class TCustomKnownPluginHelper {
 public:
  virtual ~TCustomKnownPluginHelper() = default;
  virtual std::string GetCurrentUserDefaultSecCodeId() = 0;
  virtual std::string GetCurrentUserId() = 0;
  virtual void GetOwnerName(const std::string& ownerId, char& ownerType, WideString& ownerName) = 0;
  // Sets Hash on every record; true when it has.
  virtual bool CreateHashes(TKnownPluginRecords& records, bool removeDuplicates,
                            bool groupType) = 0;
  virtual bool GetIsOracle() = 0;

  // Set by TKnownPluginRecords::SetHelper.
  TKnownPluginRecords* Records = nullptr;
};

// The helper of every window of the library: its questions go to events, each of
// which must be assigned before it is asked.
class TMailMergeKnownPluginHelper : public TCustomKnownPluginHelper {
 public:
  std::function<void(void* sender, std::string& id)> OnGetCurrentUserDefaultSecCodeId;
  std::function<void(void* sender, std::string& id)> OnGetCurrentUserId;
  std::function<void(void* sender, const std::string& ownerId, char& ownerType,
                     WideString& ownerName)>
      OnGetOwnerName;
  std::function<void(void* sender, bool& isOracle)> OnGetIsOracle;

  std::string GetCurrentUserDefaultSecCodeId() override;
  std::string GetCurrentUserId() override;
  void GetOwnerName(const std::string& ownerId, char& ownerType, WideString& ownerName) override;
  // Groups (types 8 and 23) that carry a data code naming themselves or their base
  // share it as their identity; the rest are known by SimpleHash, or by PluginId
  // when duplicates stay.
  bool CreateHashes(TKnownPluginRecords& records, bool removeDuplicates, bool groupType) override;
  bool GetIsOracle() override;
};

class TKnownPluginRecords {
 public:
  // Links both ways; required before PrepareLoad and Load. Not owned.
  void SetHelper(TCustomKnownPluginHelper* helper);
  TCustomKnownPluginHelper* Helper() const { return m_helper; }

  // Fills the contract and returns the SELECT, each line ending with CR LF.
  WideString PrepareLoad(TPlugInType pluginType, TKnownPluginLoadContract& contract,
                         TKnownPluginLoadType loadKind, const std::vector<WideString>* families,
                         const std::vector<WideString>* dataCodes, bool removeDuplicates,
                         std::string_view ownerId);
  // Reads the open result of PrepareLoad's SELECT, replacing the items, and works out
  // ownership, relations, hashes, duplicates and display texts; the items end in the
  // order the lists show.
  void Load(TADOQuery& query, const TKnownPluginLoadContract& contract);

  int Count() const { return static_cast<int>(m_items.size()); }
  TKnownPluginRecord& GetItem(int index);
  const TKnownPluginRecord& GetItem(int index) const;
  // 0 to 2: by name, pretty name or extended display name, then by the preferred
  // version; 3 by plug-in id; 4 by base. Ties keep their order.
  void Sort(int order);
  int SortOrder() const { return m_sortOrder; }

 private:
  void ReadRows(TADOQuery& query);
  void MarkChildren();
  void MarkSiblings();
  void MarkConflicts();
  void SetExtendedDisplayNames();
  void RemoveIf(bool (*dropped)(const TKnownPluginRecord&));

  std::vector<TKnownPluginRecord> m_items;
  int m_sortOrder = 0;
  TCustomKnownPluginHelper* m_helper = nullptr;
};

// One security code: a user, department, team or system code.
struct TSecCode {
  std::string DefaultSecCodeId;  // for users, their default security code
  WideString Description;
  std::string Value;  // the SECCODEID
  TSecCodeType Type_ = stUser;
};

class TSecCodes {
 public:
  TSecCode& Add();
  TSecCode& GetItem(int index);
  int Count() const { return static_cast<int>(m_items.size()); }
  // The first code whose Value equals id ignoring case; none for an empty id.
  TSecCode* FindByValue(std::string_view id);
  // Appends copies of the other list's codes whose values are not yet here.
  void Merge(const TSecCodes& other);
  void SortByDescription();

 private:
  std::vector<TSecCode> m_items;
};

}  // namespace qdx
