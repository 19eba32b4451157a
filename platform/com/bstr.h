// qdx::Bstr: the owner of one BSTR. Null and empty are the same text to every
// reader, as on the platform. Not thread-safe; one owner at a time.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/oleauto.h"

namespace qdx {

class Bstr {
 public:
  Bstr() noexcept = default;
  explicit Bstr(std::u16string_view text)
      : m_str(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  explicit Bstr(const char16_t* text) : Bstr(std::u16string_view(text ? text : u"")) {}
  Bstr(const Bstr& other)
      : m_str(other.m_str ? SysAllocStringLen(other.m_str, other.length()) : nullptr) {}
  Bstr(Bstr&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
  ~Bstr() { SysFreeString(m_str); }

  Bstr& operator=(Bstr other) noexcept {
    std::swap(m_str, other.m_str);
    return *this;
  }

  // Takes over a BSTR the caller owns.
  static Bstr attach(BSTR s) noexcept {
    Bstr b;
    b.m_str = s;
    return b;
  }
  // A copy of a BSTR the caller keeps.
  static Bstr copyOf(BSTR s) { return s ? Bstr(std::u16string_view(s, SysStringLen(s))) : Bstr(); }
  BSTR detach() noexcept { return std::exchange(m_str, nullptr); }
  void reset() noexcept { SysFreeString(std::exchange(m_str, nullptr)); }
  // For out-parameters: frees the current text and hands out its address.
  BSTR* put() noexcept {
    reset();
    return &m_str;
  }

  BSTR get() const noexcept { return m_str; }
  UINT length() const noexcept { return SysStringLen(m_str); }
  bool empty() const noexcept { return length() == 0; }
  std::u16string_view view() const noexcept {
    return m_str ? std::u16string_view(m_str, length()) : std::u16string_view();
  }
  std::u16string str() const { return std::u16string(view()); }

  friend bool operator==(const Bstr& a, const Bstr& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const Bstr& a, std::u16string_view b) noexcept { return a.view() == b; }

 private:
  BSTR m_str = nullptr;
};

// A new BSTR for an out-parameter; the caller frees it.
inline BSTR NewBstr(std::u16string_view text) {
  return Bstr(text).detach();
}
// The text of a BSTR the caller keeps (empty for null).
inline std::u16string BstrText(BSTR text) {
  return Bstr::copyOf(text).str();
}

}  // namespace qdx
