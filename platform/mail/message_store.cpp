#include "platform/mail/message_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>
#include <thread>

#include "platform/base/atomic_file.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "platform/mail/filed_messages.h"

namespace qdx::mail {

namespace {

constexpr std::pair<int, const char16_t*> kFolders[] = {
    {3, u"Deleted Items"}, {4, u"Outbox"}, {5, u"Sent Items"}, {6, u"Inbox"}, {16, u"Drafts"}};

constexpr ULONG kFirstNamedId = 0x8000;
constexpr ULONG kLastNamedId = 0xFFFE;

std::vector<BYTE> utf16Bytes(const std::u16string& text) {
  std::vector<BYTE> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  return bytes;
}

std::u16string utf16FromBytes(const std::vector<BYTE>& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  return text;
}

// Every value is written as hex bytes, so no text (control characters, lone
// surrogates) can break the file.
void writeProps(pugi::xml_node parent, const PropMap& props) {
  for (const auto& [id, prop] : props) {
    pugi::xml_node p = parent.append_child("p");
    p.append_attribute("id") = static_cast<unsigned>(id);
    p.append_attribute("type") = static_cast<unsigned>(prop.type);
    std::string hex;
    if (const auto* n = std::get_if<int32_t>(&prop.value)) {
      std::vector<BYTE> bytes;
      for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<BYTE>(static_cast<uint32_t>(*n) >> shift));
      hex = hexText(bytes);
    } else if (const auto* b = std::get_if<bool>(&prop.value)) {
      hex = hexText(std::vector<BYTE>{static_cast<BYTE>(*b ? 1 : 0)});
    } else if (const auto* t = std::get_if<std::u16string>(&prop.value)) {
      hex = hexText(*t);
    } else {
      hex = hexText(std::get<std::vector<BYTE>>(prop.value));
    }
    p.text().set(hex.c_str());
  }
}

PropMap readProps(pugi::xml_node parent) {
  PropMap props;
  for (pugi::xml_node p : parent.children("p")) {
    const ULONG id = p.attribute("id").as_uint();
    const ULONG type = p.attribute("type").as_uint();
    const auto bytes = bytesFromHex(p.text().get());
    if (!bytes || id == 0 || id > 0xFFFF) throw StoreError("A stored message is damaged.");
    StoredProp prop{type, {}};
    switch (type) {
      case PT_LONG: {
        if (bytes->size() != 4) throw StoreError("A stored message is damaged.");
        uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = n << 8 | (*bytes)[i];
        prop.value = static_cast<int32_t>(n);
        break;
      }
      case PT_BOOLEAN:
        prop.value = !bytes->empty() && (*bytes)[0] != 0;
        break;
      case PT_STRING8:
      case PT_UNICODE:
        prop.value = utf16FromBytes(*bytes);
        break;
      default:
        prop.value = *bytes;
    }
    props[id] = std::move(prop);
  }
  return props;
}

void newUidFile(const std::filesystem::path& file, std::vector<BYTE>& id) {
  const GUID g = newGuid();
  id.resize(sizeof(GUID));
  std::memcpy(id.data(), &g, sizeof(GUID));
  writeFileAtomically(file, hexText(id), FileAccess::OwnerOnly);
}

}  // namespace

namespace {

// Both hex digits of every byte value, so that each byte is one look-up.
const std::array<std::array<char, 2>, 256>& hexPairs() {
  static const auto pairs = [] {
    static const char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = {digits[b >> 4], digits[b & 15]};
    return table;
  }();
  return pairs;
}

char* putHex(char* out, const std::array<std::array<char, 2>, 256>& pairs, BYTE b) {
  const auto& pair = pairs[b];
  out[0] = pair[0];
  out[1] = pair[1];
  return out + 2;
}

}  // namespace

std::string hexText(const std::vector<BYTE>& bytes) {
  // A message body is tens of kilobytes of hex: filled in place, not appended.
  std::string text(bytes.size() * 2, '\0');
  char* out = text.data();
  const auto& pairs = hexPairs();
  for (BYTE b : bytes) out = putHex(out, pairs, b);
  return text;
}

std::string hexText(std::u16string_view text) {
  std::string hex(text.size() * 4, '\0');
  char* out = hex.data();
  const auto& pairs = hexPairs();
  for (char16_t c : text)
    out = putHex(putHex(out, pairs, static_cast<BYTE>(c & 0xFF)), pairs, static_cast<BYTE>(c >> 8));
  return hex;
}

// One thread for the life of the store that runs the file work moveAfter hands it,
// in order, so that a job's messages do not each start a thread of their own. It
// also flushes the grouped copies, a group at a time, between the work it is handed.
class MessageStore::CopyWriter {
 public:
  // A copy in place whose data and folder entry may not be on disk yet.
  struct Filed {
    UniqueFd file;
    std::filesystem::path path;
  };

  CopyWriter() : m_thread([this] { run(); }) {}
  // Flushes the copies still waiting first.
  ~CopyWriter() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }
  CopyWriter(const CopyWriter&) = delete;
  CopyWriter& operator=(const CopyWriter&) = delete;

  std::future<void> post(std::function<void()> work) {
    std::packaged_task<void()> task(std::move(work));
    std::future<void> done = task.get_future();
    {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
    return done;
  }

  void filed(Filed copy) {
    bool full = false;
    {
      std::lock_guard lock(m_mutex);
      if (m_waiting.empty()) m_groupStart = Clock::now();
      m_waiting.push_back(std::move(copy));
      ++m_filedCount;
      full = m_waiting.size() >= kGroupSize;
    }
    if (full) m_wake.notify_one();
  }

  void flushFiled() {
    std::unique_lock lock(m_mutex);
    const std::uint64_t wanted = m_filedCount;
    if (m_flushedCount < wanted) {
      m_flushWanted = wanted;
      m_wake.notify_one();
      m_flushed.wait(lock, [&] { return m_flushedCount >= wanted; });
    }
    if (!m_error.empty()) throw StoreError(std::exchange(m_error, {}));
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kGroupSize = 64;
  static constexpr std::size_t kFewCopies = 4;
  static constexpr auto kGroupWait = std::chrono::milliseconds(50);

  bool groupDue() const {
    return !m_waiting.empty() &&
           (m_stop || m_waiting.size() >= kGroupSize || m_flushWanted > m_flushedCount ||
            Clock::now() >= m_groupStart + kGroupWait);
  }

  // A group of a few copies (a barrier after each message) flushes each file and its
  // folder: syncfs would also write out whatever else the file system holds. A
  // larger one flushes the file system once, far cheaper than a flush of each file,
  // as each of those commits the file system's journal again; the group's first file
  // on a file system reports a failed write of any file written there since it was
  // opened. The first failure's text, or empty.
  static std::string flush(const std::vector<Filed>& group) {
    auto failed = [](const std::filesystem::path& path) {
      return "The copies of sent messages could not be written to disk (\"" + path.string() +
             "\": " + std::strerror(errno) + ").";
    };
    if (group.size() < kFewCopies) {
      std::vector<std::filesystem::path> folders;
      for (const Filed& copy : group) {
        if (::fdatasync(copy.file.get()) != 0) return failed(copy.path);
        if (std::find(folders.begin(), folders.end(), copy.path.parent_path()) == folders.end())
          folders.push_back(copy.path.parent_path());
      }
      for (const auto& folder : folders) {
        UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd || ::fsync(fd.get()) != 0) return failed(folder);
      }
      return {};
    }
    std::vector<dev_t> flushed;
    for (const Filed& copy : group) {
      struct stat st {};
      if (::fstat(copy.file.get(), &st) == 0 &&
          std::find(flushed.begin(), flushed.end(), st.st_dev) != flushed.end())
        continue;
      if (::syncfs(copy.file.get()) != 0) return failed(copy.path.parent_path());
      flushed.push_back(st.st_dev);
    }
    return {};
  }

  void run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (!m_tasks.empty()) {
        std::packaged_task<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();  // its exception goes to its future
        lock.lock();
      } else if (groupDue()) {
        std::vector<Filed> group;
        group.swap(m_waiting);
        lock.unlock();
        std::string error = flush(group);
        group.clear();
        lock.lock();
        m_flushedCount = m_filedCount - m_waiting.size();
        if (!error.empty() && m_error.empty()) m_error = std::move(error);
        m_flushed.notify_all();
      } else if (m_stop) {
        return;
      } else if (!m_waiting.empty()) {
        m_wake.wait_until(lock, m_groupStart + kGroupWait);
      } else {
        m_wake.wait(lock);
      }
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_flushed;
  std::deque<std::packaged_task<void()>> m_tasks;
  std::vector<Filed> m_waiting;  // in place, not flushed yet
  Clock::time_point m_groupStart;
  std::uint64_t m_filedCount = 0;    // copies handed to filed
  std::uint64_t m_flushedCount = 0;  // of those, the ones flushed (or failed)
  std::uint64_t m_flushWanted = 0;
  std::string m_error;  // the first failed flush since flushFiled last reported
  bool m_stop = false;
  std::thread m_thread;  // last: it starts once the members above exist
};

std::optional<std::vector<BYTE>> bytesFromHex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<BYTE> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<BYTE>(hi << 4 | lo));
  }
  return bytes;
}

std::optional<std::u16string> defaultFolderName(int number) {
  for (const auto& [n, name] : kFolders)
    if (n == number) return std::u16string(name);
  return std::nullopt;
}

std::shared_ptr<MessageStore> MessageStore::open() {
  return std::make_shared<MessageStore>(
      platformPath(PlatformDir::Data, "mail", CreateFolder::IfMissing));
}

MessageStore::MessageStore(std::filesystem::path root) : m_root(std::move(root)) {
  createPrivateDirectories(m_root);
  for (const auto& [n, name] : kFolders) createPrivateDirectories(folderPath(name));
  createPrivateDirectories(outboxPath());
  const auto uidFile = m_root / "store.id";
  std::ifstream in(uidFile);
  std::string text;
  in >> text;
  auto id = bytesFromHex(text);
  if (id && id->size() == sizeof(GUID))
    m_storeId = *id;
  else
    newUidFile(uidFile, m_storeId);

  pugi::xml_document names;
  if (names.load_file((m_root / "names.xml").c_str())) {
    for (pugi::xml_node n : names.child("names").children("name")) {
      const auto set = parseGuid(std::string_view(n.attribute("set").as_string()));
      const auto name = bytesFromHex(n.attribute("name").as_string());
      if (!set || !name) throw StoreError("The store's map of named properties is damaged.");
      m_names.push_back(NamedProp{*set, n.attribute("byName").as_bool(), utf16FromBytes(*name),
                                  n.attribute("lid").as_int(), n.attribute("id").as_uint()});
    }
  }
}

MessageStore::~MessageStore() = default;

std::filesystem::path MessageStore::folderPath(const std::u16string& folder) const {
  return m_root / "folders" / std::filesystem::path(utf16ToUtf8(folder));
}

std::vector<BYTE> MessageStore::folderEntryId(const std::u16string& folder) const {
  std::vector<BYTE> id = m_storeId;
  const auto name = utf16Bytes(folder);
  id.insert(id.end(), name.begin(), name.end());
  return id;
}

std::filesystem::path MessageStore::outboxPath() const {
  return m_root / "outbox";
}

std::optional<ULONG> MessageStore::namedPropId(const GUID& set, const std::u16string& name,
                                               bool create) {
  return namedPropId(NamedProp{set, true, name, 0, 0}, create);
}

std::optional<ULONG> MessageStore::namedPropId(const GUID& set, LONG id, bool create) {
  return namedPropId(NamedProp{set, false, {}, id, 0}, create);
}

std::optional<ULONG> MessageStore::namedPropId(const NamedProp& wanted, bool create) {
  for (const NamedProp& n : m_names) {
    if (n.set == wanted.set && n.byName == wanted.byName &&
        (n.byName ? n.name == wanted.name : n.id == wanted.id))
      return n.propId;
  }
  if (!create) return std::nullopt;
  const ULONG next = kFirstNamedId + static_cast<ULONG>(m_names.size());
  if (next > kLastNamedId) throw StoreError("The store has no free named property ids left.");
  NamedProp added = wanted;
  added.propId = next;
  m_names.push_back(added);
  saveNames();
  return next;
}

void MessageStore::saveNames() const {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("names");
  for (const NamedProp& n : m_names) {
    pugi::xml_node e = root.append_child("name");
    e.append_attribute("set") = utf16ToUtf8(guidToString(n.set)).c_str();
    e.append_attribute("byName") = n.byName;
    e.append_attribute("name") = hexText(n.name).c_str();
    e.append_attribute("lid") = static_cast<int>(n.id);
    e.append_attribute("id") = static_cast<unsigned>(n.propId);
  }
  std::ostringstream out;
  doc.save(out);
  writeFileAtomically(m_root / "names.xml", out.str(), FileAccess::OwnerOnly);
}

std::filesystem::path MessageStore::messagePath(const std::u16string& folder,
                                                const std::vector<BYTE>& entryId) const {
  return folderPath(folder) / (hexText(entryId) + ".msg");
}

void MessageStore::checkFolder(const std::u16string& folder) {
  if (std::none_of(std::begin(kFolders), std::end(kFolders),
                   [&](const auto& f) { return folder == f.second; }))
    throw StoreError("The message's folder is not a folder of the store.");
}

std::vector<BYTE> MessageStore::newEntryId() const {
  const GUID g = newGuid();
  std::vector<BYTE> id = m_storeId;
  id.resize(m_storeId.size() + sizeof(GUID));
  std::memcpy(id.data() + m_storeId.size(), &g, sizeof(GUID));
  return id;
}

std::string MessageStore::fileBytes(const StoredMessage& message) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("message");
  writeProps(root.append_child("props"), message.props);
  for (const PropMap& r : message.recipients) writeProps(root.append_child("recipient"), r);
  for (const PropMap& a : message.attachments) writeProps(root.append_child("attachment"), a);
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return std::move(out).str();
}

void MessageStore::save(StoredMessage& message, Durability durability) {
  checkFolder(message.folder);
  if (message.entryId.empty()) message.entryId = newEntryId();
  writeFileAtomically(messagePath(message.folder, message.entryId), fileBytes(message),
                      FileAccess::OwnerOnly, durability);
}

void MessageStore::moveAfter(StoredMessage& message, const std::u16string& folder,
                             const std::function<void()>& action, Filing filing) {
  checkFolder(folder);
  const std::vector<BYTE> id = message.entryId.empty() ? newEntryId() : message.entryId;
  const std::string bytes = fileBytes(message);
  const std::filesystem::path target = messagePath(folder, id);
  const auto old =
      message.entryId.empty() ? std::filesystem::path() : messagePath(message.folder, id);
  // A saved message leaves its old file only once the new one is on disk.
  const bool grouped = filing == Filing::Grouped && old.empty();
  // Made here, before action, so that a copy that cannot be made stops the message.
  AtomicFile file(m_moveFolder, target, FileAccess::OwnerOnly,
                  grouped ? Durability::Unsynced : Durability::Synced);
  // The writer flushes a grouped copy through a descriptor of its own once it is in
  // place.
  UniqueFd copy;
  if (grouped) {
    copy.reset(::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0));
    if (!copy)
      throw std::system_error(errno, std::generic_category(),
                              "Cannot write \"" + target.string() + "\"");
  }
  if (!m_writer) m_writer = std::make_unique<CopyWriter>();
  std::future<void> written;
  if (grouped) {
    // Written here (the page cache takes it at once), so that it never waits
    // behind the flush of a group.
    file.write(bytes);
  } else {
    // The disk flushes the copy while the action waits on its peer.
    written = m_writer->post([&] {
      file.write(bytes);
      file.flush();
    });
  }
  try {
    action();
  } catch (...) {
    // The file is the writer's until then; its error is the lesser one.
    if (written.valid()) written.wait();
    throw;
  }
  if (written.valid()) written.get();
  file.commit();
  if (grouped) m_writer->filed({std::move(copy), file.target()});
  message.entryId = id;
  message.folder = folder;
  noteFiledMessage(folder);
  if (!old.empty() && old != file.target()) std::filesystem::remove(old);
}

void MessageStore::flushFiled() {
  if (m_writer) m_writer->flushFiled();
}

std::shared_ptr<StoredMessage> MessageStore::load(const std::vector<BYTE>& entryId) const {
  if (entryId.empty()) return nullptr;
  for (const auto& [n, name] : kFolders) {
    const auto path = messagePath(name, entryId);
    if (!std::filesystem::exists(path)) continue;
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) throw StoreError("A stored message is damaged.");
    auto message = std::make_shared<StoredMessage>();
    message->entryId = entryId;
    message->folder = name;
    pugi::xml_node root = doc.child("message");
    message->props = readProps(root.child("props"));
    for (pugi::xml_node r : root.children("recipient")) message->recipients.push_back(readProps(r));
    for (pugi::xml_node a : root.children("attachment"))
      message->attachments.push_back(readProps(a));
    return message;
  }
  return nullptr;
}

std::vector<std::shared_ptr<StoredMessage>> MessageStore::messages(
    const std::u16string& folder) const {
  std::vector<std::shared_ptr<StoredMessage>> found;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folderPath(folder)))
    if (entry.path().extension() == ".msg") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    if (auto id = bytesFromHex(file.stem().string())) {
      if (auto message = load(*id)) found.push_back(std::move(message));
    }
  }
  return found;
}

void MessageStore::remove(StoredMessage& message) {
  if (!message.entryId.empty())
    std::filesystem::remove(messagePath(message.folder, message.entryId));
}

std::vector<AddressEntry> MessageStore::addressEntries() const {
  const auto file = m_root / "addressbook.xml";
  std::vector<AddressEntry> entries;
  if (!std::filesystem::exists(file)) return entries;
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) throw StoreError("The store's address book is damaged.");
  auto text = [](pugi::xml_node node, const char* name) {
    const auto bytes = bytesFromHex(node.attribute(name).as_string());
    if (!bytes) throw StoreError("The store's address book is damaged.");
    return utf16FromBytes(*bytes);
  };
  for (pugi::xml_node e : doc.child("addressbook").children("entry")) {
    AddressEntry entry{text(e, "name"), text(e, "type"), text(e, "address"), {}};
    for (pugi::xml_node p : e.children("proxy")) entry.proxies.push_back(text(p, "address"));
    entries.push_back(std::move(entry));
  }
  return entries;
}

void MessageStore::setAddressEntries(const std::vector<AddressEntry>& entries) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("addressbook");
  auto put = [](pugi::xml_node node, const char* name, const std::u16string& value) {
    node.append_attribute(name) = hexText(value).c_str();
  };
  for (const AddressEntry& entry : entries) {
    pugi::xml_node e = root.append_child("entry");
    put(e, "name", entry.name);
    put(e, "type", entry.addressType);
    put(e, "address", entry.address);
    for (const auto& proxy : entry.proxies) put(e.append_child("proxy"), "address", proxy);
  }
  std::ostringstream out;
  doc.save(out);
  writeFileAtomically(m_root / "addressbook.xml", out.str(), FileAccess::OwnerOnly);
}

std::vector<BYTE> MessageStore::addressEntryId(std::size_t index) const {
  std::vector<BYTE> id = m_storeId;
  id.push_back('A');
  id.push_back('B');
  for (int shift = 0; shift < 32; shift += 8) id.push_back(static_cast<BYTE>(index >> shift));
  return id;
}

std::optional<std::size_t> MessageStore::addressEntryIndex(const std::vector<BYTE>& entryId) const {
  if (entryId.size() != m_storeId.size() + 6 ||
      !std::equal(m_storeId.begin(), m_storeId.end(), entryId.begin()) ||
      entryId[m_storeId.size()] != 'A' || entryId[m_storeId.size() + 1] != 'B')
    return std::nullopt;
  std::size_t index = 0;
  for (int i = 3; i >= 0; --i) index = index << 8 | entryId[m_storeId.size() + 2 + i];
  return index;
}

}  // namespace qdx::mail
