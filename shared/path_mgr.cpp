#include "shared/path_mgr.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/base/format.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/files.h"
#include "platform/win/shell_folders.h"

namespace qdx {

namespace {

namespace fs = std::filesystem;

constexpr char16_t kOverrideKey[] = u"\\Software\\Quendrel\\PathManager";
constexpr char16_t kProductKey[] = u"\\Software\\Quendrel";
constexpr char16_t kDefaultMark[] = u"<>";
constexpr char kCreateError[] = "The following error occurred calling PathMgr.Create: ";
constexpr char kLookupError[] = "The following error occurred calling PathMgr.GetSystemPath: ";
constexpr char kNoInstallFolder[] = "Quendrel installation directory does not exist.";
constexpr char kEmptyBase[] =
    "The folder \"%s\" cannot be used: the folder \"%s\" that it is made in is not set.";
// The value of a name whose default is made in a folder that resolved empty: a NUL,
// which no folder text holds, then that folder's name. The default would otherwise
// be a folder at the file system's root ("/Quendrel/MailMerge/Temp"), shared by every
// account, so looking the name up is refused.
constexpr char16_t kEmptyBaseMark = u'\0';

enum class Rule {
  Shell,        // a shell special folder, created when missing
  Derived,      // another name's resolved value plus a suffix
  ProductPath,  // the "Path" value of the product key
  ProductPlus,  // that value plus a suffix, joined without a separator
  Alias,        // another name's resolved value
};

struct PathName {
  const char16_t* name;
  Rule rule;
  int csidl;
  const char16_t* base;
  const char16_t* suffix;
  bool wideOnly;
  bool documented;  // written as "<>default" for administrators to see
};

// In build order: a default may use any name above it, with its override applied.
const PathName kNames[] = {
    {u"CommonAppData", Rule::Shell, CSIDL_COMMON_APPDATA, nullptr, nullptr, false, true},
    {u"UserAppData", Rule::Shell, CSIDL_APPDATA, nullptr, nullptr, false, false},
    {u"PersonalData", Rule::Shell, CSIDL_PERSONAL, nullptr, nullptr, false, true},
    {u"CommonAppDataBasePath", Rule::Derived, 0, u"CommonAppData", u"/Quendrel", false, true},
    {u"PersonalDataBasePath", Rule::Derived, 0, u"PersonalData", u"/Quendrel", false, true},
    {u"SyncDataBasePath", Rule::Derived, 0, u"CommonAppDataBasePath", u"/Sync", false, true},
    {u"SyncOutfilesPath", Rule::Derived, 0, u"SyncDataBasePath", u"/Outfiles", false, true},
    {u"SyncInfilesPath", Rule::Derived, 0, u"SyncDataBasePath", u"/Infiles", false, true},
    {u"SyncArchivesPath", Rule::Derived, 0, u"SyncDataBasePath", u"/Archives", false, true},
    {u"SyncTasksPath", Rule::Derived, 0, u"SyncDataBasePath", u"/Tasks", false, true},
    {u"SyncQUEUEFilesPath", Rule::Derived, 0, u"SyncDataBasePath", u"/QUEUEFiles", false, true},
    {u"SyncErrorFilesPath", Rule::Derived, 0, u"SyncDataBasePath", u"/FailedTrans", false, true},
    {u"SyncRemoteDeployPath", Rule::Derived, 0, u"SyncDataBasePath", u"/PortalDeployments", false,
     false},
    {u"BundlePath", Rule::Derived, 0, u"CommonAppDataBasePath", u"/Bundle", false, true},
    {u"IntegrityCheckerPath", Rule::Derived, 0, u"CommonAppDataBasePath", u"/Integrity Checker",
     false, true},
    {u"DocumentsPath", Rule::Derived, 0, u"CommonAppDataBasePath", u"/Documents", false, true},
    {u"ReportsCheckoutPath", Rule::Derived, 0, u"PersonalDataBasePath", u"/Reports", false, true},
    {u"ReportsTempPath", Rule::Derived, 0, u"ReportsCheckoutPath", u"/Temp", false, true},
    {u"ReportsRunPath", Rule::Derived, 0, u"ReportsCheckoutPath", u"/Run", false, true},
    {u"CachePath", Rule::Derived, 0, u"CommonAppDataBasePath", u"/Cache", false, true},
    {u"LibraryPath", Rule::Derived, 0, u"CommonAppDataBasePath", u"/Library", false, true},
    {u"LocalisationPath", Rule::ProductPath, 0, nullptr, nullptr, false, true},
    {u"IntellisyncPath", Rule::ProductPlus, 0, nullptr, u"QDXIntellisync", true, true},
    {u"IntellisyncUserPath", Rule::Alias, 0, u"IntellisyncPath", nullptr, true, true},
    {u"MailMergeCachePath", Rule::Derived, 0, u"UserAppData", u"/Quendrel/MailMerge/Cache", false,
     true},
    {u"MailMergeDataPath", Rule::Derived, 0, u"UserAppData", u"/Quendrel/MailMerge/Data", false,
     true},
    {u"MailMergeDebugPath", Rule::Derived, 0, u"UserAppData", u"/Quendrel/MailMerge/Debug", false,
     true},
    {u"MailMergeLogPath", Rule::Derived, 0, u"UserAppData", u"/Quendrel/MailMerge/Log", false,
     true},
    {u"MailMergeAttachmentsTempPath", Rule::Derived, 0, u"UserAppData",
     u"/Quendrel/MailMerge/Temp/Attachments", false, true},
    {u"MailMergeTempPath", Rule::Derived, 0, u"UserAppData", u"/Quendrel/MailMerge/Temp", false,
     true},
    {u"MailMergeFaxTempPath", Rule::Derived, 0, u"UserAppData", u"/Quendrel/MailMerge/Temp/Fax",
     false, true},
    {u"WebClientLibraryPath", Rule::Derived, 0, u"CommonAppData", u"/Quendrel/Library", false,
     true},
    {u"WebClientAttachmentsPath", Rule::Derived, 0, u"PersonalData", u"/Quendrel/Attachments",
     false, true},
};

using Table = std::vector<std::pair<WideString, WideString>>;

bool sameName(WideStringView a, WideStringView b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

const WideString* storedValue(const Table& table, WideStringView name) {
  for (const auto& [key, value] : table)
    if (sameName(key, name)) return &value;
  return nullptr;
}

bool madeInEmptyFolder(const WideString& value) {
  return !value.empty() && value.front() == kEmptyBaseMark;
}

// GetSystemPath on a table: the markers "Type2" (none) and "Type4" (the install folder),
// then one trailing separator dropped. A default made in a folder that resolved empty
// is refused.
WideString lookup(const Table& table, WideStringView name) {
  WideString result;
  if (const WideString* value = storedValue(table, name)) {
    if (madeInEmptyFolder(*value))
      throw Exception(
          Format(kEmptyBase, {wideToAnsi(name), wideToAnsi(WideStringView(*value).substr(1))}));
    if (*value == u"Type2")
      result.clear();
    else if (*value == u"Type4")
      result = lookup(table, u"InstallBasePath") + u"/";
    else
      result = *value;
  }
  if (!result.empty() && result.back() == u'/') result.pop_back();
  return result;
}

// A default made in another name's folder: that folder plus the suffix, or the mark of
// an empty folder (passed on from a base that is itself made in one).
WideString madeIn(const Table& table, const char16_t* base, WideStringView suffix) {
  if (const WideString* value = storedValue(table, base); value && madeInEmptyFolder(*value))
    return *value;
  const WideString folder = lookup(table, base);
  if (folder.empty()) return kEmptyBaseMark + WideString(base);
  return folder + WideString(suffix);
}

WideString readProductPath(std::u16string_view keyPath) {
  RegKey key;
  if (key.open(HKEY_LOCAL_MACHINE, keyPath, KEY_READ) != static_cast<LSTATUS>(ERROR_SUCCESS))
    return {};
  return key.readString(u"Path").value_or(WideString());
}

WideString computeDefault(const PathName& entry, const Table& table) {
  switch (entry.rule) {
    case Rule::Shell:
      return GetSpecialFolderPathW(entry.csidl, true);
    case Rule::Derived:
      return madeIn(table, entry.base, entry.suffix);
    case Rule::ProductPath:
      return readProductPath(kProductKey);
    case Rule::ProductPlus:
      return readProductPath(kProductKey) + entry.suffix;
    case Rule::Alias:
      return lookup(table, entry.base);
  }
  return {};
}

// The ANSI table of the plain calls, or the wide table, which holds more names.
enum class PathTable { Ansi, Wide };

bool inTable(const PathName& entry, PathTable kind) {
  return kind == PathTable::Wide || !entry.wideOnly;
}

void writeDefaults(const Table& table, PathTable kind) {
  // Only documentation for administrators: an ordinary user may not write the machine's
  // settings, and nothing read depends on it, so any failure here is let go.
  try {
    RegKey key;
    if (key.open(HKEY_LOCAL_MACHINE, kOverrideKey, KEY_QUERY_VALUE | KEY_SET_VALUE) !=
        static_cast<LSTATUS>(ERROR_SUCCESS))
      return;
    for (const PathName& entry : kNames) {
      if (!inTable(entry, kind) || !entry.documented) continue;
      if (key.valueExists(entry.name)) continue;
      // A default refused for want of its base folder has nothing to show.
      const WideString value = computeDefault(entry, table);
      if (!madeInEmptyFolder(value)) key.writeString(entry.name, kDefaultMark + value);
    }
  } catch (const std::exception&) {
  }
}

// Fills every name after "InstallBasePath": default, or the administrator's override.
void loadPaths(Table& table, PathTable kind) {
  // Read-only: an ordinary user may read the machine's overrides but not write them.
  RegKey overrides;
  const bool open = overrides.open(HKEY_LOCAL_MACHINE, kOverrideKey, KEY_READ) ==
                    static_cast<LSTATUS>(ERROR_SUCCESS);
  for (const PathName& entry : kNames) {
    if (!inTable(entry, kind)) continue;
    std::optional<WideString> value;
    if (open) value = overrides.readString(entry.name);
    if (!value || value->empty() || value->starts_with(kDefaultMark))
      value = computeDefault(entry, table);
    table.emplace_back(entry.name, std::move(*value));
  }
  overrides.close();
  writeDefaults(table, kind);
}

std::string causeOf(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->message();
  return utf8ToAnsi(e.what());
}

void moduleAnchor() {}

WideString installFolder(const fs::path& file) {
  fs::path folder = file.parent_path();
  std::error_code ec;
  if (file.empty() || !fs::is_directory(folder, ec)) throw Exception(kNoInstallFolder);
  return utf8ToUtf16(folder.string());
}

Table build(const WideString& installBase, PathTable kind) {
  Table table{{u"InstallBasePath", installBase}};
  loadPaths(table, kind);
  return table;
}

// One table per library, as the unit's critical section guards it.
struct TableSlot {
  std::mutex lock;
  std::unique_ptr<TPathMgr> ansi;
  std::unique_ptr<TWidePathMgr> wide;
};

TableSlot& ansiSlot() {
  static TableSlot slot;
  return slot;
}

TableSlot& wideSlot() {
  static TableSlot slot;
  return slot;
}

// A sub-folder names one folder inside its base: separators and dot names would lead
// out of it.
WideString confineSubFolder(WideString sub) {
  for (char16_t& c : sub)
    if (c == u'/' || c == u'\\') c = u'_';
  if (sub.find_first_not_of(u'.') == WideString::npos)
    for (char16_t& c : sub) c = u'_';
  return sub;
}

// Where a working folder set to "Type2" keeps a user's sub-folder: the user's own
// application-data folder plus the name's usual suffix, so each name keeps a folder of
// its own; empty when the shell has no such folder.
WideString userDataFolderFor(WideStringView pathName) {
  const WideString userData = GetSpecialFolderPathW(CSIDL_APPDATA, true);
  if (userData.empty()) return {};
  for (const PathName& entry : kNames)
    if (sameName(entry.name, pathName)) return userData + (entry.suffix ? entry.suffix : u"");
  return userData;
}

WideString workingFolder(WideStringView pathName, WideStringView subFolder) {
  WideString base = GetSystemPathW(pathName);
  const bool hasSubFolder = AppendSubFolder(u"", subFolder) != u"";
  // An empty base with a sub-folder would make "/<user>/" at the file system's root.
  if (base.empty() && hasSubFolder) base = userDataFolderFor(pathName);
  // An empty path stays empty: a lone separator would name the file system's root.
  if (base.empty()) return base;
  WideString folder = AppendSubFolder(base, subFolder);
  if (folder.back() != u'/') folder += u'/';
  std::error_code ec;
  if (!fs::is_directory(utf16ToUtf8(folder), ec)) {
    try {
      createPrivateDirectories(utf16ToUtf8(folder));
    } catch (const fs::filesystem_error&) {
      // Returned all the same; the failure shows when a file is written there.
    }
  }
  return folder;
}

void clearFolder(const WideString& folder) {
  std::error_code ec;
  const fs::path path = utf16ToUtf8(folder);
  if (folder.empty() || !fs::is_directory(path, ec)) return;
  for (const auto& entry : fs::directory_iterator(path, ec)) {
    std::error_code ignored;
    // Files only; sub-folders and files that cannot go stay, as the platform's delete does.
    if (!entry.is_directory(ignored)) fs::remove(entry.path(), ignored);
  }
}

}  // namespace

TPathMgr::TPathMgr() {
  try {
    const WideString base = installFolder(modulePath(reinterpret_cast<const void*>(&moduleAnchor)));
    m_paths.emplace_back("InstallBasePath", wideToAnsi(base));
    LoadPaths();
  } catch (const std::exception& e) {
    throw Exception(kCreateError + causeOf(e));
  }
}

void TPathMgr::LoadPaths() {
  const Table table = build(ansiToWide(GetSystemPath("InstallBasePath")), PathTable::Ansi);
  m_paths.clear();
  for (const auto& [name, value] : table) m_paths.emplace_back(wideToAnsi(name), wideToAnsi(value));
}

void TPathMgr::WriteDefaults() const {
  Table table;
  for (const auto& [name, value] : m_paths) table.emplace_back(ansiToWide(name), ansiToWide(value));
  writeDefaults(table, PathTable::Ansi);
}

std::string TPathMgr::ReadProductPath(std::u16string_view keyPath) {
  return wideToAnsi(readProductPath(keyPath));
}

std::string TPathMgr::GetSystemPath(std::string_view name) const {
  try {
    Table table;
    for (const auto& [key, value] : m_paths) table.emplace_back(ansiToWide(key), ansiToWide(value));
    return wideToAnsi(lookup(table, ansiToWide(name)));
  } catch (const std::exception& e) {
    throw Exception(kLookupError + causeOf(e));
  }
}

TWidePathMgr::TWidePathMgr() {
  try {
    m_paths.emplace_back(u"InstallBasePath", installFolder(hostProgramPath()));
    LoadPaths();
  } catch (const std::exception& e) {
    throw Exception(kCreateError + causeOf(e));
  }
}

void TWidePathMgr::LoadPaths() {
  m_paths = build(GetSystemPath(u"InstallBasePath"), PathTable::Wide);
}

void TWidePathMgr::WriteDefaults() const {
  writeDefaults(m_paths, PathTable::Wide);
}

WideString TWidePathMgr::ReadProductPath(std::u16string_view keyPath) {
  return readProductPath(keyPath);
}

WideString TWidePathMgr::GetSystemPath(WideStringView name) const {
  try {
    return lookup(m_paths, name);
  } catch (const std::exception& e) {
    throw Exception(kLookupError + causeOf(e));
  }
}

std::string GetSystemPath(std::string_view name) {
  TableSlot& slot = ansiSlot();
  std::lock_guard lock(slot.lock);
  if (!slot.ansi) slot.ansi = std::make_unique<TPathMgr>();
  return slot.ansi->GetSystemPath(name);
}

WideString GetSystemPathW(WideStringView name) {
  TableSlot& slot = wideSlot();
  std::lock_guard lock(slot.lock);
  if (!slot.wide) slot.wide = std::make_unique<TWidePathMgr>();
  return slot.wide->GetSystemPath(name);
}

void FreePathTables() {
  {
    std::lock_guard lock(ansiSlot().lock);
    ansiSlot().ansi.reset();
  }
  std::lock_guard lock(wideSlot().lock);
  wideSlot().wide.reset();
}

std::string GetSpecialFolderPath(int csidl, bool create) {
  return wideToAnsi(GetSpecialFolderPathW(csidl, create));
}

WideString GetSpecialFolderPathW(int csidl, bool create) {
  return utf8ToUtf16(
      specialFolderPath(csidl, create ? CreateFolder::IfMissing : CreateFolder::No).string());
}

WideString GetShellFolderPathW(int csidl) {
  return GetSpecialFolderPathW(csidl & ~CSIDL_FLAG_CREATE, false);
}

WideString AppendSubFolder(WideStringView base, WideStringView sub) {
  std::size_t first = 0, last = sub.size();
  while (first < last && sub[first] <= u' ') ++first;
  while (last > first && sub[last - 1] <= u' ') --last;
  if (first == last) return WideString(base);
  WideString result(base);
  if (result.empty() || result.back() != u'/') result += u'/';
  return result + confineSubFolder(WideString(sub.substr(first, last - first)));
}

WideString GetMailMergeCachePath(WideStringView subFolder) {
  return workingFolder(u"MailMergeCachePath", subFolder);
}
WideString GetMailMergeDebugPath(WideStringView subFolder) {
  return workingFolder(u"MailMergeDebugPath", subFolder);
}
WideString GetMailMergeLogPath(WideStringView subFolder) {
  return workingFolder(u"MailMergeLogPath", subFolder);
}
WideString GetMailMergeAttachmentsTempFolder(WideStringView subFolder) {
  return workingFolder(u"MailMergeAttachmentsTempPath", subFolder);
}
WideString GetMailMergeTempPath(WideStringView subFolder) {
  return workingFolder(u"MailMergeTempPath", subFolder);
}
WideString GetMailMergeFaxTempFolder(WideStringView subFolder) {
  return workingFolder(u"MailMergeFaxTempPath", subFolder);
}
WideString GetWebClientLibraryFolder(WideStringView subFolder) {
  return workingFolder(u"WebClientLibraryPath", subFolder);
}
WideString GetMailMergeDataPath(WideStringView subFolder) {
  return workingFolder(u"MailMergeDataPath", subFolder);
}
WideString GetWebClientAttachmentsFolder(WideStringView subFolder) {
  return workingFolder(u"WebClientAttachmentsPath", subFolder);
}

void ClearMailMergeCacheFolder(WideStringView subFolder) {
  clearFolder(GetMailMergeCachePath(subFolder));
}
void ClearMailMergeDebugFolder(WideStringView subFolder) {
  clearFolder(GetMailMergeDebugPath(subFolder));
}

WideString NewGUIDText() {
  return newGuidText();
}

WideString BuildGUIDFileName(WideStringView suffix, WideStringView subFolder) {
  return GetMailMergeTempPath(subFolder) + NewGUIDText() + WideString(suffix);
}
WideString NewTempLogFileName(WideStringView subFolder) {
  return BuildGUIDFileName(u".log", subFolder);
}
WideString NewTempMdbFileName(WideStringView subFolder) {
  return BuildGUIDFileName(u".mdb", subFolder);
}
WideString NewTempQmdFileName(WideStringView subFolder) {
  return BuildGUIDFileName(u".qmd", subFolder);
}

}  // namespace qdx
