// qdx::guarded, the COM boundary: runs a method's body and turns any exception that
// leaves it into an HRESULT plus this thread's error info, by a policy that says how
// each exception type is reported. A body returns nothing (S_OK) or an HRESULT.
//
//   HRESULT Doc::Save() { return guarded([&] { m_file.save(); }, u"Doc", IID_IDoc); }
//
// A policy is a type with `static HRESULT report(std::u16string_view source, REFIID iid)
// noexcept`, called inside the catch block (it rethrows with `throw;` to look at the
// exception). Any thread; error info is per thread.
#pragma once

#include <functional>
#include <string_view>
#include <type_traits>

#include "platform/base/unicode.h"
#include "platform/com/com_error.h"

namespace qdx {

// Call only inside a catch block: the message of the exception in flight (a platform
// exception's ANSI text, a ComError's description, what() of any other), or the text
// of fallback for an exception that carries none.
std::u16string exceptionText(HRESULT fallback) noexcept;

// ComError keeps its code and texts, std::bad_alloc is E_OUTOFMEMORY, any other
// exception Fallback with its message.
template <HRESULT Fallback>
struct StockErrorPolicy {
  static HRESULT report(std::u16string_view source, REFIID iid) noexcept {
    return handleException(source, iid, Fallback);
  }
};
using DefaultErrorPolicy = StockErrorPolicy<E_FAIL>;

// Every failure is Code, with the exception's message as error info: the rule of a
// library whose callers look only at the text.
template <HRESULT Code>
struct EveryFailureIs {
  static HRESULT report(std::u16string_view source, REFIID iid) noexcept {
    return reportError(Code, exceptionText(Code), source, iid);
  }
};

// An exception type E reports its own code (Code(e), by default e.hr()) and what()
// as its message; anything else goes to the Next policy.
template <typename E, typename Next = DefaultErrorPolicy, auto Code = &E::hr>
struct ExceptionCodePolicy {
  static HRESULT report(std::u16string_view source, REFIID iid) noexcept {
    try {
      throw;
    } catch (const E& e) {
      return reportError(std::invoke(Code, e), utf8ToUtf16(e.what()), source, iid);
    } catch (...) {
      return Next::report(source, iid);
    }
  }
};

template <typename Policy = DefaultErrorPolicy, typename F>
HRESULT guarded(F&& body, std::u16string_view source = {}, REFIID iid = GUID_NULL) noexcept {
  try {
    if constexpr (std::is_same_v<std::invoke_result_t<F&>, HRESULT>) {
      return body();
    } else {
      body();
      return S_OK;
    }
  } catch (...) {
    return Policy::report(source, iid);
  }
}

}  // namespace qdx
