// Failures of the data-access objects. An AdoError carries the HRESULT, the
// description and the source that a caller would read from the error info; the
// connection's Errors list holds the provider's own entries (one per failure,
// with its native code and SQL state). Plain values; one thread at a time.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/com_error.h"
#include "platform/com/hresult.h"

namespace qdx::ado {

// One entry of a connection's Errors list.
struct Error {
  std::u16string Description;
  std::int32_t NativeError = 0;
  HRESULT Number = 0;
  std::u16string Source;
  std::u16string SQLState;
};

class Errors {
 public:
  long Count() const { return static_cast<long>(m_items.size()); }
  const Error& Item(long index) const;
  void Clear() { m_items.clear(); }
  void Add(Error e) { m_items.push_back(std::move(e)); }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

 private:
  std::vector<Error> m_items;
};

// The exception every data-access call raises: an OLE error (it carries error
// information), plus the provider's native code and SQL state when it has them.
class AdoError : public ComError {
 public:
  AdoError(HRESULT hr, std::u16string description, std::u16string source = u"Qdx.ADO");
  // The provider's own code and SQL state, when the failure came from the database.
  std::int32_t nativeError() const noexcept { return m_nativeError; }
  const std::u16string& sqlState() const noexcept { return m_sqlState; }
  AdoError& withNative(std::int32_t code, std::u16string sqlState) {
    m_nativeError = code;
    m_sqlState = std::move(sqlState);
    return *this;
  }
  // The entry a connection's Errors list receives for this failure.
  Error toError() const { return Error{description(), m_nativeError, hr(), source(), m_sqlState}; }

 private:
  std::int32_t m_nativeError = 0;
  std::u16string m_sqlState;
};

// The failure of a result that passed its connection's bounds (ResultBounds) while
// it was loaded; rows tells which bound it passed.
class ResultTooLarge : public AdoError {
 public:
  explicit ResultTooLarge(bool rows);
  bool rows() const noexcept { return m_rows; }

 private:
  bool m_rows;
};

// Raises AdoError with a UTF-8 message (the common case inside the layer).
[[noreturn]] void raise(HRESULT hr, const std::string& message);
// The failures of a call that needs its object closed, or open.
[[noreturn]] void raiseObjectOpen();
[[noreturn]] void raiseObjectClosed();

}  // namespace qdx::ado
