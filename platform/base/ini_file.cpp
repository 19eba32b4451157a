#include "platform/base/ini_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/collation.h"
#include "platform/base/convert.h"
#include "platform/base/unicode.h"

namespace qdx {
namespace {

struct Entry {
  WideString key;
  WideString value;
};

struct Section {
  WideString name;
  std::vector<Entry> entries;
};

WideString decodeFile(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    WideString text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    return utf8ToUtf16(std::string_view(bytes).substr(3));
  }
  return ansiToWide(bytes);
}

WideStringView trim(WideStringView text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool sameName(WideStringView a, WideStringView b) {
  return a.size() == b.size() && toUpper(a, "en_US") == toUpper(b, "en_US");
}

std::vector<Section> parse(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const WideString text = decodeFile(bytes);
  std::vector<Section> sections;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", at);
    if (end == WideString::npos) end = text.size();
    const WideStringView line = trim(WideStringView(text).substr(at, end - at));
    at = end + ((end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n') ? 2 : 1);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      const std::size_t close = line.find(u']');
      sections.push_back(
          {WideString(trim(
               line.substr(1, close == WideStringView::npos ? WideStringView::npos : close - 1))),
           {}});
      continue;
    }
    if (sections.empty()) continue;  // lines before the first section belong to none
    const std::size_t equals = line.find(u'=');
    Entry entry;
    entry.key = WideString(trim(line.substr(0, equals)));
    if (equals != WideStringView::npos) entry.value = WideString(trim(line.substr(equals + 1)));
    sections.back().entries.push_back(std::move(entry));
  }
  return sections;
}

const Section* findSection(const std::vector<Section>& sections, WideStringView name) {
  for (const Section& s : sections) {
    if (sameName(s.name, name)) return &s;
  }
  return nullptr;
}

// Copies a list of names as the platform does: each zero-terminated, then a final
// zero; when it does not fit, cut and closed with two zeros, answering size - 2.
DWORD copyList(const std::vector<WideString>& names, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  DWORD used = 0;
  for (const WideString& name : names) {
    for (char16_t c : name) {
      if (used + 2 >= size) {
        buffer[size - 2] = 0;
        buffer[size - 1] = 0;
        return size - 2;
      }
      buffer[used++] = c;
    }
    if (used + 2 >= size) {
      buffer[size - 2] = 0;
      buffer[size - 1] = 0;
      return size - 2;
    }
    buffer[used++] = 0;
  }
  buffer[used] = 0;
  return used;
}

DWORD copyValue(WideStringView value, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  const DWORD count = std::min<DWORD>(static_cast<DWORD>(value.size()), size - 1);
  std::copy_n(value.data(), count, buffer);
  buffer[count] = 0;
  return count;
}

WideString unquote(WideStringView value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return WideString(value);
}

// Adds name unless a name equal ignoring case is already listed.
void addUnique(std::vector<WideString>& names, std::set<WideString>& seen, const WideString& name) {
  if (seen.insert(toUpper(name, "en_US")).second) names.push_back(name);
}

// The whole answer, before any buffer cuts it: a value, or a list of names.
struct Answer {
  bool list = false;
  std::vector<WideString> names;
  WideString value;
};

Answer answerFor(const WideString* section, const WideString* key, WideStringView defaultValue,
                 const std::string& path) {
  const std::vector<Section> sections = parse(path);
  Answer answer;
  std::set<WideString> seen;
  if (!section) {
    answer.list = true;
    for (const Section& s : sections) addUnique(answer.names, seen, s.name);
    return answer;
  }
  const Section* found = findSection(sections, *section);
  if (!key) {
    answer.list = true;
    if (found) {
      for (const Entry& e : found->entries) addUnique(answer.names, seen, e.key);
    }
    return answer;
  }
  if (found) {
    for (const Entry& e : found->entries) {
      if (sameName(e.key, *key)) {
        answer.value = unquote(e.value);
        return answer;
      }
    }
  }
  WideStringView fallback = defaultValue;
  while (!fallback.empty() && fallback.back() == u' ') fallback.remove_suffix(1);
  answer.value = WideString(fallback);
  return answer;
}

// A list as one text: each name followed by a zero (the final zero not included).
WideString joined(const std::vector<WideString>& names) {
  WideString text;
  for (const WideString& name : names) {
    text += name;
    text += u'\0';
  }
  return text;
}

WideString readProfile(const WideString* section, const WideString* key,
                       WideStringView defaultValue, const std::string& path) {
  const Answer answer = answerFor(section, key, defaultValue, path);
  return answer.list ? joined(answer.names) : answer.value;
}

std::vector<std::string> splitList(const WideString& list) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < list.size() && list[at] != 0) {
    const std::size_t end = list.find(u'\0', at);
    names.push_back(wideToAnsi(WideStringView(list).substr(at, end - at)));
    at = end + 1;
  }
  return names;
}

}  // namespace
}  // namespace qdx

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName) {
  if (!fileName) return 0;
  const qdx::WideString s = section ? qdx::WideString(section) : qdx::WideString();
  const qdx::WideString k = key ? qdx::WideString(key) : qdx::WideString();
  const qdx::Answer answer =
      qdx::answerFor(section ? &s : nullptr, key ? &k : nullptr,
                     defaultValue ? qdx::WideStringView(defaultValue) : qdx::WideStringView(),
                     qdx::utf16ToUtf8(fileName));
  return answer.list ? qdx::copyList(answer.names, buffer, size)
                     : qdx::copyValue(answer.value, buffer, size);
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  if (!fileName) return 0;
  const qdx::WideString s = section ? qdx::ansiToWide(section) : qdx::WideString();
  const qdx::WideString k = key ? qdx::ansiToWide(key) : qdx::WideString();
  const qdx::WideString d = defaultValue ? qdx::ansiToWide(defaultValue) : qdx::WideString();
  const qdx::WideString answer =
      qdx::readProfile(section ? &s : nullptr, key ? &k : nullptr, d, qdx::ansiToUtf8(fileName));
  // Convert the whole answer, then cut it by the platform's rules in bytes.
  const std::string bytes = qdx::wideToAnsi(answer);
  if (!buffer || size == 0) return 0;
  const bool list = !section || !key;
  if (list) {
    if (size == 1) {
      buffer[0] = 0;
      return 0;
    }
    // bytes holds the names each closed by a zero; the final zero is added here.
    if (bytes.size() + 2 <= size) {
      std::copy(bytes.begin(), bytes.end(), buffer);
      buffer[bytes.size()] = 0;
      return static_cast<DWORD>(bytes.size());
    }
    std::copy_n(bytes.begin(), size - 2, buffer);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
  }
  const DWORD count = std::min<DWORD>(static_cast<DWORD>(bytes.size()), size - 1);
  std::copy_n(bytes.begin(), count, buffer);
  buffer[count] = 0;
  return count;
}

namespace qdx {

TIniFile::TIniFile(std::string fileName) : m_fileName(std::move(fileName)) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident,
                                 std::string_view defaultValue) const {
  const WideString s = ansiToWide(section);
  const WideString k = ansiToWide(ident);
  return wideToAnsi(readProfile(&s, &k, ansiToWide(defaultValue), ansiToUtf8(m_fileName)));
}

int TIniFile::ReadInteger(std::string_view section, std::string_view ident,
                          int defaultValue) const {
  int value = 0;
  return TryStrToInt(ReadString(section, ident, ""), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::ReadSection(std::string_view section, TStringList& strings) const {
  strings.clear();
  const WideString s = ansiToWide(section);
  strings = splitList(readProfile(&s, nullptr, {}, ansiToUtf8(m_fileName)));
}

void TIniFile::ReadSections(TStringList& strings) const {
  strings = splitList(readProfile(nullptr, nullptr, {}, ansiToUtf8(m_fileName)));
}

void TIniFile::ReadSectionValues(std::string_view section, TStringList& strings) const {
  TStringList keys;
  ReadSection(section, keys);
  strings.clear();
  for (const std::string& key : keys) strings.push_back(key + "=" + ReadString(section, key, ""));
}

bool TIniFile::SectionExists(std::string_view section) const {
  TStringList keys;
  ReadSection(section, keys);
  return !keys.empty();
}

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  TStringList keys;
  ReadSection(section, keys);
  return std::any_of(keys.begin(), keys.end(),
                     [&](const std::string& key) { return AnsiCompareText(key, ident) == 0; });
}

}  // namespace qdx
