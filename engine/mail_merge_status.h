// TMailMergeStatusList: one entry per recipient of a job, in the order of the data
// source's rows. The data-source fill creates the entries; the mail merge marks
// them merged, delivery marks them delivered or failed, and the records, transfer
// and clean-up steps read them. One apartment thread.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace qdx::engine {

enum class RecipientStatus : BYTE {
  Delivered = 1,
  Failed = 2,
  FailedWithError = 3,
  Merged = 4,
  Pending = 6
};

struct TMailMergeStatus {
  std::u16string Account;
  std::string AccountID;
  std::string AddressID;
  std::u16string FileName;
  std::u16string Description;
  std::string AttachmentID;
  std::string EntityID;
  bool TransferFailed = false;
  BYTE Reason = 0;
  RecipientStatus Status = RecipientStatus::Pending;
  std::u16string MergedFileName;
  bool DoNotContact = false;
  BYTE DoNotContactKind = 0;
  std::u16string Email;
  bool AddToIssuesGroup = false;
  std::u16string FaxFileName;
  std::u16string FaxNumber;
  std::u16string FirstName;
  bool AddressFound = false;
  std::string HistoryID;
  std::u16string HTMLFileName;
  std::u16string LastName;
  std::string OpportunityID;
  std::u16string OpportunityName;
  std::u16string WorkPhone;
  std::string Position;
  std::u16string Regarding;
  std::string SecCodeID;
  bool Skip = false;
  std::u16string TextFileName;
};

class TMailMergeStatusList {
 public:
  TMailMergeStatus& Add() { return m_items.emplace_back(); }
  void Clear() { m_items.clear(); }
  std::size_t Count() const { return m_items.size(); }
  TMailMergeStatus& operator[](std::size_t index) { return m_items.at(index); }
  const TMailMergeStatus& operator[](std::size_t index) const { return m_items.at(index); }
  auto begin() { return m_items.begin(); }
  auto end() { return m_items.end(); }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

  int GetDeliveredCount() const {
    return countIf([](auto& e) { return e.Status == RecipientStatus::Delivered; });
  }
  int GetIssuesCount() const {
    return countIf([](auto& e) { return e.AddToIssuesGroup; });
  }
  int GetSkippedCount() const {
    return countIf([](auto& e) { return e.Skip; });
  }
  int GetNotSkippedCount() const { return static_cast<int>(Count()) - GetSkippedCount(); }

 private:
  template <typename F>
  int countIf(F f) const {
    int n = 0;
    for (const TMailMergeStatus& e : m_items) n += f(e) ? 1 : 0;
    return n;
  }
  std::vector<TMailMergeStatus> m_items;
};

}  // namespace qdx::engine
