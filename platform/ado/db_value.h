// DbValue: one column value as providers hand it over, independent of VARIANT.
// Texts are UTF-8 (the providers' native form); dates are the platform's DATE
// (days since 30 December 1899). The record set turns these into VARIANTs.
// Plain value; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qdx::ado {

struct DbDate {
  double value = 0;
  friend bool operator==(const DbDate&, const DbDate&) = default;
};
using DbBytes = std::vector<std::uint8_t>;

class DbValue {
 public:
  DbValue() = default;
  DbValue(std::int64_t v) : m_v(v) {}
  DbValue(int v) : m_v(static_cast<std::int64_t>(v)) {}
  DbValue(double v) : m_v(v) {}
  DbValue(std::string v) : m_v(std::move(v)) {}
  DbValue(const char* v) : m_v(std::string(v)) {}
  DbValue(DbBytes v) : m_v(std::move(v)) {}
  DbValue(DbDate v) : m_v(v) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
  bool isInt() const { return std::holds_alternative<std::int64_t>(m_v); }
  bool isReal() const { return std::holds_alternative<double>(m_v); }
  bool isText() const { return std::holds_alternative<std::string>(m_v); }
  bool isBytes() const { return std::holds_alternative<DbBytes>(m_v); }
  bool isDate() const { return std::holds_alternative<DbDate>(m_v); }

  std::int64_t asInt() const { return std::get<std::int64_t>(m_v); }
  double asReal() const { return std::get<double>(m_v); }
  const std::string& asText() const { return std::get<std::string>(m_v); }
  const DbBytes& asBytes() const { return std::get<DbBytes>(m_v); }
  DbDate asDate() const { return std::get<DbDate>(m_v); }

  // Makes the value this text, reusing the storage of a text it holds.
  void setText(std::string_view text) {
    if (auto* held = std::get_if<std::string>(&m_v))
      held->assign(text);
    else
      m_v = std::string(text);
  }

  // Makes the value a text and hands out its storage to be written in place; a text
  // it held keeps its capacity.
  std::string& textStorage() {
    if (auto* held = std::get_if<std::string>(&m_v)) return *held;
    return m_v.emplace<std::string>();
  }

  // The value as text, whatever its kind (dates in "YYYY-MM-DD HH:MM:SS"); empty for Null.
  std::string toText() const;

  friend bool operator==(const DbValue&, const DbValue&) = default;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, DbBytes, DbDate> m_v;
};

// DATE <-> "YYYY-MM-DD HH:MM:SS[.mmm]" (the form the providers store dates in).
std::string formatDbDate(double date);
// Accepts "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" and a "T" between date and time.
bool parseDbDate(std::string_view text, double* date);

}  // namespace qdx::ado
