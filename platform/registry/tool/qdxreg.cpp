// qdxreg: reads and changes the registry from the command line, as the platform's reg
// tool does: query, add, delete, export, import.
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/unicode.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"

namespace {

using qdx::RegistryPath;
using qdx::RegKey;
using qdx::RegValue;
using qdx::utf16ToUtf8;
using qdx::utf8ToUtf16;

constexpr const char* kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.";
constexpr const char* kDone = "The operation completed successfully.";

constexpr const char* kUsage = R"(Usage:
  qdxreg query KEY [/v NAME | /ve] [/s]
  qdxreg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
  qdxreg delete KEY [/v NAME | /ve | /va] [/f]
  qdxreg export KEY FILE [/y]
  qdxreg import FILE

  KEY    ROOT\Subkey, ROOT being HKLM, HKCU, HKCR or HKEY_LOCAL_MACHINE,
         HKEY_CURRENT_USER, HKEY_CLASSES_ROOT
  TYPE   REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,
         REG_BINARY, REG_NONE
  DATA   numbers in decimal or 0x hex; REG_BINARY as hex digits;
         REG_MULTI_SZ texts separated by \0
  /f     no confirmation; /y overwrite FILE without asking; /s include all subkeys
)";

// Thrown for a wrong command line; the message goes to standard error, exit 1.
struct UsageError {
  std::string message;
};

struct Options {
  std::vector<std::string> positional;
  std::optional<std::string> valueName;  // /v
  bool defaultValue = false;             // /ve
  bool allValues = false;                // /va
  bool recurse = false;                  // /s
  bool force = false;                    // /f
  bool overwrite = false;                // /y
  std::optional<std::string> type;       // /t
  std::optional<std::string> data;       // /d
};

bool isSwitch(const std::string& arg, const char* name) {
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return false;
  return strcasecmp(arg.c_str() + 1, name) == 0;
}

Options parseOptions(int argc, char** argv, int first) {
  Options o;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&](const char* what) -> std::string {
      if (i + 1 >= argc) throw UsageError{std::string("ERROR: ") + what + " needs a value."};
      return argv[++i];
    };
    if (isSwitch(arg, "v")) {
      if (o.valueName) throw UsageError{"ERROR: /v is given twice."};
      o.valueName = next("/v");
    } else if (isSwitch(arg, "ve")) {
      o.defaultValue = true;
    } else if (isSwitch(arg, "va")) {
      o.allValues = true;
    } else if (isSwitch(arg, "s")) {
      o.recurse = true;
    } else if (isSwitch(arg, "f")) {
      o.force = true;
    } else if (isSwitch(arg, "y")) {
      o.overwrite = true;
    } else if (isSwitch(arg, "t")) {
      o.type = next("/t");
    } else if (isSwitch(arg, "d")) {
      o.data = next("/d");
    } else if (arg.size() > 1 && arg[0] == '/' && arg.find('/', 1) == std::string::npos &&
               arg.size() <= 3) {
      throw UsageError{"ERROR: Invalid option " + arg + "."};
    } else {
      o.positional.push_back(arg);
    }
  }
  if ((o.valueName ? 1 : 0) + (o.defaultValue ? 1 : 0) + (o.allValues ? 1 : 0) > 1)
    throw UsageError{"ERROR: /v, /ve and /va exclude each other."};
  return o;
}

void expectPositional(const Options& o, std::size_t count, const char* what) {
  if (o.positional.size() != count)
    throw UsageError{std::string("ERROR: Invalid syntax. Expected ") + what + "."};
}

RegistryPath keyArgument(const std::string& text) {
  auto path = qdx::parseRegistryPath(utf8ToUtf16(text));
  if (!path)
    throw UsageError{"ERROR: Invalid key name \"" + text +
                     "\". Use HKLM, HKCU or HKCR and a subkey."};
  return *path;
}

bool confirm(const std::string& question) {
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return strcasecmp(answer.c_str(), "y") == 0 || strcasecmp(answer.c_str(), "yes") == 0;
}

int fail(LSTATUS status) {
  if (status == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)) {
    std::cerr << kNotFound << "\n";
  } else {
    std::cerr << "ERROR: " << qdx::registryErrorText(status) << "\n";
  }
  return 1;
}

// Names and data as the terminal shows them: control characters escaped.
std::string shown(std::u16string_view text) {
  return utf16ToUtf8(qdx::escapeControlCharacters(text, qdx::ControlEscape::Hex));
}

std::string valueName(const std::u16string& name) {
  return name.empty() ? "(Default)" : shown(name);
}

void printValue(const std::u16string& name, const RegValue& value) {
  std::cout << "    " << valueName(name) << "    " << utf16ToUtf8(qdx::valueTypeName(value.type))
            << "    " << shown(qdx::formatValueData(value)) << "\n";
}

// Prints one key's values, or the one value asked for; without recurse, the names of its
// subkeys follow. Returns the number of values that matched when only one is asked.
int printKey(const RegKey& key, const std::u16string& fullName, const Options& o,
             const std::optional<std::u16string>& only) {
  int matches = 0;
  if (only) {
    if (auto value = key.queryValue(*only)) {
      ++matches;
      std::cout << "\n" << shown(fullName) << "\n";
      printValue(*only, *value);
    } else if (only->empty() && !o.recurse) {
      std::cout << "\n" << shown(fullName) << "\n    (Default)    REG_SZ    (value not set)\n";
      ++matches;
    }
  } else {
    std::cout << "\n" << shown(fullName) << "\n";
    for (const std::u16string& name : key.valueNames())
      if (auto value = key.queryValue(name)) printValue(name, *value);
  }
  if (!o.recurse && !only) {
    const auto children = key.subKeyNames();
    if (!children.empty()) {
      std::cout << "\n";
      for (const auto& child : children) std::cout << shown(fullName + u"\\" + child) << "\n";
    }
  }
  return matches;
}

int query(const Options& o) {
  expectPositional(o, 1, "qdxreg query KEY [/v NAME | /ve] [/s]");
  if (o.allValues || o.type || o.data || o.force)
    throw UsageError{"ERROR: Invalid option for query."};
  const RegistryPath path = keyArgument(o.positional[0]);
  RegKey key;
  if (const LSTATUS st = key.open(path.root, path.subKey, KEY_READ); st != 0) return fail(st);
  std::optional<std::u16string> only;
  if (o.valueName) only = utf8ToUtf16(*o.valueName);
  if (o.defaultValue) only = u"";
  if (only && !o.recurse && !o.defaultValue && !key.valueExists(*only))
    return fail(ERROR_FILE_NOT_FOUND);
  int matches = 0;
  if (o.recurse) {
    key.close();
    qdx::walkRegistryTree(path, [&](const RegKey& each, const std::u16string& fullName) {
      matches += printKey(each, fullName, o, only);
    });
  } else {
    matches = printKey(key, path.text(), o, only);
  }
  if (only && o.recurse) {
    std::cout << "End of search: " << matches << " match(es) found.\n";
    if (matches == 0) return 1;
  }
  std::cout << "\n";
  return 0;
}

std::vector<BYTE> parseBinary(const std::string& text) {
  if (text.size() % 2 != 0)
    throw UsageError{"ERROR: REG_BINARY data needs an even number of hex digits."};
  std::vector<BYTE> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const std::string pair = text.substr(i, 2);
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw UsageError{"ERROR: REG_BINARY data must be hex digits."};
    bytes.push_back(static_cast<BYTE>(std::stoul(pair, nullptr, 16)));
  }
  return bytes;
}

unsigned long long parseNumber(const std::string& text, unsigned long long max, const char* type) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos)
    throw UsageError{std::string("ERROR: Invalid ") + type + " data \"" + text + "\"."};
  try {
    const unsigned long long n = std::stoull(digits, nullptr, hex ? 16 : 10);
    if (n <= max) return n;
  } catch (const std::out_of_range&) {
  }
  throw UsageError{std::string("ERROR: ") + type + " data \"" + text + "\" is out of range."};
}

RegValue valueFromArguments(const Options& o) {
  DWORD type = REG_SZ;
  if (o.type) {
    auto parsed = qdx::parseValueTypeName(utf8ToUtf16(*o.type));
    if (!parsed) throw UsageError{"ERROR: Invalid type \"" + *o.type + "\"."};
    type = *parsed;
  }
  const std::string data = o.data.value_or("");
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return RegValue{type, qdx::encodeString(utf8ToUtf16(data))};
    case REG_DWORD:
      return RegValue{type, qdx::encodeDword(static_cast<DWORD>(parseNumber(
                                data.empty() ? "0" : data, 0xFFFFFFFFull, "REG_DWORD")))};
    case REG_QWORD: {
      unsigned long long n = parseNumber(data.empty() ? "0" : data, ~0ull, "REG_QWORD");
      std::vector<BYTE> bytes(8);
      for (auto& b : bytes) b = static_cast<BYTE>(n & 0xFF), n >>= 8;
      return RegValue{type, bytes};
    }
    case REG_MULTI_SZ: {
      std::vector<std::u16string> texts;
      std::size_t start = 0;
      while (!data.empty()) {
        const std::size_t sep = data.find("\\0", start);
        texts.push_back(utf8ToUtf16(
            data.substr(start, sep == std::string::npos ? std::string::npos : sep - start)));
        if (sep == std::string::npos) break;
        start = sep + 2;
      }
      return RegValue{type, qdx::encodeMultiString(texts)};
    }
    default:
      return RegValue{type, parseBinary(data)};
  }
}

int add(const Options& o) {
  expectPositional(o, 1, "qdxreg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]");
  if (o.allValues || o.recurse || o.overwrite) throw UsageError{"ERROR: Invalid option for add."};
  const RegistryPath path = keyArgument(o.positional[0]);
  const bool setsValue = o.valueName || o.defaultValue || o.type || o.data;
  const RegValue value = setsValue ? valueFromArguments(o) : RegValue{};
  RegKey key;
  if (const LSTATUS st = key.create(path.root, path.subKey, KEY_SET_VALUE | KEY_QUERY_VALUE);
      st != 0)
    return fail(st);
  if (setsValue) {
    const std::u16string name = o.valueName ? utf8ToUtf16(*o.valueName) : u"";
    if (!o.force && key.valueExists(name) &&
        !confirm("Value " + valueName(name) + " exists, overwrite")) {
      std::cout << "The operation was canceled by the user.\n";
      return 1;
    }
    key.writeValue(name, value.type, value.data);
  }
  std::cout << kDone << "\n";
  return 0;
}

int remove(const Options& o) {
  expectPositional(o, 1, "qdxreg delete KEY [/v NAME | /ve | /va] [/f]");
  if (o.recurse || o.type || o.data || o.overwrite)
    throw UsageError{"ERROR: Invalid option for delete."};
  const RegistryPath path = keyArgument(o.positional[0]);
  const bool wholeKey = !o.valueName && !o.defaultValue && !o.allValues;
  if (wholeKey && path.subKey.empty()) throw UsageError{"ERROR: A root key cannot be deleted."};
  RegKey key;
  if (const LSTATUS st = key.open(path.root, path.subKey, KEY_READ | KEY_SET_VALUE); st != 0)
    return fail(st);
  const std::u16string name = o.valueName ? utf8ToUtf16(*o.valueName) : u"";
  if ((o.valueName || o.defaultValue) && !key.valueExists(name)) return fail(ERROR_FILE_NOT_FOUND);
  const std::string question =
      wholeKey      ? "Permanently delete the registry key " + utf16ToUtf8(path.text())
      : o.allValues ? "Delete all values under the registry key " + utf16ToUtf8(path.text())
                    : "Delete the registry value " + valueName(name);
  if (!o.force && !confirm(question)) {
    std::cout << "The operation was canceled by the user.\n";
    return 1;
  }
  if (wholeKey) {
    key.close();
    if (const LSTATUS st = RegDeleteTreeW(path.root, path.subKey.c_str()); st != 0) return fail(st);
  } else if (o.allValues) {
    for (const auto& each : key.valueNames()) key.deleteValue(each);
  } else {
    key.deleteValue(name);
  }
  std::cout << kDone << "\n";
  return 0;
}

int exportKey(const Options& o) {
  expectPositional(o, 2, "qdxreg export KEY FILE [/y]");
  if (o.valueName || o.defaultValue || o.allValues || o.recurse || o.type || o.data || o.force)
    throw UsageError{"ERROR: Invalid option for export."};
  const RegistryPath path = keyArgument(o.positional[0]);
  if (!RegKey::exists(path.root, path.subKey)) return fail(ERROR_FILE_NOT_FOUND);
  const std::filesystem::path file = o.positional[1];
  if (!o.overwrite && std::filesystem::exists(file) &&
      !confirm("File " + file.string() + " already exists. Overwrite")) {
    std::cout << "The operation was canceled by the user.\n";
    return 1;
  }
  // A document the user asked for: the umask decides who may read it, as for any editor's file.
  qdx::writeFileAtomically(file, qdx::exportRegistryText(path), qdx::FileAccess::Shared);
  std::cout << kDone << "\n";
  return 0;
}

int importFile(const Options& o) {
  expectPositional(o, 1, "qdxreg import FILE");
  if (o.valueName || o.defaultValue || o.allValues || o.recurse || o.type || o.data || o.force ||
      o.overwrite)
    throw UsageError{"ERROR: Invalid option for import."};
  std::ifstream in(o.positional[0], std::ios::binary);
  if (!in) {
    std::cerr << "ERROR: Cannot read the file " << o.positional[0] << ".\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    qdx::importRegistryText(text.str());
  } catch (const qdx::RegFileError& e) {
    std::cerr << "ERROR: " << o.positional[0] << ", " << e.what() << ". Nothing was imported.\n";
    return 1;
  } catch (const qdx::RegistryError& e) {
    std::cerr << "ERROR: " << o.positional[0] << ": " << e.what() << "\n";
    return 1;
  }
  std::cout << kDone << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 1;
  }
  const std::string command = argv[1];
  if (command == "/?" || command == "-?" || command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  try {
    const Options options = parseOptions(argc, argv, 2);
    if (strcasecmp(command.c_str(), "query") == 0) return query(options);
    if (strcasecmp(command.c_str(), "add") == 0) return add(options);
    if (strcasecmp(command.c_str(), "delete") == 0) return remove(options);
    if (strcasecmp(command.c_str(), "export") == 0) return exportKey(options);
    if (strcasecmp(command.c_str(), "import") == 0) return importFile(options);
    throw UsageError{"ERROR: Unknown command \"" + command + "\"."};
  } catch (const UsageError& e) {
    std::cerr << e.message << "\nType \"qdxreg /?\" for usage.\n";
    return 1;
  } catch (const qdx::RegistryError& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  }
}
