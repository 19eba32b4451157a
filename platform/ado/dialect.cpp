#include "platform/ado/dialect.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/ado/ado_defs.h"
#include "platform/ado/ado_error.h"
#include "platform/ado/sql_names.h"
#include "platform/base/case_map.h"

namespace qdx::ado {
namespace {

enum class Tok { Word, Number, String, Quoted, Punct, Space, Comment, Param };

struct Token {
  Tok kind;
  std::string text;
};

bool isWordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80);
}
bool isWordChar(char c) {
  return isWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$' || c == '#';
}

[[noreturn]] void syntaxError(const std::string& what) {
  raise(DB_E_ERRORSINCOMMAND, "Syntax error in SQL statement: " + what);
}

std::vector<Token> lex(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const size_t start = i;
    if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'')) {
      i += c == '\'' ? 1 : 2;
      for (;;) {
        if (i >= s.size()) syntaxError("unterminated string literal");
        if (s[i] == '\'') {
          if (i + 1 < s.size() && s[i + 1] == '\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      out.push_back({Tok::String, std::string(s.substr(start, i - start))});
    } else if (c == '"' || c == '[' || c == '`') {
      const char close = c == '[' ? ']' : c;
      ++i;
      while (i < s.size() && s[i] != close) ++i;
      if (i >= s.size()) syntaxError("unterminated quoted name");
      ++i;
      out.push_back({Tok::Quoted, std::string(s.substr(start, i - start))});
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
      out.push_back({Tok::Comment, std::string(s.substr(start, i - start))});
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      out.push_back({Tok::Comment, std::string(s.substr(start, i - start))});
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      out.push_back({Tok::Space, std::string(s.substr(start, i - start))});
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < s.size() &&
                std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.' ||
                              s[i] == 'e' || s[i] == 'E'))
        ++i;
      out.push_back({Tok::Number, std::string(s.substr(start, i - start))});
    } else if ((c == ':' || c == '@') && i + 1 < s.size() && isWordStart(s[i + 1])) {
      ++i;
      while (i < s.size() && isWordChar(s[i])) ++i;
      out.push_back({Tok::Param, std::string(s.substr(start, i - start))});
    } else if (c == '?') {
      ++i;
      out.push_back({Tok::Param, "?"});
    } else if (isWordStart(c)) {
      while (i < s.size() && isWordChar(s[i])) ++i;
      out.push_back({Tok::Word, std::string(s.substr(start, i - start))});
    } else {
      ++i;
      out.push_back({Tok::Punct, std::string(1, c)});
    }
  }
  return out;
}

bool isSignificant(const Token& t) {
  return t.kind != Tok::Space && t.kind != Tok::Comment;
}

size_t skipBlank(const std::vector<Token>& t, size_t i) {
  while (i < t.size() && (t[i].kind == Tok::Space || t[i].kind == Tok::Comment)) ++i;
  return i;
}

std::string unquoteLiteral(const std::string& lit) {
  size_t b = lit[0] == '\'' ? 1 : 2;
  std::string r;
  for (size_t i = b; i + 1 < lit.size(); ++i) {
    r += lit[i];
    if (lit[i] == '\'') ++i;  // '' stands for one quote
  }
  return r;
}

// "name(args)" or "name args" from token i on.
TranslatedStatement parseProcedure(const std::vector<Token>& t, size_t i) {
  TranslatedStatement st;
  st.isProcedure = true;
  i = skipBlank(t, i);
  if (i >= t.size() || (t[i].kind != Tok::Word && t[i].kind != Tok::Quoted))
    syntaxError("procedure name expected");
  st.procedure = t[i].kind == Tok::Quoted ? t[i].text.substr(1, t[i].text.size() - 2) : t[i].text;
  // A qualified name (dbo.name) calls the last part.
  for (i = i + 1; i + 1 < t.size() && t[i].kind == Tok::Punct && t[i].text == "."; i += 2)
    st.procedure = t[i + 1].text;
  i = skipBlank(t, i);
  bool parens = i < t.size() && t[i].kind == Tok::Punct && t[i].text == "(";
  if (parens) i = skipBlank(t, i + 1);
  bool expectArg = !(parens && i < t.size() && t[i].text == ")") && i < t.size();
  while (expectArg) {
    i = skipBlank(t, i);
    if (i >= t.size()) syntaxError("procedure argument expected");
    ProcedureArg arg;
    bool negative = false;
    if (t[i].kind == Tok::Punct && t[i].text == "-") {
      negative = true;
      i = skipBlank(t, i + 1);
      if (i >= t.size() || t[i].kind != Tok::Number) syntaxError("number expected");
    }
    const Token& a = t[i];
    if (a.kind == Tok::String) {
      arg.value = unquoteLiteral(a.text);
    } else if (a.kind == Tok::Number) {
      if (a.text.find_first_of(".eE") != std::string::npos)
        arg.value = (negative ? -1 : 1) * std::strtod(a.text.c_str(), nullptr);
      else
        arg.value = static_cast<std::int64_t>((negative ? -1 : 1) *
                                              std::strtoll(a.text.c_str(), nullptr, 10));
    } else if (a.kind == Tok::Word && SameText(a.text, "NULL")) {
      // Null stays Null
    } else if (a.kind == Tok::Param) {
      arg.placeholder = true;
      if (a.text != "?") arg.name = a.text.substr(1);
    } else {
      syntaxError("unsupported procedure argument '" + a.text + "'");
    }
    st.args.push_back(std::move(arg));
    i = skipBlank(t, i + 1);
    if (i < t.size() && t[i].kind == Tok::Punct && t[i].text == ",") {
      ++i;
      continue;
    }
    expectArg = false;
  }
  if (parens) {
    i = skipBlank(t, i);
    if (i >= t.size() || t[i].text != ")")
      syntaxError("')' expected after the procedure arguments");
    ++i;
  }
  i = skipBlank(t, i);
  if (i < t.size() && t[i].text == ";") i = skipBlank(t, i + 1);
  if (i < t.size()) syntaxError("unexpected text after the procedure call");
  return st;
}

// A whole statement that is a procedure call, with or without the ODBC braces.
bool asProcedureCall(const std::vector<Token>& t, TranslatedStatement* out) {
  size_t i = skipBlank(t, 0);
  size_t end = t.size();
  while (end > i && (t[end - 1].kind == Tok::Space || t[end - 1].kind == Tok::Comment ||
                     (t[end - 1].kind == Tok::Punct && t[end - 1].text == ";")))
    --end;
  std::vector<Token> body(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(end));
  if (!body.empty() && body.front().text == "{") {
    if (body.back().text != "}") return false;
    body.erase(body.begin());
    body.pop_back();
    size_t k = skipBlank(body, 0);
    // "{? = call ...}": the return value is not used by this system.
    if (k < body.size() && body[k].text == "?") {
      k = skipBlank(body, k + 1);
      if (k < body.size() && body[k].text == "=")
        body.erase(body.begin(), body.begin() + static_cast<long>(k + 1));
    }
  }
  size_t k = skipBlank(body, 0);
  if (k >= body.size() || body[k].kind != Tok::Word) return false;
  if (!SameText(body[k].text, "call") && !SameText(body[k].text, "exec") &&
      !SameText(body[k].text, "execute"))
    return false;
  *out = parseProcedure(body, k + 1);
  return true;
}

// A function call "NAME (" at token i.
// From a long list of text literals, SQLite builds a parse node and a program step
// per value; the same values in one JSON array literal cost one node, so a job's
// list of thousands of ids parses in a fraction of the memory. Same rows, same order.
constexpr size_t kFoldedListMin = 100;

void appendJsonString(const std::string& value, std::string& out) {
  out += '"';
  for (const char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else if (c == '\'') {
      out += "''";  // the array is itself a literal
    } else {
      out += c;
    }
  }
  out += '"';
}

// "IN (" at token i followed by text literals only: the folded list's text and the
// index of its ")" ; false for anything else or a short list.
bool foldLiteralList(const std::vector<Token>& t, size_t i, std::string& out, size_t& close) {
  if (t[i].kind != Tok::Word || !SameText(t[i].text, "IN")) return false;
  size_t k = skipBlank(t, i + 1);
  if (k >= t.size() || t[k].text != "(") return false;
  size_t count = 0;
  for (k = skipBlank(t, k + 1);; k = skipBlank(t, k + 1)) {
    if (k >= t.size() || t[k].kind != Tok::String || t[k].text[0] != '\'') return false;
    ++count;
    k = skipBlank(t, k + 1);
    if (k < t.size() && t[k].text == ")") break;
    if (k >= t.size() || t[k].text != ",") return false;
  }
  if (count < kFoldedListMin) return false;
  close = k;
  out += t[i].text;
  out += " (SELECT value FROM json_each('[";
  bool first = true;
  for (k = skipBlank(t, i + 1) + 1; k < close; ++k) {
    if (t[k].kind != Tok::String) continue;
    if (!first) out += ',';
    first = false;
    appendJsonString(unquoteLiteral(t[k].text), out);
  }
  out += "]'))";
  return true;
}

bool isCall(const std::vector<Token>& t, size_t i, const char* name) {
  if (t[i].kind != Tok::Word || !SameText(t[i].text, name)) return false;
  size_t k = skipBlank(t, i + 1);
  return k < t.size() && t[k].text == "(";
}

bool isWord(const Token& t, const char* word) {
  return t.kind == Tok::Word && SameText(t.text, word);
}

bool isName(const Token& t) {
  return t.kind == Tok::Word || t.kind == Tok::Quoted;
}

std::string nameText(const Token& t) {
  return t.kind == Tok::Quoted ? t.text.substr(1, t.text.size() - 2) : t.text;
}

// The name an item of a select list gives its column ("" when its text does not tell),
// or none for "*" and "T.*".
std::optional<std::string> selectedName(const std::vector<Token>& item) {
  const size_t n = item.size();
  if (item.back().text == "*" && (n == 1 || item[n - 2].text == ".")) return std::nullopt;
  if (n >= 3 && isWord(item[n - 2], "AS") && isName(item.back())) return nameText(item.back());
  // A column, perhaps qualified: names with dots between.
  for (size_t i = 0; i < n; ++i)
    if (i % 2 == 0 ? !isName(item[i]) : item[i].text != ".") return std::string();
  return n % 2 == 1 ? nameText(item.back()) : std::string();
}

// ICU's root locale, which every PostgreSQL built with ICU has.
constexpr char kNameCaseCollation[] = "\"und-x-icu\"";

}  // namespace

TranslatedStatement translateDialect(std::string_view sql, SqlTarget target) {
  const bool pg = target == SqlTarget::PostgreSql;
  std::vector<Token> t = lex(sql);
  TranslatedStatement proc;
  if (asProcedureCall(t, &proc)) return proc;

  // A TOP given by a '?' marker moves to the end as LIMIT, past markers that
  // followed it; the positional markers are then numbered so that each value
  // still binds to its own marker.
  bool numberMarkers = false, namedMarkers = false;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tok::Param && t[i].text != "?") namedMarkers = true;
    if (t[i].kind == Tok::Word && SameText(t[i].text, "TOP")) {
      size_t n = skipBlank(t, i + 1);
      if (n < t.size() && t[n].text == "(") n = skipBlank(t, n + 1);
      numberMarkers |= n < t.size() && t[n].text == "?";
    }
  }
  if (numberMarkers && namedMarkers && !pg)
    syntaxError("a TOP given by '?' cannot be used with named parameters");
  int markers = 0;
  std::vector<std::string> markerNames;
  auto marker = [&](const std::string& text) -> std::string {
    const bool isMarker = text == "?" || text[0] == ':' || text[0] == '@';
    if (pg && isMarker) {
      // A name used twice is one parameter; each '?' is one of its own.
      if (text != "?")
        for (size_t k = 0; k < markerNames.size(); ++k)
          if (SameText(markerNames[k], text.substr(1))) return "$" + std::to_string(k + 1);
      markerNames.push_back(text == "?" ? std::string() : text.substr(1));
      return "$" + std::to_string(markerNames.size());
    }
    return numberMarkers && text == "?" ? "?" + std::to_string(++markers) : text;
  };

  // Escapes: remember what each open brace must become when its close brace comes.
  std::string out;
  std::vector<int> braces;  // 0: drop the closing brace; 1: keep it
  struct Top {
    int depth;
    std::string limit;
  };
  std::vector<Top> tops;
  int depth = 0;
  // PostgreSQL: the depths of the open argument lists of UPPER and LOWER, whose
  // argument takes the collation of the one case rule of names.
  std::vector<int> caseCalls;
  bool caseCallNext = false;
  // Where the text of the last token that is not blank or a comment ends: LIMIT goes
  // there, so that a trailing "-- note" cannot swallow it.
  size_t significantEnd = 0;
  auto closeTops = [&](int atDepth) {
    while (!tops.empty() && tops.back().depth >= atDepth) {
      const std::string limit = " LIMIT " + tops.back().limit;
      out.insert(significantEnd, limit);
      significantEnd += limit.size();
      tops.pop_back();
    }
  };
  for (size_t i = 0; i < t.size(); ++i) {
    const Token& tok = t[i];
    if (i > 0 && isSignificant(t[i - 1])) significantEnd = out.size();
    if (tok.kind == Tok::Punct && tok.text == "{") {
      size_t k = skipBlank(t, i + 1);
      if (k < t.size() && t[k].kind == Tok::Word &&
          (SameText(t[k].text, "oj") || SameText(t[k].text, "fn"))) {
        braces.push_back(0);
        i = skipBlank(t, k + 1) - 1;  // the blank after the keyword goes too
        continue;
      }
      if (k < t.size() && t[k].kind == Tok::Word &&
          (SameText(t[k].text, "d") || SameText(t[k].text, "t") || SameText(t[k].text, "ts"))) {
        size_t v = skipBlank(t, k + 1);
        size_t c = v < t.size() ? skipBlank(t, v + 1) : v;
        if (v >= t.size() || t[v].kind != Tok::String || c >= t.size() || t[c].text != "}")
          syntaxError("malformed date escape");
        out += t[v].text;
        i = c;
        continue;
      }
      if (k < t.size() && t[k].kind == Tok::Word && SameText(t[k].text, "call"))
        syntaxError("a procedure call must be the whole statement");
      braces.push_back(1);
      out += tok.text;
      continue;
    }
    if (tok.kind == Tok::Punct && tok.text == "}") {
      if (braces.empty()) syntaxError("unbalanced '}'");
      if (braces.back() == 1) out += tok.text;
      braces.pop_back();
      continue;
    }
    if (tok.kind == Tok::Punct && tok.text == "(") {
      ++depth;
      if (caseCallNext) {
        caseCallNext = false;
        caseCalls.push_back(depth);
        out += "((";
        continue;
      }
    }
    if (tok.kind == Tok::Punct && tok.text == ")") {
      closeTops(depth);
      if (!caseCalls.empty() && caseCalls.back() == depth) {
        caseCalls.pop_back();
        --depth;
        out += std::string(") COLLATE ") + kNameCaseCollation + ")";
        continue;
      }
      --depth;
    }
    if (tok.kind == Tok::Punct && tok.text == ";") {
      closeTops(0);
      // The closing ';' of the one statement goes, so that it can be read within
      // another (a cursor's, a guard's).
      if (pg && skipBlank(t, i + 1) >= t.size()) continue;
    }
    if (tok.kind == Tok::Word && SameText(tok.text, "SELECT")) {
      out += tok.text;
      size_t k = skipBlank(t, i + 1);
      std::string between;
      if (k < t.size() && t[k].kind == Tok::Word &&
          (SameText(t[k].text, "DISTINCT") || SameText(t[k].text, "ALL"))) {
        between = " " + t[k].text;
        k = skipBlank(t, k + 1);
      }
      if (k < t.size() && t[k].kind == Tok::Word && SameText(t[k].text, "TOP")) {
        size_t n = skipBlank(t, k + 1);
        bool paren = n < t.size() && t[n].text == "(";
        if (paren) n = skipBlank(t, n + 1);
        if (n >= t.size() || (t[n].kind != Tok::Number && t[n].kind != Tok::Param))
          syntaxError("TOP needs a number");
        std::string limit = marker(t[n].text);
        if (paren) {
          n = skipBlank(t, n + 1);
          if (n >= t.size() || t[n].text != ")") syntaxError("')' expected after TOP");
        }
        tops.push_back({depth, limit});
        out += between;
        i = n;
        continue;
      }
      continue;
    }
    if (!pg) {
      size_t close = 0;
      if (foldLiteralList(t, i, out, close)) {
        i = close;
        continue;
      }
    }
    // SQL Server's ISNULL(a, b) is IFNULL in SQLite, where ISNULL is an operator.
    if (isCall(t, i, "ISNULL") || (pg && isCall(t, i, "IFNULL"))) {
      out += pg ? "COALESCE" : "IFNULL";
      continue;
    }
    // The server's own UPPER and LOWER follow the database's locale (only ASCII under
    // "C"); ICU's root collation gives every database the one case rule of names.
    if (pg && (isCall(t, i, "UCASE") || isCall(t, i, "UPPER") || isCall(t, i, "LCASE") ||
               isCall(t, i, "LOWER"))) {
      out += SameText(tok.text, "UCASE") || SameText(tok.text, "UPPER") ? "UPPER" : "LOWER";
      caseCallNext = true;
      continue;
    }
    if (pg && (isCall(t, i, "GETDATE") || isCall(t, i, "NOW"))) {
      size_t k = skipBlank(t, skipBlank(t, i + 1) + 1);
      if (k < t.size() && t[k].text == ")") {
        out += "LOCALTIMESTAMP(0)";  // local time without fractions, as SQLite's answers
        i = k;
        continue;
      }
    }
    // LIKE ignores case in the CRM's other databases (SQLite's too).
    if (pg && tok.kind == Tok::Word && SameText(tok.text, "LIKE")) {
      out += "ILIKE";
      continue;
    }
    if (pg && tok.kind == Tok::Quoted) {
      out += quoteName(LowerCase(tok.text.substr(1, tok.text.size() - 2)));
      continue;
    }
    out += tok.kind == Tok::Param ? marker(tok.text) : tok.text;
  }
  if (!braces.empty()) syntaxError("unbalanced '{'");
  if (!t.empty() && isSignificant(t.back())) significantEnd = out.size();
  closeTops(0);
  TranslatedStatement st;
  st.sql = std::move(out);
  st.markers = std::move(markerNames);
  return st;
}

std::optional<std::vector<std::string>> selectedColumnNames(std::string_view sql) {
  std::vector<Token> t;
  try {
    for (Token& token : lex(sql))
      if (isSignificant(token)) t.push_back(std::move(token));
  } catch (const AdoError&) {
    return std::nullopt;
  }
  size_t i = 0;
  if (t.empty() || !isWord(t[i++], "SELECT")) return std::nullopt;
  while (i < t.size() && (isWord(t[i], "DISTINCT") || isWord(t[i], "ALL"))) ++i;
  if (i < t.size() && isWord(t[i], "TOP")) {
    if (i + 1 >= t.size() || t[i + 1].kind != Tok::Number) return std::nullopt;
    i += 2;
  }
  // The list ends at the first clause outside brackets.
  static constexpr const char* kClauses[] = {"FROM",  "WHERE", "GROUP", "ORDER",
                                             "UNION", "LIMIT", "INTO",  "HAVING"};
  std::vector<std::string> names;
  std::vector<Token> item;
  int depth = 0;
  const auto endItem = [&] {
    if (item.empty()) return false;
    const std::optional<std::string> name = selectedName(item);
    if (!name) return false;
    names.push_back(*name);
    item.clear();
    return true;
  };
  for (; i < t.size(); ++i) {
    const Token& token = t[i];
    if (token.kind == Tok::Punct && (token.text == "(" || token.text == "{")) ++depth;
    if (token.kind == Tok::Punct && (token.text == ")" || token.text == "}")) --depth;
    if (depth == 0 && std::any_of(std::begin(kClauses), std::end(kClauses),
                                  [&](const char* clause) { return isWord(token, clause); }))
      break;
    if (depth == 0 && token.text == "," && token.kind == Tok::Punct) {
      if (!endItem()) return std::nullopt;
      continue;
    }
    item.push_back(token);
  }
  if (depth != 0 || !endItem()) return std::nullopt;
  return names;
}

}  // namespace qdx::ado
