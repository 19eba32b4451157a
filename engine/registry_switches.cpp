#include "engine/registry_switches.h"

#include <optional>

#include "platform/registry/registry.h"

namespace qdx::engine {

namespace {
constexpr char16_t kEngineKey[] = u"Software\\Quendrel\\MailMerge";

// A value of another type than the one asked for reads as the default.
template <typename T, typename Read>
T ReadValue(std::u16string_view name, T fallback, Read read) {
  try {
    RegKey key;
    if (key.open(HKEY_CURRENT_USER, kEngineKey) != ERROR_SUCCESS) return fallback;
    return read(key, name).value_or(fallback);
  } catch (const RegistryError&) {
    return fallback;
  }
}
}  // namespace

bool RegistryValueExists(std::u16string_view name) {
  RegKey key;
  if (key.open(HKEY_CURRENT_USER, kEngineKey) != ERROR_SUCCESS) return false;
  return key.valueExists(name);
}

bool ReadRegistryBool(std::u16string_view name, bool fallback) {
  return ReadValue<bool>(name, fallback, [](RegKey& key, std::u16string_view n) {
    const std::optional<DWORD> value = key.readDword(n);
    return value ? std::optional<bool>(*value != 0) : std::nullopt;
  });
}

int ReadRegistryInteger(std::u16string_view name, int fallback) {
  return ReadValue<int>(name, fallback, [](RegKey& key, std::u16string_view n) {
    const std::optional<DWORD> value = key.readDword(n);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
  });
}

std::u16string ReadRegistryString(std::u16string_view name) {
  return ReadValue<std::u16string>(
      name, {}, [](RegKey& key, std::u16string_view n) { return key.readString(n); });
}

}  // namespace qdx::engine
