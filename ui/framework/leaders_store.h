// TLeadersStore: the CRM users ("leaders") the host hands over in its OnRequestLeaders
// answer, kept for the user choosers of the dialogs. Plain values; GUI thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

struct TLeader {
  WideString ID;
  WideString Name;
  WideString Title;
  bool operator==(const TLeader&) const = default;
};

class TLeaders {
 public:
  TLeader& Add() { return m_items.emplace_back(); }
  const TLeader& GetItem(std::size_t index) const { return m_items.at(index); }
  std::size_t Count() const { return m_items.size(); }
  void Clear() { m_items.clear(); }
  // The first leader whose ID equals id ignoring case; none when absent.
  const TLeader* FindByID(WideStringView id) const;

 private:
  std::vector<TLeader> m_items;
};

class TLeadersStore {
 public:
  const TLeaders& Leaders() const { return m_leaders; }
  TLeaders& Leaders() { return m_leaders; }
  // Copies the given leaders.
  void SetLeaders(const TLeaders& leaders) { m_leaders = leaders; }

 private:
  TLeaders m_leaders;
};

}  // namespace qdx
