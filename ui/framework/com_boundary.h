// The user-interface library's one COM boundary: how an exception escaping a COM
// method becomes an HRESULT plus the thread's error information, as policies of the
// platform's guarded (`qdx::guarded<SafeCallPolicy>(body, source, iid)`). Methods
// written as `try { ... } catch (...) { return <one of the functions below>; }` apply
// the same policies, so this is the single place to change the rule.
// Any thread (error info is per thread).
#pragma once

#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/guarded.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/ole_error.h"

namespace qdx {

// An OLE system error's code when it is a failure, else E_UNEXPECTED.
inline HRESULT safeCallCode(const EOleSysError& e) {
  return e.ErrorCode() < 0 ? e.ErrorCode() : E_UNEXPECTED;
}

// The safe-call rule of the framework's objects: the code of an OLE system error
// (or of a ComError) when it is negative, else E_UNEXPECTED; the exception's message
// becomes the description, `source` (the class's ProgID) and `iid` name the failing
// object.
using SafeCallPolicy =
    ExceptionCodePolicy<EOleSysError, StockErrorPolicy<E_UNEXPECTED>, &safeCallCode>;

// The rule of the library's registration entry points: any exception is E_FAIL
// (its description stays as the thread's error information).
struct EntryPointPolicy {
  static HRESULT report(std::u16string_view source, REFIID iid) noexcept {
    DefaultErrorPolicy::report(source, iid);
    return E_FAIL;
  }
};

// A COM method's out-parameter; E_POINTER when the caller passed none.
template <typename T>
T& out(T* value) {
  if (!value) throw ComError(E_POINTER);
  return *value;
}

// A text get clears its out-parameter first, so that a failed get answers empty.
inline BSTR& clearedText(BSTR* value) {
  out(value) = nullptr;
  return *value;
}

// Call only inside a catch block: SafeCallPolicy's answer.
HRESULT SafeCallException(std::u16string_view source, REFIID iid) noexcept;
// Call only inside a catch block: EntryPointPolicy's answer.
HRESULT EntryPointFailure() noexcept;

}  // namespace qdx
