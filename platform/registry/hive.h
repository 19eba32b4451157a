// One hive of the registry in one SQLite file: a tree of keys, each with named values.
// Internal to the registry. Any thread: one lock per hive serialises this process's
// use of its connection; SQLite's locking (rollback journal, busy timeout, one
// transaction per call) keeps several processes that share the file consistent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

struct sqlite3;

namespace qdx::registry {

using KeyId = std::int64_t;
constexpr KeyId kRootKey = 1;
using KeyPath = std::vector<std::u16string>;

// A registry call's failure inside the hive code; carries the ERROR_... status.
struct HiveError {
  LSTATUS status;
};

struct NamedValue {
  std::u16string name;
  RegValue value;
};

struct KeyStats {
  DWORD subKeys = 0;
  DWORD maxSubKeyLen = 0;
  DWORD values = 0;
  DWORD maxValueNameLen = 0;
  DWORD maxValueLen = 0;
  FILETIME lastWrite{0, 0};
};

// The comparison form of a key or value name: simple upper case per code point.
std::u16string foldName(std::u16string_view name);

class Hive {
 public:
  // name: "HKLM" or "HKCU", as the read-only setting names it; file: where the hive lives
  // now (asked again on every call, so a changed QDX_ROOT is followed).
  Hive(std::string name, std::function<std::filesystem::path()> file);
  ~Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  const std::string& name() const { return m_name; }
  // True when this process may not write the hive: the QDX_REGISTRY_READONLY setting
  // names it, or its file or folder cannot be written.
  bool readOnly();

  // Each of these throws HiveError.
  bool keyAlive(KeyId key);
  std::optional<KeyId> lookup(KeyId base, const KeyPath& path);
  // The number of leading components of path that exist below base.
  std::size_t existingDepth(KeyId base, const KeyPath& path);
  KeyId create(KeyId base, const KeyPath& path, bool* created);
  // ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, or ERROR_ACCESS_DENIED for a key with subkeys
  // when tree is false.
  LSTATUS removeKey(KeyId key, bool tree);
  void removeContents(KeyId key);

  std::optional<RegValue> value(KeyId key, std::u16string_view name);
  void setValue(KeyId key, std::u16string_view name, const RegValue& value);
  bool removeValue(KeyId key, std::u16string_view name);

  // Subkeys in upper-case name order, values in the order they were first set.
  std::vector<std::u16string> subKeys(KeyId key);
  std::vector<NamedValue> values(KeyId key);
  KeyStats stats(KeyId key);

 private:
  class Transaction;
  // The connection for the current file; nullptr when reading a hive that has no file.
  sqlite3* connection(bool forWrite);
  void openFile(const std::filesystem::path& file, bool forWrite);
  void closeConnection();
  void touch(KeyId key);

  std::string m_name;
  std::function<std::filesystem::path()> m_file;
  std::recursive_mutex m_lock;
  sqlite3* m_db = nullptr;
  std::filesystem::path m_openFile;
  bool m_fileWritable = false;
  long m_pid = 0;
};

// The two hives of this process.
Hive& machineHive();
Hive& userHive();

}  // namespace qdx::registry
