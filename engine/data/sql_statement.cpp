#include "engine/data/sql_statement.h"

#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

bool IsWordCharacter(WCHAR c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
         c == u'_';
}

// Skips a quoted text or a comment starting at i; the index after it.
size_t SkipQuotedOrComment(WideStringView sql, size_t i) {
  const WCHAR c = sql[i];
  if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
    const WCHAR close = c == u'[' ? u']' : c;
    for (++i; i < sql.size(); ++i) {
      if (sql[i] != close) continue;
      if (i + 1 < sql.size() && sql[i + 1] == close && close != u']') {
        ++i;  // a doubled quote inside the text
        continue;
      }
      return i + 1;
    }
    return sql.size();
  }
  if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
    const size_t end = sql.find(u'\n', i);
    return end == WideStringView::npos ? sql.size() : end + 1;
  }
  if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
    const size_t end = sql.find(u"*/", i + 2);
    return end == WideStringView::npos ? sql.size() : end + 2;
  }
  return i;
}

}  // namespace

bool IsSingleSelectStatement(WideStringView sql) {
  // The first word after blanks and comments.
  size_t i = 0;
  auto skipBlanks = [&] {
    for (;;) {
      while (i < sql.size() &&
             (sql[i] == u' ' || sql[i] == u'\t' || sql[i] == u'\r' || sql[i] == u'\n'))
        ++i;
      if (i < sql.size() && (sql[i] == u'-' || sql[i] == u'/')) {
        const size_t next = SkipQuotedOrComment(sql, i);
        if (next != i) {
          i = next;
          continue;
        }
      }
      return;
    }
  };
  skipBlanks();
  if (sql.size() - i < 6 || WideCompareText(sql.substr(i, 6), u"SELECT") != 0) return false;
  if (i + 6 < sql.size() && IsWordCharacter(sql[i + 6])) return false;
  // No second statement: a ";" outside quotes and comments ends the text.
  for (size_t k = i; k < sql.size();) {
    const size_t next = SkipQuotedOrComment(sql, k);
    if (next != k) {
      k = next;
      continue;
    }
    if (sql[k] == u';') {
      i = k + 1;
      skipBlanks();
      return i >= sql.size();
    }
    if (IsWordCharacter(sql[k])) {
      // SELECT ... INTO writes a table.
      size_t end = k;
      while (end < sql.size() && IsWordCharacter(sql[end])) ++end;
      if (WideCompareText(sql.substr(k, end - k), u"INTO") == 0) return false;
      k = end;
      continue;
    }
    ++k;
  }
  return true;
}

}  // namespace qdx::engine
