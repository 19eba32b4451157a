#include "platform/ado/ado_error.h"

#include "platform/ado/ado_defs.h"
#include "platform/base/unicode.h"

namespace qdx::ado {

const Error& Errors::Item(long index) const {
  if (index < 0 || index >= Count())
    raise(adErrItemNotFound, "Item cannot be found in the collection.");
  return m_items[static_cast<size_t>(index)];
}

AdoError::AdoError(HRESULT hr, std::u16string description, std::u16string source)
    : ComError(hr, std::move(description), std::move(source)) {}

ResultTooLarge::ResultTooLarge(bool rows)
    : AdoError(E_OUTOFMEMORY, rows ? u"The result holds more rows than the connection may load."
                                   : u"The result is larger than the connection may load."),
      m_rows(rows) {}

void raise(HRESULT hr, const std::string& message) {
  throw AdoError(hr, utf8ToUtf16(message));
}

void raiseObjectOpen() {
  raise(adErrObjectOpen, "Operation is not allowed when the object is open.");
}

void raiseObjectClosed() {
  raise(adErrObjectClosed, "Operation is not allowed when the object is closed.");
}

}  // namespace qdx::ado
