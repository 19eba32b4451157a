// ComObjEx's late-bound call routine: the library's one way of calling a member of a
// dispatch interface by DISPID (Word, Outlook, the host's sinks, the document and the
// engine). It packs the arguments for IDispatch::Invoke, picks the call kind, writes
// strings passed by reference back and raises the OLE exceptions on failure.
// Calls run on the caller's (apartment) thread.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qdx {

// Type bytes of a call description beyond the VARTYPEs VT_EMPTY..VT_UI8.
inline constexpr BYTE varStrArg = 0x48;   // ANSI string
inline constexpr BYTE varUStrArg = 0x4A;  // Unicode string
inline constexpr BYTE varByRef = 0x80;    // flag: passed by reference

// One argument of a call, in source order.
struct DispArg {
  BYTE type = VT_EMPTY;
  Variant value;        // by-value numbers, BSTR, interfaces, variants
  std::string ansi;     // by-value ANSI string
  std::u16string wide;  // by-value Unicode string
  void* ref = nullptr;  // by reference: the caller's variable

  static DispArg of(Variant v, BYTE type);
  static DispArg of(Variant v) {
    const BYTE t = static_cast<BYTE>(v.vt);
    return of(std::move(v), t);
  }
  // By value: the whole variant, copied (VT_VARIANT).
  static DispArg variant(Variant v) { return of(std::move(v), VT_VARIANT); }
  static DispArg ansiText(std::string s);
  static DispArg wideText(std::u16string s);
  // An omitted optional argument.
  static DispArg missing() { return of(Variant(), VT_ERROR); }
  static DispArg ansiRef(std::string* s);
  static DispArg wideRef(std::u16string* s);
  static DispArg variantRef(VARIANT* v);
  // By reference to a variable of automation type vt (LONG*, VARIANT_BOOL*, BSTR*...).
  static DispArg byRef(VARTYPE vt, void* variable);
};

// Calls `member` of `target`. kind: DISPATCH_METHOD, DISPATCH_PROPERTYGET or
// DISPATCH_PROPERTYPUT (a put's value is its last argument). namedIds name the last
// namedIds.size() arguments, in source order. The result is converted to resultType
// (VT_EMPTY: no result wanted; VT_VARIANT: as returned). Raises EOleException for
// DISP_E_EXCEPTION, EOleSysError for any other HRESULT but S_OK, and EOleError
// "Variant method calls not supported" for an argument type outside the list.
Variant DispatchInvoke(IDispatch* target, WORD kind, DISPID member, std::vector<DispArg>& args,
                       std::span<const DISPID> namedIds = {}, VARTYPE resultType = VT_EMPTY);

}  // namespace qdx
