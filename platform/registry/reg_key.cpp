#include <cstdlib>
#include <cstring>

#include "platform/base/message_catalogue.h"
#include "platform/base/unicode.h"
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"

namespace qdx {

namespace {

constexpr LSTATUS kOk = ERROR_SUCCESS;

// The system writes absolute key paths as "\Software\..."; the calls take them relative.
std::u16string relativePath(std::u16string_view path) {
  while (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
  return std::u16string(path);
}

// Names reach the calls as NUL-terminated texts, where a NUL inside would cut them short.
bool holdsNul(std::u16string_view name) {
  return name.find(u'\0') != std::u16string_view::npos;
}

// The name in quotes, a NUL in it shown as \0.
std::string describe(std::u16string_view name) {
  std::string text = "\"";
  for (;;) {
    const std::size_t nul = name.find(u'\0');
    text += utf16ToUtf8(name.substr(0, nul));
    if (nul == std::u16string_view::npos) break;
    text += "\\0";
    name.remove_prefix(nul + 1);
  }
  return text + "\"";
}

[[noreturn]] void throwStatus(LSTATUS status, const std::string& what) {
  throw RegistryError(status, what + ": " + registryErrorText(status));
}

void refuseNul(std::u16string_view name, const char* what) {
  if (holdsNul(name))
    throwStatus(ERROR_INVALID_PARAMETER, std::string(what) + " " + describe(name));
}

void wrongType(std::u16string_view name) {
  throw RegistryError(ERROR_UNSUPPORTED_TYPE, "Invalid data type for " + describe(name));
}

}  // namespace

RegistryError::RegistryError(LSTATUS status, const std::string& what)
    : std::runtime_error(what), m_status(status) {}

std::string registryErrorText(LSTATUS status) {
  return utf16ToUtf8(registryMessage(status));
}

std::vector<BYTE> encodeString(std::u16string_view text) {
  std::vector<BYTE> data((text.size() + 1) * 2, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    data[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
    data[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
  }
  return data;
}

std::vector<BYTE> encodeMultiString(const std::vector<std::u16string>& texts) {
  std::u16string joined;
  for (const auto& text : texts) {
    joined += text;
    joined += u'\0';
  }
  return encodeString(joined);  // adds the empty text that ends the list
}

std::vector<BYTE> encodeDword(DWORD value) {
  return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
          static_cast<BYTE>(value >> 24)};
}

namespace {
std::u16string unitsOf(const std::vector<BYTE>& data) {
  std::u16string units(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return units;
}
}  // namespace

std::u16string decodeString(const std::vector<BYTE>& data) {
  std::u16string text = unitsOf(data);
  if (const auto nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  return text;
}

std::vector<std::u16string> decodeMultiString(const std::vector<BYTE>& data) {
  const std::u16string units = unitsOf(data);
  std::vector<std::u16string> texts;
  std::size_t start = 0;
  while (start < units.size()) {
    std::size_t end = units.find(u'\0', start);
    if (end == std::u16string::npos) end = units.size();
    if (end == start) break;  // the empty text ends the list
    texts.push_back(units.substr(start, end - start));
    start = end + 1;
  }
  return texts;
}

std::u16string expandEnvironmentStrings(std::u16string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find(u'%', i);
    if (open == std::u16string_view::npos) break;
    const std::size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(text.substr(i, open - i));
    const std::u16string_view name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(utf16ToUtf8(name).c_str());
    if (value) {
      out += utf8ToUtf16(value);
      i = close + 1;
    } else {
      // Left as written; the closing '%' may open the next reference.
      out.append(text.substr(open, close - open));
      i = close;
    }
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

RegKey::~RegKey() {
  close();
}

RegKey::RegKey(RegKey&& other) noexcept : m_key(other.m_key) {
  other.m_key = nullptr;
}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    close();
    m_key = other.m_key;
    other.m_key = nullptr;
  }
  return *this;
}

LSTATUS RegKey::open(HKEY parent, std::u16string_view path, REGSAM access) {
  close();
  if (holdsNul(path)) return ERROR_INVALID_PARAMETER;
  const std::u16string relative = relativePath(path);
  return RegOpenKeyExW(parent, relative.c_str(), 0, access, &m_key);
}

LSTATUS RegKey::create(HKEY parent, std::u16string_view path, REGSAM access, bool* created) {
  close();
  if (created) *created = false;
  if (holdsNul(path)) return ERROR_INVALID_PARAMETER;
  const std::u16string relative = relativePath(path);
  DWORD disposition = 0;
  const LSTATUS st = RegCreateKeyExW(parent, relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     access, nullptr, &m_key, &disposition);
  if (created) *created = st == kOk && disposition == REG_CREATED_NEW_KEY;
  return st;
}

void RegKey::close() {
  if (m_key) RegCloseKey(m_key);
  m_key = nullptr;
}

RegKey RegKey::openOrThrow(HKEY parent, std::u16string_view path, REGSAM access) {
  RegKey key;
  if (const LSTATUS st = key.open(parent, path, access); st != kOk)
    throwStatus(st, "Cannot open registry key " + describe(path));
  return key;
}

RegKey RegKey::createOrThrow(HKEY parent, std::u16string_view path, REGSAM access) {
  RegKey key;
  if (const LSTATUS st = key.create(parent, path, access); st != kOk)
    throwStatus(st, "Cannot create registry key " + describe(path));
  return key;
}

bool RegKey::exists(HKEY parent, std::u16string_view path) {
  RegKey key;
  return key.open(parent, path, KEY_QUERY_VALUE) == kOk;
}

std::optional<RegValue> RegKey::queryValue(std::u16string_view name) const {
  refuseNul(name, "Cannot read registry value");
  RegValue value;
  const LSTATUS st = registry::readKeyValue(m_key, name, value);
  if (st == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (st != kOk) throwStatus(st, "Cannot read registry value " + describe(name));
  return value;
}

bool RegKey::valueExists(std::u16string_view name) const {
  return queryValue(name).has_value();
}

std::optional<std::u16string> RegKey::readString(std::u16string_view name) const {
  auto value = queryValue(name);
  if (!value) return std::nullopt;
  if (value->type != REG_SZ && value->type != REG_EXPAND_SZ) wrongType(name);
  return decodeString(value->data);
}

std::optional<std::u16string> RegKey::readExpandedString(std::u16string_view name) const {
  auto value = queryValue(name);
  if (!value) return std::nullopt;
  if (value->type == REG_EXPAND_SZ) return expandEnvironmentStrings(decodeString(value->data));
  if (value->type != REG_SZ) wrongType(name);
  return decodeString(value->data);
}

std::optional<DWORD> RegKey::readDword(std::u16string_view name) const {
  auto value = queryValue(name);
  if (!value) return std::nullopt;
  if (value->type != REG_DWORD || value->data.size() != 4) wrongType(name);
  const auto& d = value->data;
  return static_cast<DWORD>(d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<DWORD>(d[3]) << 24));
}

std::optional<std::vector<BYTE>> RegKey::readBinary(std::u16string_view name) const {
  auto value = queryValue(name);
  if (!value) return std::nullopt;
  if (value->type != REG_BINARY) wrongType(name);
  return std::move(value->data);
}

std::optional<std::vector<std::u16string>> RegKey::readMultiString(std::u16string_view name) const {
  auto value = queryValue(name);
  if (!value) return std::nullopt;
  if (value->type != REG_MULTI_SZ) wrongType(name);
  return decodeMultiString(value->data);
}

void RegKey::writeValue(std::u16string_view name, DWORD type, const std::vector<BYTE>& data) {
  refuseNul(name, "Cannot write registry value");
  const std::u16string valueName(name);
  const LSTATUS st = RegSetValueExW(m_key, valueName.c_str(), 0, type, data.data(),
                                    static_cast<DWORD>(data.size()));
  if (st != kOk) throwStatus(st, "Cannot write registry value " + describe(name));
}

void RegKey::writeString(std::u16string_view name, std::u16string_view value) {
  writeValue(name, REG_SZ, encodeString(value));
}

void RegKey::writeExpandString(std::u16string_view name, std::u16string_view value) {
  writeValue(name, REG_EXPAND_SZ, encodeString(value));
}

void RegKey::writeDword(std::u16string_view name, DWORD value) {
  writeValue(name, REG_DWORD, encodeDword(value));
}

void RegKey::writeBinary(std::u16string_view name, const std::vector<BYTE>& value) {
  writeValue(name, REG_BINARY, value);
}

void RegKey::writeMultiString(std::u16string_view name, const std::vector<std::u16string>& value) {
  writeValue(name, REG_MULTI_SZ, encodeMultiString(value));
}

bool RegKey::deleteValue(std::u16string_view name) {
  refuseNul(name, "Cannot delete registry value");
  const std::u16string valueName(name);
  const LSTATUS st = RegDeleteValueW(m_key, valueName.c_str());
  if (st == ERROR_FILE_NOT_FOUND) return false;
  if (st != kOk) throwStatus(st, "Cannot delete registry value " + describe(name));
  return true;
}

bool RegKey::deleteSubKey(std::u16string_view name) {
  refuseNul(name, "Cannot delete registry key");
  const std::u16string keyName(name);
  const LSTATUS st = RegDeleteKeyW(m_key, keyName.c_str());
  if (st == ERROR_FILE_NOT_FOUND) return false;
  if (st != kOk) throwStatus(st, "Cannot delete registry key " + describe(name));
  return true;
}

bool RegKey::deleteTree(std::u16string_view name) {
  refuseNul(name, "Cannot delete registry key");
  const std::u16string keyName(name);
  if (keyName.empty()) throwStatus(ERROR_INVALID_PARAMETER, "Cannot delete registry key \"\"");
  const LSTATUS st = RegDeleteTreeW(m_key, keyName.c_str());
  if (st == ERROR_FILE_NOT_FOUND) return false;
  if (st != kOk) throwStatus(st, "Cannot delete registry key " + describe(name));
  return true;
}

std::vector<std::u16string> RegKey::subKeyNames() const {
  std::vector<std::u16string> names;
  for (DWORD index = 0;; ++index) {
    char16_t buffer[256];
    DWORD count = 256;
    const LSTATUS st =
        RegEnumKeyExW(m_key, index, buffer, &count, nullptr, nullptr, nullptr, nullptr);
    if (st == ERROR_NO_MORE_ITEMS) break;
    if (st != kOk) throwStatus(st, "Cannot list registry keys");
    names.emplace_back(buffer, count);
  }
  return names;
}

std::vector<std::u16string> RegKey::valueNames() const {
  std::vector<std::u16string> names;
  std::u16string buffer(16384, u'\0');  // the longest value name and its NUL
  for (DWORD index = 0;; ++index) {
    DWORD count = static_cast<DWORD>(buffer.size());
    const LSTATUS st =
        RegEnumValueW(m_key, index, buffer.data(), &count, nullptr, nullptr, nullptr, nullptr);
    if (st == ERROR_NO_MORE_ITEMS) break;
    if (st != kOk) throwStatus(st, "Cannot list registry values");
    names.emplace_back(buffer.data(), count);
  }
  return names;
}

}  // namespace qdx

DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
  if (!lpSrc) return 0;
  const std::u16string expanded = qdx::expandEnvironmentStrings(lpSrc);
  const DWORD needed = static_cast<DWORD>(expanded.size() + 1);
  if (lpDst && nSize >= needed) std::memcpy(lpDst, expanded.c_str(), needed * sizeof(char16_t));
  return needed;
}
