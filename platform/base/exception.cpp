#include "platform/base/exception.h"

#include "platform/base/code_page.h"

namespace qdx {

Exception::Exception(std::string message) {
  setMessage(std::move(message));
}

Exception::Exception(std::string_view format, std::initializer_list<FormatArg> args) {
  setMessage(Format(format, args));
}

void Exception::setMessage(std::string message) {
  m_message = std::move(message);
  m_utf8 = ansiToUtf8(m_message);
}

}  // namespace qdx
