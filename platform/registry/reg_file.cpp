#include "platform/registry/reg_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/registry/hive.h"

namespace qdx {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

struct RootName {
  std::u16string_view shortName;
  std::u16string_view longName;
  HKEY root;
};

const RootName* roots() {
  static const RootName table[] = {
      {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
  };
  return table;
}

bool sameName(std::u16string_view a, std::u16string_view b) {
  return registry::foldName(a) == registry::foldName(b);
}

std::string hexByte(BYTE b) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", b);
  return text;
}

std::string quoteText(std::u16string_view text) {
  std::string out = "\"";
  for (char c : utf16ToUtf8(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// "hex:" or "hex(N):" then the bytes, wrapped as the platform's editor wraps them.
std::string hexData(const std::string& prefix, const std::vector<BYTE>& data) {
  std::string out = prefix;
  std::size_t column = prefix.size();
  for (std::size_t i = 0; i < data.size(); ++i) {
    out += hexByte(data[i]);
    column += 2;
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
      if (column > 76) {
        out += "\\\r\n  ";
        column = 2;
      }
    }
  }
  return out;
}

std::string valueLine(const std::u16string& name, const RegValue& value) {
  std::string line = name.empty() ? "@=" : quoteText(name) + "=";
  // A quoted text must stay on its line: texts with line breaks go as hex(1) bytes.
  if (value.type == REG_SZ && encodeString(decodeString(value.data)) == value.data &&
      decodeString(value.data).find_first_of(u"\r\n") == std::u16string::npos)
    return line + quoteText(decodeString(value.data));
  if (value.type == REG_DWORD && value.data.size() == 4) {
    char text[16];
    const auto& d = value.data;
    std::snprintf(text, sizeof text, "dword:%08x",
                  static_cast<unsigned>(d[0] | (d[1] << 8) | (d[2] << 16) |
                                        (static_cast<DWORD>(d[3]) << 24)));
    return line + text;
  }
  if (value.type == REG_BINARY) return line + hexData("hex:", value.data);
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
  return line + hexData(prefix, value.data);
}

// The values of one key as lines of the file.
void exportValues(const RegKey& key, const std::u16string& fullName, std::string& out) {
  out += "\r\n[" + utf16ToUtf8(fullName) + "]\r\n";
  for (const std::u16string& name : key.valueNames())
    if (auto value = key.queryValue(name)) out += valueLine(name, *value) + "\r\n";
}

// The number of levels the key lies below its hive's root (the classes view two lower).
std::size_t hiveDepth(const RegistryPath& key) {
  std::size_t depth = key.root == HKEY_CLASSES_ROOT ? 2 : 0;
  if (!key.subKey.empty()) depth += 1 + std::count(key.subKey.begin(), key.subKey.end(), u'\\');
  return depth;
}

// One change of an import, collected before any is applied.
struct Change {
  enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
  int line;
  RegistryPath key;
  std::u16string name;
  RegValue value;
};

// Why a key name cannot be stored, or nothing.
std::optional<std::string> keyNameFault(const RegistryPath& key) {
  if (key.subKey.find(u'\0') != std::u16string::npos)
    return "a key name must not hold a NUL character";
  if (hiveDepth(key) > kMaxKeyDepth)
    return "the key lies " + std::to_string(hiveDepth(key)) + " levels deep; keys go at most " +
           std::to_string(kMaxKeyDepth) + " levels deep";
  std::u16string_view rest = key.subKey;
  while (!rest.empty()) {
    const std::size_t slash = std::min(rest.find(u'\\'), rest.size());
    if (slash == 0) return "a key name must not be empty";
    if (slash > kMaxKeyNameLength)
      return "a key name is longer than " + std::to_string(kMaxKeyNameLength) + " characters";
    rest.remove_prefix(std::min(slash + 1, rest.size()));
  }
  return std::nullopt;
}

std::optional<std::vector<BYTE>> parseHexBytes(std::string_view text) {
  std::vector<BYTE> bytes;
  std::string digits;
  auto flush = [&]() -> bool {
    if (digits.empty()) return true;
    if (digits.size() > 2) return false;
    bytes.push_back(static_cast<BYTE>(std::stoul(digits, nullptr, 16)));
    digits.clear();
    return true;
  };
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else if (c == ',') {
      if (digits.empty() || !flush()) return std::nullopt;
    } else if (c != ' ' && c != '\t') {
      return std::nullopt;
    }
  }
  if (!flush()) return std::nullopt;
  return bytes;
}

// A quoted text at text[pos] with \\ and \" escapes; pos moves past the closing quote.
std::optional<std::string> parseQuoted(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\' && pos + 1 < text.size())
      out += text[++pos];
    else
      out += c;
  }
  return std::nullopt;
}

// A piece of the file for an error message.
std::string printableName(const std::string& text) {
  return utf16ToUtf8(escapeControlCharacters(utf8ToUtf16(text), ControlEscape::Hex));
}

std::string trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r')) --e;
  return std::string(text.substr(b, e - b));
}

std::optional<RegValue> parseData(std::string_view data) {
  if (!data.empty() && data.front() == '"') {
    std::size_t pos = 0;
    auto text = parseQuoted(data, pos);
    if (!text || !trim(data.substr(pos)).empty()) return std::nullopt;
    return RegValue{REG_SZ, encodeString(utf8ToUtf16(*text))};
  }
  if (data.rfind("dword:", 0) == 0) {
    const std::string digits = trim(data.substr(6));
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return std::nullopt;
    return RegValue{REG_DWORD, encodeDword(static_cast<DWORD>(std::stoul(digits, nullptr, 16)))};
  }
  DWORD type = REG_BINARY;
  std::size_t colon = 0;
  if (data.rfind("hex:", 0) == 0) {
    colon = 3;
  } else if (data.rfind("hex(", 0) == 0) {
    const std::size_t close = data.find("):");
    if (close == std::string_view::npos || close == 4) return std::nullopt;
    const std::string digits(data.substr(4, close - 4));
    if (digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return std::nullopt;
    type = static_cast<DWORD>(std::stoul(digits, nullptr, 16));
    colon = close + 1;
  } else {
    return std::nullopt;
  }
  auto bytes = parseHexBytes(data.substr(colon + 1));
  if (!bytes) return std::nullopt;
  return RegValue{type, std::move(*bytes)};
}

std::vector<std::string> logicalLines(std::string_view text, std::vector<int>& numbers) {
  std::vector<std::string> lines;
  int number = 0;
  std::size_t pos = 0;
  bool continuing = false;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trim(text.substr(pos, end - pos));
    ++number;
    if (continuing) {
      lines.back() += line;
    } else {
      lines.push_back(line);
      numbers.push_back(number);
    }
    // Hex data goes on over several lines, each but the last ending in a backslash; a
    // key line or a comment (which may well end in a folder's backslash) never does.
    continuing = !lines.back().empty() && lines.back().back() == '\\' &&
                 lines.back().front() != '[' && lines.back().front() != ';';
    if (continuing) lines.back().pop_back();
    if (end == text.size()) break;
    pos = end + 1;
  }
  return lines;
}

std::vector<Change> parseRegText(std::string_view text) {
  std::string converted;
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
      static_cast<unsigned char>(text[1]) == 0xFE) {
    std::u16string units((text.size() - 2) / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(static_cast<unsigned char>(text[2 + 2 * i]) |
                                       (static_cast<unsigned char>(text[3 + 2 * i]) << 8));
    converted = utf16ToUtf8(units);
    text = converted;
  } else if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    text.remove_prefix(3);
  }
  std::vector<int> numbers;
  const std::vector<std::string> lines = logicalLines(text, numbers);
  std::vector<Change> changes;
  std::optional<RegistryPath> current;
  bool header = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int number = numbers[i];
    if (line.empty() || line.front() == ';') continue;
    if (!header) {
      if (line != kHeader)
        throw RegFileError(number, "the file does not begin with \"" + std::string(kHeader) + "\"");
      header = true;
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') throw RegFileError(number, "a key line must end with ']'");
      const bool remove = line.size() > 1 && line[1] == '-';
      const std::string name = line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2));
      auto path = parseRegistryPath(utf8ToUtf16(name));
      if (!path) throw RegFileError(number, "invalid key name \"" + printableName(name) + "\"");
      if (auto fault = keyNameFault(*path)) throw RegFileError(number, *fault);
      if (remove) {
        if (path->subKey.empty()) throw RegFileError(number, "a root key cannot be deleted");
        changes.push_back({Change::DeleteKey, number, *path, {}, {}});
        current.reset();
      } else {
        changes.push_back({Change::CreateKey, number, *path, {}, {}});
        current = *path;
      }
      continue;
    }
    std::u16string name;
    std::size_t pos = 0;
    if (line.front() == '@') {
      pos = 1;
    } else {
      auto quotedName = parseQuoted(line, pos);
      if (!quotedName)
        throw RegFileError(number, "a value line must begin with a quoted name or @");
      name = utf8ToUtf16(*quotedName);
      if (name.find(u'\0') != std::u16string::npos)
        throw RegFileError(number, "a value name must not hold a NUL character");
    }
    const std::string rest = trim(std::string_view(line).substr(pos));
    if (rest.empty() || rest.front() != '=')
      throw RegFileError(number, "'=' expected after the value name");
    if (!current) throw RegFileError(number, "a value comes before any key");
    const std::string data = trim(std::string_view(rest).substr(1));
    if (data == "-") {
      changes.push_back({Change::DeleteValue, number, *current, name, {}});
      continue;
    }
    auto value = parseData(data);
    if (!value) throw RegFileError(number, "invalid value data \"" + printableName(data) + "\"");
    changes.push_back({Change::SetValue, number, *current, name, std::move(*value)});
  }
  if (!header) throw RegFileError(1, "the file is empty");
  return changes;
}

// The change as an error names it: "key HKEY_...\X, value "Y"".
std::string describeChange(const Change& change) {
  std::string text =
      "key " + utf16ToUtf8(escapeControlCharacters(change.key.text(), ControlEscape::Hex));
  if (change.kind == Change::SetValue || change.kind == Change::DeleteValue)
    text += change.name.empty()
                ? ", the default value"
                : ", value \"" +
                      utf16ToUtf8(escapeControlCharacters(change.name, ControlEscape::Hex)) + "\"";
  return text;
}

// An error text inside a sentence of the caller's.
std::string withoutFullStop(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Status of one change; ERROR_SUCCESS when applied.
LSTATUS apply(const Change& change) {
  constexpr LSTATUS kOk = ERROR_SUCCESS;
  RegKey key;
  switch (change.kind) {
    case Change::CreateKey:
      return key.create(change.key.root, change.key.subKey, KEY_CREATE_SUB_KEY);
    case Change::DeleteKey: {
      const LSTATUS st = RegDeleteTreeW(change.key.root, change.key.subKey.c_str());
      return st == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND) ? kOk : st;
    }
    case Change::SetValue:
      if (const LSTATUS st = key.open(change.key.root, change.key.subKey, KEY_SET_VALUE); st != kOk)
        return st;
      return RegSetValueExW(key.handle(), change.name.c_str(), 0, change.value.type,
                            change.value.data.data(), static_cast<DWORD>(change.value.data.size()));
    case Change::DeleteValue: {
      if (const LSTATUS st = key.open(change.key.root, change.key.subKey, KEY_SET_VALUE); st != kOk)
        return st;
      const LSTATUS st = RegDeleteValueW(key.handle(), change.name.c_str());
      return st == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND) ? kOk : st;
    }
  }
  return ERROR_INVALID_PARAMETER;
}

}  // namespace

RegFileError::RegFileError(int line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), m_line(line) {}

std::optional<RegistryPath> parseRegistryPath(std::u16string_view text) {
  std::u16string_view rootPart = text.substr(0, text.find(u'\\'));
  std::u16string_view rest =
      rootPart.size() < text.size() ? text.substr(rootPart.size() + 1) : std::u16string_view();
  while (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);
  if (!rest.empty() && rest.front() == u'\\') return std::nullopt;
  for (int i = 0; i < 3; ++i) {
    const RootName& r = roots()[i];
    if (sameName(rootPart, r.shortName) || sameName(rootPart, r.longName))
      return RegistryPath{r.root, std::u16string(r.longName), std::u16string(rest)};
  }
  return std::nullopt;
}

void walkRegistryTree(
    const RegistryPath& top,
    const std::function<void(const RegKey& key, const std::u16string& fullName)>& visit) {
  struct Level {
    RegKey key;
    std::u16string fullName;
    std::vector<std::u16string> children;
    std::size_t next = 0;
  };
  const auto cannotOpen = [](LSTATUS st, const std::u16string& fullName) {
    return RegistryError(st, "Cannot open " + utf16ToUtf8(fullName) + ": " + registryErrorText(st));
  };
  std::vector<Level> stack;
  {
    RegKey key;
    if (const LSTATUS st = key.open(top.root, top.subKey, KEY_READ); st != ERROR_SUCCESS)
      throw cannotOpen(st, top.text());
    visit(key, top.text());
    auto children = key.subKeyNames();
    stack.push_back({std::move(key), top.text(), std::move(children)});
  }
  const std::size_t topDepth = hiveDepth(top);
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.children.size()) {
      stack.pop_back();
      continue;
    }
    const std::u16string& child = level.children[level.next++];
    std::u16string fullName = level.fullName + u"\\" + child;
    if (topDepth + stack.size() > kMaxKeyDepth)
      throw RegistryError(ERROR_INVALID_PARAMETER,
                          "Cannot open " + utf16ToUtf8(fullName) + ": keys go at most " +
                              std::to_string(kMaxKeyDepth) + " levels deep");
    RegKey key;
    const LSTATUS st = key.open(level.key.handle(), child, KEY_READ);
    if (st == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)) continue;  // deleted since it was listed
    if (st != ERROR_SUCCESS) throw cannotOpen(st, fullName);
    visit(key, fullName);
    auto children = key.subKeyNames();
    stack.push_back({std::move(key), std::move(fullName), std::move(children)});
  }
}

std::string exportRegistryText(const RegistryPath& key) {
  std::string out = std::string(kHeader) + "\r\n";
  walkRegistryTree(key, [&](const RegKey& each, const std::u16string& fullName) {
    exportValues(each, fullName, out);
  });
  out += "\r\n";
  return out;
}

void importRegistryText(std::string_view text) {
  const std::vector<Change> changes = parseRegText(text);
  // One batch per hive, the machine's taken first as everywhere else; a refusal undoes both.
  registry::Hive::Batch machine(registry::machineHive());
  registry::Hive::Batch user(registry::userHive());
  for (const Change& change : changes)
    if (const LSTATUS st = apply(change); st != ERROR_SUCCESS)
      throw RegFileError(change.line,
                         describeChange(change) + ": " + withoutFullStop(registryErrorText(st)));
  try {
    machine.commit();
  } catch (const registry::HiveError& e) {
    throw RegistryError(e.status, "Nothing was imported: " + registryErrorText(e.status));
  }
  try {
    user.commit();
  } catch (const registry::HiveError& e) {
    throw RegistryError(e.status,
                        "The changes to HKEY_LOCAL_MACHINE were saved, those to HKEY_CURRENT_USER "
                        "were not: " +
                            registryErrorText(e.status));
  }
}

std::u16string valueTypeName(DWORD type) {
  switch (type) {
    case REG_NONE:
      return u"REG_NONE";
    case REG_SZ:
      return u"REG_SZ";
    case REG_EXPAND_SZ:
      return u"REG_EXPAND_SZ";
    case REG_BINARY:
      return u"REG_BINARY";
    case REG_DWORD:
      return u"REG_DWORD";
    case REG_DWORD_BIG_ENDIAN:
      return u"REG_DWORD_BIG_ENDIAN";
    case REG_LINK:
      return u"REG_LINK";
    case REG_MULTI_SZ:
      return u"REG_MULTI_SZ";
    case REG_QWORD:
      return u"REG_QWORD";
    default:
      return u"REG_UNKNOWN";
  }
}

std::optional<DWORD> parseValueTypeName(std::u16string_view name) {
  for (DWORD type :
       {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD})
    if (sameName(name, valueTypeName(type))) return type;
  return std::nullopt;
}

std::u16string formatValueData(const RegValue& value) {
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return decodeString(value.data);
    case REG_MULTI_SZ: {
      std::u16string out;
      for (const auto& text : decodeMultiString(value.data))
        out += (out.empty() ? u"" : u"\\0") + text;
      return out;
    }
    case REG_DWORD:
    case REG_QWORD:
      if (value.data.size() == 4 || value.data.size() == 8) {
        unsigned long long n = 0;
        for (std::size_t i = value.data.size(); i-- > 0;) n = (n << 8) | value.data[i];
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", n);
        return utf8ToUtf16(text);
      }
      [[fallthrough]];
    default: {
      std::string hex;
      for (BYTE b : value.data) {
        char text[3];
        std::snprintf(text, sizeof text, "%02X", b);
        hex += text;
      }
      return utf8ToUtf16(hex);
    }
  }
}

}  // namespace qdx
