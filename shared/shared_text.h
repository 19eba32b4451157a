// TSharedText: an immutable text held by one pointer and shared by its copies;
// TSharedTextPool: makes equal texts share one block.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace qdx {

// An immutable text: one pointer, null when empty, to an immutable block
//
//   [references: 4 bytes][length in characters: 4 bytes][the characters, no terminator]
//
// A copy shares the block, so a value that repeats through a job (a folder, the
// description, a combined document) is held once where it is assigned from one
// place; equal texts made apart share one through TSharedTextPool. A job holds a
// score of texts per recipient for as long as it runs: a string's 32 bytes each,
// with its spare room, were most of a recipient's memory. Copies may be released
// on any thread (atomic count).
template <typename Char>
class TSharedText {
 public:
  using View = std::basic_string_view<Char>;
  using String = std::basic_string<Char>;

  TSharedText() = default;
  TSharedText(View text) : m_text(allocate(text)) {}
  TSharedText(const String& text) : TSharedText(View(text)) {}
  TSharedText(const Char* text) : TSharedText(View(text)) {}
  TSharedText(const TSharedText& other) : m_text(other.m_text) { addRef(); }
  // The text whose characters are the bytes given, in native order, maybe unaligned.
  static TSharedText FromBytes(std::string_view bytes) {
    TSharedText text;
    const std::size_t count = bytes.size() / sizeof(Char);
    if (count == 0) return text;
    text.m_text = allocate(count);
    std::memcpy(text.m_text, bytes.data(), count * sizeof(Char));
    return text;
  }
  TSharedText(TSharedText&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
  ~TSharedText() { release(); }
  // Only to a named text: a change to a copy taken from a list would be lost.
  TSharedText& operator=(TSharedText other) & noexcept {
    std::swap(m_text, other.m_text);
    return *this;
  }

  View view() const { return m_text ? View(m_text, header()->length) : View(); }
  operator View() const { return view(); }
  String str() const { return String(view()); }
  operator String() const { return str(); }
  bool empty() const { return m_text == nullptr; }
  void clear() & { *this = TSharedText(); }
  std::size_t size() const { return view().size(); }
  std::size_t length() const { return size(); }
  // Whether both share one block (a copy of the other, not only equal texts).
  bool shares(const TSharedText& other) const { return m_text == other.m_text; }

  friend bool operator==(const TSharedText& a, View b) { return a.view() == b; }
  friend bool operator==(const TSharedText& a, const Char* b) { return a.view() == View(b); }
  friend bool operator==(const TSharedText& a, const String& b) { return a.view() == View(b); }
  friend bool operator==(const TSharedText& a, const TSharedText& b) {
    return a.view() == b.view();
  }
  friend String operator+(const TSharedText& a, View b) { return a.str().append(b); }
  friend String operator+(const TSharedText& a, const Char* b) { return a.str().append(b); }
  friend String operator+(const TSharedText& a, const String& b) { return a.str().append(b); }
  friend String operator+(const TSharedText& a, const TSharedText& b) {
    return a.str().append(b.view());
  }
  friend String operator+(String a, const TSharedText& b) { return a.append(b.view()); }
  friend String operator+(const Char* a, const TSharedText& b) {
    return String(a).append(b.view());
  }

 private:
  struct Header {
    std::atomic<std::uint32_t> references;
    std::uint32_t length;
  };
  Header* header() const { return reinterpret_cast<Header*>(m_text) - 1; }
  static Char* allocate(View text) {
    if (text.empty()) return nullptr;
    Char* chars = allocate(text.size());
    std::copy(text.begin(), text.end(), chars);
    return chars;
  }
  // Room for count characters, not yet written.
  static Char* allocate(std::size_t count) {
    // Counted like a COM object: the last release frees the block.
    void* block = ::operator new(sizeof(Header) + count * sizeof(Char));
    Header* head = new (block) Header{{1}, static_cast<std::uint32_t>(count)};
    return reinterpret_cast<Char*>(head + 1);
  }
  void addRef() {
    if (m_text) header()->references.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (!m_text || header()->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    Header* head = header();
    head->~Header();
    ::operator delete(head);
  }

  Char* m_text = nullptr;
};

// Makes equal texts share one block: a text passed to Intern takes the pool's copy
// of an equal text seen before. The pool holds a reference to each distinct text
// until it is cleared.
template <typename Char>
class TSharedTextPool {
 public:
  void Intern(TSharedText<Char>& text) {
    if (text.empty()) return;
    const auto [kept, added] = m_texts.insert(text);
    if (!added) text = *kept;
  }
  void Clear() { m_texts.clear(); }

 private:
  struct Hash {
    std::size_t operator()(const TSharedText<Char>& text) const {
      return std::hash<typename TSharedText<Char>::View>{}(text.view());
    }
  };
  std::unordered_set<TSharedText<Char>, Hash> m_texts;
};

}  // namespace qdx
