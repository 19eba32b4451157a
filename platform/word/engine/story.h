// The main text story of a document as Word's ranges see it: one flat UTF-16
// text (paragraphs ended by "\r", tabs "\t", line breaks "\v", field codes
// hidden and field results shown) mapped onto the XML nodes that hold it, and
// the edits ranges make through it: insert, erase, find. Positions are UTF-16
// offsets into that text. The map is rebuilt after every edit. One thread.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

namespace qdx::word {

struct FindOptions {
  bool matchCase = false;
  bool wholeWord = false;
};

class Story {
 public:
  // withTextBoxes: the text of text boxes stands where they are anchored, as in
  // a text file saved from the document; ranges do not see it.
  explicit Story(pugi::xml_node body, bool withTextBoxes = false);

  const std::u16string& text();
  std::size_t length() { return text().size(); }
  std::u16string textOf(std::size_t start, std::size_t end);

  // Inserts text at pos ("\r" or "\n" start a new paragraph, "\t" a tab, "\v" a
  // line break); returns the number of characters the story grew by.
  std::size_t insertText(std::size_t pos, std::u16string_view text);
  // Removes [start, end): text, tabs and breaks; paragraph marks join paragraphs
  // (the story's last one stays); fields lying wholly inside go with their code.
  // Returns the number of characters removed.
  std::size_t erase(std::size_t start, std::size_t end);
  // The first match at or after from (forward) or ending at or before to
  // (backward) within [from, to).
  std::optional<std::pair<std::size_t, std::size_t>> find(std::u16string_view what,
                                                          std::size_t from, std::size_t to,
                                                          bool forward, const FindOptions& options);

  // Where a field's visible part (its result) begins and ends; the key is
  // FieldNodes::key(). Empty when the field is not in this story.
  std::optional<std::pair<std::size_t, std::size_t>> fieldSpan(pugi::xml_node key);

  // The paragraphs that [start, end) touches, in order; a collapsed range
  // touches the paragraph it stands in.
  std::vector<pugi::xml_node> paragraphsIn(std::size_t start, std::size_t end);
  // Where a paragraph begins and where it ends, its mark included.
  std::optional<std::pair<std::size_t, std::size_t>> paragraphSpan(pugi::xml_node para);
  // Splits runs so that [start, end) is covered by whole runs, and returns
  // those runs in order (tabs and breaks included; field codes are not).
  std::vector<pugi::xml_node> isolateRuns(std::size_t start, std::size_t end);
  // The field whose result holds position pos (the outermost one), or null.
  pugi::xml_node fieldAt(std::size_t pos);
  // Puts an empty element named name (a bookmark's start or end mark) between the
  // runs at pos and returns it.
  pugi::xml_node insertMark(std::size_t pos, const char* name);
  // Where a bookmark mark stands; nullopt when it is not in this story.
  std::optional<std::size_t> markPosition(pugi::xml_node mark);

  // Call after the tree was changed from outside (fields updated or deleted).
  void invalidate() { m_valid = false; }

 private:
  enum class Kind { Text, Char, ParaEnd };
  struct Piece {
    Kind kind;
    std::size_t start, len;
    pugi::xml_node node;  // w:t, the special element, or the w:p for a paragraph end
    pugi::xml_node para;
    pugi::xml_node fieldKey;  // inside a field result: the outermost field's key
  };
  struct Span {
    pugi::xml_node key;
    std::size_t start, end;
  };

  void rebuild();
  void walk(pugi::xml_node root);
  void walkRun(pugi::xml_node run, pugi::xml_node para);
  void addPiece(Kind kind, std::size_t len, pugi::xml_node node, pugi::xml_node para,
                std::u16string_view text);

  void insertPlain(std::size_t pos, std::u16string_view text);
  void splitParagraph(std::size_t pos);

  pugi::xml_node m_body;
  bool m_withTextBoxes = false;
  bool m_inTextBox = false;
  bool m_valid = false;
  std::u16string m_text;
  std::vector<Piece> m_pieces;
  std::vector<Span> m_spans;
  std::vector<std::pair<pugi::xml_node, std::size_t>> m_marks;
  // Walk state.
  struct Open {
    pugi::xml_node key;
    bool inCode;
    std::size_t start;
    bool simple;
    // Fields in their code, this one and those it is open in: whether text shows
    // is read off the innermost field, however deep the nesting.
    std::size_t inCodeCount;
  };
  std::size_t inCodeCount() const { return m_open.empty() ? 0 : m_open.back().inCodeCount; }
  std::vector<Open> m_open;
};

}  // namespace qdx::word
