// TMailMergeStatusList: one TMailMergeStatus per row of the job's data source, the
// recipient's record carried through the job: built by the fill, marked merged,
// delivered or failed by the later steps, read by the records, labels and the
// failed-recipients group. Entries are addressed by index; an index out of range
// is a list-index error. One per job; one apartment thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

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

// A text held at its own length. Paths are built by appending, and an appended string
// keeps the spare room of its last growth (up to as much again as it holds); a job
// holds a few of them per recipient, for as long as the job runs.
template <typename Char>
class TFittedString : public std::basic_string<Char> {
 public:
  using Base = std::basic_string<Char>;
  TFittedString() = default;
  explicit TFittedString(Base text) : Base(std::move(text)) { this->shrink_to_fit(); }
  TFittedString(const Char* text) : Base(text) {}
  TFittedString& operator=(Base text) {
    Base::operator=(std::move(text));
    this->shrink_to_fit();
    return *this;
  }
  TFittedString& operator=(std::basic_string_view<Char> text) {
    Base::operator=(text);
    return *this;
  }
  TFittedString& operator=(const Char* text) {
    Base::operator=(text);
    return *this;
  }
};

struct TMailMergeStatus {
  using WideText = TFittedString<char16_t>;
  using AnsiText = TFittedString<char>;

  WideText Account;
  AnsiText AccountID;
  AnsiText AddressID;
  WideText FileName;
  WideText Description;
  AnsiText AttachmentID;
  AnsiText EntityID;
  WideText MergedFileName;
  WideText Email;
  WideText FaxFileName;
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
  const WideString& GetAccount(int i) const { return Item(i).Account; }
  const std::string& GetAccountID(int i) const { return Item(i).AccountID; }
  const std::string& GetAddressID(int i) const { return Item(i).AddressID; }
  void SetAddressID(int i, std::string v) { Item(i).AddressID = std::move(v); }
  const WideString& GetFileName(int i) const { return Item(i).FileName; }
  void SetFileName(int i, WideString v) { Item(i).FileName = std::move(v); }
  const WideString& GetDescription(int i) const { return Item(i).Description; }
  void SetDescription(int i, WideString v) { Item(i).Description = std::move(v); }
  const std::string& GetAttachmentID(int i) const { return Item(i).AttachmentID; }
  const std::string& GetEntityID(int i) const { return Item(i).EntityID; }
  bool GetTransferFailed(int i) const { return Item(i).TransferFailed; }
  void SetTransferFailed(int i, bool v) { Item(i).TransferFailed = v; }
  std::uint8_t GetReason(int i) const { return Item(i).Reason; }
  void SetReason(int i, std::uint8_t v) { Item(i).Reason = v; }
  std::uint8_t GetStatus(int i) const { return Item(i).Status; }
  void SetStatus(int i, std::uint8_t v) { Item(i).Status = v; }
  void SetDelivered(int i) { Item(i).Status = stDelivered; }
  void SetMerged(int i) { Item(i).Status = stMerged; }
  void SetStatusAndReason(int i, std::uint8_t status, std::uint8_t reason);
  const WideString& GetMergedFileName(int i) const { return Item(i).MergedFileName; }
  void SetMergedFileName(int i, WideString v) { Item(i).MergedFileName = std::move(v); }
  std::uint8_t GetDoNotContactKind(int i) const { return Item(i).DoNotContactKind; }
  const WideString& GetEmail(int i) const { return Item(i).Email; }
  void SetEmail(int i, WideString v) { Item(i).Email = std::move(v); }
  bool GetAddToIssuesGroup(int i) const { return Item(i).AddToIssuesGroup; }
  void SetAddToIssuesGroup(int i, bool v) { Item(i).AddToIssuesGroup = v; }
  const WideString& GetFaxFileName(int i) const { return Item(i).FaxFileName; }
  void SetFaxFileName(int i, WideString v) { Item(i).FaxFileName = std::move(v); }
  const WideString& GetFaxNumber(int i) const { return Item(i).FaxNumber; }
  const WideString& GetFirstName(int i) const { return Item(i).FirstName; }
  bool GetAddressFound(int i) const { return Item(i).AddressFound; }
  void SetAddressFound(int i, bool v) { Item(i).AddressFound = v; }
  const std::string& GetHistoryID(int i) const { return Item(i).HistoryID; }
  const WideString& GetHTMLFileName(int i) const { return Item(i).HTMLFileName; }
  void SetHTMLFileName(int i, WideString v) { Item(i).HTMLFileName = std::move(v); }
  const WideString& GetLastName(int i) const { return Item(i).LastName; }
  const std::string& GetOpportunityID(int i) const { return Item(i).OpportunityID; }
  void SetOpportunityID(int i, std::string v) { Item(i).OpportunityID = std::move(v); }
  const WideString& GetOpportunityName(int i) const { return Item(i).OpportunityName; }
  void SetOpportunityName(int i, WideString v) { Item(i).OpportunityName = std::move(v); }
  const WideString& GetWorkPhone(int i) const { return Item(i).WorkPhone; }
  const WideString& GetRegarding(int i) const { return Item(i).Regarding; }
  void SetRegarding(int i, WideString v) { Item(i).Regarding = std::move(v); }
  const std::string& GetSecCodeID(int i) const { return Item(i).SecCodeID; }
  bool GetSkip(int i) const { return Item(i).Skip; }
  void SetSkip(int i, bool v) { Item(i).Skip = v; }
  const WideString& GetTextFileName(int i) const { return Item(i).TextFileName; }
  void SetTextFileName(int i, WideString v) { Item(i).TextFileName = std::move(v); }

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
