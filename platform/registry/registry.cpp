// The Win32 registry calls over the two hives. A handle names a key by its id in its
// hive; keys of HKEY_CLASSES_ROOT are found again by path on every call, because that
// view joins two hives and either side may come or go. Each handle keeps what it last
// listed of its key until the hives change, so enumerating by index reads the key once.
#include "platform/registry/registry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/registry/hive.h"

using qdx::RegValue;
using qdx::registry::ChangeStamp;
using qdx::registry::Hive;
using qdx::registry::HiveError;
using qdx::registry::KeyId;
using qdx::registry::KeyPath;
using qdx::registry::kRootKey;
using qdx::registry::NamedValue;

namespace {

constexpr LSTATUS kOk = ERROR_SUCCESS;
constexpr LSTATUS kNotFound = ERROR_FILE_NOT_FOUND;
constexpr LSTATUS kDenied = ERROR_ACCESS_DENIED;
constexpr LSTATUS kBadHandle = ERROR_INVALID_HANDLE;
constexpr LSTATUS kBadParameter = ERROR_INVALID_PARAMETER;
constexpr LSTATUS kMoreData = ERROR_MORE_DATA;
constexpr LSTATUS kNoMoreItems = ERROR_NO_MORE_ITEMS;
constexpr LSTATUS kKeyDeleted = ERROR_KEY_DELETED;
constexpr std::size_t kMaxValueNameLength = 16383;

constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

enum class Space { Machine, User, Classes };

// The hives' state when a list was read.
struct Stamp {
  std::optional<ChangeStamp> machine;
  std::optional<ChangeStamp> user;
  bool operator==(const Stamp&) const = default;
};

// What a handle last listed of its key, shared by the copies of its KeyObject.
struct Listing {
  std::mutex lock;
  Stamp subKeysStamp;
  std::shared_ptr<const std::vector<std::u16string>> subKeys;
  Stamp valuesStamp;
  std::shared_ptr<const std::vector<NamedValue>> values;
};

struct KeyObject {
  Space space;
  KeyPath path;  // from the root of its space (for Classes: below "Software\Classes")
  REGSAM access;
  KeyId id;  // Machine and User only
  std::shared_ptr<Listing> listing = std::make_shared<Listing>();
};

const KeyPath& classesPrefix() {
  static const KeyPath prefix{u"Software", u"Classes"};
  return prefix;
}

KeyPath join(const KeyPath& a, const KeyPath& b) {
  KeyPath joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

Hive& hiveOf(Space space) {
  return space == Space::Machine ? qdx::registry::machineHive() : qdx::registry::userHive();
}

// Open handles of this process; handle values never repeat, so a closed one stays invalid.
class HandleTable {
 public:
  HKEY add(KeyObject key) {
    std::lock_guard lock(m_lock);
    const std::uintptr_t value = m_next;
    m_next += 4;
    m_keys.emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
  }
  std::optional<KeyObject> find(HKEY handle) {
    std::lock_guard lock(m_lock);
    const auto it = m_keys.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == m_keys.end()) return std::nullopt;
    return it->second;
  }
  bool remove(HKEY handle) {
    std::lock_guard lock(m_lock);
    return m_keys.erase(reinterpret_cast<std::uintptr_t>(handle)) > 0;
  }

 private:
  std::mutex m_lock;
  std::unordered_map<std::uintptr_t, KeyObject> m_keys;
  std::uintptr_t m_next = 0x1000;
};

HandleTable& handles() {
  static HandleTable table;
  return table;
}

bool isPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

std::optional<KeyObject> resolve(HKEY key) {
  static const KeyObject machine{Space::Machine, {}, KEY_ALL_ACCESS, kRootKey};
  static const KeyObject user{Space::User, {}, KEY_ALL_ACCESS, kRootKey};
  static const KeyObject classes{Space::Classes, {}, KEY_ALL_ACCESS, 0};
  if (key == HKEY_LOCAL_MACHINE) return machine;
  if (key == HKEY_CURRENT_USER) return user;
  if (key == HKEY_CLASSES_ROOT) return classes;
  if (!key) return std::nullopt;
  return handles().find(key);
}

// "A\B\C" into its names. A trailing backslash is allowed; an empty name inside is not,
// nor a name or a path longer than a key can be.
LSTATUS splitPath(LPCWSTR text, KeyPath& path) {
  path.clear();
  if (!text) return kOk;
  std::u16string_view rest(text);
  if (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);
  if (rest.empty()) return kOk;
  while (true) {
    const std::size_t slash = rest.find(u'\\');
    const std::u16string_view part = rest.substr(0, slash);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > qdx::kMaxKeyNameLength || path.size() == qdx::kMaxKeyDepth)
      return kBadParameter;
    path.emplace_back(part);
    if (slash == std::u16string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return kOk;
}

// A key of the space at this path lies within the hive's depth; the classes view lies two
// levels down in its hive.
LSTATUS checkDepth(Space space, const KeyPath& path) {
  const std::size_t depth = path.size() + (space == Space::Classes ? classesPrefix().size() : 0);
  return depth > qdx::kMaxKeyDepth ? kBadParameter : kOk;
}

// Whether the hive that holds a key may be written.
enum class HiveAccess { ReadOnly, Writable };

REGSAM effectiveAccess(REGSAM desired, HiveAccess hive) {
  REGSAM access = desired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
  if (access & MAXIMUM_ALLOWED)
    access =
        (access & ~MAXIMUM_ALLOWED) | (hive == HiveAccess::Writable ? KEY_ALL_ACCESS : KEY_READ);
  return access;
}

struct ClassesKey {
  std::optional<KeyId> user;
  std::optional<KeyId> machine;
  bool exists() const { return user || machine; }
};

ClassesKey findClasses(const KeyPath& path) {
  const KeyPath full = join(classesPrefix(), path);
  return {qdx::registry::userHive().lookup(kRootKey, full),
          qdx::registry::machineHive().lookup(kRootKey, full)};
}

// Where a write to an existing key goes: for the merged view, the user's key when there
// is one, else the machine's.
struct Target {
  Hive* hive;
  KeyId id;
};

std::optional<Target> writeTarget(const KeyObject& key) {
  if (key.space != Space::Classes) return Target{&hiveOf(key.space), key.id};
  const ClassesKey found = findClasses(key.path);
  if (found.user) return Target{&qdx::registry::userHive(), *found.user};
  if (found.machine) return Target{&qdx::registry::machineHive(), *found.machine};
  return std::nullopt;
}

// RegQueryValueExW's checks and read, the value whole.
LSTATUS readValue(HKEY handle, std::u16string_view name, RegValue& out) {
  const auto key = resolve(handle);
  if (!key) return kBadHandle;
  if ((key->access & KEY_QUERY_VALUE) != KEY_QUERY_VALUE) return kDenied;
  std::optional<RegValue> value;
  if (key->space != Space::Classes) {
    Hive& hive = hiveOf(key->space);
    if (!hive.keyAlive(key->id)) return kKeyDeleted;
    value = hive.value(key->id, name);
  } else {
    const ClassesKey found = findClasses(key->path);
    // The view's root is always there, even while neither hive has it.
    if (!found.exists() && !key->path.empty()) return kKeyDeleted;
    if (found.user) value = qdx::registry::userHive().value(*found.user, name);
    if (!value && found.machine) value = qdx::registry::machineHive().value(*found.machine, name);
  }
  if (!value) return kNotFound;
  out = std::move(*value);
  return kOk;
}

// The key as it is now; ERROR_KEY_DELETED when it went away since it was opened.
LSTATUS checkAlive(const KeyObject& key) {
  if (key.space == Space::Classes) {
    if (key.path.empty()) return kOk;  // the view's root is always there
    return findClasses(key.path).exists() ? kOk : kKeyDeleted;
  }
  return hiveOf(key.space).keyAlive(key.id) ? kOk : kKeyDeleted;
}

// The key of an open handle that a call may use: kBadHandle for a handle that is not
// open, kDenied when it lacks a right of needed, ERROR_KEY_DELETED when the key went away.
LSTATUS usableKey(HKEY handle, REGSAM needed, KeyObject& out) {
  auto key = resolve(handle);
  if (!key) return kBadHandle;
  if ((key->access & needed) != needed) return kDenied;
  if (const LSTATUS st = checkAlive(*key); st != kOk) return st;
  out = std::move(*key);
  return kOk;
}

// Merged lists of the classes view: the user's entries win and come first.
std::vector<std::u16string> listSubKeys(const KeyObject& key) {
  if (key.space != Space::Classes) return hiveOf(key.space).subKeys(key.id);
  const ClassesKey found = findClasses(key.path);
  std::map<std::u16string, std::u16string> byFold;
  if (found.user)
    for (auto& name : qdx::registry::userHive().subKeys(*found.user))
      byFold.emplace(qdx::registry::foldName(name), name);
  if (found.machine)
    for (auto& name : qdx::registry::machineHive().subKeys(*found.machine))
      byFold.emplace(qdx::registry::foldName(name), name);
  std::vector<std::u16string> names;
  for (auto& [fold, name] : byFold) names.push_back(name);
  return names;
}

std::vector<NamedValue> listValues(const KeyObject& key) {
  if (key.space != Space::Classes) return hiveOf(key.space).values(key.id);
  const ClassesKey found = findClasses(key.path);
  std::vector<NamedValue> list;
  if (found.user) list = qdx::registry::userHive().values(*found.user);
  if (found.machine) {
    std::unordered_set<std::u16string> shadowed;
    for (const NamedValue& v : list) shadowed.insert(qdx::registry::foldName(v.name));
    for (auto& v : qdx::registry::machineHive().values(*found.machine))
      if (!shadowed.contains(qdx::registry::foldName(v.name))) list.push_back(std::move(v));
  }
  return list;
}

Stamp stampOf(const KeyObject& key) {
  Stamp stamp;
  if (key.space != Space::User) stamp.machine = qdx::registry::machineHive().changeStamp();
  if (key.space != Space::Machine) stamp.user = qdx::registry::userHive().changeStamp();
  return stamp;
}

// The handle's listing, read again only when a hive it lies in has changed since.
template <typename T, typename Read>
std::shared_ptr<const T> cachedListing(const KeyObject& key, Stamp Listing::*stampOfList,
                                       std::shared_ptr<const T> Listing::*list, Read&& read) {
  Listing& cache = *key.listing;
  const Stamp now = stampOf(key);  // taken first: a change during the read makes it stale
  {
    std::lock_guard lock(cache.lock);
    if (cache.*list && cache.*stampOfList == now) return cache.*list;
  }
  auto fresh = std::make_shared<const T>(read(key));
  std::lock_guard lock(cache.lock);
  cache.*stampOfList = now;
  cache.*list = fresh;
  return fresh;
}

std::shared_ptr<const std::vector<std::u16string>> subKeysOf(const KeyObject& key) {
  return cachedListing(key, &Listing::subKeysStamp, &Listing::subKeys, listSubKeys);
}

std::shared_ptr<const std::vector<NamedValue>> valuesOf(const KeyObject& key) {
  return cachedListing(key, &Listing::valuesStamp, &Listing::values, listValues);
}

FILETIME lastWriteOf(const KeyObject& parent, const std::u16string& child) {
  if (parent.space != Space::Classes) {
    Hive& hive = hiveOf(parent.space);
    if (auto id = hive.lookup(parent.id, {child})) return hive.stats(*id).lastWrite;
    return {0, 0};
  }
  if (auto t = writeTarget(KeyObject{Space::Classes, join(parent.path, {child}), 0, 0}))
    return t->hive->stats(t->id).lastWrite;
  return {0, 0};
}

LSTATUS openKey(const KeyObject& parent, const KeyPath& relative, REGSAM desired, KeyObject& out) {
  if (const LSTATUS st = checkDepth(parent.space, join(parent.path, relative)); st != kOk)
    return st;
  if (parent.space != Space::Classes) {
    Hive& hive = hiveOf(parent.space);
    if (!hive.keyAlive(parent.id)) return kKeyDeleted;
    const auto id = hive.lookup(parent.id, relative);
    if (!id) return kNotFound;
    const bool writable = !hive.readOnly();
    const REGSAM access =
        effectiveAccess(desired, writable ? HiveAccess::Writable : HiveAccess::ReadOnly);
    if ((access & kWriteRights) && !writable) return kDenied;
    out = KeyObject{parent.space, join(parent.path, relative), access, *id};
    return kOk;
  }
  const KeyPath path = join(parent.path, relative);
  // Looked up once: whether the key is there, and the hive a write to it goes to (the
  // user's key when there is one, else the machine's), as writeTarget finds it.
  Hive* target = &qdx::registry::machineHive();
  if (!path.empty()) {
    const ClassesKey found = findClasses(path);
    if (!found.exists()) return kNotFound;
    if (found.user) target = &qdx::registry::userHive();
  }
  const bool writable = !target->readOnly();
  const REGSAM access =
      effectiveAccess(desired, writable ? HiveAccess::Writable : HiveAccess::ReadOnly);
  if ((access & kWriteRights) && !writable) return kDenied;
  out = KeyObject{Space::Classes, path, access, 0};
  return kOk;
}

// Runs one call, turning the hive's failures into the call's status.
template <typename F>
LSTATUS guarded(F&& body) {
  try {
    return body();
  } catch (const HiveError& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_REGISTRY_IO_FAILED;
  }
}

// Copies a name with its NUL into a buffer of *count characters; *count becomes its length.
LSTATUS copyName(const std::u16string& name, LPWSTR buffer, LPDWORD count) {
  if (!buffer || !count) return kBadParameter;
  if (*count <= name.size()) return kMoreData;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = u'\0';
  *count = static_cast<DWORD>(name.size());
  return kOk;
}

LSTATUS copyData(const std::vector<BYTE>& data, LPBYTE buffer, LPDWORD size) {
  if (buffer && !size) return kBadParameter;
  if (!size) return kOk;
  const DWORD needed = static_cast<DWORD>(data.size());
  if (buffer && *size < needed) {
    *size = needed;
    return kMoreData;
  }
  if (buffer && needed) std::memcpy(buffer, data.data(), needed);
  *size = needed;
  return kOk;
}

LSTATUS deleteKey(HKEY hKey, LPCWSTR lpSubKey, Hive::Removal removal) {
  const bool tree = removal == Hive::Removal::Tree;
  return guarded([&]() -> LSTATUS {
    const auto parent = resolve(hKey);
    if (!parent) return kBadHandle;
    KeyPath relative;
    if (const LSTATUS st = splitPath(lpSubKey, relative); st != kOk) return st;
    const KeyPath path = join(parent->path, relative);
    if (path.empty()) return kDenied;  // a root key cannot go
    if (parent->space != Space::Classes) {
      Hive& hive = hiveOf(parent->space);
      if (!hive.keyAlive(parent->id)) return kKeyDeleted;
      const auto id = hive.lookup(parent->id, relative);
      if (!id) return kNotFound;
      if (hive.readOnly()) return kDenied;
      return hive.removeKey(*id, removal);
    }
    // The merged view loses the key from both sides, so that it is gone from the view,
    // or from neither: both are checked, and both deletions are undone if one fails.
    Hive& machine = qdx::registry::machineHive();
    Hive& user = qdx::registry::userHive();
    Hive::Batch machineBatch(machine);
    Hive::Batch userBatch(user);
    const ClassesKey found = findClasses(path);
    if (!found.exists()) return kNotFound;
    if ((found.user && user.readOnly()) || (found.machine && machine.readOnly())) return kDenied;
    // Without tree, the merged key must have no subkeys on either side.
    if (!tree && ((found.user && !user.subKeys(*found.user).empty()) ||
                  (found.machine && !machine.subKeys(*found.machine).empty())))
      return kDenied;
    if (found.user)
      if (const LSTATUS st = user.removeKey(*found.user, removal); st != kOk) return st;
    if (found.machine)
      if (const LSTATUS st = machine.removeKey(*found.machine, removal); st != kOk) return st;
    machineBatch.commit();
    userBatch.commit();
    return kOk;
  });
}

}  // namespace

LSTATUS qdx::registry::readKeyValue(HKEY key, std::u16string_view name, RegValue& out) {
  return guarded([&] { return readValue(key, name, out); });
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return kBadParameter;
  *phkResult = nullptr;
  return guarded([&]() -> LSTATUS {
    const auto parent = resolve(hKey);
    if (!parent) return kBadHandle;
    KeyPath relative;
    if (const LSTATUS st = splitPath(lpSubKey, relative); st != kOk) return st;
    KeyObject key;
    if (const LSTATUS st = openKey(*parent, relative, samDesired, key); st != kOk) return st;
    *phkResult = handles().add(std::move(key));
    return kOk;
  });
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                        LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult || !lpSubKey) return kBadParameter;
  *phkResult = nullptr;
  return guarded([&]() -> LSTATUS {
    const auto parent = resolve(hKey);
    if (!parent) return kBadHandle;
    KeyPath relative;
    if (const LSTATUS st = splitPath(lpSubKey, relative); st != kOk) return st;
    KeyObject key;
    LSTATUS st = openKey(*parent, relative, samDesired, key);
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (st == kNotFound) {
      if (!(parent->access & KEY_CREATE_SUB_KEY)) return kDenied;
      const KeyPath path = join(parent->path, relative);
      Hive* hive = nullptr;
      KeyId base = kRootKey;
      KeyPath toCreate;
      if (parent->space != Space::Classes) {
        hive = &hiveOf(parent->space);
        base = parent->id;
        toCreate = relative;
      } else {
        // New keys of the merged view go to the machine's classes, unless the part of the
        // path that exists is the user's only.
        Hive& user = qdx::registry::userHive();
        Hive& machine = qdx::registry::machineHive();
        toCreate = join(classesPrefix(), path);
        hive = user.existingDepth(kRootKey, toCreate) > machine.existingDepth(kRootKey, toCreate)
                   ? &user
                   : &machine;
      }
      if (hive->readOnly()) return kDenied;
      const KeyId id = hive->create(base, toCreate, nullptr);
      const REGSAM access = effectiveAccess(samDesired, HiveAccess::Writable);
      key = KeyObject{parent->space, path, access, parent->space == Space::Classes ? 0 : id};
      disposition = REG_CREATED_NEW_KEY;
      st = kOk;
    }
    if (st != kOk) return st;
    *phkResult = handles().add(std::move(key));
    if (lpdwDisposition) *lpdwDisposition = disposition;
    return kOk;
  });
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (isPredefined(hKey)) return kOk;
  return handles().remove(hKey) ? kOk : kBadHandle;
}

LSTATUS RegFlushKey(HKEY hKey) {
  return resolve(hKey) ? kOk : kBadHandle;
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return kBadParameter;
  return deleteKey(hKey, lpSubKey, Hive::Removal::KeyOnly);
}

LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM, DWORD) {
  return RegDeleteKeyW(hKey, lpSubKey);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  if (lpSubKey && *lpSubKey) return deleteKey(hKey, lpSubKey, Hive::Removal::Tree);
  return guarded([&]() -> LSTATUS {
    KeyObject key;
    if (const LSTATUS st = usableKey(hKey, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, key);
        st != kOk)
      return st;
    if (key.space != Space::Classes) {
      Hive& hive = hiveOf(key.space);
      if (hive.readOnly()) return kDenied;
      hive.removeContents(key.id);
      return kOk;
    }
    Hive& machine = qdx::registry::machineHive();
    Hive& user = qdx::registry::userHive();
    Hive::Batch machineBatch(machine);
    Hive::Batch userBatch(user);
    const ClassesKey found = findClasses(key.path);
    if ((found.user && user.readOnly()) || (found.machine && machine.readOnly())) return kDenied;
    if (found.user) user.removeContents(*found.user);
    if (found.machine) machine.removeContents(*found.machine);
    machineBatch.commit();
    userBatch.commit();
    return kOk;
  });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return guarded([&]() -> LSTATUS {
    KeyObject key;
    if (const LSTATUS st = usableKey(hKey, KEY_SET_VALUE, key); st != kOk) return st;
    const std::u16string_view name = lpValueName ? lpValueName : u"";
    if (key.space != Space::Classes) {
      Hive& hive = hiveOf(key.space);
      if (!hive.value(key.id, name)) return kNotFound;
      if (hive.readOnly()) return kDenied;
      return hive.removeValue(key.id, name) ? kOk : kNotFound;
    }
    const ClassesKey found = findClasses(key.path);
    for (auto [hive, id] : {std::pair{&qdx::registry::userHive(), found.user},
                            std::pair{&qdx::registry::machineHive(), found.machine}}) {
      if (!id || !hive->value(*id, name)) continue;
      if (hive->readOnly()) return kDenied;
      return hive->removeValue(*id, name) ? kOk : kNotFound;
    }
    return kNotFound;
  });
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
  return guarded([&]() -> LSTATUS {
    RegValue value;
    const LSTATUS st = readValue(hKey, lpValueName ? lpValueName : u"", value);
    if (st != kOk && st != kNotFound) return st;
    if (lpData && !lpcbData) return kBadParameter;
    if (st != kOk) return st;
    if (lpType) *lpType = value.type;
    return copyData(value.data, lpData, lpcbData);
  });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
  return guarded([&]() -> LSTATUS {
    KeyObject key;
    if (const LSTATUS st = usableKey(hKey, KEY_SET_VALUE, key); st != kOk) return st;
    if (!lpData && cbData) return kBadParameter;
    const std::u16string_view name = lpValueName ? lpValueName : u"";
    if (name.size() > kMaxValueNameLength) return kBadParameter;
    const auto target = writeTarget(key);
    if (!target) return kKeyDeleted;
    if (target->hive->readOnly()) return kDenied;
    RegValue value{dwType, std::vector<BYTE>(lpData, lpData + cbData)};
    target->hive->setValue(target->id, name, value);
    return kOk;
  });
}

LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                     void* pvData, LPDWORD pcbData) {
  if ((dwFlags & RRF_RT_ANY) == 0) return kBadParameter;
  // Asking for unexpanded texts needs RRF_NOEXPAND; RRF_RT_ANY asks for every type.
  if ((dwFlags & RRF_RT_REG_EXPAND_SZ) && !(dwFlags & RRF_NOEXPAND) &&
      (dwFlags & RRF_RT_ANY) != RRF_RT_ANY)
    return kBadParameter;
  if (pvData && !pcbData) return kBadParameter;
  const DWORD bufferSize = pcbData ? *pcbData : 0;
  auto zeroOnFailure = [&](LSTATUS st) {
    if (st != kOk && (dwFlags & RRF_ZEROONFAILURE) && pvData && bufferSize)
      std::memset(pvData, 0, bufferSize);
    return st;
  };
  qdx::RegKey sub;
  HKEY key = hkey;
  if (lpSubKey && *lpSubKey) {
    if (const LSTATUS st = sub.open(hkey, lpSubKey, KEY_QUERY_VALUE); st != kOk)
      return zeroOnFailure(st);
    key = sub.handle();
  }
  DWORD type = REG_NONE;
  DWORD size = 0;
  LSTATUS st = RegQueryValueExW(key, lpValue, nullptr, &type, nullptr, &size);
  if (st != kOk) return zeroOnFailure(st);
  std::vector<BYTE> data(size);
  st = RegQueryValueExW(key, lpValue, nullptr, &type, data.data(), &size);
  if (st != kOk) return zeroOnFailure(st);
  data.resize(size);

  if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
    data = qdx::encodeString(qdx::expandEnvironmentStrings(qdx::decodeString(data)));
    type = REG_SZ;
  } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
    data = qdx::encodeString(qdx::decodeString(data));  // always NUL-terminated
  } else if (type == REG_MULTI_SZ) {
    data = qdx::encodeMultiString(qdx::decodeMultiString(data));
  }
  DWORD allowed = 0;
  switch (type) {
    case REG_NONE:
      allowed = RRF_RT_REG_NONE;
      break;
    case REG_SZ:
      allowed = RRF_RT_REG_SZ;
      break;
    case REG_EXPAND_SZ:
      allowed = RRF_RT_REG_EXPAND_SZ;
      break;
    case REG_BINARY:
      allowed = RRF_RT_REG_BINARY;
      break;
    case REG_DWORD:
      allowed = RRF_RT_REG_DWORD;
      break;
    case REG_MULTI_SZ:
      allowed = RRF_RT_REG_MULTI_SZ;
      break;
    case REG_QWORD:
      allowed = RRF_RT_REG_QWORD;
      break;
    default:
      allowed = 0;
      break;
  }
  // RRF_RT_ANY takes every type, whatever other flags come with it.
  if ((dwFlags & RRF_RT_ANY) != RRF_RT_ANY && !(dwFlags & allowed))
    return zeroOnFailure(ERROR_UNSUPPORTED_TYPE);
  if (pdwType) *pdwType = type;
  return zeroOnFailure(copyData(data, static_cast<LPBYTE>(pvData), pcbData));
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return guarded([&]() -> LSTATUS {
    KeyObject key;
    if (const LSTATUS st = usableKey(hKey, KEY_ENUMERATE_SUB_KEYS, key); st != kOk) return st;
    const auto names = subKeysOf(key);
    if (dwIndex >= names->size()) return kNoMoreItems;
    const std::u16string& name = (*names)[dwIndex];
    if (const LSTATUS st = copyName(name, lpName, lpcchName); st != kOk) return st;
    if (lpClass && lpcchClass && *lpcchClass) {
      lpClass[0] = u'\0';
      *lpcchClass = 0;
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = lastWriteOf(key, name);
    return kOk;
  });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return guarded([&]() -> LSTATUS {
    KeyObject key;
    if (const LSTATUS st = usableKey(hKey, KEY_QUERY_VALUE, key); st != kOk) return st;
    const auto list = valuesOf(key);
    if (dwIndex >= list->size()) return kNoMoreItems;
    const NamedValue& item = (*list)[dwIndex];
    if (const LSTATUS st = copyName(item.name, lpValueName, lpcchValueName); st != kOk) return st;
    if (lpType) *lpType = item.value.type;
    return copyData(item.value.data, lpData, lpcbData);
  });
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  return guarded([&]() -> LSTATUS {
    KeyObject key;
    if (const LSTATUS st = usableKey(hKey, KEY_QUERY_VALUE, key); st != kOk) return st;
    qdx::registry::KeyStats stats;
    if (key.space != Space::Classes) {
      stats = hiveOf(key.space).stats(key.id);
    } else {
      for (const auto& name : *subKeysOf(key)) {
        ++stats.subKeys;
        stats.maxSubKeyLen = std::max(stats.maxSubKeyLen, static_cast<DWORD>(name.size()));
      }
      for (const auto& v : *valuesOf(key)) {
        ++stats.values;
        stats.maxValueNameLen = std::max(stats.maxValueNameLen, static_cast<DWORD>(v.name.size()));
        stats.maxValueLen = std::max(stats.maxValueLen, static_cast<DWORD>(v.value.data.size()));
      }
      if (auto t = writeTarget(key)) stats.lastWrite = t->hive->stats(t->id).lastWrite;
    }
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = u'\0';
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = stats.subKeys;
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = stats.maxSubKeyLen;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = stats.values;
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = stats.maxValueNameLen;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = stats.maxValueLen;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = stats.lastWrite;
    return kOk;
  });
}
