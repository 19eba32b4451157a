// The mail stand-ins' message store: the current user's folders of messages, each
// message with its properties, recipient rows and attachments, and the store's map
// of named properties to property ids. It lives under the platform's data folder
// ("mail", owner-only); a message is one file in its folder's directory, replaced
// atomically on every save. One apartment thread at a time per process; the store
// keeps one thread of its own that writes and flushes the copies moveAfter files.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/com/guid.h"
#include "platform/mail/mail_props.h"

namespace qdx::mail {

// The one profile of the stand-ins, the store's user's, and its settings' key
// under the current user.
inline constexpr char16_t kProfileName[] = u"Outlook";
inline constexpr char16_t kProfileKey[] = u"Software\\Quendrel\\Mail\\Profiles\\Outlook";

// The default folders, numbered as the object model numbers them.
enum class DefaultFolder : int {
  DeletedItems = 3,
  Outbox = 4,
  SentItems = 5,
  Inbox = 6,
  Drafts = 16,
};
// The folder's name in the store; nullopt for a number that names no folder.
std::optional<std::u16string> defaultFolderName(int number);

struct StoredMessage {
  std::vector<BYTE> entryId;  // empty until the message is first saved
  std::u16string folder;
  PropMap props;
  std::vector<PropMap> recipients;
  std::vector<PropMap> attachments;
};

// An entry of the address book kept with the store: a person's name, the type of
// the address ("SMTP", or "EX" for a directory entry whose mail addresses are its
// proxies, "SMTP:" marking the primary one) and the address.
struct AddressEntry {
  std::u16string name;
  std::u16string addressType;
  std::u16string address;
  std::vector<std::u16string> proxies;
  bool operator==(const AddressEntry&) const = default;
};

// When the file moveAfter makes is flushed to disk. Either way it is in place when
// moveAfter returns, so that a process killed after it keeps the copy.
enum class Filing {
  Synced,   // flushed, with its folder, before moveAfter returns
  Grouped,  // flushed with the copies filed just before and after it, on the writer
            // thread (a group fills at 64 copies or after 50 ms), and at the latest by
            // flushFiled or the store's end: one flush of the folder for many copies
};

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MessageStore {
 public:
  // The current user's store (created on first use).
  static std::shared_ptr<MessageStore> open();
  explicit MessageStore(std::filesystem::path root);
  ~MessageStore();
  MessageStore(const MessageStore&) = delete;
  MessageStore& operator=(const MessageStore&) = delete;

  const std::filesystem::path& root() const { return m_root; }
  const std::vector<BYTE>& storeId() const { return m_storeId; }
  std::filesystem::path folderPath(const std::u16string& folder) const;
  // A folder's entry id: the store id followed by the folder's name.
  std::vector<BYTE> folderEntryId(const std::u16string& folder) const;
  // Where messages submitted without a relay are left, as MIME files.
  std::filesystem::path outboxPath() const;

  // The id of a named property of a property set; named by a string or a number.
  // With create a missing name gets the next free id (0x8000 up), else nullopt.
  std::optional<ULONG> namedPropId(const GUID& set, const std::u16string& name, bool create);
  std::optional<ULONG> namedPropId(const GUID& set, LONG id, bool create);

  // Writes the message into its folder, giving it an entry id when it has none.
  // Unsynced suits the saves of a message still being built: readers still see
  // whole files, and the copy that must last is flushed when it is filed.
  void save(StoredMessage& message, Durability durability = Durability::Synced);
  // The saved message with that entry id, from whichever folder holds it.
  std::shared_ptr<StoredMessage> load(const std::vector<BYTE>& entryId) const;
  std::vector<std::shared_ptr<StoredMessage>> messages(const std::u16string& folder) const;
  // Runs action and then moves the message, saved or not, to folder: its new file is
  // created and written first (a synced one on the store's writer thread, flushed
  // while action runs), and takes its place only once action has returned. When action throws, the
  // message and the store stay as they were and its exception is rethrown.
  void moveAfter(StoredMessage& message, const std::u16string& folder,
                 const std::function<void()>& action, Filing filing = Filing::Synced);
  // Waits until every copy moveAfter has filed so far is on disk, its folder entry
  // too: the barrier before a grouped copy's message counts as sent. Throws
  // StoreError when one of them could not be flushed since the last call.
  void flushFiled();
  void remove(StoredMessage& message);

  // The address book, in its stored order; empty when none was written.
  std::vector<AddressEntry> addressEntries() const;
  // Replaces the whole address book.
  void setAddressEntries(const std::vector<AddressEntry>& entries);
  // An entry's id: the store id, "AB" and the entry's position; nullopt for an id
  // that names no entry of this store.
  std::vector<BYTE> addressEntryId(std::size_t index) const;
  std::optional<std::size_t> addressEntryIndex(const std::vector<BYTE>& entryId) const;

 private:
  struct NamedProp {
    GUID set;
    bool byName;
    std::u16string name;
    LONG id;
    ULONG propId;
  };
  std::optional<ULONG> namedPropId(const NamedProp& wanted, bool create);
  static void checkFolder(const std::u16string& folder);
  std::vector<BYTE> newEntryId() const;
  static std::string fileBytes(const StoredMessage& message);
  void saveNames() const;
  std::filesystem::path messagePath(const std::u16string& folder,
                                    const std::vector<BYTE>& entryId) const;

  class CopyWriter;

  std::filesystem::path m_root;
  std::vector<BYTE> m_storeId;
  std::vector<NamedProp> m_names;
  // The folder moveAfter files into, held open while a job files its messages.
  HeldFolder m_moveFolder;
  std::unique_ptr<CopyWriter> m_writer;  // started by the first moveAfter
};

std::string hexText(const std::vector<BYTE>& bytes);
// The hex of the text's UTF-16 little-endian bytes.
std::string hexText(std::u16string_view text);
std::optional<std::vector<BYTE>> bytesFromHex(std::string_view text);

}  // namespace qdx::mail
