// TMailMergeStatusList: one TMailMergeStatus per row of the job's data source, the
// recipient's record carried through the job: built by the fill, marked merged,
// delivered or failed by the later steps, read by the records, labels and the
// failed-recipients group. Entries are addressed by index; an index out of range
// is a list-index error. One per job; one apartment thread.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/types.h"
#include "platform/base/unique_fd.h"
#include "shared/shared_text.h"

namespace qdx::engine {

// Status codes.
inline constexpr std::uint8_t stDelivered = 1;
inline constexpr std::uint8_t stFailed = 2;
inline constexpr std::uint8_t stFailedWithError = 3;
inline constexpr std::uint8_t stMerged = 4;
inline constexpr std::uint8_t stNotDelivered = 5;  // selector only: every status but 1
inline constexpr std::uint8_t stPending = 6;
inline constexpr std::uint8_t stDoNotContact = 7;
// Reason codes.
inline constexpr std::uint8_t rsNone = 0;
inline constexpr std::uint8_t rsEmailNotSent = 1;
inline constexpr std::uint8_t rsDeliveryFailed = 2;
inline constexpr std::uint8_t rsEmailAddress = 3;
inline constexpr std::uint8_t rsFaxNumber = 4;
inline constexpr std::uint8_t rsFaxNotSent = 6;
inline constexpr std::uint8_t rsDoNotContact = 7;
// A value did not fit its data-source column, so the recipient has no row.
inline constexpr std::uint8_t rsValueTooLong = 8;
// Do-not kinds.
inline constexpr std::uint8_t dncNone = 0;
inline constexpr std::uint8_t dncSolicit = 1;
inline constexpr std::uint8_t dncEmail = 2;
inline constexpr std::uint8_t dncMail = 3;
inline constexpr std::uint8_t dncFax = 4;

class EListError : public Exception {
 public:
  using Exception::Exception;
};

// A file of a status entry as its folder and its name: the job's few folders are
// shared by all its recipients (see TSharedText), each keeps only its own name.
class TStatusPath {
 public:
  using Text = TSharedText<char16_t>;

  TStatusPath() = default;
  TStatusPath(Text folder, Text name) : m_folder(std::move(folder)), m_name(std::move(name)) {}
  // A whole path, split after its last '/'.
  TStatusPath(std::u16string_view path);
  TStatusPath(const std::u16string& path) : TStatusPath(std::u16string_view(path)) {}
  TStatusPath(const char16_t* path) : TStatusPath(std::u16string_view(path)) {}
  TStatusPath(const TStatusPath&) = default;
  TStatusPath(TStatusPath&&) noexcept = default;
  TStatusPath& operator=(const TStatusPath&) & = default;
  TStatusPath& operator=(TStatusPath&&) & noexcept = default;

  const Text& Folder() const { return m_folder; }  // with its trailing '/'
  const Text& Name() const { return m_name; }
  std::u16string str() const { return m_folder + m_name; }
  operator std::u16string() const { return str(); }
  bool empty() const { return m_folder.empty() && m_name.empty(); }
  void clear() & { *this = TStatusPath(); }
  friend bool operator==(const TStatusPath& a, std::u16string_view b) {
    const std::u16string_view folder = a.m_folder.view();
    return b.size() == folder.size() + a.m_name.size() && b.starts_with(folder) &&
           b.substr(folder.size()) == a.m_name.view();
  }

 private:
  Text m_folder;
  Text m_name;
};

struct TMailMergeStatus {
  using WideText = TSharedText<char16_t>;
  using AnsiText = TSharedText<char>;

  WideText Account;
  AnsiText AccountID;
  AnsiText AddressID;
  TStatusPath FileName;  // in the attachment folder
  WideText Description;
  AnsiText AttachmentID;
  AnsiText EntityID;
  TStatusPath MergedFileName;
  WideText Email;
  TStatusPath FaxFileName;
  WideText FaxNumber;
  WideText FirstName;
  AnsiText HistoryID;
  WideText HTMLFileName;
  WideText LastName;
  AnsiText OpportunityID;
  WideText OpportunityName;
  WideText WorkPhone;
  AnsiText Position;
  WideText Regarding;
  AnsiText SecCodeID;
  WideText TextFileName;
  // The flags together, packed after the texts.
  bool TransferFailed = false;
  std::uint8_t Reason = rsNone;
  std::uint8_t Status = stPending;
  bool DoNotContact = false;
  std::uint8_t DoNotContactKind = dncNone;
  bool AddToIssuesGroup = false;
  bool AddressFound = false;
  bool HistoryWritten = false;  // its HISTORY row went in with its delivery
  bool Moved = false;           // its merged file went to the file folder: nothing to remove
  bool Skip = false;
};

class TMailMergeStatusList;

// A changeable copy of one entry of a TMailMergeStatusList, written back when the
// handle goes: only the fields that differ from what was read, so that a change made
// meanwhile through the list to another field stays. Not copyable; movable.
class TStatusEdit {
 public:
  TStatusEdit(TStatusEdit&& other) noexcept;
  TStatusEdit& operator=(TStatusEdit&&) = delete;
  TStatusEdit(const TStatusEdit&) = delete;
  ~TStatusEdit();

  TMailMergeStatus* operator->() { return &m_entry; }
  TMailMergeStatus& operator*() { return m_entry; }
  int Index() const { return m_index; }
  // Writes the changes back now; the destructor does it otherwise, and a failure
  // there is thrown by the list's next call.
  void Commit();

 private:
  friend class TMailMergeStatusList;
  TStatusEdit(TMailMergeStatusList& list, int index, TMailMergeStatus entry);

  void writeBack();

  TMailMergeStatusList* m_list;
  int m_index;
  TMailMergeStatus m_read;
  TMailMergeStatus m_entry;
};

// The list keeps every entry's flags in memory and each entry's texts as one compact
// record (see mail_merge_status.cpp); records beyond a bound wait in the list's own
// deleted temporary file, so that a job's memory does not grow with its recipients.
class TMailMergeStatusList {
 public:
  // Bytes of records kept in memory before they go to the file.
  static constexpr std::size_t kDefaultMemoryBound = std::size_t{1} << 18;

  explicit TMailMergeStatusList(std::size_t memoryBound = DefaultMemoryBound());
  TMailMergeStatusList(const TMailMergeStatusList&) = delete;
  TMailMergeStatusList& operator=(const TMailMergeStatusList&) = delete;
  ~TMailMergeStatusList();

  // The bound lists made from now on take; 0 restores the default. For tests.
  static void SetDefaultMemoryBound(std::size_t bytes);
  static std::size_t DefaultMemoryBound();

  // A new blank entry at the end, to be filled through the handle.
  TStatusEdit Add();
  // Room for this many entries in all: a list whose size is known grows without
  // copying its per-entry arrays or leaving them half empty.
  void Reserve(int count);
  void Clear();
  int Count() const { return static_cast<int>(m_flags.size()); }
  // A copy of the entry.
  TMailMergeStatus Item(int index) const;
  TStatusEdit Edit(int index);

  // Field accessors by index, as the later steps use them.
  TMailMergeStatus::WideText GetAccount(int i) const { return wide(i, fAccount); }
  TMailMergeStatus::AnsiText GetAccountID(int i) const { return ansi(i, fAccountID); }
  TMailMergeStatus::AnsiText GetAddressID(int i) const { return ansi(i, fAddressID); }
  void SetAddressID(int i, TMailMergeStatus::AnsiText v);
  TStatusPath GetFileName(int i) const { return path(i, fFileName); }
  void SetFileName(int i, TStatusPath v);
  TMailMergeStatus::WideText GetDescription(int i) const { return wide(i, fDescription); }
  void SetDescription(int i, TMailMergeStatus::WideText v);
  TMailMergeStatus::AnsiText GetAttachmentID(int i) const { return ansi(i, fAttachmentID); }
  TMailMergeStatus::AnsiText GetEntityID(int i) const { return ansi(i, fEntityID); }
  bool GetTransferFailed(int i) const { return flags(i).bit(Flags::kTransferFailed); }
  void SetTransferFailed(int i, bool v) { flags(i).set(Flags::kTransferFailed, v); }
  std::uint8_t GetReason(int i) const { return flags(i).reason; }
  void SetReason(int i, std::uint8_t v) { flags(i).reason = v; }
  std::uint8_t GetStatus(int i) const { return flags(i).status; }
  void SetStatus(int i, std::uint8_t v) { flags(i).status = v; }
  void SetDelivered(int i) { SetStatus(i, stDelivered); }
  void SetMerged(int i) { SetStatus(i, stMerged); }
  void SetStatusAndReason(int i, std::uint8_t status, std::uint8_t reason);
  TStatusPath GetMergedFileName(int i) const { return path(i, fMergedFileName); }
  void SetMergedFileName(int i, TStatusPath v);
  std::uint8_t GetDoNotContactKind(int i) const { return flags(i).doNotContactKind; }
  TMailMergeStatus::WideText GetEmail(int i) const { return wide(i, fEmail); }
  void SetEmail(int i, TMailMergeStatus::WideText v);
  bool GetAddToIssuesGroup(int i) const { return flags(i).bit(Flags::kAddToIssuesGroup); }
  void SetAddToIssuesGroup(int i, bool v) { flags(i).set(Flags::kAddToIssuesGroup, v); }
  TStatusPath GetFaxFileName(int i) const { return path(i, fFaxFileName); }
  void SetFaxFileName(int i, TStatusPath v);
  TMailMergeStatus::WideText GetFaxNumber(int i) const { return wide(i, fFaxNumber); }
  TMailMergeStatus::WideText GetFirstName(int i) const { return wide(i, fFirstName); }
  bool GetAddressFound(int i) const { return flags(i).bit(Flags::kAddressFound); }
  void SetAddressFound(int i, bool v) { flags(i).set(Flags::kAddressFound, v); }
  TMailMergeStatus::AnsiText GetHistoryID(int i) const { return ansi(i, fHistoryID); }
  TMailMergeStatus::WideText GetHTMLFileName(int i) const { return wide(i, fHTMLFileName); }
  void SetHTMLFileName(int i, TMailMergeStatus::WideText v);
  TMailMergeStatus::WideText GetLastName(int i) const { return wide(i, fLastName); }
  TMailMergeStatus::AnsiText GetOpportunityID(int i) const { return ansi(i, fOpportunityID); }
  void SetOpportunityID(int i, TMailMergeStatus::AnsiText v);
  TMailMergeStatus::WideText GetOpportunityName(int i) const { return wide(i, fOpportunityName); }
  void SetOpportunityName(int i, TMailMergeStatus::WideText v);
  TMailMergeStatus::WideText GetWorkPhone(int i) const { return wide(i, fWorkPhone); }
  TMailMergeStatus::WideText GetRegarding(int i) const { return wide(i, fRegarding); }
  void SetRegarding(int i, TMailMergeStatus::WideText v);
  TMailMergeStatus::AnsiText GetSecCodeID(int i) const { return ansi(i, fSecCodeID); }
  bool GetSkip(int i) const { return flags(i).bit(Flags::kSkip); }
  bool GetMoved(int i) const { return flags(i).bit(Flags::kMoved); }
  void SetMoved(int i, bool v) { flags(i).set(Flags::kMoved, v); }
  void SetSkip(int i, bool v) { flags(i).set(Flags::kSkip, v); }
  TMailMergeStatus::WideText GetTextFileName(int i) const { return wide(i, fTextFileName); }
  void SetTextFileName(int i, TMailMergeStatus::WideText v);

  // -1 when no entry has the id (ignoring case).
  int IndexOfEntityID(std::string_view entityID) const;
  // -1 for an empty name or when none has it (ignoring case).
  int IndexOfMergedFileName(WideStringView name) const;
  void SortByPosition();
  // The first index at or after start whose entry is not skipped; -1 when none.
  int NextNotSkipped(int start) const;
  int GetDeliveredCount() const;
  int GetIssuesCount() const;
  int GetSkippedCount() const;
  int GetWithoutAddressCount() const;
  // Quoted ids joined by ","; stNotDelivered selects every entry not delivered.
  std::string GetEntityIDsByStatus(std::uint8_t status) const;
  std::string GetEntityIDsWithoutAddress() const;
  // The marked ids sorted, each once, as comma text.
  WideString GetIssuesGroupEntityIDs() const;

 private:
  friend class TStatusEdit;

  // The slots of a record, in their order in it. A file is two slots: its folder's
  // number in m_folders (0: none) and its name.
  enum Field : std::uint8_t {
    fAccount,
    fAccountID,
    fAddressID,
    fFileName,
    fFileNameName,
    fDescription,
    fAttachmentID,
    fEntityID,
    fMergedFileName,
    fMergedFileNameName,
    fEmail,
    fFaxFileName,
    fFaxFileNameName,
    fFaxNumber,
    fFirstName,
    fHistoryID,
    fHTMLFileName,
    fLastName,
    fOpportunityID,
    fOpportunityName,
    fWorkPhone,
    fPosition,
    fRegarding,
    fSecCodeID,
    fTextFileName,
    kFields
  };

  // An entry's flags, kept in memory for all: counts and selections never read a record.
  struct Flags {
    enum Bit : std::uint8_t {
      kTransferFailed = 1,
      kDoNotContact = 2,
      kAddToIssuesGroup = 4,
      kAddressFound = 8,
      kHistoryWritten = 16,
      kMoved = 32,
      kSkip = 64
    };
    std::uint8_t status = stPending;
    std::uint8_t reason = rsNone;
    std::uint8_t doNotContactKind = dncNone;
    std::uint8_t bits = 0;
    bool bit(Bit b) const { return (bits & b) != 0; }
    void set(Bit b, bool on) { bits = on ? (bits | b) : (bits & ~b); }
  };
  // Where an entry's record is: at offset in the file's bytes followed by the memory
  // tail's, so many bytes long.
  struct Place {
    std::uint64_t offset : 40;
    std::uint64_t size : 24;
  };

  Flags& flags(int i);
  const Flags& flags(int i) const;
  void checkIndex(int i) const;
  void throwDeferred() const;
  static Flags flagsOf(const TMailMergeStatus& e);
  static void applyFlags(Flags f, TMailMergeStatus& e);

  // The record's bytes, valid until the list's next call.
  std::string_view record(int i) const;
  std::string_view slot(std::string_view record, Field f) const;
  TMailMergeStatus::WideText wide(int i, Field f) const;
  TMailMergeStatus::AnsiText ansi(int i, Field f) const;
  TStatusPath path(int i, Field f) const;
  TStatusPath pathOf(std::string_view record, Field f) const;
  template <typename Visit>
  static void forEachText(Visit&& visit);
  void decode(std::string_view record, TMailMergeStatus& e) const;
  std::uint16_t folderNumber(const TStatusPath::Text& folder);
  std::uint16_t folderNumberOf(const TStatusPath::Text& folder);
  void store(int i, const std::string& record);
  void spill();
  void readFile(std::uint64_t offset, char* out, std::size_t size) const;
  void writeFile(std::uint64_t offset, const char* data, std::size_t size);
  struct SlotChanges;
  // Records a text's new slots among the changes.
  template <typename T>
  void change(SlotChanges& changes, Field f, const T& value);
  // Writes the entry's record anew with the changed slots.
  void putSlots(int i, const SlotChanges& changes);
  // Changes the entry's texts that differ between before and after.
  void putTexts(int i, const TMailMergeStatus& before, const TMailMergeStatus& after);
  // Sets one text; a value the entry already holds changes nothing.
  template <typename T>
  void setText(int i, Field f, const T& value);
  template <typename T>
  bool holds(std::string_view record, Field f, const T& value) const;
  void setFlagsFrom(int i, const TMailMergeStatus& before, const TMailMergeStatus& after);

  std::size_t m_memoryBound;
  std::vector<Flags> m_flags;
  std::vector<Place> m_places;
  // The job's few folders, each held once; number n is m_folders[n - 1].
  std::vector<TStatusPath::Text> m_folders;
  struct FolderHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const {
      return std::hash<std::u16string_view>()(s);
    }
  };
  std::unordered_map<std::u16string, std::uint16_t, FolderHash, std::equal_to<>> m_folderNumbers;
  std::uint16_t m_lastFolder = 0;  // the folder numbered last (0: none)
  // Records past the file's end, not yet written out.
  std::string m_tail;
  std::uint64_t m_fileSize = 0;
  UniqueFd m_file;
  // The file's bytes last read: walks read records in order. Two, so that a walk
  // over records both left where the fill put them and moved since does not
  // read each window again for every other entry.
  struct Window {
    std::string bytes;
    std::uint64_t offset = 0;
  };
  mutable std::array<Window, 2> m_windows;
  mutable std::size_t m_lastWindow = 0;  // the one read most recently
  // A write-back that failed in a handle's destructor, thrown by the next call.
  mutable std::exception_ptr m_deferred;
};

}  // namespace qdx::engine
