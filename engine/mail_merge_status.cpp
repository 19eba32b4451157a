#include "engine/mail_merge_status.h"

#include <algorithm>

#include "platform/base/case_map.h"
#include "platform/base/collation.h"
#include "platform/base/unicode.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

std::string quotedId(std::string_view id) {
  std::string out = "'";
  for (char c : id) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// An item of a comma text: double-quoted when it holds a separator or a quote.
WideString commaItem(const WideString& item) {
  const bool plain = !item.empty() && std::none_of(item.begin(), item.end(), [](char16_t c) {
    return c <= u' ' || c == u',' || c == u'"';
  });
  if (plain) return item;
  WideString out = u"\"";
  for (char16_t c : item) {
    if (c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

}  // namespace

TStatusPath::TStatusPath(std::u16string_view path)
    : m_folder(WideExtractFilePath(path)), m_name(WideExtractFileName(path)) {}

TMailMergeStatus& TMailMergeStatusList::Add() {
  return m_items.emplace_back();
}

TMailMergeStatus& TMailMergeStatusList::Item(int index) {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return m_items[static_cast<size_t>(index)];
}

const TMailMergeStatus& TMailMergeStatusList::Item(int index) const {
  return const_cast<TMailMergeStatusList*>(this)->Item(index);
}

void TMailMergeStatusList::SetStatusAndReason(int i, std::uint8_t status, std::uint8_t reason) {
  TMailMergeStatus& entry = Item(i);
  entry.Status = status;
  entry.Reason = reason;
}

int TMailMergeStatusList::IndexOfEntityID(std::string_view entityID) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(m_items[i].EntityID, entityID)) return i;
  return -1;
}

int TMailMergeStatusList::IndexOfMergedFileName(WideStringView name) const {
  if (name.empty()) return -1;
  for (int i = 0; i < Count(); ++i)
    if (SameText(m_items[i].MergedFileName.str(), name)) return i;
  return -1;
}

void TMailMergeStatusList::SortByPosition() {
  // Positions are fixed-width digit texts, which compare the same byte by byte as in
  // the locale's collation; anything else takes the collation.
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto before = [&](const auto& a, const auto& b) {
    if (a.Position.size() == b.Position.size() && digits(a.Position) && digits(b.Position))
      return a.Position.view() < b.Position.view();
    return AnsiCompareText(a.Position, b.Position) < 0;
  };
  // A fill adds its entries in position order: then there is nothing to move.
  if (std::is_sorted(m_items.begin(), m_items.end(), before)) return;
  std::stable_sort(m_items.begin(), m_items.end(), before);
}

int TMailMergeStatusList::NextNotSkipped(int start) const {
  for (int i = std::max(start, 0); i < Count(); ++i)
    if (!m_items[i].Skip) return i;
  return -1;
}

int TMailMergeStatusList::GetDeliveredCount() const {
  return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                        [](const auto& e) { return e.Status == stDelivered; }));
}

int TMailMergeStatusList::GetIssuesCount() const {
  return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                        [](const auto& e) { return e.AddToIssuesGroup; }));
}

int TMailMergeStatusList::GetSkippedCount() const {
  return static_cast<int>(
      std::count_if(m_items.begin(), m_items.end(), [](const auto& e) { return e.Skip; }));
}

int TMailMergeStatusList::GetWithoutAddressCount() const {
  return static_cast<int>(
      std::count_if(m_items.begin(), m_items.end(), [](const auto& e) { return !e.AddressFound; }));
}

std::string TMailMergeStatusList::GetEntityIDsByStatus(std::uint8_t status) const {
  std::string out;
  for (const auto& e : m_items) {
    const bool selected = status == stNotDelivered ? e.Status != stDelivered : e.Status == status;
    if (!selected) continue;
    if (!out.empty()) out += ',';
    out += quotedId(e.EntityID);
  }
  return out;
}

std::string TMailMergeStatusList::GetEntityIDsWithoutAddress() const {
  std::string out;
  for (const auto& e : m_items) {
    if (e.AddressFound) continue;
    if (!out.empty()) out += ',';
    out += quotedId(e.EntityID);
  }
  return out;
}

WideString TMailMergeStatusList::GetIssuesGroupEntityIDs() const {
  std::vector<WideString> ids;
  for (const auto& e : m_items)
    if (e.AddToIssuesGroup) ids.push_back(AnsiToWide(e.EntityID));
  std::sort(ids.begin(), ids.end(),
            [](const WideString& a, const WideString& b) { return WideCompareText(a, b) < 0; });
  ids.erase(std::unique(ids.begin(), ids.end(),
                        [](const WideString& a, const WideString& b) { return SameText(a, b); }),
            ids.end());
  WideString out;
  for (const WideString& id : ids) {
    if (!out.empty()) out += u',';
    out += commaItem(id);
  }
  return out;
}

}  // namespace qdx::engine
