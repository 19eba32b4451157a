// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER as hive files of their own,
// HKEY_CLASSES_ROOT as the merged view of their "Software\Classes" keys, reached
// through the platform's Win32 calls and through qdx::RegKey.
// Any thread; several processes may share the hives (each write is a transaction).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/base/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using LSTATUS = LONG;
using REGSAM = DWORD;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using PFILETIME = FILETIME*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Predefined keys, with the platform's handle values.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

// Access rights.
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// RegCreateKeyExW options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegGetValueW flags.
constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
constexpr DWORD RRF_NOEXPAND = 0x10000000;
constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

// The platform's calls. Sizes in bytes (cb...) or characters (cch...) as documented there;
// names are compared without regard to case and kept with their case.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult);
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                        DWORD dwOptions, REGSAM samDesired,
                        LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
LSTATUS RegCloseKey(HKEY hKey);
LSTATUS RegFlushKey(HKEY hKey);
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved);
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData);
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                       const BYTE* lpData, DWORD cbData);
LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                     void* pvData, LPDWORD pcbData);
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                      PFILETIME lpftLastWriteTime);
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);

// %NAME% references replaced by environment variables; unknown names stay as written.
// Returns the characters needed including the terminating NUL, 0 on failure.
DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);

namespace qdx {

// The key tree's limits, as the platform has them: a key lies at most 512 levels below
// the root of its hive, and a key name has at most 255 characters. Deeper or longer
// keys are refused with ERROR_INVALID_PARAMETER.
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxKeyNameLength = 255;

std::u16string expandEnvironmentStrings(std::u16string_view text);

// A registry call that failed, with its status (ERROR_...).
class RegistryError : public std::runtime_error {
 public:
  RegistryError(LSTATUS status, const std::string& what);
  LSTATUS status() const { return m_status; }

 private:
  LSTATUS m_status;
};

// The text of a status ("Access is denied." ...), for messages.
std::string registryErrorText(LSTATUS status);

struct RegValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Value encodings: texts as UTF-16 with their terminating NUL, REG_MULTI_SZ as NUL-
// separated texts ending in an empty one, numbers little-endian.
std::vector<BYTE> encodeString(std::u16string_view text);
std::vector<BYTE> encodeMultiString(const std::vector<std::u16string>& texts);
std::vector<BYTE> encodeDword(DWORD value);
// Decoding tolerates a missing terminator and an odd trailing byte.
std::u16string decodeString(const std::vector<BYTE>& data);
std::vector<std::u16string> decodeMultiString(const std::vector<BYTE>& data);

// One open key, closed when the object goes. A path may begin with a backslash: it is
// then taken from the root key, as the system writes "\Software\...". Readers return
// nothing for a missing value and throw RegistryError for a value of the wrong type;
// writers throw RegistryError on failure. A name or path holding a NUL character is
// refused (ERROR_INVALID_PARAMETER), never cut short. One thread at a time per object.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey();
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // Status-returning forms: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED...
  LSTATUS open(HKEY parent, std::u16string_view path, REGSAM access = KEY_READ);
  LSTATUS create(HKEY parent, std::u16string_view path, REGSAM access = KEY_ALL_ACCESS,
                 bool* created = nullptr);
  void close();

  // Throwing forms.
  static RegKey openOrThrow(HKEY parent, std::u16string_view path, REGSAM access = KEY_READ);
  static RegKey createOrThrow(HKEY parent, std::u16string_view path,
                              REGSAM access = KEY_ALL_ACCESS);
  static bool exists(HKEY parent, std::u16string_view path);

  bool isOpen() const { return m_key != nullptr; }
  HKEY handle() const { return m_key; }

  bool valueExists(std::u16string_view name) const;
  std::optional<RegValue> queryValue(std::u16string_view name) const;
  // REG_SZ or REG_EXPAND_SZ (unexpanded).
  std::optional<std::u16string> readString(std::u16string_view name) const;
  // REG_EXPAND_SZ expanded; REG_SZ as is.
  std::optional<std::u16string> readExpandedString(std::u16string_view name) const;
  std::optional<DWORD> readDword(std::u16string_view name) const;
  std::optional<std::vector<BYTE>> readBinary(std::u16string_view name) const;
  std::optional<std::vector<std::u16string>> readMultiString(std::u16string_view name) const;

  void writeValue(std::u16string_view name, DWORD type, const std::vector<BYTE>& data);
  void writeString(std::u16string_view name, std::u16string_view value);
  void writeExpandString(std::u16string_view name, std::u16string_view value);
  void writeDword(std::u16string_view name, DWORD value);
  void writeBinary(std::u16string_view name, const std::vector<BYTE>& value);
  void writeMultiString(std::u16string_view name, const std::vector<std::u16string>& value);
  // False when there was no such value.
  bool deleteValue(std::u16string_view name);
  // False when there was no such key. deleteSubKey fails on a key with subkeys.
  bool deleteSubKey(std::u16string_view name);
  bool deleteTree(std::u16string_view name);

  // In the registry's enumeration order.
  std::vector<std::u16string> subKeyNames() const;
  std::vector<std::u16string> valueNames() const;

 private:
  HKEY m_key = nullptr;
};

}  // namespace qdx
