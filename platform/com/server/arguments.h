// Arguments and results of a late-bound call as the automation servers we stand in for
// read and write them: an optional Variant given by value or by reference, missing
// when empty or DISP_E_PARAMNOTFOUND; a value of the wrong type raised as the server's
// own error (Error is constructed from an HRESULT and a message); results put into
// the caller's Variant, which may be null when the caller wants none.
#pragma once

#include <string>
#include <utility>

#include "platform/com/object.h"
#include "platform/com/server/automation_error.h"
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

// The short forms the stand-ins' objects read and write with; a wrong type is an
// AutomationError naming what.
namespace args {

// The Variant a by-reference Variant points to, or v itself.
inline const VARIANT& deref(const VARIANT& v) {
  return argumentValue(v);
}
// False for an empty or missing optional argument.
inline bool given(const VARIANT& v) {
  return argumentGiven(v);
}
// The argument as text, number or flag; fallback when not given.
inline std::u16string text(const VARIANT& v, const char* what, std::u16string fallback = {}) {
  // A value of the type asked for is taken as it is, here and below, without two
  // copies of its Variant on the way.
  if (const VARIANT& d = deref(v); d.vt == VT_BSTR)
    return std::u16string(d.bstrVal ? d.bstrVal : u"", SysStringLen(d.bstrVal));
  return convertArgument<AutomationError>(v, what, std::move(fallback),
                                          [](const Variant& x) { return x.toString(); });
}
inline LONG number(const VARIANT& v, const char* what, LONG fallback) {
  if (const VARIANT& d = deref(v); d.vt == VT_I4) return d.lVal;
  return convertArgument<AutomationError>(v, what, fallback,
                                          [](const Variant& x) { return x.toInt32(); });
}
inline bool flag(const VARIANT& v, const char* what, bool fallback) {
  if (const VARIANT& d = deref(v); d.vt == VT_BOOL) return d.boolVal != VARIANT_FALSE;
  return convertArgument<AutomationError>(v, what, fallback,
                                          [](const Variant& x) { return x.toBool(); });
}

// Results: r may be null when the caller wants none.
inline void put(VARIANT* r, Variant v) {
  putResult(r, std::move(v));
}
template <typename T, typename... A>
void putObject(VARIANT* r, A&&... a) {
  ComPtr<T> object = makeObject<T>(std::forward<A>(a)...);
  put(r, Variant(static_cast<IDispatch*>(object.get())));
}
inline void putNothing(VARIANT* r) {
  put(r, Variant(static_cast<IDispatch*>(nullptr)));
}

}  // namespace args
}  // namespace qdx::com
