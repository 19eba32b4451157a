#include "platform/mail/body/rtf_text.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "platform/base/code_page.h"

namespace qdx {

namespace {

// Destinations whose text is not part of the body.
constexpr std::array<std::string_view, 22> kSkipped = {
    "fonttbl",   "colortbl",          "stylesheet", "info",      "pict",     "object",  "header",
    "headerl",   "headerr",           "headerf",    "footer",    "footerl",  "footerr", "footerf",
    "listtable", "listoverridetable", "rsidtbl",    "generator", "xmlnstbl", "fldinst", "themedata",
    "datastore"};

struct GroupState {
  bool skip = false;
  int unicodeSkip = 1;  // \ucN: fallback characters after each \u
};

class Reader {
 public:
  explicit Reader(std::string_view rtf) : m_rtf(rtf) {}

  std::u16string run() {
    std::vector<GroupState> stack{GroupState{}};
    while (m_at < m_rtf.size() && !stack.empty()) {
      const char c = m_rtf[m_at];
      if (c == '{') {
        ++m_at;
        flushBytes();
        stack.push_back(stack.back());
      } else if (c == '}') {
        ++m_at;
        flushBytes();
        stack.pop_back();
      } else if (c == '\\') {
        ++m_at;
        control(stack.back());
      } else if (c == '\r' || c == '\n') {
        ++m_at;
      } else {
        ++m_at;
        if (!stack.back().skip) m_bytes += c;
      }
    }
    flushBytes();
    return m_text;
  }

 private:
  void flushBytes() {
    if (m_bytes.empty()) return;
    m_text += codePageToWide(m_bytes, isCodePageSupported(m_codePage) ? m_codePage : 1252);
    m_bytes.clear();
  }
  void emit(std::u16string_view text, const GroupState& g) {
    if (g.skip) return;
    flushBytes();
    m_text += text;
  }

  // Skips n fallback characters after a \u: a character, a \'hh or a control word.
  void skipFallback(int n) {
    while (n-- > 0 && m_at < m_rtf.size()) {
      if (m_rtf[m_at] == '{' || m_rtf[m_at] == '}') return;
      if (m_rtf[m_at] == '\\') {
        if (m_at + 1 < m_rtf.size() && m_rtf[m_at + 1] == '\'') {
          m_at += std::min<size_t>(4, m_rtf.size() - m_at);
        } else {
          ++m_at;
          while (m_at < m_rtf.size() && std::isalpha(static_cast<unsigned char>(m_rtf[m_at])))
            ++m_at;
          while (m_at < m_rtf.size() &&
                 (std::isdigit(static_cast<unsigned char>(m_rtf[m_at])) || m_rtf[m_at] == '-'))
            ++m_at;
          if (m_at < m_rtf.size() && m_rtf[m_at] == ' ') ++m_at;
        }
      } else {
        ++m_at;
      }
    }
  }

  void control(GroupState& g) {
    if (m_at >= m_rtf.size()) return;
    const char c = m_rtf[m_at];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++m_at;
      switch (c) {
        case '\\':
        case '{':
        case '}':
          if (!g.skip) m_bytes += c;
          break;
        case '~':
          emit(u"\u00A0", g);
          break;
        case '_':
          emit(u"\u2011", g);
          break;
        case '*':
          g.skip = true;
          break;
        case '\'': {
          if (m_at + 2 <= m_rtf.size()) {
            const std::string hex(m_rtf.substr(m_at, 2));
            m_at += 2;
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2 && !g.skip) m_bytes += static_cast<char>(value);
          }
          break;
        }
        case '\r':
        case '\n':
          emit(u"\r\n", g);  // an escaped line end is a paragraph
          break;
        default:
          break;  // \- and other symbols carry no text
      }
      return;
    }
    const size_t start = m_at;
    while (m_at < m_rtf.size() && std::isalpha(static_cast<unsigned char>(m_rtf[m_at]))) ++m_at;
    const std::string_view word = m_rtf.substr(start, m_at - start);
    bool hasParam = false;
    long param = 0;
    const size_t numberStart = m_at;
    if (m_at < m_rtf.size() &&
        (m_rtf[m_at] == '-' || std::isdigit(static_cast<unsigned char>(m_rtf[m_at])))) {
      ++m_at;
      while (m_at < m_rtf.size() && std::isdigit(static_cast<unsigned char>(m_rtf[m_at])) &&
             m_at - numberStart < 11)
        ++m_at;
      const std::string digits(m_rtf.substr(numberStart, m_at - numberStart));
      param = std::strtol(digits.c_str(), nullptr, 10);
      hasParam = digits != "-";
    }
    if (m_at < m_rtf.size() && m_rtf[m_at] == ' ') ++m_at;

    for (std::string_view skipped : kSkipped) {
      if (word == skipped) {
        g.skip = true;
        return;
      }
    }
    if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
      emit(u"\r\n", g);
    } else if (word == "tab" || word == "cell") {
      emit(u"\t", g);
    } else if (word == "ansicpg" && hasParam) {
      flushBytes();
      m_codePage = static_cast<UINT>(param);
    } else if (word == "uc" && hasParam) {
      g.unicodeSkip = static_cast<int>(std::max<long>(0, param));
    } else if (word == "u" && hasParam) {
      const char16_t unit = static_cast<char16_t>(param < 0 ? param + 65536 : param);
      emit(std::u16string(1, unit), g);
      skipFallback(g.unicodeSkip);
    } else if (word == "bin" && hasParam && param > 0) {
      m_at += std::min<size_t>(static_cast<size_t>(param), m_rtf.size() - m_at);
    } else if (word == "emdash") {
      emit(u"\u2014", g);
    } else if (word == "endash") {
      emit(u"\u2013", g);
    } else if (word == "lquote") {
      emit(u"\u2018", g);
    } else if (word == "rquote") {
      emit(u"\u2019", g);
    } else if (word == "ldblquote") {
      emit(u"\u201C", g);
    } else if (word == "rdblquote") {
      emit(u"\u201D", g);
    } else if (word == "bullet") {
      emit(u"\u2022", g);
    }
  }

  std::string_view m_rtf;
  size_t m_at = 0;
  UINT m_codePage = 1252;
  std::string m_bytes;  // 8-bit text waiting for its code page
  std::u16string m_text;
};

}  // namespace

std::u16string rtfToText(std::string_view rtf) {
  return Reader(rtf).run();
}

}  // namespace qdx
