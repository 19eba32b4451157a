// The platform's Format: printf-like formatting of byte strings (ANSI code page)
// and wide strings from a typed argument array.
//
//   "%" ["index" ":"] ["-"] ["width"] ["." "precision"] type
//
// type is one of d u x e f g n m p s (either case); index, width and precision may
// be "*" to take an integer from the arguments; "%%" is a percent sign. A wrong
// argument type, a missing argument or a malformed placeholder throws EConvertError.
// Floating-point and currency texts use the separators and currency format of the
// locale settings (locale_settings.h). Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/base/types.h"

namespace qdx {

struct TFormatSettings;

// One argument of a Format call. It refers to, but does not own, the text it was
// made from: build argument lists in the call itself.
class FormatArg {
 public:
  enum class Kind { Integer, Int64, Float, Currency, String, WideString, Pointer };

  FormatArg(int value) : m_kind(Kind::Integer), m_int(value) {}
  FormatArg(unsigned value) : m_kind(Kind::Int64), m_int(value) {}
  FormatArg(long value) : m_kind(Kind::Int64), m_int(value) {}
  FormatArg(long long value) : m_kind(Kind::Int64), m_int(value) {}
  FormatArg(unsigned long value) : m_kind(Kind::Int64), m_int(static_cast<std::int64_t>(value)) {}
  FormatArg(unsigned long long value)
      : m_kind(Kind::Int64), m_int(static_cast<std::int64_t>(value)) {}
  FormatArg(double value) : m_kind(Kind::Float), m_float(value) {}
  FormatArg(long double value) : m_kind(Kind::Float), m_float(value) {}
  FormatArg(const char* value) : m_kind(Kind::String), m_text(value ? value : "") {}
  FormatArg(const std::string& value) : m_kind(Kind::String), m_text(value) {}
  FormatArg(std::string_view value) : m_kind(Kind::String), m_text(value) {}
  FormatArg(const char16_t* value) : m_kind(Kind::WideString), m_wide(value ? value : u"") {}
  FormatArg(const std::u16string& value) : m_kind(Kind::WideString), m_wide(value) {}
  FormatArg(std::u16string_view value) : m_kind(Kind::WideString), m_wide(value) {}
  FormatArg(const void* value) : m_kind(Kind::Pointer), m_pointer(value) {}
  FormatArg(std::nullptr_t) : m_kind(Kind::Pointer), m_pointer(nullptr) {}
  // A character or a Boolean would silently pass as a number; say what is meant.
  FormatArg(bool) = delete;
  FormatArg(char) = delete;
  FormatArg(char16_t) = delete;

  // A currency amount: the value times 10,000, as the platform stores it.
  static FormatArg currency(std::int64_t scaled) {
    FormatArg arg(0);
    arg.m_kind = Kind::Currency;
    arg.m_int = scaled;
    return arg;
  }

  Kind kind() const { return m_kind; }
  std::int64_t integer() const { return m_int; }  // Integer, Int64, Currency (scaled)
  long double floating() const { return m_float; }
  std::string_view text() const { return m_text; }
  WideStringView wideText() const { return m_wide; }
  const void* pointer() const { return m_pointer; }

 private:
  Kind m_kind;
  std::int64_t m_int = 0;
  long double m_float = 0;
  std::string_view m_text;
  WideStringView m_wide;
  const void* m_pointer = nullptr;
};

using FormatArgs = std::span<const FormatArg>;

// Formats with the process's current locale settings, or with the ones given.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);
std::string Format(std::string_view format, FormatArgs args);
std::string Format(std::string_view format, FormatArgs args, const TFormatSettings& settings);
WideString WideFormat(WideStringView format, std::initializer_list<FormatArg> args);
WideString WideFormat(WideStringView format, FormatArgs args);
WideString WideFormat(WideStringView format, FormatArgs args, const TFormatSettings& settings);

}  // namespace qdx
