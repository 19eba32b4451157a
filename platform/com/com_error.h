// qdx::ComError, the exception that carries a failed HRESULT and its error
// information inside our code, and the helpers at the COM boundary: throw on a
// failed HRESULT (taking the callee's error info), and turn the exception in flight
// back into an HRESULT plus error info. Any thread; error info is per thread.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/base/message_catalogue.h"
#include "platform/com/errorinfo.h"

#define RETURN_IF_FAILED(expr)           \
  do {                                   \
    const HRESULT qdx_hr_ = (expr);      \
    if (FAILED(qdx_hr_)) return qdx_hr_; \
  } while (0)

namespace qdx {

class ComError : public std::runtime_error {
 public:
  explicit ComError(HRESULT hr, std::u16string description = {}, std::u16string source = {},
                    std::u16string helpFile = {}, DWORD helpContext = 0);

  HRESULT hr() const noexcept { return m_hr; }
  const std::u16string& description() const noexcept { return m_description; }
  const std::u16string& source() const noexcept { return m_source; }
  const std::u16string& helpFile() const noexcept { return m_helpFile; }
  DWORD helpContext() const noexcept { return m_helpContext; }

 private:
  HRESULT m_hr;
  std::u16string m_description;
  std::u16string m_source;
  std::u16string m_helpFile;
  DWORD m_helpContext;
};

// Throws ComError for hr; the description comes from this thread's error info when
// the callee set one, else from hresultMessage.
[[noreturn]] void throwComError(HRESULT hr);
inline void throwIfFailed(HRESULT hr) {
  if (FAILED(hr)) throwComError(hr);
}
// For the run time's own calls (VariantChangeType, SafeArray...), which set no error
// info: the description is hresultMessage, never one left on the thread by an
// earlier failure that nobody took.
inline void throwIfFailedCall(HRESULT hr) {
  if (FAILED(hr)) throw ComError(hr);
}

// Sets this thread's error info and returns hr, for `return reportError(...)`.
HRESULT reportError(HRESULT hr, std::u16string_view description, std::u16string_view source = {},
                    REFIID iid = GUID_NULL, std::u16string_view helpFile = {},
                    DWORD helpContext = 0) noexcept;

// Call only inside a catch block: turns the exception in flight into an HRESULT and
// error info. ComError keeps its code; std::bad_alloc gives E_OUTOFMEMORY; any other
// exception gives `fallback` with its message as the description. An empty source
// is filled with `source`.
HRESULT handleException(std::u16string_view source = {}, REFIID iid = GUID_NULL,
                        HRESULT fallback = E_FAIL) noexcept;

}  // namespace qdx
