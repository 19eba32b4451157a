// uEncrypt: the reversible scrambler for short texts (connection strings, forwarded
// cookies). Its text form is stored in merge documents and exchanged with the server,
// so the algorithm is fixed to the byte, its modulus-255 quirk included:
//   output = 2 hex digits of a random seed, then 2 upper-case hex digits per input byte,
//   c = ((prev + b) mod 255) XOR keybyte, prev = c (prev starts as the seed);
//   the key cycles from its first byte.
// Pure functions except for the random seed and the key settings; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qdx {

// Registry values (HKEY_LOCAL_MACHINE "Software\Quendrel\MailMerge") holding the two
// keys; without them the built-in defaults apply.
inline constexpr char16_t kScramblerSettingsKey[] = u"Software\\Quendrel\\MailMerge";
inline constexpr char16_t kDefaultKeySetting[] = u"ScramblerDefaultKey";
inline constexpr char16_t kCookieKeySetting[] = u"ScramblerCookieKey";
inline constexpr char kBuiltInDefaultKey[] = "KVTRWB";
inline constexpr char kBuiltInCookieKey[] = "{5D7E2A19-3C60-4F8B-9E14-A6D20C7B3F58}";

// The key used when a caller passes an empty key, and the key of forwarded cookies
// (ANSI texts; a setting that is missing or empty gives the built-in value).
std::string defaultScramblerKey();
std::string cookieScramblerKey();

// CryptString: scramble true turns `text` into its scrambled form, false turns a
// scrambled form back. Texts and keys are byte strings (ANSI). An empty key means
// defaultScramblerKey(). Unscrambling a malformed text throws EConvertError.
std::string CryptString(std::string_view text, std::string_view key, bool scramble);

// A wide text scrambled with CryptString, and back. The bytes scrambled are the text
// in the ANSI code page when that holds every character, as older readers expect;
// otherwise a UTF-8 byte-order mark and the text in UTF-8, so that a connection
// string naming a path in any script survives. Unscrambling reads bytes behind the
// mark as UTF-8 and all others in the ANSI code page.
std::u16string ScrambleWide(std::u16string_view text, std::string_view key);
std::u16string UnscrambleWide(std::u16string_view scrambled, std::string_view key);

// The fixed-seed core of scrambling, for reproducible output.
std::string scrambleWithSeed(std::string_view text, std::string_view key, unsigned char seed);

}  // namespace qdx
