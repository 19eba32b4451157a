// The Write menu's recently-used template lists (e-mail, fax, letter) of one CRM site
// and user, kept in HKEY_CURRENT_USER, and the XML of the whole Write menu that the
// web client renders. One store per loaded library, made on first use; every
// MailMergeGUI object shares it. The host's apartment thread only.
#pragma once

#include <string_view>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/exception.h"
#include "platform/base/types.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx {

class EMRUItemsError : public Exception {
 public:
  using Exception::Exception;
};

class EMailMergeMRUDataError : public Exception {
 public:
  using Exception::Exception;
};

namespace mru_msg {
inline constexpr char kNotLoaded[] = "The menu items have not been loaded.";
inline constexpr char kBadCount[] = "Unexpected count reading menu item.";
inline constexpr char kNoUserID[] = "The UserID has not been defined.";
inline constexpr char kNoSiteCode[] = "The SiteCode has not been set.";
inline constexpr char kBadKeyPart[] = "The SiteCode and the UserID may not contain a backslash.";
inline constexpr char kMaxOutOfRange[] = "The maximum value must be in the range of 0..10.";
inline constexpr char kCaptionIDOutOfRange[] =
    "The function ID is out of range in GetQDXCaption().";
inline constexpr char kPluginIDOutOfRange[] =
    "The function ID is out of range in GetQDXPluginID().";
inline constexpr char kMainTableIDOutOfRange[] =
    "The function ID is out of range in GetMainTableByID().";
}  // namespace mru_msg

// The type library's MRUMenu values, which also index the store's lists.
using TMRUMenu = guiw::MRUMenu;
using guiw::mmEmail;
using guiw::mmFax;
using guiw::mmLetter;

struct TMRUItem {
  WideString Caption;
  LONG Index = 0;  // orders entries added at the same moment
  WideString PluginID;
  DATE WhenAdded = 0;
  WideString MainTable;
};

enum class TMRUSortOrder { ByCaption, ByWhenAdded };

// One list, keyed by plugin id ignoring case.
class TMRUItems {
 public:
  LONG Index = 0;  // what the next new entry receives
  bool ItemsLoaded = false;

  // Reuses the entry of the plugin id unless forceNew; index -1 takes Index and
  // raises it. EMRUItemsError unless the list is loaded.
  TMRUItem& AddItem(WideStringView caption, WideStringView pluginID, LONG index, bool forceNew,
                    DATE whenAdded, WideStringView mainTable);
  TMRUItem* FindByPluginID(WideStringView pluginID);
  bool ContainsPluginID(WideStringView pluginID) { return FindByPluginID(pluginID) != nullptr; }
  // Deletes the first match; false when there was none.
  bool RemoveByPluginID(WideStringView pluginID);
  // By caption ignoring case, ties by Index; or newest first, ties by the higher Index.
  void SortItems(TMRUSortOrder order);
  // Drops entries from the end until at most count remain.
  void Truncate(std::size_t count);

  std::size_t Count() const { return m_items.size(); }
  const TMRUItem& GetItem(std::size_t index) const { return m_items.at(index); }
  void Clear() { m_items.clear(); }

 private:
  std::vector<TMRUItem> m_items;
};

// Whether this machine can do what each Write-menu item starts.
struct TWriteMenuProbes {
  bool Outlook = false;   // Outlook 9 or later, installed
  bool Word = false;      // Word 14 or later, installed
  bool Fax = false;       // the current fax provider, installed and configured
  bool Printers = false;  // at least one printer
  static TWriteMenuProbes Probe();
};

class TMailMergeMRUData {
 public:
  TMRUItems& MenuItems(TMRUMenu menu) { return m_lists[menu]; }
  TMRUItems& EmailMenuItems() { return m_lists[mmEmail]; }
  TMRUItems& FaxMenuItems() { return m_lists[mmFax]; }
  TMRUItems& LetterMenuItems() { return m_lists[mmLetter]; }

  bool ItemsLoaded() const { return m_loaded; }
  // Loaded, and for the current site code and user.
  bool LoadedForCurrentUser() const;
  int MaxMenuItems() const { return m_maxMenuItems; }
  // Refuses a value outside 0..10; else stores it, loads and trims (saving).
  void SetMaxMenuItems(int value);
  const WideString& SiteCode() const { return m_siteCode; }
  // Marks the site code as set, also when empty.
  void SetSiteCode(WideStringView value);
  WideString UserID;
  bool SortByCaption = true;
  WideString RestrictToMainTable;

  void LoadMRUItems();
  void SaveMRUItems();
  void TrimToMax();
  // The key of a list: "Software\Quendrel\MailMerge[\SITE]\Users\USER\WriteMenu\...".
  WideString RegistryKey(TMRUMenu menu) const;

  WideString BuildWriteMenuXml() { return BuildWriteMenuXml(TWriteMenuProbes::Probe()); }
  WideString BuildWriteMenuXml(const TWriteMenuProbes& probes);

  // The entry behind a menu id of a list (400-409 e-mail, 410-419 letter, 420-429
  // fax); empty beyond the list's end, EMailMergeMRUDataError outside its range.
  WideString GetQDXCaption(LONG menuID, TMRUMenu menu);
  WideString GetQDXPluginID(LONG menuID, TMRUMenu menu);
  WideString GetMainTableByID(LONG menuID, TMRUMenu menu);
  // Entries of the main table ignoring case; all when the trimmed text is empty.
  int CountForMainTable(TMRUMenu menu, WideStringView mainTable);

  void CheckUserAndSite() const;
  void CheckLoaded() const;

 private:
  const TMRUItem* itemByID(LONG menuID, TMRUMenu menu, const char* outOfRange);
  void loadList(TMRUMenu menu);
  void saveList(TMRUMenu menu);

  TMRUItems m_lists[3];
  bool m_loaded = false;
  int m_maxMenuItems = 5;
  WideString m_siteCode;
  bool m_siteCodeSet = false;
  WideString m_loadedSiteCode;
  WideString m_loadedUserID;
};

// The library's one store.
TMailMergeMRUData& MailMergeMRUData();

// The five markup characters as entities; '&' first.
WideString XmlEscape(WideStringView text);
// The menu shown when the real one cannot be built: everything enabled, no entries.
WideString DefaultWriteMenuXml();

namespace mru_detail {
// A comma text: fields in double quotes (doubled quotes inside) or ending at a comma
// or blank.
std::vector<WideString> SplitCommaText(WideStringView text);
// A registry value of five fields, each quoted with its quotes doubled.
WideString FormatMRUValue(const TMRUItem& item);
// "yyyymmdd hh:nn:ss", else the user's short date and long time.
bool ReadWhenAdded(WideStringView text, DATE& value);
// The time as a stored value holds it, to the second.
DATE StoredWhenAdded(DATE value);
}  // namespace mru_detail

}  // namespace qdx
