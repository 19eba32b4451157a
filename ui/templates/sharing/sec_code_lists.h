// The departments, teams and users the owner-assignment picker reads from the CRM, and
// the user types it filters users by. Plain values; one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

enum TUserType {
  utAdmin = 0,
  utWorkgroup,
  utRemote,
  utWebOnly,
  utWebViewer,
  utConcurrent,
  utUnknown,
  utRetired,
  utTemplate,
  utAddOn
};

// The type of a USERSECURITY.TYPE text, by its first character upper-cased.
TUserType UserTypeFromText(WideStringView text);
// Whether the id is the security code Everyone (exactly).
bool IsEveryoneSecCode(WideStringView id);
// The picker's display text of a type, untranslated.
const char* UserTypeDisplayText(TUserType type);

struct TSecCodeDepartment {
  WideString Description;
  std::string SecCodeId;
};

struct TSecCodeTeam {
  bool CurrentUserIsMember = false;
  WideString Description;
  std::string SecCodeId;
};

struct TSecCodeUser {
  WideString Description;
  std::string SecCodeId;
  WideString Title;
  TUserType UserType = utUnknown;
};

// A list that owns its items; Add appends a default item.
template <class Item>
class TSecCodeItems {
 public:
  Item& Add() { return m_items.emplace_back(); }
  Item& GetItem(int index) { return m_items.at(static_cast<std::size_t>(index)); }
  const Item& GetItem(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }

 private:
  std::vector<Item> m_items;
};

using TSecCodeDepartments = TSecCodeItems<TSecCodeDepartment>;
using TSecCodeTeams = TSecCodeItems<TSecCodeTeam>;
using TSecCodeUsers = TSecCodeItems<TSecCodeUser>;

}  // namespace qdx
