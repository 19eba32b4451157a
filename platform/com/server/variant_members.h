// Builders for the type-library tables of the automation stand-ins: members of
// dispatch-only interfaces that take and return Variants, their arguments optional,
// as the object models of the programs they stand in for declare them. Any thread.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/com/typelib_def.h"

namespace qdx::tlb::variants {

// A function, not a namespace-scope constant: a library is built while other files'
// statics are still being initialised.
inline TypeRef var() {
  return type(VT_VARIANT);
}

inline std::vector<ParamDef> args(std::initializer_list<const char16_t*> names) {
  std::vector<ParamDef> params;
  for (const char16_t* n : names) params.push_back(optional(n));
  return params;
}

inline MemberDef get(DISPID id, const char16_t* name) {
  return propGet(id, name, var());
}
inline MemberDef put(DISPID id, const char16_t* name) {
  return propPut(id, name, var());
}
// A read-write property: its get and put.
inline void both(std::vector<MemberDef>& members, DISPID id, const char16_t* name) {
  members.push_back(get(id, name));
  members.push_back(put(id, name));
}
inline MemberDef call(DISPID id, const char16_t* name,
                      std::initializer_list<const char16_t*> names = {}) {
  return method(id, name, args(names), var());
}

inline InterfaceDef dispatch(const char16_t* name, const IID& iid, std::vector<MemberDef> members) {
  return InterfaceDef{name, iid, InterfaceKind::DispatchOnly, std::move(members), {}, false};
}

}  // namespace qdx::tlb::variants
