// Registry paths as people write them ("HKCU\Software\..."), and the text form of
// registry keys: the ".reg" file ("Windows Registry Editor Version 5.00") that qdxreg
// exports and imports, here always UTF-8. Any thread.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace qdx {

struct RegistryPath {
  HKEY root = nullptr;
  std::u16string rootName;  // the long form, "HKEY_CURRENT_USER"
  std::u16string subKey;    // without leading or trailing backslashes; may be empty
  std::u16string text() const { return subKey.empty() ? rootName : rootName + u"\\" + subKey; }
};

// HKLM, HKCU, HKCR or their long forms (any case), then an optional "\subkey".
std::optional<RegistryPath> parseRegistryPath(std::u16string_view text);

// A .reg file that cannot be read or applied, with the line at fault; nothing of it has
// been applied.
class RegFileError : public std::runtime_error {
 public:
  RegFileError(int line, const std::string& what);
  int line() const { return m_line; }

 private:
  int m_line;
};

// Calls visit for the key and every key below it, each before its subkeys, subkeys in
// the registry's order; visit gets the open key and its full name ("HKEY_...\..."). Walks
// with a stack of its own, so the depth of the tree costs no call stack. Throws
// RegistryError, naming the key that could not be opened.
void walkRegistryTree(
    const RegistryPath& top,
    const std::function<void(const RegKey& key, const std::u16string& fullName)>& visit);

// The key, its values and all its subkeys. Throws RegistryError.
std::string exportRegistryText(const RegistryPath& key);

// Reads the whole text first, then applies it in order: keys created or ("[-...]")
// deleted, values set or ("=-") deleted. All or nothing per hive: a fault in the text or
// a change the registry refuses throws RegFileError naming the line and the key, and
// nothing is kept. RegistryError only when saving fails at the end (its text says what
// was kept).
void importRegistryText(std::string_view text);

// The value as qdxreg shows it: texts as they are, numbers as 0x..., bytes in hex.
std::u16string formatValueData(const RegValue& value);
std::u16string valueTypeName(DWORD type);
std::optional<DWORD> parseValueTypeName(std::u16string_view name);

}  // namespace qdx
