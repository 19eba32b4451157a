#include "platform/word/engine/fields.h"

#include <unicode/uchar.h>

#include <cstring>
#include <set>

#include "platform/base/collation.h"
#include "platform/base/unicode.h"
#include "platform/storage/package_properties.h"
#include "platform/word/engine/field_picture.h"
#include "platform/word/engine/word_error.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word {

namespace {

bool isSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0;
}

std::u16string trim(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

std::u16string upper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = static_cast<char16_t>(u_toupper(c));
  return out;
}

// The next node in document order after node, without leaving root.
pugi::xml_node nextInOrder(pugi::xml_node node) {
  if (node.first_child()) return node.first_child();
  while (node) {
    if (node.next_sibling()) return node.next_sibling();
    node = node.parent();
  }
  return {};
}

pugi::xml_node nextSkippingSubtree(pugi::xml_node node) {
  while (node) {
    if (node.next_sibling()) return node.next_sibling();
    node = node.parent();
  }
  return {};
}

const char* fldCharType(pugi::xml_node n) {
  return n.attribute("w:fldCharType").value();
}

// Templates nest a few complex fields; each level makes every walk over the code
// of the fields around it longer, and the merge reads nested IF fields level by
// level. (A simple field's code is an attribute: nesting them costs nothing.)
constexpr std::size_t kMaxFieldDepth = 64;

std::size_t complexNesting(std::size_t depth) {
  if (depth >= kMaxFieldDepth)
    throw com::AutomationError(err::kBadFile, "The document nests fields more than " +
                                                  std::to_string(kMaxFieldDepth) + " deep.");
  return depth;
}

// A field marker is run content; the story and the merge read one nowhere else,
// and a walk between markers skips what run content holds.
bool isFieldMarker(pugi::xml_node n) {
  return isElement(n, "w:fldChar") && isElement(n.parent(), "w:r");
}

// Run content elements strictly between two field markers, with the nesting
// level of complex fields at which each one sits (0: the field's own level).
template <typename Fn>
void forEachBetween(pugi::xml_node from, pugi::xml_node to, Fn&& fn) {
  int level = 0;
  for (pugi::xml_node n = nextSkippingSubtree(from); n && n != to;) {
    if (n.type() == pugi::node_element) {
      if (isFieldMarker(n)) {
        const char* type = fldCharType(n);
        if (std::strcmp(type, "end") == 0) --level;
        fn(n, std::strcmp(type, "begin") == 0 ? level++ : level);
        n = nextSkippingSubtree(n);
        continue;
      }
      if (isElement(n.parent(), "w:r") && !isElement(n, "w:rPr")) {
        fn(n, level);
        n = nextSkippingSubtree(n);
        continue;
      }
    }
    n = nextInOrder(n);
  }
}

bool runIsEmpty(pugi::xml_node run) {
  for (pugi::xml_node c : run.children())
    if (c.type() == pugi::node_element && !isElement(c, "w:rPr")) return false;
  return true;
}

void removeElements(const std::vector<pugi::xml_node>& nodes) {
  std::vector<pugi::xml_node> runs;
  for (pugi::xml_node n : nodes) {
    pugi::xml_node run = n.parent();
    n.parent().remove_child(n);
    if (isElement(run, "w:r")) runs.push_back(run);
  }
  std::set<pugi::xml_node_struct*> seen;
  for (pugi::xml_node run : runs)
    if (seen.insert(run.internal_object()).second && runIsEmpty(run))
      run.parent().remove_child(run);
}

struct FieldType {
  const char16_t* name;
  int type;
};
constexpr FieldType kFieldTypes[] = {
    {u"MERGEFIELD", 59},   {u"IF", 7},
    {u"DATE", 31},         {u"TIME", 32},
    {u"PAGE", 33},         {u"NUMPAGES", 26},
    {u"HYPERLINK", 88},    {u"INCLUDEPICTURE", 67},
    {u"INCLUDETEXT", 68},  {u"REF", 3},
    {u"SEQ", 12},          {u"TOC", 13},
    {u"DOCPROPERTY", 85},  {u"MERGEREC", 44},
    {u"NEXT", 41},         {u"NEXTIF", 42},
    {u"SKIPIF", 43},       {u"FILLIN", 39},
    {u"ASK", 38},          {u"SET", 6},
    {u"ADDRESSBLOCK", 93}, {u"GREETINGLINE", 94},
    {u"FORMTEXT", 70},     {u"MACROBUTTON", 51},
};

}  // namespace

void forEachFieldContent(pugi::xml_node from, pugi::xml_node to,
                         const std::function<void(pugi::xml_node, int)>& fn) {
  forEachBetween(from, to, fn);
}

pugi::xml_node enclosingRun(pugi::xml_node node) {
  for (pugi::xml_node n = node; n; n = n.parent())
    if (isElement(n, "w:r")) return n;
  return {};
}

std::vector<FieldNodes> scanFields(pugi::xml_node root, bool mainStoryOnly) {
  std::vector<FieldNodes> fields;
  std::vector<std::size_t> open;  // indexes of complex fields begun and not ended
  int simpleDepth = 0;
  // Iterative walk: the simple-field depth needs the way back up, so track it
  // with an explicit stack of the fldSimple ancestors.
  std::vector<pugi::xml_node> simpleStack;
  // Run content that holds runs (a text box, say) is a story of its own: a field
  // begun inside it ends inside it, and one begun outside cannot end in it. Each
  // entry: such an element and the count of fields open when the walk entered it.
  std::vector<std::pair<pugi::xml_node, std::size_t>> scopes;
  const auto openHere = [&] { return open.size() > (scopes.empty() ? 0 : scopes.back().second); };
  for (pugi::xml_node n = root.first_child(); n;) {
    bool descend = true;
    if (n.type() == pugi::node_element) {
      if ((mainStoryOnly && (isElement(n, "mc:Fallback") || isElement(n, "w:txbxContent"))) ||
          isElement(n, "w:del") || isElement(n, "w:instrText") || isElement(n, "w:t")) {
        descend = false;
      } else if (isElement(n, "w:fldSimple")) {
        FieldNodes f;
        f.simple = n;
        f.depth = static_cast<int>(open.size()) + simpleDepth;
        fields.push_back(f);
      } else if (isFieldMarker(n)) {
        const char* type = fldCharType(n);
        if (std::strcmp(type, "begin") == 0) {
          FieldNodes f;
          f.begin = n;
          f.depth = static_cast<int>(complexNesting(open.size())) + simpleDepth;
          fields.push_back(f);
          open.push_back(fields.size() - 1);
        } else if (std::strcmp(type, "separate") == 0) {
          if (openHere()) fields[open.back()].separate = n;
        } else if (std::strcmp(type, "end") == 0) {
          if (openHere()) {
            fields[open.back()].end = n;
            open.pop_back();
          }
        }
      }
    }
    // Advance in document order, keeping the fldSimple depth up to date.
    if (descend && n.first_child()) {
      if (isElement(n, "w:fldSimple")) {
        simpleStack.push_back(n);
        ++simpleDepth;
      }
      if (isElement(n.parent(), "w:r")) scopes.emplace_back(n, open.size());
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) {
      n = n.parent();
      if (!simpleStack.empty() && n == simpleStack.back()) {
        simpleStack.pop_back();
        --simpleDepth;
      }
      if (!scopes.empty() && n == scopes.back().first) {
        open.resize(scopes.back().second);
        scopes.pop_back();
      }
    }
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  // A field that never ends is damaged; Word shows it as text, so leave it out.
  std::erase_if(fields, [](const FieldNodes& f) { return !f.isSimple() && !f.end; });
  return fields;
}

std::u16string fieldCode(const FieldNodes& field) {
  if (field.isSimple())
    return storage::unescapePackageText(utf8ToUtf16(field.simple.attribute("w:instr").value()));
  std::string code;
  forEachBetween(field.begin, field.separate ? field.separate : field.end,
                 [&](pugi::xml_node n, int level) {
                   if (level == 0 && isElement(n, "w:instrText")) code += n.text().get();
                 });
  // Joined first: an escape may be cut across runs.
  return storage::unescapePackageText(utf8ToUtf16(code));
}

void setFieldCode(const FieldNodes& field, std::u16string_view code) {
  // Escaped rather than dropped: codes carry marks such as stored SQL line breaks.
  const std::string utf8 = utf16ToUtf8(storage::escapePackageText(code));
  if (field.isSimple()) {
    pugi::xml_node simple = field.simple;
    pugi::xml_attribute a = simple.attribute("w:instr");
    if (!a) a = simple.append_attribute("w:instr");
    a = utf8.c_str();
    return;
  }
  std::vector<pugi::xml_node> old;
  forEachBetween(field.begin, field.separate ? field.separate : field.end,
                 [&](pugi::xml_node n, int level) {
                   if (level == 0 && isElement(n, "w:instrText")) old.push_back(n);
                 });
  pugi::xml_node beginRun = enclosingRun(field.begin);
  pugi::xml_node model = old.empty() ? beginRun : enclosingRun(old.front());
  pugi::xml_node run = makeRunLike(beginRun.parent(), beginRun.next_sibling(), model);
  pugi::xml_node instr = run.append_child("w:instrText");
  instr.append_attribute("xml:space") = "preserve";
  instr.text().set(utf8.c_str());
  removeElements(old);
}

void setFieldResult(FieldNodes& field, std::u16string_view text) {
  if (field.isSimple()) {
    pugi::xml_node model = field.simple.child("w:r");
    pugi::xml_node run = makeRunLike(field.simple, pugi::xml_node(), model);
    appendRunText(run, text);
    std::vector<pugi::xml_node> old;
    for (pugi::xml_node c : field.simple.children())
      if (c != run && c.type() == pugi::node_element && !isElement(c, "w:fldData"))
        old.push_back(c);
    for (pugi::xml_node c : old) field.simple.remove_child(c);
    return;
  }
  pugi::xml_node endRun = enclosingRun(field.end);
  if (!field.separate) {
    // No result yet: a separate marker goes right before the end marker.
    pugi::xml_node sepRun = makeRunLike(endRun.parent(), endRun, enclosingRun(field.begin));
    field.separate = sepRun.append_child("w:fldChar");
    field.separate.append_attribute("w:fldCharType") = "separate";
  }
  std::vector<pugi::xml_node> old;
  forEachBetween(field.separate, field.end, [&](pugi::xml_node n, int) { old.push_back(n); });
  pugi::xml_node model = old.empty() ? enclosingRun(field.begin) : enclosingRun(old.front());
  if (!model) model = enclosingRun(field.begin);
  pugi::xml_node sepRun = enclosingRun(field.separate);
  pugi::xml_node run = makeRunLike(sepRun.parent(), sepRun.next_sibling(), model);
  appendRunText(run, text);
  removeElements(old);
}

void deleteField(const FieldNodes& field) {
  if (field.isSimple()) {
    field.simple.parent().remove_child(field.simple);
    return;
  }
  std::vector<pugi::xml_node> nodes{field.begin};
  forEachBetween(field.begin, field.end, [&](pugi::xml_node n, int) { nodes.push_back(n); });
  nodes.push_back(field.end);
  removeElements(nodes);
}

int fieldTypeOf(std::u16string_view code) {
  const std::u16string t = trim(code);
  std::size_t n = 0;
  while (n < t.size() && !isSpace(t[n]) && t[n] != u'\\' && t[n] != u'"') ++n;
  const std::u16string word = upper(t.substr(0, n));
  for (const FieldType& ft : kFieldTypes)
    if (word == ft.name) return ft.type;
  return -1;
}

bool parseMergeField(std::u16string_view code, MergeFieldInstruction& instruction) {
  instruction = MergeFieldInstruction{};
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < code.size() && isSpace(code[i])) ++i;
  };
  auto readArgument = [&]() -> std::u16string {
    skipSpace();
    if (i < code.size() && (code[i] == u'"' || code[i] == u'\u201C')) {
      // Inside the quotes a backslash makes the next quote or backslash literal.
      std::u16string arg;
      for (++i; i < code.size() && code[i] != u'"' && code[i] != u'\u201D'; ++i) {
        if (code[i] == u'\\' && i + 1 < code.size() &&
            (code[i + 1] == u'"' || code[i + 1] == u'\\'))
          ++i;
        arg += code[i];
      }
      if (i < code.size()) ++i;
      return arg;
    }
    const std::size_t start = i;
    while (i < code.size() && !isSpace(code[i]) && code[i] != u'<' && code[i] != u'\\') ++i;
    return std::u16string(code.substr(start, i - start));
  };
  skipSpace();
  const std::size_t start = i;
  while (i < code.size() && !isSpace(code[i])) ++i;
  if (upper(code.substr(start, i - start)) != u"MERGEFIELD") return false;
  instruction.name = readArgument();
  if (instruction.name.empty()) return false;
  // Word reads switches anywhere in the rest of the instruction, the field's
  // XML description included (it carries the switches the editor chose).
  for (; i < code.size(); ++i) {
    if (code[i] != u'\\' || i + 1 >= code.size() || (i > 0 && !isSpace(code[i - 1]))) continue;
    const char16_t sw = code[i + 1];
    i += 2;
    switch (sw) {
      case u'b':
        instruction.textBefore = readArgument();
        break;
      case u'f':
        instruction.textAfter = readArgument();
        break;
      case u'*': {
        const std::u16string fmt = upper(readArgument());
        if (fmt == u"UPPER" || fmt == u"LOWER" || fmt == u"FIRSTCAP" || fmt == u"CAPS")
          instruction.caseFormat = fmt;
        break;
      }
      case u'#':
        instruction.numberPicture = readArgument();
        break;
      case u'@':
        instruction.datePicture = readArgument();
        break;
      default:
        break;
    }
    if (i > 0) --i;
  }
  return true;
}

std::u16string applyMergeFormat(const MergeFieldInstruction& instruction, std::u16string value) {
  if (value.empty()) return value;
  if (!instruction.numberPicture.empty())
    value = applyNumberPicture(instruction.numberPicture, value);
  else if (!instruction.datePicture.empty())
    value = applyDatePicture(instruction.datePicture, value);
  if (instruction.caseFormat == u"UPPER") {
    for (auto& c : value) c = static_cast<char16_t>(u_toupper(c));
  } else if (instruction.caseFormat == u"LOWER") {
    for (auto& c : value) c = static_cast<char16_t>(u_tolower(c));
  } else if (instruction.caseFormat == u"FIRSTCAP") {
    value[0] = static_cast<char16_t>(u_toupper(value[0]));
  } else if (instruction.caseFormat == u"CAPS") {
    bool startOfWord = true;
    for (auto& c : value) {
      c = static_cast<char16_t>(startOfWord ? u_toupper(c) : u_tolower(c));
      startOfWord = isSpace(c);
    }
  }
  return instruction.textBefore + value + instruction.textAfter;
}

namespace {

struct IfToken {
  std::u16string text;
  bool quoted = false;  // quoted text or a nested result: never an operator
};

bool isOperatorChar(char16_t c) {
  return c == u'=' || c == u'<' || c == u'>';
}

// Splits the instruction into operands, operators and texts; stops at the
// first switch.
std::vector<IfToken> ifTokens(const std::vector<IfCodePiece>& code) {
  std::vector<IfToken> tokens;
  bool inToken = false, inQuote = false, inOperator = false;
  auto finish = [&] { inToken = inOperator = false; };
  auto start = [&](bool quoted) {
    tokens.push_back(IfToken{{}, quoted});
    inToken = true;
  };
  for (const IfCodePiece& piece : code) {
    if (piece.fromField) {
      if (inOperator) finish();
      if (!inToken) start(true);
      tokens.back().quoted = true;
      tokens.back().text += piece.text;
      continue;
    }
    for (const char16_t c : piece.text) {
      if (inQuote) {
        if (c == u'"' || c == u'\u201D') {
          inQuote = false;
          finish();
        } else {
          tokens.back().text.push_back(c);
        }
      } else if (c == u'"' || c == u'\u201C') {
        finish();
        start(true);
        inQuote = true;
      } else if (isSpace(c)) {
        finish();
      } else if (c == u'\\' && !inToken) {
        return tokens;
      } else if (isOperatorChar(c)) {
        if (!inOperator) {
          finish();
          start(false);
          inOperator = true;
        }
        tokens.back().text.push_back(c);
      } else {
        if (inOperator) finish();
        if (!inToken) start(false);
        tokens.back().text.push_back(c);
      }
    }
  }
  return tokens;
}

// Word's wildcards in a compared text: ? one character, * any run.
bool wildcardMatch(std::u16string_view text, std::u16string_view pattern) {
  std::size_t t = 0, p = 0, star = std::u16string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = t;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool evaluateIfField(const std::vector<IfCodePiece>& code, std::u16string& result) {
  const std::vector<IfToken> tokens = ifTokens(code);
  if (tokens.size() < 5 || tokens.size() > 6 || upper(tokens[0].text) != u"IF" || tokens[2].quoted)
    return false;
  const std::u16string& op = tokens[2].text;
  const std::u16string& left = tokens[1].text;
  const std::u16string& right = tokens[3].text;
  int order = 0;
  const auto a = parseFieldNumber(left), b = parseFieldNumber(right);
  const bool equality = op == u"=" || op == u"<>";
  bool equal = false;
  if (a && b) {
    order = *a < *b ? -1 : *a > *b ? 1 : 0;
    equal = order == 0;
  } else if (equality) {
    equal = right.find_first_of(u"?*") != std::u16string::npos ? wildcardMatch(left, right)
                                                               : left == right;
  } else {
    order = compareText(left, right, false);
  }
  bool holds;
  if (op == u"=")
    holds = equal;
  else if (op == u"<>")
    holds = !equal;
  else if (op == u"<")
    holds = order < 0;
  else if (op == u"<=")
    holds = order <= 0;
  else if (op == u">")
    holds = order > 0;
  else if (op == u">=")
    holds = order >= 0;
  else
    return false;
  result = holds ? tokens[4].text : tokens.size() > 5 ? tokens[5].text : std::u16string();
  return true;
}

void isolateFieldMarkers(pugi::xml_node root) {
  std::vector<pugi::xml_node> runs;
  walkTree(
      root,
      [&](pugi::xml_node n) {
        if (!isElement(n, "w:r")) return n.type() == pugi::node_element;
        int content = 0;
        bool marker = false;
        for (pugi::xml_node c : n.children()) {
          if (c.type() != pugi::node_element || isElement(c, "w:rPr")) continue;
          ++content;
          marker = marker || isElement(c, "w:fldChar");
        }
        if (marker && content > 1) runs.push_back(n);
        return false;
      },
      [](pugi::xml_node) {});
  for (pugi::xml_node run : runs) {
    // Every content element but the last moves into a run of its own before it.
    std::vector<pugi::xml_node> content;
    for (pugi::xml_node c : run.children())
      if (c.type() == pugi::node_element && !isElement(c, "w:rPr")) content.push_back(c);
    content.pop_back();
    for (pugi::xml_node c : content) {
      pugi::xml_node piece = makeRunLike(run.parent(), run, run);
      piece.append_move(c);
    }
  }
}

pugi::xml_node makeRunLike(pugi::xml_node parent, pugi::xml_node before, pugi::xml_node model) {
  pugi::xml_node run =
      before ? parent.insert_child_before("w:r", before) : parent.append_child("w:r");
  if (model)
    if (pugi::xml_node rPr = model.child("w:rPr")) run.append_copy(rPr);
  return run;
}

void appendRunText(pugi::xml_node run, std::u16string_view text) {
  const std::u16string_view safe = text;
  std::u16string chunk;
  auto flush = [&] {
    if (chunk.empty()) return;
    pugi::xml_node t = run.append_child("w:t");
    t.append_attribute("xml:space") = "preserve";
    t.text().set(utf16ToUtf8(chunk).c_str());
    chunk.clear();
  };
  for (std::size_t i = 0; i < safe.size(); ++i) {
    const char16_t c = safe[i];
    if (c == u'\t') {
      flush();
      run.append_child("w:tab");
    } else if (c == u'\r' || c == u'\n' || c == u'\v') {
      if (c == u'\r' && i + 1 < safe.size() && safe[i + 1] == u'\n') ++i;
      flush();
      run.append_child("w:br");
    } else if (c == u'\f') {
      flush();
      run.append_child("w:br").append_attribute("w:type") = "page";
    } else if (c >= 0x20 && c != 0xFFFE && c != 0xFFFF) {
      chunk.push_back(c);
    }
  }
  flush();
}

}  // namespace qdx::word
