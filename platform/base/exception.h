// The platform's base exception: a message in the ANSI code page, as the system's
// exception classes expect of their base. what() gives the message as UTF-8 for
// logs and the console. EConvertError is the platform's conversion and format
// error. Plain values, any thread.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>

#include "platform/base/format.h"

namespace qdx {

class Exception : public std::exception {
 public:
  // message: ANSI text.
  explicit Exception(std::string message);
  // Formats the message with the platform's Format (CreateFmt).
  Exception(std::string_view format, std::initializer_list<FormatArg> args);

  const std::string& message() const { return m_message; }
  void setMessage(std::string message);
  const char* what() const noexcept override { return m_utf8.c_str(); }

 private:
  std::string m_message;
  std::string m_utf8;
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace qdx
