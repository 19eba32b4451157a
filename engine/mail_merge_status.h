// TMailMergeStatusList: one TMailMergeStatus per row of the job's data source, the
// recipient's record carried through the job: built by the fill, marked merged,
// delivered or failed by the later steps, read by the records, labels and the
// failed-recipients group. Entries are addressed by index; an index out of range
// is a list-index error. One per job; one apartment thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/exception.h"
#include "platform/base/types.h"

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

// A text of a status entry: one pointer, null when empty, to an immutable block
//
//   [references: 4 bytes][length in characters: 4 bytes][the characters, no terminator]
//
// A copy shares the block, so a value that repeats through a job (a folder, the
// description, a combined document) is held once where it is assigned from one
// place. A job holds a score of texts per recipient for as long as it runs: a
// string's 32 bytes each, with its spare room, were most of a recipient's memory.
// Copies may be released on any thread (atomic count).
template <typename Char>
class TStatusText {
 public:
  using View = std::basic_string_view<Char>;
  using String = std::basic_string<Char>;

  TStatusText() = default;
  TStatusText(View text) : m_text(allocate(text)) {}
  TStatusText(const String& text) : TStatusText(View(text)) {}
  TStatusText(const Char* text) : TStatusText(View(text)) {}
  TStatusText(const TStatusText& other) : m_text(other.m_text) { addRef(); }
  TStatusText(TStatusText&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
  ~TStatusText() { release(); }
  TStatusText& operator=(TStatusText other) noexcept {
    std::swap(m_text, other.m_text);
    return *this;
  }

  View view() const { return m_text ? View(m_text, header()->length) : View(); }
  operator View() const { return view(); }
  String str() const { return String(view()); }
  operator String() const { return str(); }
  bool empty() const { return m_text == nullptr; }
  void clear() { *this = TStatusText(); }
  std::size_t size() const { return view().size(); }
  std::size_t length() const { return size(); }
  // Whether both share one block (a copy of the other, not only equal texts).
  bool shares(const TStatusText& other) const { return m_text == other.m_text; }

  friend bool operator==(const TStatusText& a, View b) { return a.view() == b; }
  friend bool operator==(const TStatusText& a, const Char* b) { return a.view() == View(b); }
  friend bool operator==(const TStatusText& a, const String& b) { return a.view() == View(b); }
  friend bool operator==(const TStatusText& a, const TStatusText& b) {
    return a.view() == b.view();
  }
  friend String operator+(const TStatusText& a, View b) { return a.str().append(b); }
  friend String operator+(const TStatusText& a, const Char* b) { return a.str().append(b); }
  friend String operator+(const TStatusText& a, const String& b) { return a.str().append(b); }
  friend String operator+(const TStatusText& a, const TStatusText& b) {
    return a.str().append(b.view());
  }
  friend String operator+(String a, const TStatusText& b) { return a.append(b.view()); }
  friend String operator+(const Char* a, const TStatusText& b) {
    return String(a).append(b.view());
  }

 private:
  struct Header {
    std::atomic<std::uint32_t> references;
    std::uint32_t length;
  };
  Header* header() const { return reinterpret_cast<Header*>(m_text) - 1; }
  static Char* allocate(View text) {
    if (text.empty()) return nullptr;
    // Counted like a COM object: the last release frees the block.
    void* block = ::operator new(sizeof(Header) + text.size() * sizeof(Char));
    Header* head = new (block) Header{{1}, static_cast<std::uint32_t>(text.size())};
    Char* chars = reinterpret_cast<Char*>(head + 1);
    std::copy(text.begin(), text.end(), chars);
    return chars;
  }
  void addRef() {
    if (m_text) header()->references.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (!m_text || header()->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    Header* head = header();
    head->~Header();
    ::operator delete(head);
  }

  Char* m_text = nullptr;
};

// A file of a status entry as its folder and its name: the job's few folders are
// shared by all its recipients (see TStatusText), each keeps only its own name.
class TStatusPath {
 public:
  using Text = TStatusText<char16_t>;

  TStatusPath() = default;
  TStatusPath(Text folder, Text name) : m_folder(std::move(folder)), m_name(std::move(name)) {}
  // A whole path, split after its last '/'.
  TStatusPath(std::u16string_view path);
  TStatusPath(const std::u16string& path) : TStatusPath(std::u16string_view(path)) {}
  TStatusPath(const char16_t* path) : TStatusPath(std::u16string_view(path)) {}

  const Text& Folder() const { return m_folder; }  // with its trailing '/'
  const Text& Name() const { return m_name; }
  std::u16string str() const { return m_folder + m_name; }
  operator std::u16string() const { return str(); }
  bool empty() const { return m_folder.empty() && m_name.empty(); }
  void clear() { *this = TStatusPath(); }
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
  using WideText = TStatusText<char16_t>;
  using AnsiText = TStatusText<char>;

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

class TMailMergeStatusList {
 public:
  TMailMergeStatus& Add();
  void Clear() { m_items.clear(); }
  int Count() const { return static_cast<int>(m_items.size()); }
  TMailMergeStatus& Item(int index);
  const TMailMergeStatus& Item(int index) const;

  // Field accessors by index, as the later steps use them.
  const TMailMergeStatus::WideText& GetAccount(int i) const { return Item(i).Account; }
  const TMailMergeStatus::AnsiText& GetAccountID(int i) const { return Item(i).AccountID; }
  const TMailMergeStatus::AnsiText& GetAddressID(int i) const { return Item(i).AddressID; }
  void SetAddressID(int i, TMailMergeStatus::AnsiText v) { Item(i).AddressID = std::move(v); }
  const TStatusPath& GetFileName(int i) const { return Item(i).FileName; }
  void SetFileName(int i, TStatusPath v) { Item(i).FileName = std::move(v); }
  const TMailMergeStatus::WideText& GetDescription(int i) const { return Item(i).Description; }
  void SetDescription(int i, TMailMergeStatus::WideText v) { Item(i).Description = std::move(v); }
  const TMailMergeStatus::AnsiText& GetAttachmentID(int i) const { return Item(i).AttachmentID; }
  const TMailMergeStatus::AnsiText& GetEntityID(int i) const { return Item(i).EntityID; }
  bool GetTransferFailed(int i) const { return Item(i).TransferFailed; }
  void SetTransferFailed(int i, bool v) { Item(i).TransferFailed = v; }
  std::uint8_t GetReason(int i) const { return Item(i).Reason; }
  void SetReason(int i, std::uint8_t v) { Item(i).Reason = v; }
  std::uint8_t GetStatus(int i) const { return Item(i).Status; }
  void SetStatus(int i, std::uint8_t v) { Item(i).Status = v; }
  void SetDelivered(int i) { Item(i).Status = stDelivered; }
  void SetMerged(int i) { Item(i).Status = stMerged; }
  void SetStatusAndReason(int i, std::uint8_t status, std::uint8_t reason);
  const TStatusPath& GetMergedFileName(int i) const { return Item(i).MergedFileName; }
  void SetMergedFileName(int i, TStatusPath v) { Item(i).MergedFileName = std::move(v); }
  std::uint8_t GetDoNotContactKind(int i) const { return Item(i).DoNotContactKind; }
  const TMailMergeStatus::WideText& GetEmail(int i) const { return Item(i).Email; }
  void SetEmail(int i, TMailMergeStatus::WideText v) { Item(i).Email = std::move(v); }
  bool GetAddToIssuesGroup(int i) const { return Item(i).AddToIssuesGroup; }
  void SetAddToIssuesGroup(int i, bool v) { Item(i).AddToIssuesGroup = v; }
  const TStatusPath& GetFaxFileName(int i) const { return Item(i).FaxFileName; }
  void SetFaxFileName(int i, TStatusPath v) { Item(i).FaxFileName = std::move(v); }
  const TMailMergeStatus::WideText& GetFaxNumber(int i) const { return Item(i).FaxNumber; }
  const TMailMergeStatus::WideText& GetFirstName(int i) const { return Item(i).FirstName; }
  bool GetAddressFound(int i) const { return Item(i).AddressFound; }
  void SetAddressFound(int i, bool v) { Item(i).AddressFound = v; }
  const TMailMergeStatus::AnsiText& GetHistoryID(int i) const { return Item(i).HistoryID; }
  const TMailMergeStatus::WideText& GetHTMLFileName(int i) const { return Item(i).HTMLFileName; }
  void SetHTMLFileName(int i, TMailMergeStatus::WideText v) { Item(i).HTMLFileName = std::move(v); }
  const TMailMergeStatus::WideText& GetLastName(int i) const { return Item(i).LastName; }
  const TMailMergeStatus::AnsiText& GetOpportunityID(int i) const { return Item(i).OpportunityID; }
  void SetOpportunityID(int i, TMailMergeStatus::AnsiText v) {
    Item(i).OpportunityID = std::move(v);
  }
  const TMailMergeStatus::WideText& GetOpportunityName(int i) const {
    return Item(i).OpportunityName;
  }
  void SetOpportunityName(int i, TMailMergeStatus::WideText v) {
    Item(i).OpportunityName = std::move(v);
  }
  const TMailMergeStatus::WideText& GetWorkPhone(int i) const { return Item(i).WorkPhone; }
  const TMailMergeStatus::WideText& GetRegarding(int i) const { return Item(i).Regarding; }
  void SetRegarding(int i, TMailMergeStatus::WideText v) { Item(i).Regarding = std::move(v); }
  const TMailMergeStatus::AnsiText& GetSecCodeID(int i) const { return Item(i).SecCodeID; }
  bool GetSkip(int i) const { return Item(i).Skip; }
  void SetSkip(int i, bool v) { Item(i).Skip = v; }
  const TMailMergeStatus::WideText& GetTextFileName(int i) const { return Item(i).TextFileName; }
  void SetTextFileName(int i, TMailMergeStatus::WideText v) { Item(i).TextFileName = std::move(v); }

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
  // Entries by value: no allocation of their own, and references stay valid as
  // entries are added.
  std::deque<TMailMergeStatus> m_items;
};

}  // namespace qdx::engine
