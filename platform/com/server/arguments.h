// Arguments and results of a late-bound call as the automation servers we stand in for
// read and write them: an optional Variant given by value or by reference, missing
// when empty or DISP_E_PARAMNOTFOUND; a value of the wrong type raised as the server's
// own error (Error is constructed from an HRESULT and a message); results put into
// the caller's Variant, which may be null when the caller wants none.
#pragma once

#include <string>

#include "platform/com/variant.h"

namespace qdx::com {

inline const VARIANT& argumentValue(const VARIANT& v) {
  return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
}

inline bool argumentGiven(const VARIANT& v) {
  const VARIANT& d = argumentValue(v);
  return d.vt != VT_EMPTY && !(d.vt == VT_ERROR && d.scode == DISP_E_PARAMNOTFOUND);
}

template <typename Error>
[[noreturn]] void argumentMismatch(const char* what) {
  throw Error(DISP_E_TYPEMISMATCH, std::string("Type mismatch: ") + what + " has the wrong type.");
}

// The argument converted by convert (a Variant member such as toString), fallback when
// it is not given; a conversion that fails is a type mismatch naming what.
template <typename Error, typename T, typename Convert>
T convertArgument(const VARIANT& v, const char* what, T fallback, Convert convert) {
  if (!argumentGiven(v)) return fallback;
  try {
    return convert(Variant(argumentValue(v)));
  } catch (...) {
    argumentMismatch<Error>(what);
  }
}

inline void putResult(VARIANT* r, Variant v) {
  if (!r) return;
  VariantClear(r);
  v.detach(r);
}

}  // namespace qdx::com
