#include "platform/word/engine/story.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

#include "platform/base/unicode.h"
#include "platform/word/engine/fields.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word {

namespace {

bool isBlockContainer(pugi::xml_node n) {
  return isElement(n, "w:tbl") || isElement(n, "w:tr") || isElement(n, "w:tc") ||
         isElement(n, "w:sdt") || isElement(n, "w:sdtContent") || isElement(n, "w:customXml") ||
         isElement(n, "w:ins") || isElement(n, "w:moveTo");
}

bool isInlineContainer(pugi::xml_node n) {
  return isElement(n, "w:hyperlink") || isElement(n, "w:smartTag") || isElement(n, "w:ins") ||
         isElement(n, "w:sdt") || isElement(n, "w:sdtContent") || isElement(n, "w:customXml") ||
         isElement(n, "w:moveTo") || isElement(n, "w:bdo") || isElement(n, "w:dir");
}

void setText(pugi::xml_node t, std::u16string_view text) {
  t.text().set(utf16ToUtf8(text).c_str());
  if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
}

std::u16string textOfNode(pugi::xml_node t) {
  return utf8ToUtf16(t.text().get());
}

bool hasSpecials(std::u16string_view s) {
  return s.find_first_of(u"\t\v\f") != std::u16string_view::npos;
}

// The run after which a new run follows a field: its end marker's run, or the
// simple field itself.
pugi::xml_node afterField(pugi::xml_node key) {
  if (isElement(key, "w:fldSimple")) return key;
  for (const FieldNodes& f : scanFields(key.root(), false))
    if (f.key() == key) return enclosingRun(f.end);
  return enclosingRun(key);
}

pugi::xml_node beforeField(pugi::xml_node key) {
  return isElement(key, "w:fldSimple") ? key : enclosingRun(key);
}

// Moves node and the siblings after it to the end of target.
void moveTail(pugi::xml_node node, pugi::xml_node target) {
  while (node) {
    pugi::xml_node next = node.next_sibling();
    target.append_move(node);
    node = next;
  }
}

// Splits the run holding t at text offset k; returns the run the earlier part
// stays in (a new run with the same properties takes the rest).
pugi::xml_node splitRunAt(pugi::xml_node t, std::size_t k) {
  pugi::xml_node run = t.parent();
  const std::u16string s = textOfNode(t);
  pugi::xml_node tail;
  if (k < s.size()) {
    setText(t, s.substr(0, k));
    tail = run.insert_child_after("w:t", t);
    setText(tail, s.substr(k));
  } else {
    tail = t.next_sibling();
  }
  if (tail) {
    pugi::xml_node rest = makeRunLike(run.parent(), run.next_sibling(), run);
    moveTail(tail, rest);
  }
  return run;
}

// Moves node and what follows it in its run into a new run with the same
// properties, unless node is already the run's first content.
void splitRunBefore(pugi::xml_node node) {
  pugi::xml_node run = node.parent();
  for (pugi::xml_node c = node.previous_sibling(); c; c = c.previous_sibling())
    if (c.type() == pugi::node_element && !isElement(c, "w:rPr")) {
      moveTail(node, makeRunLike(run.parent(), run.next_sibling(), run));
      return;
    }
}

}  // namespace

Story::Story(pugi::xml_node body, bool withTextBoxes)
    : m_body(body), m_withTextBoxes(withTextBoxes) {}

const std::u16string& Story::text() {
  if (!m_valid) rebuild();
  return m_text;
}

std::u16string Story::textOf(std::size_t start, std::size_t end) {
  const std::u16string& t = text();
  start = std::min(start, t.size());
  end = std::clamp(end, start, t.size());
  return t.substr(start, end - start);
}

void Story::rebuild() {
  m_text.clear();
  m_pieces.clear();
  m_spans.clear();
  m_marks.clear();
  m_open.clear();
  walk(m_body);
  m_valid = true;
}

void Story::addPiece(Kind kind, std::size_t len, pugi::xml_node node, pugi::xml_node para,
                     std::u16string_view text) {
  pugi::xml_node fieldKey;
  if (!m_open.empty()) fieldKey = m_open.front().key;
  m_pieces.push_back(Piece{kind, m_text.size(), len, node, para, fieldKey});
  m_text += text;
}

void Story::walk(pugi::xml_node root) {
  // Outside a paragraph only paragraphs and block containers count; inside one,
  // runs, simple fields and inline containers.
  pugi::xml_node para;
  auto enter = [&](pugi::xml_node c) {
    if (isElement(c, "w:bookmarkStart") || isElement(c, "w:bookmarkEnd")) {
      m_marks.emplace_back(c, m_text.size());
      return false;
    }
    if (!para) {
      if (isElement(c, "w:p")) {
        para = c;
        return true;
      }
      return isBlockContainer(c);
    }
    if (isElement(c, "w:r")) {
      walkRun(c, para);
      return false;
    }
    if (isElement(c, "w:fldSimple")) {
      m_open.push_back(Open{c, false, m_text.size(), true, inCodeCount()});
      return true;
    }
    return isInlineContainer(c);
  };
  auto leave = [&](pugi::xml_node c) {
    if (c == para) {
      m_open.clear();  // a field left open does not reach into the next paragraph's marks
      addPiece(Kind::ParaEnd, 1, c, c, u"\r");
      para = pugi::xml_node();
    } else if (para && isElement(c, "w:fldSimple") && !m_open.empty()) {
      m_spans.push_back(Span{c, m_open.back().start, m_text.size()});
      m_open.pop_back();
    }
  };
  walkTree(root, enter, leave);
}

void Story::walkRun(pugi::xml_node run, pugi::xml_node para) {
  auto visible = [this] { return inCodeCount() == 0; };
  for (pugi::xml_node e : run.children()) {
    if (e.type() != pugi::node_element) continue;
    if (isElement(e, "w:fldChar")) {
      const char* type = e.attribute("w:fldCharType").value();
      if (std::strcmp(type, "begin") == 0) {
        m_open.push_back(Open{e, true, m_text.size(), false, inCodeCount() + 1});
      } else if (std::strcmp(type, "separate") == 0) {
        if (!m_open.empty() && m_open.back().inCode) {
          m_open.back().inCode = false;
          --m_open.back().inCodeCount;
        }
      } else if (std::strcmp(type, "end") == 0 && !m_open.empty()) {
        m_spans.push_back(Span{m_open.back().key, m_open.back().start, m_text.size()});
        m_open.pop_back();
      }
      continue;
    }
    if (!visible()) continue;
    if (isElement(e, "w:t")) {
      const std::u16string t = textOfNode(e);
      addPiece(Kind::Text, t.size(), e, para, t);
    } else if (isElement(e, "w:tab")) {
      addPiece(Kind::Char, 1, e, para, u"\t");
    } else if (isElement(e, "w:br")) {
      const char* type = e.attribute("w:type").value();
      addPiece(Kind::Char, 1, e, para, std::strcmp(type, "page") == 0 ? u"\f" : u"\v");
    } else if (isElement(e, "w:cr")) {
      addPiece(Kind::Char, 1, e, para, u"\v");
    } else if (isElement(e, "w:noBreakHyphen")) {
      addPiece(Kind::Char, 1, e, para, u"\x1E");
    } else if (m_withTextBoxes && !m_inTextBox) {
      // A text box holds no text box of its own.
      if (pugi::xml_node box = textBoxContent(drawnShape(e))) {
        std::vector<Open> open;
        open.swap(m_open);
        m_inTextBox = true;
        walk(box);
        m_inTextBox = false;
        m_open.swap(open);
      }
    }
  }
}

std::optional<std::pair<std::size_t, std::size_t>> Story::fieldSpan(pugi::xml_node key) {
  if (!m_valid) rebuild();
  for (const Span& s : m_spans)
    if (s.key == key) return std::make_pair(s.start, s.end);
  return std::nullopt;
}

std::vector<pugi::xml_node> Story::paragraphsIn(std::size_t start, std::size_t end) {
  if (!m_valid) rebuild();
  std::vector<pugi::xml_node> paras;
  std::size_t paraStart = 0;
  for (const Piece& p : m_pieces) {
    if (p.kind != Kind::ParaEnd) continue;
    const std::size_t paraEnd = p.start + 1;
    const bool touched = start == end ? (paraStart <= start && start < paraEnd)
                                      : (paraStart < end && start < paraEnd);
    if (touched) paras.push_back(p.para);
    paraStart = paraEnd;
  }
  return paras;
}

std::optional<std::pair<std::size_t, std::size_t>> Story::paragraphSpan(pugi::xml_node para) {
  if (!m_valid) rebuild();
  std::size_t paraStart = 0;
  for (const Piece& p : m_pieces) {
    if (p.kind != Kind::ParaEnd) continue;
    if (p.para == para) return std::make_pair(paraStart, p.start + 1);
    paraStart = p.start + 1;
  }
  return std::nullopt;
}

pugi::xml_node Story::fieldAt(std::size_t pos) {
  if (!m_valid) rebuild();
  for (const Piece& p : m_pieces)
    if (p.fieldKey && p.start <= pos && pos < p.start + p.len) return p.fieldKey;
  return {};
}

pugi::xml_node Story::insertMark(std::size_t pos, const char* name) {
  isolateRuns(pos, pos);  // a run that holds pos is cut there
  pugi::xml_node mark;
  for (const Piece& p : m_pieces) {
    if (p.start < pos) continue;
    pugi::xml_node node = p.node;
    if (p.kind == Kind::ParaEnd) {
      mark = node.append_child(name);
    } else {
      const pugi::xml_node run = node.parent();
      mark = run.parent().insert_child_before(name, run);
    }
    break;
  }
  if (!mark) {  // after the story's last mark
    pugi::xml_node last = m_pieces.back().node;
    mark = last.append_child(name);
  }
  m_valid = false;
  return mark;
}

std::optional<std::size_t> Story::markPosition(pugi::xml_node mark) {
  if (!m_valid) rebuild();
  for (const auto& [node, at] : m_marks)
    if (node == mark) return at;
  return std::nullopt;
}

std::vector<pugi::xml_node> Story::isolateRuns(std::size_t start, std::size_t end) {
  if (!m_valid) rebuild();
  // Cut at the end first, so that the pieces before it keep their nodes.
  for (std::size_t cut : {end, start}) {
    for (const Piece& p : m_pieces) {
      if (p.kind == Kind::Text && p.start < cut && cut < p.start + p.len) {
        splitRunAt(p.node, cut - p.start);
        rebuild();
        break;
      }
      if (p.kind != Kind::ParaEnd && p.start == cut && p.len > 0) {
        splitRunBefore(p.node);
        rebuild();
        break;
      }
    }
  }
  std::vector<pugi::xml_node> runs;
  for (const Piece& p : m_pieces) {
    if (p.kind == Kind::ParaEnd || p.len == 0 || p.start < start || p.start + p.len > end) continue;
    pugi::xml_node run = p.node.parent();
    if (runs.empty() || runs.back() != run) runs.push_back(run);
  }
  return runs;
}

std::size_t Story::insertText(std::size_t pos, std::u16string_view text) {
  const std::size_t before = length();
  pos = std::min(pos, before - 1);  // nothing goes after the story's last paragraph mark
  // Control characters other than tab, line and page break cannot be stored.
  const std::u16string_view src = text;
  std::u16string segment;
  auto flushSegment = [&] {
    if (segment.empty()) return;
    insertPlain(pos, segment);
    pos += segment.size();
    segment.clear();
  };
  for (std::size_t i = 0; i < src.size(); ++i) {
    const char16_t c = src[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < src.size() && src[i + 1] == u'\n') ++i;
      flushSegment();
      splitParagraph(pos);
      ++pos;
    } else if (c >= 0x20 || c == u'\t' || c == u'\v' || c == u'\f') {
      if (c != 0xFFFE && c != 0xFFFF) segment.push_back(c);
    }
  }
  flushSegment();
  return length() - before;
}

void Story::insertPlain(std::size_t pos, std::u16string_view text) {
  if (!m_valid) rebuild();
  const Piece* into = nullptr;
  for (const Piece& p : m_pieces)
    if (p.kind == Kind::Text && p.start < pos && pos <= p.start + p.len) {
      into = &p;
      break;
    }
  if (into) {
    const Piece p = *into;
    if (p.fieldKey) {
      const auto span = fieldSpan(p.fieldKey);
      if (span && span->second == pos) {
        // At the end of a field's result: the text follows the field.
        pugi::xml_node anchor = afterField(p.fieldKey);
        pugi::xml_node run = makeRunLike(anchor.parent(), anchor.next_sibling(), p.node.parent());
        appendRunText(run, text);
        m_valid = false;
        return;
      }
    }
    const std::size_t k = pos - p.start;
    if (!hasSpecials(text)) {
      std::u16string s = textOfNode(p.node);
      s.insert(k, text);
      setText(p.node, s);
    } else {
      pugi::xml_node run = splitRunAt(p.node, k);
      appendRunText(makeRunLike(run.parent(), run.next_sibling(), run), text);
    }
    m_valid = false;
    return;
  }
  const Piece* at = nullptr;
  for (const Piece& p : m_pieces)
    if (p.start == pos) {
      at = &p;
      break;
    }
  if (!at) return;
  const Piece p = *at;
  if (p.fieldKey) {
    const auto span = fieldSpan(p.fieldKey);
    if (span && span->first == pos && p.kind != Kind::ParaEnd) {
      pugi::xml_node anchor = beforeField(p.fieldKey);
      appendRunText(makeRunLike(anchor.parent(), anchor, enclosingRun(p.node)), text);
      m_valid = false;
      return;
    }
  }
  if (p.kind == Kind::Text && !hasSpecials(text)) {
    setText(p.node, std::u16string(text) + textOfNode(p.node));
  } else if (p.kind == Kind::Text || p.kind == Kind::Char) {
    pugi::xml_node run = p.node.parent();
    appendRunText(makeRunLike(run.parent(), run, run), text);
  } else {
    // At the end of a paragraph: a new run in the paragraph mark's formatting.
    pugi::xml_node para = p.para;
    pugi::xml_node run = para.append_child("w:r");
    if (pugi::xml_node markProps = para.child("w:pPr").child("w:rPr")) {
      pugi::xml_node rPr = run.append_copy(markProps);
      for (const char* change : {"w:ins", "w:del", "w:rPrChange"}) rPr.remove_child(change);
    } else {
      pugi::xml_node last;
      for (pugi::xml_node r : para.children("w:r")) last = r;
      if (last && last.child("w:rPr")) run.append_copy(last.child("w:rPr"));
    }
    appendRunText(run, text);
  }
  m_valid = false;
}

void Story::splitParagraph(std::size_t pos) {
  if (!m_valid) rebuild();
  const Piece* end = nullptr;
  for (const Piece& p : m_pieces)
    if (p.kind == Kind::ParaEnd && p.start >= pos) {
      end = &p;
      break;
    }
  if (!end) return;
  pugi::xml_node para = end->para;
  pugi::xml_node split;
  for (const Piece& p : m_pieces) {
    if (p.para != para || p.kind == Kind::ParaEnd || p.len == 0) continue;
    if (p.start <= pos && pos < p.start + p.len) {
      // At the start of a field's result the whole field goes to the new paragraph,
      // its code with it.
      if (p.fieldKey) {
        const auto span = fieldSpan(p.fieldKey);
        if (span && span->first == pos) {
          split = beforeField(p.fieldKey);
          break;
        }
      }
      if (p.kind == Kind::Text && pos > p.start) {
        const std::u16string s = textOfNode(p.node);
        const std::size_t k = pos - p.start;
        setText(p.node, s.substr(0, k));
        split = p.node.parent().insert_child_after("w:t", p.node);
        setText(split, s.substr(k));
      } else {
        split = p.node;
      }
      break;
    }
  }
  // Carry the split up to the paragraph: each ancestor is cut in two.
  while (split && split.parent() != para) {
    pugi::xml_node parent = split.parent();
    pugi::xml_node clone = parent.parent().insert_child_after(parent.name(), parent);
    for (pugi::xml_attribute a : parent.attributes()) clone.append_attribute(a.name()) = a.value();
    if (isElement(parent, "w:r") && parent.child("w:rPr")) clone.append_copy(parent.child("w:rPr"));
    moveTail(split, clone);
    split = clone;
  }
  pugi::xml_node next = para.parent().insert_child_after("w:p", para);
  if (pugi::xml_node pPr = para.child("w:pPr")) {
    next.append_copy(pPr);
    // The section ends with the later of the two paragraphs.
    pPr.remove_child("w:sectPr");
  }
  if (split) moveTail(split, next);
  m_valid = false;
}

std::size_t Story::erase(std::size_t start, std::size_t end) {
  const std::size_t before = length();
  end = std::min(end, before - 1);  // the story's last paragraph mark stays
  if (start >= end) return 0;
  // Fields lying wholly inside go first, code and all.
  std::vector<Span> doomed;
  {
    std::vector<Span> spans = m_spans;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
      return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    for (const Span& s : spans) {
      const bool inside =
          s.end > s.start ? (start <= s.start && s.end <= end) : (start < s.start && s.start < end);
      if (!inside) continue;
      if (!doomed.empty() && doomed.back().start <= s.start && s.end <= doomed.back().end) continue;
      doomed.push_back(s);
    }
  }
  if (!doomed.empty()) {
    std::size_t removed = 0;
    for (const FieldNodes& f : scanFields(m_body, false))
      for (const Span& s : doomed)
        if (f.key() == s.key) {
          deleteField(f);
          removed += s.end - s.start;
        }
    end -= removed;
    rebuild();
  }
  std::vector<pugi::xml_node> joins;
  std::vector<pugi::xml_node> dropped;
  for (const Piece& p : m_pieces) {
    if (p.start + p.len <= start || p.start >= end || p.len == 0) continue;
    if (p.kind == Kind::Text) {
      std::u16string s = textOfNode(p.node);
      const std::size_t a = std::max(start, p.start) - p.start;
      const std::size_t b = std::min(end, p.start + p.len) - p.start;
      s.erase(a, b - a);
      setText(p.node, s);
    } else if (p.kind == Kind::Char) {
      dropped.push_back(p.node);
    } else {
      joins.push_back(p.para);
    }
  }
  for (pugi::xml_node n : dropped) n.parent().remove_child(n);
  for (auto it = joins.rbegin(); it != joins.rend(); ++it) {
    pugi::xml_node para = *it;
    pugi::xml_node next = para.next_sibling();
    while (next && next.type() != pugi::node_element) next = next.next_sibling();
    if (!isElement(next, "w:p")) continue;  // a table or the end of a cell: nothing to join
    if (pugi::xml_node sect = next.child("w:pPr").child("w:sectPr")) {
      pugi::xml_node pPr = para.child("w:pPr");
      if (!pPr) pPr = para.prepend_child("w:pPr");
      pPr.remove_child("w:sectPr");
      pPr.append_copy(sect);
    }
    pugi::xml_node first = next.first_child();
    if (isElement(first, "w:pPr")) first = first.next_sibling();
    moveTail(first, para);
    next.parent().remove_child(next);
  }
  m_valid = false;
  return before - length();
}

std::optional<std::pair<std::size_t, std::size_t>> Story::find(std::u16string_view what,
                                                               std::size_t from, std::size_t to,
                                                               bool forward,
                                                               const FindOptions& options) {
  const std::u16string& t = text();
  to = std::min(to, t.size());
  if (what.empty() || from >= to || to - from < what.size()) return std::nullopt;
  auto fold = [&](char16_t c) {
    return options.matchCase ? c : static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
  };
  auto matchesAt = [&](std::size_t i) {
    for (std::size_t k = 0; k < what.size(); ++k)
      if (fold(t[i + k]) != fold(what[k])) return false;
    if (options.wholeWord) {
      if (i > 0 && u_isalnum(t[i - 1])) return false;
      if (i + what.size() < t.size() && u_isalnum(t[i + what.size()])) return false;
    }
    return true;
  };
  const std::size_t last = to - what.size();
  if (forward) {
    for (std::size_t i = from; i <= last; ++i)
      if (matchesAt(i)) return std::make_pair(i, i + what.size());
  } else {
    for (std::size_t i = last + 1; i-- > from;)
      if (matchesAt(i)) return std::make_pair(i, i + what.size());
  }
  return std::nullopt;
}

}  // namespace qdx::word
