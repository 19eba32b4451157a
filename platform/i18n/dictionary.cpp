#include "platform/i18n/dictionary.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"

namespace qdx {

namespace {

constexpr char kMagic[8] = {'Q', 'D', 'X', 'M', 'L', 'D', '\r', '\n'};
constexpr std::uint32_t kVersion = 1;

[[noreturn]] void sourceError(int line, const std::string& what) {
  throw DictionaryError("dictionary source line " + std::to_string(line) + ": " + what);
}

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The four hexadecimal digits after the 'u' of an escape at text[i]; i moves to the
// last digit. The closing quote of the string is never a digit.
char32_t readHex4(std::string_view text, std::size_t& i, int line) {
  if (i + 4 >= text.size()) sourceError(line, "short \\u escape");
  char32_t value = 0;
  for (int k = 0; k < 4; ++k) {
    const char h = text[++i];
    value <<= 4;
    if (h >= '0' && h <= '9')
      value |= h - '0';
    else if (h >= 'a' && h <= 'f')
      value |= h - 'a' + 10;
    else if (h >= 'A' && h <= 'F')
      value |= h - 'A' + 10;
    else
      sourceError(line, "bad \\u escape");
  }
  return value;
}

// One quoted piece: "..." with escapes; returns its UTF-8 content.
std::string parseQuoted(std::string_view text, int line) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"')
    sourceError(line, "expected a quoted string");
  std::string out;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') sourceError(line, "unescaped quote inside a string");
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 2 >= text.size()) sourceError(line, "escape at the end of a string");
    const char e = text[++i];
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        char32_t value = readHex4(text, i, line);
        // A character beyond the first plane is written as its two UTF-16 halves.
        if (value >= 0xD800 && value <= 0xDBFF) {
          if (text.substr(i + 1, 2) != "\\u") sourceError(line, "unpaired surrogate in \\u escape");
          i += 2;
          const char32_t low = readHex4(text, i, line);
          if (low < 0xDC00 || low > 0xDFFF) sourceError(line, "unpaired surrogate in \\u escape");
          value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
        } else if (value >= 0xDC00 && value <= 0xDFFF) {
          sourceError(line, "unpaired surrogate in \\u escape");
        }
        appendUtf8(out, value);
        break;
      }
      default:
        sourceError(line, std::string("unknown escape \\") + e);
    }
  }
  return out;
}

std::string quote(std::u16string_view text) {
  std::string out = "\"";
  for (const char c : utf16ToUtf8(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
  std::uint32_t u32() {
    need(4);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<BYTE>(m_bytes[m_pos + i])) << (8 * i);
    m_pos += 4;
    return v;
  }
  std::string_view bytes(std::size_t n) {
    need(n);
    auto s = m_bytes.substr(m_pos, n);
    m_pos += n;
    return s;
  }
  bool atEnd() const { return m_pos == m_bytes.size(); }

 private:
  void need(std::size_t n) const {
    if (m_bytes.size() - m_pos < n) throw DictionaryError("corrupt dictionary: truncated");
  }
  std::string_view m_bytes;
  std::size_t m_pos = 0;
};

}  // namespace

DictionarySource parseDictionarySource(std::string_view text) {
  DictionarySource source;
  std::map<std::u16string, int> seen;
  enum class Field { None, Id, Str } field = Field::None;
  std::string id, str;
  int entryLine = 0;
  bool haveEntry = false;
  auto finish = [&] {
    if (!haveEntry) return;
    if (field != Field::Str) sourceError(entryLine, "msgid without msgstr");
    if (id.empty()) sourceError(entryLine, "empty msgid");
    std::u16string original = utf8ToUtf16(id);
    if (!seen.emplace(original, entryLine).second) sourceError(entryLine, "msgid given twice");
    if (!str.empty()) source.entries.push_back({std::move(original), utf8ToUtf16(str)});
    haveEntry = false;
    field = Field::None;
    id.clear();
    str.clear();
  };

  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNo;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '"') {
      if (field == Field::Id)
        id += parseQuoted(line, lineNo);
      else if (field == Field::Str)
        str += parseQuoted(line, lineNo);
      else
        sourceError(lineNo, "string outside an entry");
      continue;
    }
    const auto space = line.find_first_of(" \t");
    const std::string_view keyword = line.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));
    if (keyword == "language") {
      if (haveEntry || !source.entries.empty() || !seen.empty())
        sourceError(lineNo, "language must come before the first entry");
      DWORD value = 0;
      if (rest.empty()) sourceError(lineNo, "language without a number");
      for (const char c : rest) {
        if (c < '0' || c > '9') sourceError(lineNo, "language is not a number");
        value = value * 10 + static_cast<DWORD>(c - '0');
      }
      source.language = value;
    } else if (keyword == "msgid") {
      finish();
      haveEntry = true;
      entryLine = lineNo;
      field = Field::Id;
      id = parseQuoted(rest, lineNo);
    } else if (keyword == "msgstr") {
      if (field != Field::Id) sourceError(lineNo, "msgstr without msgid");
      field = Field::Str;
      str = parseQuoted(rest, lineNo);
    } else {
      sourceError(lineNo, "unknown keyword '" + std::string(keyword) + "'");
    }
  }
  finish();
  return source;
}

std::string formatDictionarySource(const DictionarySource& source) {
  std::string out = "language " + std::to_string(source.language) + "\n";
  for (const auto& entry : source.entries)
    out += "\nmsgid " + quote(entry.original) + "\nmsgstr " + quote(entry.translation) + "\n";
  return out;
}

std::string compileDictionary(const DictionarySource& source) {
  std::map<std::string, std::string> sorted;
  for (const auto& entry : source.entries) {
    if (entry.original.empty()) throw DictionaryError("empty original text");
    if (!sorted.emplace(utf16ToUtf8(entry.original), utf16ToUtf8(entry.translation)).second)
      throw DictionaryError("original text given twice: " + utf16ToUtf8(entry.original));
  }
  std::string out(kMagic, sizeof kMagic);
  putU32(out, kVersion);
  putU32(out, source.language);
  putU32(out, static_cast<std::uint32_t>(sorted.size()));
  for (const auto& [original, translation] : sorted) {
    putU32(out, static_cast<std::uint32_t>(original.size()));
    out += original;
    putU32(out, static_cast<std::uint32_t>(translation.size()));
    out += translation;
  }
  return out;
}

DictionarySource readCompiledDictionary(std::string_view bytes) {
  Reader in(bytes);
  if (in.bytes(sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
    throw DictionaryError("not a compiled dictionary");
  if (in.u32() != kVersion) throw DictionaryError("unsupported dictionary version");
  DictionarySource source;
  source.language = in.u32();
  const std::uint32_t count = in.u32();
  // Every entry takes at least 9 bytes; a count beyond that is a lie, not a reason
  // to reserve gigabytes.
  if (count > bytes.size() / 9) throw DictionaryError("corrupt dictionary: bad entry count");
  source.entries.reserve(count);
  std::string_view previous;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string_view original = in.bytes(in.u32());
    const std::string_view translation = in.bytes(in.u32());
    if (original.empty() || (i > 0 && !(previous < original)))
      throw DictionaryError("corrupt dictionary: entries out of order");
    previous = original;
    source.entries.push_back({utf8ToUtf16(original), utf8ToUtf16(translation)});
  }
  if (!in.atEnd()) throw DictionaryError("corrupt dictionary: trailing bytes");
  return source;
}

Dictionary::Dictionary(const DictionarySource& source) : m_language(source.language) {
  m_map.reserve(source.entries.size());
  for (const auto& entry : source.entries) m_map.emplace(entry.original, entry.translation);
}

Dictionary Dictionary::load(const std::string& utf8Path) {
  std::ifstream file(utf8Path, std::ios::binary);
  if (!file) throw DictionaryError("cannot open dictionary " + utf8Path);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw DictionaryError("cannot read dictionary " + utf8Path);
  return Dictionary(readCompiledDictionary(bytes));
}

const std::u16string* Dictionary::find(std::u16string_view original) const {
  auto it = m_map.find(std::u16string(original));
  return it == m_map.end() ? nullptr : &it->second;
}

std::string pseudoTranslate(std::string_view text, bool alternateCase, std::string_view prefix) {
  std::u16string wide = ansiToWide(text);
  if (alternateCase) {
    bool upper = true;
    for (auto& c : wide) {
      const char32_t u = toUpper(static_cast<char32_t>(c));
      const char32_t l = toLower(static_cast<char32_t>(c));
      if (u == l || u > 0xFFFF || l > 0xFFFF) continue;  // not a letter we can flip in place
      c = static_cast<char16_t>(upper ? u : l);
      upper = !upper;
    }
  } else {
    wide = toUpper(wide);
  }
  if (!prefix.empty()) wide = ansiToWide(prefix) + toUpper(wide);
  return wideToAnsi(wide);
}

}  // namespace qdx
