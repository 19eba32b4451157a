// EWideException: the exception whose message is a wide string; most of the
// system's own exception classes derive from it. It keeps the wide text and, as
// the base class's message, the same text in the ANSI code page. Plain value.
#pragma once

#include <initializer_list>

#include "platform/base/exception.h"

namespace qdx {

class EWideException : public Exception {
 public:
  // Create: keeps the message.
  explicit EWideException(WideString message);
  // CreateFmt: formats with the wide formatter first.
  EWideException(WideStringView format, std::initializer_list<FormatArg> args);

  const WideString& WideMessage() const { return m_wideMessage; }

 private:
  WideString m_wideMessage;
};

}  // namespace qdx
