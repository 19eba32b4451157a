#include "platform/registry/hive.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/base/date_time.h"
#include "platform/base/file_stamp.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"

namespace qdx::registry {
namespace fs = std::filesystem;

namespace {

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 10000;

// Key names and value names are kept as written and compared through "folded", their
// upper-case form; AUTOINCREMENT keeps the id of a deleted key from being reused, so an
// open handle to it reports the deletion instead of reaching a newer key.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id),
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  written INTEGER NOT NULL DEFAULT 0,
  UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL REFERENCES keys(id),
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES(1, NULL, '', '');
PRAGMA user_version = 1;
)sql";

[[noreturn]] void fail(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      throw HiveError{static_cast<LSTATUS>(ERROR_REGISTRY_CORRUPT)};
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      throw HiveError{static_cast<LSTATUS>(ERROR_ACCESS_DENIED)};
    case SQLITE_NOMEM:
      throw HiveError{static_cast<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY)};
    default:
      throw HiveError{static_cast<LSTATUS>(ERROR_REGISTRY_IO_FAILED)};
  }
}

std::int64_t nowAsFileTime() {
  using namespace std::chrono;
  return fileTimeTicks(toFileTime(floor<microseconds>(system_clock::now())));
}

// One prepared statement: finalised when it goes, or given back to the connection's
// cache it was taken from.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); rc != SQLITE_OK) fail(rc);
  }
  Statement(StatementCache& cache, sqlite3* db, const char* sql)
      : m_cache(&cache), m_sql(sql), m_stmt(cache.take(db, sql)) {}
  ~Statement() {
    if (m_cache)
      m_cache->give(m_sql, m_stmt);
    else
      sqlite3_finalize(m_stmt);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
  }
  Statement& bind(int index, std::u16string_view text) {
    // An empty view may carry a null pointer, which SQLite would bind as NULL.
    static const char16_t kEmpty[] = u"";
    const char16_t* data = text.empty() ? kEmpty : text.data();
    check(sqlite3_bind_text16(m_stmt, index, data, static_cast<int>(text.size() * 2),
                              SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int index, const std::vector<BYTE>& blob) {
    if (blob.empty())
      check(sqlite3_bind_zeroblob(m_stmt, index, 0));
    else
      check(sqlite3_bind_blob(m_stmt, index, blob.data(), static_cast<int>(blob.size()),
                              SQLITE_TRANSIENT));
    return *this;
  }
  bool step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(rc);
  }
  std::int64_t integer(int column) { return sqlite3_column_int64(m_stmt, column); }
  std::u16string text(int column) {
    const auto* data = static_cast<const char16_t*>(sqlite3_column_text16(m_stmt, column));
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    return data ? std::u16string(data, static_cast<std::size_t>(bytes) / 2) : std::u16string();
  }
  std::vector<BYTE> blob(int column) {
    const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, column));
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    return data ? std::vector<BYTE>(data, data + bytes) : std::vector<BYTE>();
  }

 private:
  static void check(int rc) {
    if (rc != SQLITE_OK) fail(rc);
  }
  StatementCache* m_cache = nullptr;
  const char* m_sql = nullptr;
  sqlite3_stmt* m_stmt = nullptr;
};

void execute(sqlite3* db, const char* sql) {
  if (const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) fail(rc);
}

// One statement without rows (BEGIN, COMMIT...), prepared once for the connection.
void execute(StatementCache& cache, sqlite3* db, const char* sql) {
  Statement(cache, db, sql).step();
}

// The same while undoing, where a failure leaves nothing more to do.
void executeQuietly(StatementCache& cache, sqlite3* db, const char* sql) noexcept {
  try {
    execute(cache, db, sql);
  } catch (...) {
  }
}

bool namedInReadOnlySetting(const std::string& hive) {
  const char* setting = std::getenv("QDX_REGISTRY_READONLY");
  if (!setting) return false;
  const std::string longName = hive == "HKLM" ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  std::string item;
  for (const char* p = setting;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (strcasecmp(item.c_str(), hive.c_str()) == 0 ||
          strcasecmp(item.c_str(), longName.c_str()) == 0)
        return true;
      item.clear();
      if (*p == '\0') break;
    } else if (*p != ' ') {
      item += *p;
    }
  }
  return false;
}

}  // namespace

sqlite3_stmt* StatementCache::take(sqlite3* db, const char* sql) {
  const auto it = m_kept.find(sql);
  if (it != m_kept.end() && !it->second.inUse) {
    it->second.inUse = true;
    return it->second.statement;
  }
  sqlite3_stmt* statement = nullptr;
  const unsigned flags = it == m_kept.end() ? SQLITE_PREPARE_PERSISTENT : 0;
  if (const int rc = sqlite3_prepare_v3(db, sql, -1, flags, &statement, nullptr); rc != SQLITE_OK)
    fail(rc);
  if (it == m_kept.end()) m_kept.emplace(sql, Kept{statement, true});
  return statement;
}

void StatementCache::give(const char* sql, sqlite3_stmt* statement) {
  // A failed step's error was reported by the step; resetting repeats it, to no one.
  sqlite3_reset(statement);
  const auto it = m_kept.find(sql);
  if (it == m_kept.end() || it->second.statement != statement) {
    sqlite3_finalize(statement);
    return;
  }
  sqlite3_clear_bindings(statement);
  it->second.inUse = false;
}

void StatementCache::clear() {
  for (auto it = m_kept.begin(); it != m_kept.end();) {
    if (!it->second.inUse) sqlite3_finalize(it->second.statement);
    it = m_kept.erase(it);
  }
}

std::u16string foldName(std::u16string_view name) {
  std::u16string folded;
  folded.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    UChar32 c;
    U16_NEXT(name.data(), i, name.size(), c);
    const UChar32 upper = u_toupper(c);
    if (U_IS_BMP(upper)) {
      folded += static_cast<char16_t>(upper);
    } else {
      folded += static_cast<char16_t>(U16_LEAD(upper));
      folded += static_cast<char16_t>(U16_TRAIL(upper));
    }
  }
  return folded;
}

// BEGIN ... COMMIT around one registry call; rolled back unless committed. Inside an
// open transaction (a batch's) it is a savepoint, so a call that fails undoes only
// itself and the batch decides about the rest. In a batch, the first write begins the
// batch's own transaction, which the batch ends.
class Hive::Transaction {
 public:
  Transaction(Hive& hive, sqlite3* db, Use use)
      : m_hive(hive), m_db(db), m_write(use == Use::write) {
    const bool write = m_write;
    if (write && hive.m_batchDepth > 0 && sqlite3_get_autocommit(db))
      execute(hive.m_statements, db, "BEGIN IMMEDIATE");
    m_nested = !sqlite3_get_autocommit(db);
    const char* begin = m_nested ? "SAVEPOINT call" : write ? "BEGIN IMMEDIATE" : "BEGIN";
    execute(hive.m_statements, db, begin);
  }
  ~Transaction() {
    if (!m_db) return;
    if (m_nested) {
      executeQuietly(m_hive.m_statements, m_db, "ROLLBACK TO call");
      executeQuietly(m_hive.m_statements, m_db, "RELEASE call");
    } else {
      executeQuietly(m_hive.m_statements, m_db, "ROLLBACK");
    }
  }
  void commit() {
    execute(m_hive.m_statements, m_db, m_nested ? "RELEASE call" : "COMMIT");
    m_db = nullptr;
    if (m_write) ++m_hive.m_changes;
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

 private:
  Hive& m_hive;
  sqlite3* m_db;
  bool m_write;
  bool m_nested = false;
};

Hive::Batch::Batch(Hive& hive) : m_hive(hive), m_lock(hive.m_lock) {
  ++m_hive.m_batchDepth;
  // Inside an outer batch that has begun writing, this one is a savepoint of it.
  sqlite3* db = m_hive.m_db;
  if (db && m_hive.m_pid == static_cast<long>(getpid()) && !sqlite3_get_autocommit(db)) {
    try {
      execute(db, "SAVEPOINT batch");
    } catch (...) {
      --m_hive.m_batchDepth;
      throw;
    }
    m_savepoint = true;
  }
}

Hive::Batch::~Batch() {
  if (m_open) end(Ending::rollBack);
}

void Hive::Batch::commit() {
  end(Ending::commit);
}

void Hive::Batch::end(Ending ending) {
  const bool keep = ending == Ending::commit;
  m_open = false;
  --m_hive.m_batchDepth;
  ++m_hive.m_changes;
  sqlite3* db = m_hive.m_db;
  if (!db || m_hive.m_pid != static_cast<long>(getpid()) || sqlite3_get_autocommit(db))
    return;  // nothing was written
  const auto run = [&](const char* sql) {
    if (keep) return execute(db, sql);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);  // undoing: nothing more to do on failure
  };
  if (m_savepoint) {
    if (!keep) run("ROLLBACK TO batch");
    run("RELEASE batch");
  } else if (keep && m_hive.m_batchDepth > 0) {
    // Begun inside an outer batch that had not written yet: the outer one ends it.
  } else {
    try {
      run(keep ? "COMMIT" : "ROLLBACK");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
}

Hive::Hive(std::string name, std::function<fs::path()> file)
    : m_name(std::move(name)), m_file(std::move(file)) {}

Hive::~Hive() {
  closeConnection();
}

void Hive::closeConnection() {
  if (m_db && m_pid == static_cast<long>(getpid())) {
    m_statements.clear();
    sqlite3_close_v2(m_db);
  }
  // A connection inherited through fork() belongs to the parent: leave it untouched.
  m_statements.forget();
  m_db = nullptr;
  m_openFile.clear();
  m_fileWritable = false;
  ++m_changes;
}

bool Hive::readOnly() {
  if (namedInReadOnlySetting(m_name)) return true;
  std::lock_guard lock(m_lock);
  const fs::path file = m_file();
  if (m_db && m_pid == static_cast<long>(getpid()) && file == m_openFile) return !m_fileWritable;
  std::error_code ec;
  if (fs::exists(file, ec))
    return ::access(file.c_str(), W_OK) != 0 || ::access(file.parent_path().c_str(), W_OK) != 0;
  // No file yet: writable when its nearest existing folder is.
  fs::path dir = file.parent_path();
  while (!dir.empty() && !fs::exists(dir, ec) && dir != dir.parent_path()) dir = dir.parent_path();
  return ::access(dir.c_str(), W_OK) != 0;
}

namespace {

enum class Layout { Empty, Ours };

// Whether two looks at a path found the same file; finding none both times counts too.
bool sameFile(const std::optional<FileStamp>& a, const std::optional<FileStamp>& b) {
  return a && b ? a->sameFile(*b) : !a && !b;
}

// What the file holds. Leaves no statement active, so that a transaction can follow.
Layout probe(sqlite3* db) {
  int version = 0;
  {
    Statement query(db, "PRAGMA user_version");
    if (query.step()) version = static_cast<int>(query.integer(0));
  }
  if (version > kSchemaVersion) throw HiveError{static_cast<LSTATUS>(ERROR_REGISTRY_CORRUPT)};
  if (version != 0) return Layout::Ours;
  Statement tables(
      db,
      "SELECT count(*), count(CASE WHEN name IN ('keys','vals') THEN 1 END) FROM sqlite_master");
  // Tables without our version mark are some other database: never touch it.
  if (tables.step() && tables.integer(0) != 0 && tables.integer(1) != 2)
    throw HiveError{static_cast<LSTATUS>(ERROR_REGISTRY_CORRUPT)};
  return tables.integer(0) == 0 ? Layout::Empty : Layout::Ours;
}

// A reader of the hive while its file could not be written leaves the log files beside
// it with the file's mode of then, read-only; once the file may be written again, the
// writer gives them its owner's rights back (they are never shared: the folder is ours).
void makeLogFilesWritable(const fs::path& file) {
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path log = file.string() + suffix;
    if (::access(log.c_str(), F_OK) != 0 || ::access(log.c_str(), W_OK) == 0) continue;
    const UniqueFd fd(::open(log.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd) ::fchmod(fd.get(), 0600);  // a failure shows as the write's own error
  }
}

// Readers then go on reading what was committed while a writer works, however long.
// Switching reads the file first and then takes the write lock; SQLite answers busy at
// once to such an upgrade while another process writes (waiting could deadlock two
// upgraders), so the wait is here, up to the busy timeout, holding no lock meanwhile.
void useWriteAheadLog(sqlite3* db) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) fail(rc);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

void Hive::openFile(const fs::path& file, Use use) {
  const bool forWrite = use == Use::write;
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  if (!exists && !forWrite) return;  // a hive without a file is empty
  if (!exists) {
    try {
      createPrivateDirectories(file.parent_path());
    } catch (const fs::filesystem_error&) {
      throw HiveError{static_cast<LSTATUS>(ERROR_ACCESS_DENIED)};
    }
    const int fd = ::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
      throw HiveError{static_cast<LSTATUS>(errno == EACCES || errno == EPERM || errno == EROFS
                                               ? ERROR_ACCESS_DENIED
                                               : ERROR_REGISTRY_IO_FAILED)};
    ::close(fd);
  }
  // The log and its index are created beside the file, so its folder must be writable too.
  const bool writable =
      ::access(file.c_str(), W_OK) == 0 && ::access(file.parent_path().c_str(), W_OK) == 0;
  if (forWrite && !writable) throw HiveError{static_cast<LSTATUS>(ERROR_ACCESS_DENIED)};
  if (writable) makeLogFilesWritable(file);

  sqlite3* db = nullptr;
  const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  if (const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr); rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    fail(rc);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 0);
  try {
    if (probe(db) == Layout::Empty) {
      if (!forWrite) {  // nobody has set it up yet: an empty hive, and a reader never writes
        sqlite3_close_v2(db);
        return;
      }
      setUp(db);
    }
    if (forWrite) useWriteAheadLog(db);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  m_db = db;
  m_openFile = file;
  m_openIdentity = fileStamp(file);
  m_fileWritable = writable;
  m_logChecked = forWrite;
  m_pid = static_cast<long>(getpid());
  ++m_changes;
}

void Hive::setUp(sqlite3* db) {
  // Switched before the first table exists, so the set-up itself goes through the log.
  useWriteAheadLog(db);
  // Begun with no statement active, so the busy timeout applies while another process
  // sets the file up; what that one did is looked at again inside the transaction.
  execute(db, "BEGIN IMMEDIATE");
  try {
    if (probe(db) == Layout::Empty) execute(db, kSchema);
    execute(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

sqlite3* Hive::connection(Use use) {
  const bool forWrite = use == Use::write;
  if (forWrite && namedInReadOnlySetting(m_name))
    throw HiveError{static_cast<LSTATUS>(ERROR_ACCESS_DENIED)};
  if (m_db && m_pid != static_cast<long>(getpid())) {
    m_db = nullptr;  // inherited through fork(): the parent's, not ours to use or close
    m_statements.forget();
    m_openFile.clear();
  }
  const fs::path file = m_file();
  if (m_db && (file != m_openFile ||
               (sqlite3_get_autocommit(m_db) && !sameFile(fileStamp(file), m_openIdentity))))
    closeConnection();
  if (m_db && forWrite && !m_fileWritable)
    throw HiveError{static_cast<LSTATUS>(ERROR_ACCESS_DENIED)};
  if (!m_db) openFile(file, use);
  if (m_db && forWrite && !m_logChecked) {
    // Opened for reading first (a reader never writes): switch the file at its first write.
    if (sqlite3_get_autocommit(m_db)) useWriteAheadLog(m_db);
    m_logChecked = true;
  }
  return m_db;
}

void Hive::touch(KeyId key) {
  Statement(m_statements, m_db, "UPDATE keys SET written = ?1 WHERE id = ?2")
      .bind(1, nowAsFileTime())
      .bind(2, key)
      .step();
}

bool Hive::keyAlive(KeyId key) {
  std::lock_guard lock(m_lock);
  sqlite3* db = connection(Use::read);
  if (!db) return key == kRootKey;
  Statement query(m_statements, db, "SELECT 1 FROM keys WHERE id = ?1");
  return query.bind(1, key).step();
}

std::optional<KeyId> Hive::lookup(KeyId base, const KeyPath& path) {
  std::lock_guard lock(m_lock);
  sqlite3* db = connection(Use::read);
  if (!db) return base == kRootKey && path.empty() ? std::optional<KeyId>(kRootKey) : std::nullopt;
  Transaction read(*this, db, Use::read);
  {
    Statement alive(m_statements, db, "SELECT 1 FROM keys WHERE id = ?1");
    if (!alive.bind(1, base).step()) return std::nullopt;
  }
  KeyId id = base;
  for (const std::u16string& part : path) {
    Statement query(m_statements, db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    if (!query.bind(1, id).bind(2, foldName(part)).step()) return std::nullopt;
    id = query.integer(0);
  }
  read.commit();
  return id;
}

std::size_t Hive::existingDepth(KeyId base, const KeyPath& path) {
  std::lock_guard lock(m_lock);
  sqlite3* db = connection(Use::read);
  if (!db) return 0;
  Transaction read(*this, db, Use::read);
  KeyId id = base;
  std::size_t depth = 0;
  for (const std::u16string& part : path) {
    Statement query(m_statements, db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    if (!query.bind(1, id).bind(2, foldName(part)).step()) break;
    id = query.integer(0);
    ++depth;
  }
  read.commit();
  return depth;
}

KeyId Hive::create(KeyId base, const KeyPath& path, bool* created) {
  std::lock_guard lock(m_lock);
  sqlite3* db = connection(Use::write);
  Transaction write(*this, db, Use::write);
  {
    Statement alive(m_statements, db, "SELECT 1 FROM keys WHERE id = ?1");
    if (!alive.bind(1, base).step()) throw HiveError{static_cast<LSTATUS>(ERROR_KEY_DELETED)};
  }
  bool any = false;
  KeyId id = base;
  for (const std::u16string& part : path) {
    const std::u16string folded = foldName(part);
    Statement query(m_statements, db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    if (query.bind(1, id).bind(2, folded).step()) {
      id = query.integer(0);
      continue;
    }
    const std::int64_t now = nowAsFileTime();
    Statement insert(m_statements, db,
                     "INSERT INTO keys(parent, name, folded, written) VALUES(?1, ?2, ?3, ?4)");
    insert.bind(1, id).bind(2, part).bind(3, folded).bind(4, now).step();
    touch(id);
    id = sqlite3_last_insert_rowid(db);
    any = true;
  }
  write.commit();
  if (created) *created = any;
  return id;
}

LSTATUS Hive::removeKey(KeyId key, Removal removal) {
  const bool tree = removal == Removal::Tree;
  std::lock_guard lock(m_lock);
  sqlite3* db = connection(Use::write);
  Transaction write(*this, db, Use::write);
  KeyId parent = 0;
  {
    Statement query(m_statements, db, "SELECT parent FROM keys WHERE id = ?1");
    if (!query.bind(1, key).step()) return ERROR_FILE_NOT_FOUND;
    parent = query.integer(0);
  }
  if (key == kRootKey) return ERROR_ACCESS_DENIED;
  if (!tree) {
    Statement children(m_statements, db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    if (children.bind(1, key).step()) return ERROR_ACCESS_DENIED;
  }
  constexpr const char* kTree =
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent "
      "= sub.id) ";
  Statement(db, (std::string(kTree) + "DELETE FROM vals WHERE key IN sub").c_str())
      .bind(1, key)
      .step();
  Statement(db, (std::string(kTree) + "DELETE FROM keys WHERE id IN sub").c_str())
      .bind(1, key)
      .step();
  touch(parent);
  write.commit();
  return ERROR_SUCCESS;
}

void Hive::removeContents(KeyId key) {
  std::lock_guard lock(m_lock);
  sqlite3* db = connection(Use::write);
  Transaction write(*this, db, Use::write);
  {
    Statement alive(m_statements, db, "SELECT 1 FROM keys WHERE id = ?1");
    if (!alive.bind(1, key).step()) throw HiveError{static_cast<LSTATUS>(ERROR_KEY_DELETED)};
  }
  constexpr const char* kBelow =
      "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent = ?1 "
      "UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) ";
  Statement(db, (std::string(kBelow) + "DELETE FROM vals WHERE key IN sub").c_str())
      .bind(1, key)
      .step();
  Statement(db, (std::string(kBelow) + "DELETE FROM keys WHERE id IN sub").c_str())
      .bind(1, key)
      .step();
  Statement(m_statements, db, "DELETE FROM vals WHERE key = ?1").bind(1, key).step();
  touch(key);
  write.commit();
}

std::optional<RegValue> Hive::value(KeyId key, std::u16string_view name) {
  std::lock_guard lock(m_lock);
  sqlite3* db = connection(Use::read);
  if (!db) return std::nullopt;
  Statement query(m_statements, db, "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
  if (!query.bind(1, key).bind(2, foldName(name)).step()) return std::nullopt;
  return RegValue{static_cast<DWORD>(query.integer(0)), query.blob(1)};
}

void Hive::setValue(KeyId key, std::u16string_view name, const RegValue& value) {
  std::lock_guard lock(m_lock);
  sqlite3* db = connection(Use::write);
  Transaction write(*this, db, Use::write);
  {
    Statement alive(m_statements, db, "SELECT 1 FROM keys WHERE id = ?1");
    if (!alive.bind(1, key).step()) throw HiveError{static_cast<LSTATUS>(ERROR_KEY_DELETED)};
  }
  // An existing value keeps its name's case and its place in the enumeration.
  Statement upsert(
      m_statements, db,
      "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  upsert.bind(1, key)
      .bind(2, name)
      .bind(3, foldName(name))
      .bind(4, static_cast<std::int64_t>(value.type));
  upsert.bind(5, value.data).step();
  touch(key);
  write.commit();
}

bool Hive::removeValue(KeyId key, std::u16string_view name) {
  std::lock_guard lock(m_lock);
  sqlite3* db = connection(Use::write);
  Transaction write(*this, db, Use::write);
  Statement(m_statements, db, "DELETE FROM vals WHERE key = ?1 AND folded = ?2")
      .bind(1, key)
      .bind(2, foldName(name))
      .step();
  const bool removed = sqlite3_changes(db) > 0;
  if (removed) touch(key);
  write.commit();
  return removed;
}

std::vector<std::u16string> Hive::subKeys(KeyId key) {
  std::lock_guard lock(m_lock);
  std::vector<std::u16string> names;
  sqlite3* db = connection(Use::read);
  if (!db) return names;
  ++m_listingsRead;
  Statement query(m_statements, db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded");
  query.bind(1, key);
  while (query.step()) names.push_back(query.text(0));
  return names;
}

std::vector<NamedValue> Hive::values(KeyId key) {
  std::lock_guard lock(m_lock);
  std::vector<NamedValue> list;
  sqlite3* db = connection(Use::read);
  if (!db) return list;
  ++m_listingsRead;
  Statement query(m_statements, db,
                  "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid");
  query.bind(1, key);
  while (query.step())
    list.push_back({query.text(0), RegValue{static_cast<DWORD>(query.integer(1)), query.blob(2)}});
  return list;
}

KeyStats Hive::stats(KeyId key) {
  std::lock_guard lock(m_lock);
  KeyStats stats;
  for (const std::u16string& name : subKeys(key)) {
    ++stats.subKeys;
    stats.maxSubKeyLen = std::max(stats.maxSubKeyLen, static_cast<DWORD>(name.size()));
  }
  for (const NamedValue& v : values(key)) {
    ++stats.values;
    stats.maxValueNameLen = std::max(stats.maxValueNameLen, static_cast<DWORD>(v.name.size()));
    stats.maxValueLen = std::max(stats.maxValueLen, static_cast<DWORD>(v.value.data.size()));
  }
  if (sqlite3* db = connection(Use::read)) {
    Statement query(m_statements, db, "SELECT written FROM keys WHERE id = ?1");
    if (query.bind(1, key).step()) stats.lastWrite = fileTimeFromTicks(query.integer(0));
  }
  return stats;
}

ChangeStamp Hive::changeStamp() {
  std::lock_guard lock(m_lock);
  sqlite3* db = connection(Use::read);
  ChangeStamp stamp{m_changes, -1};
  if (db) {
    Statement query(m_statements, db, "PRAGMA data_version");
    if (query.step()) stamp.others = query.integer(0);
  }
  return stamp;
}

Hive& machineHive() {
  static Hive hive("HKLM",
                   [] { return platformPath(PlatformDir::Machine, "registry") / "machine.db"; });
  return hive;
}

Hive& userHive() {
  static Hive hive("HKCU",
                   [] { return platformPath(PlatformDir::Config, "registry") / "user.db"; });
  return hive;
}

}  // namespace qdx::registry
