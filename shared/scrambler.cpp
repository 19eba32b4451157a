#include "shared/scrambler.h"

#include <random>

#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/registry/registry.h"

namespace qdx {

namespace {

std::string keySetting(const char16_t* name, const char* builtIn) {
  RegKey key;
  if (key.open(HKEY_LOCAL_MACHINE, kScramblerSettingsKey, KEY_READ) == ERROR_SUCCESS) {
    try {
      const auto value = key.readString(name);
      if (value && !value->empty()) return wideToAnsi(*value);
    } catch (const RegistryError&) {
      // A value of the wrong type is no key; the built-in one keeps every reader working.
    }
  }
  return builtIn;
}

// The key byte for the n-th data byte (0-based): the key restarts from its first byte.
unsigned char keyByte(std::string_view key, std::size_t n) {
  return static_cast<unsigned char>(key[n % key.size()]);
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHex(std::string& out, unsigned value) {
  out += kHexDigits[(value >> 4) & 0xF];
  out += kHexDigits[value & 0xF];
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

unsigned readPair(std::string_view text, std::size_t at) {
  const int hi = hexValue(text[at]), lo = hexValue(text[at + 1]);
  if (hi < 0 || lo < 0)
    throw EConvertError("'" + std::string(text.substr(at, 2)) + "' is not a valid integer value");
  return static_cast<unsigned>(hi * 16 + lo);
}

std::string unscramble(std::string_view text, std::string_view key) {
  if (text.size() < 2)
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  unsigned prev = readPair(text, 0);
  std::string out;
  out.reserve(text.size() / 2);
  // A single character after the last whole pair is ignored.
  for (std::size_t at = 2, n = 0; at + 1 < text.size(); at += 2, ++n) {
    const unsigned b = readPair(text, at);
    const unsigned c = b ^ keyByte(key, n);
    out += static_cast<char>(prev < c ? c - prev : c + 255 - prev);
    prev = b;
  }
  return out;
}

}  // namespace

std::string defaultScramblerKey() {
  return keySetting(kDefaultKeySetting, kBuiltInDefaultKey);
}
std::string cookieScramblerKey() {
  return keySetting(kCookieKeySetting, kBuiltInCookieKey);
}

std::string scrambleWithSeed(std::string_view text, std::string_view key, unsigned char seed) {
  const std::string fallback = key.empty() ? defaultScramblerKey() : std::string();
  if (key.empty()) key = fallback;
  std::string out;
  out.reserve(2 + 2 * text.size());
  appendHex(out, seed);
  unsigned prev = seed;
  for (std::size_t n = 0; n < text.size(); ++n) {
    const unsigned b = static_cast<unsigned char>(text[n]);
    const unsigned c = ((prev + b) % 255) ^ keyByte(key, n);
    appendHex(out, c);
    prev = c;
  }
  return out;
}

std::string CryptString(std::string_view text, std::string_view key, bool scramble) {
  const std::string fallback = key.empty() ? defaultScramblerKey() : std::string();
  if (key.empty()) key = fallback;
  if (!scramble) return unscramble(text, key);
  // A fresh seed on every call, so the same text never scrambles the same way twice in a row.
  thread_local std::mt19937 engine{std::random_device{}()};
  return scrambleWithSeed(text, key, static_cast<unsigned char>(engine() & 0xFF));
}

std::u16string ScrambleWide(std::u16string_view text, std::string_view key) {
  return ansiToWide(CryptString(wideToAnsiOrMarkedUtf8(text), key, true));
}

std::u16string UnscrambleWide(std::u16string_view scrambled, std::string_view key) {
  return ansiOrMarkedUtf8ToWide(CryptString(wideToAnsi(scrambled), key, false));
}

}  // namespace qdx
