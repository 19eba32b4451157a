#include "shared/word_install.h"

#include <filesystem>
#include <string>

#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

int readWordMajorVersion() {
  RegKey key;
  if (key.open(HKEY_CLASSES_ROOT, u"Word.Application\\CurVer") != ERROR_SUCCESS) return -1;
  const std::u16string text = key.readString(u"").value_or(u"");
  const std::size_t dot = text.rfind(u'.');
  const std::u16string number = dot == std::u16string::npos ? text : text.substr(dot + 1);
  if (number.empty() || number.size() > 6) return -1;
  int value = 0;
  for (char16_t c : number) {
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

bool readWordInstalled() {
  RegKey key;
  if (key.open(HKEY_CLASSES_ROOT, u"Word.Application\\CLSID") != ERROR_SUCCESS) return false;
  const std::u16string clsid = key.readString(u"").value_or(u"");
  if (clsid.empty()) return false;
  RegKey server;
  if (server.open(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\LocalServer32") != ERROR_SUCCESS &&
      server.open(HKEY_CLASSES_ROOT, u"Wow6432Node\\CLSID\\" + clsid + u"\\LocalServer32") !=
          ERROR_SUCCESS)
    return false;
  std::u16string path = server.readString(u"").value_or(u"");
  const std::size_t cut = WideUpperCase(path).find(u" /AUTOMATION");
  if (cut != std::u16string::npos) path.resize(cut);
  std::error_code ignored;
  return !path.empty() && std::filesystem::exists(pathFromWide(path), ignored);
}

// Processes here always have the system's own width: no 32-bit layer to run under.
bool runsUnderWow64() {
  return false;
}

bool readOffice64Bit() {
  if (!runsUnderWow64()) return false;
  const int version = GetWordMajorVersion();
  std::u16string digits = utf8ToUtf16(std::to_string(version));
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), u'0');
  RegKey key;
  return key.open(HKEY_LOCAL_MACHINE,
                  u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{91" + digits +
                      u"0000-0011-0000-1000-0000000FF1CE}") == ERROR_SUCCESS;
}

}  // namespace

int GetWordMajorVersion() {
  static const int version = readWordMajorVersion();
  return version;
}

bool IsWordInstalled() {
  static const bool installed = readWordInstalled();
  return installed;
}

bool IsOffice64Bit() {
  static const bool office64 = readOffice64Bit();
  return office64;
}

}  // namespace qdx
