// Run-time translation dictionaries: the text source form that translators edit and
// the compiled form the libraries load ("Quendrel.mld"), plus the pseudo-translation
// used to test that every text goes through translation. Plain values, any thread.
//
// Source form (UTF-8 text, one entry per "msgid"/"msgstr" pair, '#' starts a comment):
//
//   # German texts of the mail merge
//   language 1031
//   msgid "Close"
//   msgstr "Schlie\u00dfen"        (the character itself may be written too)
//
//   Strings are double-quoted with the escapes \" \\ \n \r \t and \uXXXX; a string may
//   continue on following lines as further quoted pieces, which are joined. "language"
//   (a decimal language id, optional, default 0) comes before the first entry. An
//   empty msgstr means "not translated yet" and is left out of the compiled form. A
//   msgid given twice is an error.
//
// Compiled form (little-endian):
//
//   offset 0   8 bytes   "QDXMLD\r\n"           magic
//          8   u32       1                      format version
//         12   u32       language id
//         16   u32       n, the number of entries
//         20   n times:  u32 length, the original in UTF-8;
//                        u32 length, the translation in UTF-8
//
//   Entries are sorted by their original's bytes, originals are unique and not empty;
//   nothing follows the last entry. Any other content is a corrupt dictionary.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

class DictionaryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DictionaryEntry {
  std::u16string original;
  std::u16string translation;
};

struct DictionarySource {
  DWORD language = 0;
  std::vector<DictionaryEntry> entries;
};

// Parses the source form; DictionaryError names the line of the first fault.
DictionarySource parseDictionarySource(std::string_view utf8Text);
// Writes the source form (for turning a compiled dictionary back into text).
std::string formatDictionarySource(const DictionarySource& source);

// The compiled form of a source and back; DictionaryError for a corrupt file.
std::string compileDictionary(const DictionarySource& source);
DictionarySource readCompiledDictionary(std::string_view bytes);

// A loaded dictionary: original text to translation.
class Dictionary {
 public:
  Dictionary() = default;
  explicit Dictionary(const DictionarySource& source);
  // Reads a compiled file; DictionaryError when it cannot be read or is corrupt.
  static Dictionary load(const std::string& utf8Path);

  DWORD language() const { return m_language; }
  std::size_t size() const { return m_map.size(); }
  // The translation, or null when the text has none.
  const std::u16string* find(std::u16string_view original) const;

 private:
  DWORD m_language = 0;
  std::unordered_map<std::u16string, std::u16string> m_map;
};

// The pseudo-translation of a test dictionary: every letter upper-cased, or with
// alternateCase letters alternately upper and lower case (first upper); then, when
// prefix is not empty, the text upper-cased with prefix put before it. Byte texts
// of the ANSI code page.
std::string pseudoTranslate(std::string_view text, bool alternateCase, std::string_view prefix);

}  // namespace qdx
