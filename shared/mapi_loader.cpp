#include "shared/mapi_loader.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/convert.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/shell_folders.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

constexpr std::array<std::string_view, 48> kEntryPoints = {
    "HrQueryAllRows",
    "OpenStreamOnFile",
    "FreeProws",
    "FreePadrlist",
    "HrSzFromEntryID",
    "HrEntryIDFromSz",
    "HrGetOneProp",
    "HrSetOneProp",
    "WrapCompressedRTFStream",
    "WrapCompressedRTFStreamEx",
    "RTFSync",
    "CreateTable",
    "BuildDisplayTable",
    "OpenIMsgSession",
    "CloseIMsgSession",
    "OpenIMsgOnIStg",
    "GetAttribIMsgOnIStg",
    "SetAttribIMsgOnIStg",
    "MapStorageSCode",
    "MAPIInitialize",
    "MAPIUninitialize",
    "MAPILogonEx",
    "MAPIAllocateBuffer",
    "MAPIAllocateMore",
    "MAPIFreeBuffer",
    "MAPIAdminProfiles",
    "MAPIGetDefaultMalloc",
    "OpenTnefStreamEx",
    "MAPIInitIdle",
    "MAPIDeinitIdle",
    "FtgRegisterIdleRoutine",
    "DeregisterIdleRoutine",
    "HrIStorageFromStream",
    "WrapStoreEntryID",
    "ScCopyProps",
    "ScCountProps",
    "PropCopyMore",
    "ScDupPropset",
    "HrTextFromCompressedRTFStreamEx",
    "ScCreateConversationIndex",
    "HrCreateNewWrappedObject",
    "MAPIOpenFormMgr",
    "MAPIOpenLocalFormContainer",
    "HrValidateIPMSubtree",
    "HrDispatchNotifications",
    "HrGetAutoDiscoverXML",
    "ConvertHtmlRTF",
    "ConvertHtmlPTStream",
};

// Where a provider is registered: Exchange's MAPI first, then Outlook's.
constexpr const char16_t* kProviderKeys[] = {u"SOFTWARE\\Clients\\Mail\\ExchangeMAPI",
                                             u"SOFTWARE\\Clients\\Mail\\Microsoft Outlook"};

struct MapiState {
  void* library = nullptr;  // kept until the process ends, as the libraries keep it
  bool bitnessMismatch = false;
  std::map<std::string_view, void*> entryPoints;
  bool outlookInstalled = false;
  int outlookMajorVersion = -1;
};

std::optional<std::u16string> readString(HKEY root, std::u16string_view path,
                                         std::u16string_view name) {
  RegKey key;
  if (key.open(root, path, KEY_READ) != ERROR_SUCCESS) return std::nullopt;
  try {
    return key.readString(name);
  } catch (const RegistryError&) {
    return std::nullopt;  // a value of another type counts as missing
  }
}

// The library's file name when dlopen failed because it was built for another
// architecture ("wrong ELF class", "cannot open ... invalid ELF header").
bool isWrongArchitecture(const char* error) {
  const std::string text = error ? error : "";
  return text.find("wrong ELF class") != std::string::npos ||
         text.find("ELF file's") != std::string::npos;
}

int readOutlookMajorVersion() {
  const auto curVer = readString(HKEY_CLASSES_ROOT, u"Outlook.Application\\CurVer", u"");
  if (!curVer) return -1;
  const size_t point = curVer->rfind(u'.');
  int version = -1;
  if (point == std::u16string::npos || !TryStrToInt(wideToAnsi(curVer->substr(point + 1)), version))
    return -1;
  return version;
}

bool readOutlookInstalled(bool bitnessMismatch) {
  const auto clsid = readString(HKEY_CLASSES_ROOT, u"Outlook.Application\\CLSID", u"");
  if (!clsid) return false;
  // Outlook is a local server; its stand-in here is an in-process server.
  auto server = readString(HKEY_CLASSES_ROOT, u"CLSID\\" + *clsid + u"\\LocalServer32", u"");
  if (!server)
    server = readString(HKEY_CLASSES_ROOT, u"CLSID\\" + *clsid + u"\\InprocServer32", u"");
  if (!server) return false;
  WideString path = *server;
  const size_t cut = WideUpperCase(path).find(u" /AUTOMATION");
  if (cut != WideString::npos) path.erase(cut);
  return WideFileExists(WideTrim(path)) && !bitnessMismatch;
}

MapiState load() {
  MapiState state;
  for (const char16_t* keyPath : kProviderKeys) {
    const auto dllPath = readString(HKEY_LOCAL_MACHINE, keyPath, u"DllPathEx");
    if (!dllPath || dllPath->empty() || !WideFileExists(*dllPath)) continue;
    state.library = ::dlopen(utf16ToUtf8(*dllPath).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (state.library) break;
    if (isWrongArchitecture(::dlerror())) state.bitnessMismatch = true;
  }
  if (state.library) {
    for (std::string_view name : kEntryPoints)
      state.entryPoints[name] = ::dlsym(state.library, std::string(name).c_str());
  }
  state.outlookInstalled = readOutlookInstalled(state.bitnessMismatch);
  state.outlookMajorVersion = readOutlookMajorVersion();
  return state;
}

const MapiState& mapi() {
  static const MapiState state = load();  // thread-safe once
  return state;
}

WideString versionText() {
  return utf8ToUtf16(std::to_string(GetOutlookMajorVersion()));
}

// A zero-terminated UTF-16 text in a binary value, through the ANSI code page as
// the system reads it.
WideString binaryText(const std::vector<BYTE>& data) {
  WideString text;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto c = static_cast<WCHAR>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return ansiToWide(wideToAnsi(text));
}

}  // namespace

std::span<const std::string_view> MapiEntryPointNames() {
  return kEntryPoints;
}

void* MapiEntryPoint(std::string_view name) {
  const auto& points = mapi().entryPoints;
  const auto it = points.find(name);
  return it == points.end() ? nullptr : it->second;
}

bool IsMapiLoaded() {
  return mapi().library != nullptr;
}
bool MapiBitnessMismatch() {
  return mapi().bitnessMismatch;
}
bool IsOutlookInstalled() {
  return mapi().outlookInstalled;
}
int GetOutlookMajorVersion() {
  return mapi().outlookMajorVersion;
}

WideString GetOutlookSignatureFolder() {
  WideString name = u"Signatures";
  if (auto value = readString(
          HKEY_CURRENT_USER,
          u"Software\\Microsoft\\Office\\" + versionText() + u".0\\Common\\General", u"Signatures"))
    name = *value;
  const WideString appData = wideFromPath(specialFolderPath(CSIDL_APPDATA));
  return WideIncludeTrailingPathDelimiter(appData) + u"Microsoft/" + name + u"/";
}

WideString GetOutlookNewSignatureName() {
  if (GetOutlookMajorVersion() < 0) return {};
  return readString(HKEY_CURRENT_USER,
                    u"Software\\Microsoft\\Office\\" + versionText() + u".0\\Common\\MailSettings",
                    u"NewSignature")
      .value_or(WideString());
}

namespace detail {
WideString accountSubKeyFromList(const std::vector<BYTE>& value) {
  const std::vector<BYTE> head(value.begin(), value.begin() + std::min<size_t>(value.size(), 512));
  WideString text;
  for (size_t i = 0; i + 1 < head.size(); i += 2) {
    const auto c = static_cast<WCHAR>(head[i] | head[i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  if (text.size() != 1) return {};
  return WideFormat(u"0000%.4X", {static_cast<int>(text[0])});
}
}  // namespace detail

WideString GetOutlookProfileAccountValue(WideStringView profile) {
  const int version = GetOutlookMajorVersion();
  const WideString profileKey =
      version < 15 ? u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging "
                     u"Subsystem\\Profiles\\" +
                         WideString(profile) + u"\\9375CFF0413111d3B88A00104B2A6676"
                   : u"Software\\Microsoft\\Office\\" + versionText() + u".0\\Outlook\\Profiles\\" +
                         WideString(profile) + u"\\9375CFF0413111d3B88A00104B2A6676";
  RegKey key;
  if (key.open(HKEY_CURRENT_USER, profileKey, KEY_READ) != ERROR_SUCCESS) return {};
  const auto list = key.queryValue(u"{ED475418-B0D6-11D2-8C3B-00104B2A6676}");
  if (!list || list->type != REG_BINARY) return {};
  const WideString account = detail::accountSubKeyFromList(list->data);
  if (account.empty()) return {};
  RegKey accountKey;
  if (accountKey.open(key.handle(), account, KEY_READ) != ERROR_SUCCESS) return {};
  const auto signature = accountKey.queryValue(u"New Signature");
  if (!signature) return {};
  if (signature->type == REG_BINARY) {
    std::vector<BYTE> data = signature->data;
    if (data.size() > 512) data.resize(512);
    return binaryText(data);
  }
  if (signature->type == REG_SZ || signature->type == REG_EXPAND_SZ)
    return decodeString(signature->data);
  return {};
}

}  // namespace qdx
