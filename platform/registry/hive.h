// One hive of the registry in one SQLite file: a tree of keys, each with named values.
// Internal to the registry. Any thread: one lock per hive serialises this process's
// use of its connection; SQLite's locking (write-ahead log, busy timeout, one
// transaction per call or per batch) keeps several processes that share the file
// consistent, and readers never wait for a writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/file_stamp.h"
#include "platform/registry/registry.h"

struct sqlite3;
struct sqlite3_stmt;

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

// Changes when the hive may have changed: a write of this process (counted) or of
// another one (SQLite's data version), or a new connection.
struct ChangeStamp {
  std::uint64_t local = 0;
  std::int64_t others = 0;
  bool operator==(const ChangeStamp&) const = default;
};

struct KeyStats {
  DWORD subKeys = 0;
  DWORD maxSubKeyLen = 0;
  DWORD values = 0;
  DWORD maxValueNameLen = 0;
  DWORD maxValueLen = 0;
  FILETIME lastWrite{0, 0};
};

// The statements of one connection, each prepared the first time its text is run and
// kept until the connection closes: a key path's look-up runs a few statements per
// component, and parsing them anew cost more than running them. Keyed by the address
// of the statement's text, so only fixed texts belong here. Used under the hive's lock.
class StatementCache {
 public:
  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The statement for sql on db, reset and unbound; a second one, not kept, while the
  // kept one is in use. Throws HiveError.
  sqlite3_stmt* take(sqlite3* db, const char* sql);
  // Gives back what take() gave, once its caller is done with it.
  void give(const char* sql, sqlite3_stmt* statement);
  // Before the connection closes: finalises what is kept. A statement still in use is
  // finalised when it is given back.
  void clear();
  // The connection belongs to another process (inherited through fork): forgets its
  // statements without touching them.
  void forget() { m_kept.clear(); }

 private:
  struct Kept {
    sqlite3_stmt* statement;
    bool inUse;
  };
  std::unordered_map<const char*, Kept> m_kept;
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
  // A key alone (refused while it has subkeys), or with everything below it.
  enum class Removal { KeyOnly, Tree };
  // ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, or ERROR_ACCESS_DENIED for a key with subkeys
  // removed KeyOnly.
  LSTATUS removeKey(KeyId key, Removal removal);
  void removeContents(KeyId key);

  std::optional<RegValue> value(KeyId key, std::u16string_view name);
  void setValue(KeyId key, std::u16string_view name, const RegValue& value);
  bool removeValue(KeyId key, std::u16string_view name);

  // Subkeys in upper-case name order, values in the order they were first set.
  std::vector<std::u16string> subKeys(KeyId key);
  std::vector<NamedValue> values(KeyId key);
  KeyStats stats(KeyId key);

  ChangeStamp changeStamp();
  // How many whole-key listings (subKeys, values) this hive has read: lets a test see
  // that an enumeration reads its key once, not once per item.
  std::uint64_t listingsRead() const { return m_listingsRead; }

  // Keeps this thread's writes to the hive in one transaction until commit(); without
  // commit they are all undone. The hive's lock is held meanwhile, so other threads of
  // the process wait; other processes keep reading what was committed before. The
  // transaction begins with the first write, so a batch costs nothing on a hive it
  // never writes. Batches nest: an inner one is a savepoint of the outer.
  class Batch {
   public:
    explicit Batch(Hive& hive);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Throws HiveError; the batch's writes are then undone.
    void commit();

   private:
    enum class Ending { commit, rollBack };
    void end(Ending ending);
    Hive& m_hive;
    std::unique_lock<std::recursive_mutex> m_lock;
    bool m_savepoint = false;
    bool m_open = true;
  };

 private:
  class Transaction;
  // What a call does with the hive: a reader never writes, not even to set a file up.
  enum class Use { read, write };
  // The connection for the current file; nullptr when reading a hive that has no file.
  sqlite3* connection(Use use);
  void openFile(const std::filesystem::path& file, Use use);
  void setUp(sqlite3* db);
  void closeConnection();
  void touch(KeyId key);

  std::string m_name;
  std::function<std::filesystem::path()> m_file;
  std::recursive_mutex m_lock;
  sqlite3* m_db = nullptr;
  StatementCache m_statements;  // m_db's
  std::filesystem::path m_openFile;
  // The open file's identity (device, inode): a file deleted or replaced since is
  // read afresh, not through the connection to the old one.
  std::optional<FileStamp> m_openIdentity;
  bool m_fileWritable = false;
  bool m_logChecked = false;  // the file was put into write-ahead-log mode
  long m_pid = 0;
  int m_batchDepth = 0;
  std::uint64_t m_changes = 0;
  std::atomic<std::uint64_t> m_listingsRead{0};
};

// The two hives of this process.
Hive& machineHive();
Hive& userHive();

// RegQueryValueExW in one read, for RegKey: the value whole, where the call asks for its
// size first and reads the key again for the data. A key of the classes view is found
// once for both questions, whether it is still there and what it holds.
LSTATUS readKeyValue(HKEY key, std::u16string_view name, RegValue& out);

}  // namespace qdx::registry
