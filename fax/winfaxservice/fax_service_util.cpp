#include "fax/winfaxservice/fax_service_util.h"

#include <sys/stat.h>

#include "fax/common/fax_registration.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/shell_folders.h"
#include "typelibs/qdxfaxw.h"

namespace qdx::fax {
namespace {

constexpr char16_t kFax[] = u"Software\\Microsoft\\Fax";
constexpr char16_t kFaxSetup[] = u"Software\\Microsoft\\Fax\\Setup";
constexpr char16_t kFaxClientServer[] =
    u"CLSID\\{D73733C8-CC80-11D0-B225-00C04FB6C2F5}\\InprocServer32";

WideString readString(HKEY root, std::u16string_view path, std::u16string_view name) {
  RegKey key;
  if (key.open(root, path) != ERROR_SUCCESS) return {};
  return key.readString(name).value_or(u"");
}

bool readFlag(HKEY root, std::u16string_view path, std::u16string_view name) {
  RegKey key;
  if (key.open(root, path) != ERROR_SUCCESS) return false;
  return key.readDword(name).value_or(0) != 0;
}

bool hasSubKeys(HKEY root, std::u16string_view path) {
  RegKey key;
  return key.open(root, path) == ERROR_SUCCESS && !key.subKeyNames().empty();
}

WideString withSlash(WideString path) {
  if (path.empty() || path.back() != u'/') path += u'/';
  return path;
}

WideString withoutLeadingSlash(WideStringView path) {
  if (!path.empty() && (path.front() == u'/' || path.front() == u'\\')) path.remove_prefix(1);
  return WideString(path);
}

}  // namespace

WideString GetSystemFolder() {
  return utf8ToUtf16(platformPath(PlatformDir::Machine, "system").string());
}

WideString GetFaxConsoleCommand() {
  return withSlash(GetSystemFolder()) + u"fxsclnt.exe";
}

WideString GetCoverPageEditor() {
  return withSlash(GetSystemFolder()) + u"fxscover.exe";
}

bool IsAbsolutePath(WideStringView path) {
  return !path.empty() && path.front() == u'/';
}

WideString GetCommonCoverPageDir() {
  const WideString common = readString(HKEY_LOCAL_MACHINE, kShellFoldersKey, u"Common AppData");
  if (common.empty()) return {};
  const WideString dir = readString(HKEY_LOCAL_MACHINE, kFaxSetup, u"ServerCoverPageDir");
  if (dir.empty()) return {};
  if (IsAbsolutePath(dir)) return withSlash(dir);
  return withSlash(withSlash(common) + withoutLeadingSlash(dir));
}

WideString GetPersonalCoverPageDir() {
  const WideString personal = readString(HKEY_CURRENT_USER, kShellFoldersKey, u"Personal");
  if (personal.empty()) return {};
  const WideString dir = readString(HKEY_CURRENT_USER, kFaxSetup, u"CoverPageDir");
  if (dir.empty()) return {};
  return withSlash(withSlash(personal) + withoutLeadingSlash(dir));
}

WideString GetUserBillingCode() {
  return readString(HKEY_CURRENT_USER, u"Software\\Microsoft\\Fax\\UserInfo", u"BillingCode");
}

WideString GetFaxServerName() {
  RegKey providers = RegKey::createOrThrow(HKEY_CURRENT_USER, kFaxProvidersKey);
  const WideString clsid = guidToString(faxw::CLSID_FaxProvider);
  if (!RegKey::exists(providers.handle(), clsid)) return {};
  return readString(HKEY_CURRENT_USER, WideString(kFaxProvidersKey) + u"\\" + clsid, u"FaxServer");
}

bool IsServerCoverPageOnly() {
  return readFlag(HKEY_LOCAL_MACHINE, kFax, u"ServerCoverPageOnly");
}

bool IsFaxClientRegistered() {
  const WideString path = readString(HKEY_CLASSES_ROOT, kFaxClientServer, u"");
  struct stat info {};
  return !path.empty() && ::stat(utf16ToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFaxInstalled() {
  return readFlag(HKEY_LOCAL_MACHINE, kFaxSetup, u"Installed");
}

bool IsDeviceConfigured() {
  return readFlag(HKEY_LOCAL_MACHINE, kFax, u"CfgWzdrDevice") ||
         hasSubKeys(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Fax\\Devices");
}

bool IsUserConfigured() {
  return readFlag(HKEY_CURRENT_USER, kFaxSetup, u"CfgWzdrUserInfo");
}

}  // namespace qdx::fax
