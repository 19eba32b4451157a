#include "fax/winfax/winfax_info.h"

#include <sys/stat.h>

#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/registry/registry.h"
#include "shared/translator.h"

namespace qdx::fax {
namespace {

constexpr char16_t kWinFax70[] = u"SOFTWARE\\Delrina\\WinFax\\7.0\\";
constexpr char16_t kAppPaths[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr char16_t kModems[] = u"SOFTWARE\\Delrina\\CommSuite\\7.0\\WFXIFModems";

std::optional<DWORD> readDword(HKEY root, std::u16string_view path, std::u16string_view name) {
  RegKey key;
  if (key.open(root, path) != ERROR_SUCCESS) return std::nullopt;
  return key.readDword(name);
}

WideString readString(HKEY root, std::u16string_view path, std::u16string_view name) {
  RegKey key;
  if (key.open(root, path) != ERROR_SUCCESS) return {};
  return key.readString(name).value_or(u"");
}

// The values named "1", "2"... up to "10", stopping at the first missing one.
std::vector<WideString> numberedValues(std::u16string_view path) {
  std::vector<WideString> list;
  RegKey key;
  if (key.open(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) return list;
  for (int n = 1; n <= 10; ++n) {
    const std::optional<std::u16string> value = key.readString(utf8ToUtf16(std::to_string(n)));
    if (!value) break;
    list.push_back(*value);
  }
  return list;
}

bool isFile(const WideString& path) {
  struct stat info {};
  return !path.empty() && ::stat(utf16ToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool TWinFaxInfo::UsesMachineSettings() const {
  const auto version =
      readDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Delrina\\WinFax\\CurrentVersion", u"MajorVersion");
  return version && *version > 7;
}

DATE DecodePackedTime(DWORD packed) {
  const DWORD hour = (packed >> 11) & 0x1F, minute = (packed >> 5) & 0x3F,
              second = (packed & 0x1F) * 2;
  if (hour > 23 || minute > 59 || second > 59)
    throw EConvertError("Invalid argument to time encode");
  return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

DATE TWinFaxInfo::GetBeginPeakTime() const {
  const HKEY root = UsesMachineSettings() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const DWORD packed =
      readDword(root, std::u16string(kWinFax70) + u"Peak Times", u"BeginPeakTime").value_or(0);
  return static_cast<LONG>(packed) > 0 ? DecodePackedTime(packed) : 0;
}

DATE TWinFaxInfo::GetEndPeakTime() const {
  const HKEY root = UsesMachineSettings() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const DWORD packed =
      readDword(root, std::u16string(kWinFax70) + u"Peak Times", u"EndPeakTime").value_or(0);
  return static_cast<LONG>(packed) > 0 ? DecodePackedTime(packed) : 0;
}

std::vector<WideString> TWinFaxInfo::GetBillingCodes() const {
  return numberedValues(u"Software\\Delrina\\WinFax\\7.0\\Billing");
}

std::vector<WideString> TWinFaxInfo::GetKeywords() const {
  return numberedValues(u"Software\\Delrina\\WinFax\\7.0\\Keywords");
}

WideString TWinFaxInfo::GetCSID() const {
  const HKEY root = UsesMachineSettings() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  return readString(root, std::u16string(kWinFax70) + u"General", u"CSID");
}

std::vector<WideString> SplitDeviceList(WideStringView list) {
  std::vector<WideString> devices;
  if (list.empty()) return devices;
  if (list.back() == u'|') list.remove_suffix(1);
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = list.find(u'|', from);
    devices.emplace_back(
        list.substr(from, bar == WideStringView::npos ? WideStringView::npos : bar - from));
    if (bar == WideStringView::npos) break;
    from = bar + 1;
  }
  return devices;
}

std::vector<WideString> TWinFaxInfo::GetSendByDevices(const Variant& sendObject) const {
  return SplitDeviceList(LateBound(sendObject).call(u"GetDeviceList").toString());
}

WideString TWinFaxInfo::GetCoverPageEditorPath() const {
  return readString(HKEY_LOCAL_MACHINE, std::u16string(kAppPaths) + u"WFCVR32.EXE", u"");
}

WideString TWinFaxInfo::GetMessageManagerPath() const {
  return readString(HKEY_LOCAL_MACHINE, std::u16string(kAppPaths) + u"FAXMNG32.EXE", u"");
}

WideString TWinFaxInfo::GetExePath() const {
  const HKEY root = UsesMachineSettings() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  return readString(root, std::u16string(kWinFax70) + u"WinFax", u"Exepath");
}

WideString TWinFaxInfo::GetHelpFileName() const {
  WideString folder = GetExePath();
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder + u"WINFAX.HLP";
}

bool TWinFaxInfo::IsInstalled() const {
  const WideString clsid = readString(HKEY_CLASSES_ROOT, u"WinFax.SDKSend\\CLSID", u"");
  if (clsid.empty()) return false;
  return isFile(readString(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\LocalServer32", u""));
}

bool TWinFaxInfo::IsConfigured() const {
  RegKey modems;
  if (modems.open(HKEY_LOCAL_MACHINE, kModems) != ERROR_SUCCESS) return false;
  for (const std::u16string& name : modems.subKeyNames()) {
    const auto configured = readDword(HKEY_LOCAL_MACHINE, std::u16string(kModems) + u"\\" + name,
                                      u"WFXIFWinFaxConfigured");
    if (configured && *configured != 0) return true;
  }
  return false;
}

bool TWinFaxInfo::GetDebugMode() const {
  const HKEY root = UsesMachineSettings() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  return static_cast<LONG>(
             readDword(root, std::u16string(kWinFax70) + u"Debug", u"Debug Mode").value_or(0)) > 0;
}

void TWinFaxInfo::SetDebugMode(bool on) const {
  const HKEY root = UsesMachineSettings() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  RegKey key;
  if (key.open(root, std::u16string(kWinFax70) + u"Debug", KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
  key.writeDword(u"Debug Mode", on ? 2 : 0);
}

WideString WinFaxErrorText(int code) {
  static const struct {
    int code;
    const char* text;
  } kTexts[] = {
      {0, "Success."},
      {1, "No cover page or attachments in this send job."},
      {2, "No address has been specified."},
      {3, "A required entry ID was not specified."},
      {4, "Cover page filler error."},
      {5, "The attachment was not found in the attachment database."},
      {6, "The cover page was not found in the cover page database."},
      {7, "Could not set the current recipient, most likely the index is out of range."},
      {8, "No recipient was specified."},
      {9, "Transport type error, most likely index or name out of range."},
      {10, "Group recipient could not be set, most likely due to wrong group unique ID."},
      {11, "User recipient could not be set, most likely due to wrong user unique ID."},
      {12, "The unique ID could not be resolved to a group or a single user."},
      {16, "Number too long."},
      {32, "Broadcast error."},
      {64, "Broadcast invalid parameter."},
      {128, "No Internet Fax password."},
  };
  for (const auto& entry : kTexts)
    if (entry.code == code) return TranslateToWide(entry.text);
  return {};
}

}  // namespace qdx::fax
