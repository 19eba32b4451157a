// The view's picture of a document's main story: a QTextDocument built from the
// package's XML (runs formatted through the style sheet, paragraphs, tables,
// inline pictures, each outermost field one object character drawn as a chip),
// and the map between its positions and the story's. The mirror only reads the
// tree; the package stays the document of record. One thread (the GUI thread).
#pragma once

#include <QMarginsF>
#include <QSizeF>
#include <QTextBlock>
#include <QTextFormat>
#include <cstddef>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

class QTextDocument;

namespace qdx::word {
class WordDocument;
}

namespace qdx::word::view {

// A field's chip in the mirror: its object type and the property holding what it shows.
inline constexpr int kChipObjectType = QTextFormat::UserObject + 1;
inline constexpr int kChipTextProperty = QTextFormat::UserProperty + 1;

// The page the view draws: the last section's size and margins, in pixels at 96 dpi.
struct PageSetup {
  QSizeF size{816, 1056};  // Letter
  QMarginsF margins{96, 96, 96, 96};
};

// One paragraph of the story and where it stands in the mirror.
struct MirrorParagraph {
  enum class Kind { Text, PageBreak, Chip, Picture };
  // A stretch of text (as long in both), a page break (a line separator in the
  // mirror), a chip (one character in the mirror for the field's result) or a
  // picture (one character in the mirror, none in the story).
  struct Piece {
    Kind kind;
    std::size_t storyOffset, storyLength;  // from the paragraph's start
    int viewOffset, viewLength;            // from the block's start
    pugi::xml_node field;                  // a chip's field (FieldNodes::key())
    std::u16string result;                 // a chip's story text
  };
  pugi::xml_node node;                       // the w:p
  std::size_t storyStart = 0, storyEnd = 0;  // its first character and its mark
  QTextBlock block;
  std::vector<Piece> pieces;
};

class MirrorStyles;

class Mirror {
 public:
  // Fills out (cleared first) from the document's main story.
  static Mirror build(WordDocument& doc, QTextDocument& out);
  // After an edit that changed one paragraph's content and nothing else, lays that
  // paragraph out again in its block and moves the story positions after it;
  // false when the paragraph is not in the mirror (build again then).
  bool layOutAgain(WordDocument& doc, QTextDocument& out, pugi::xml_node para);

  const PageSetup& page() const { return m_page; }
  const std::vector<MirrorParagraph>& paragraphs() const { return m_paragraphs; }

  // The paragraph holding a story position (its mark included), or null.
  const MirrorParagraph* paragraphAt(std::size_t storyPos) const;
  // Story position to mirror position: a position inside a chip's field goes to
  // the chip's start.
  int toView(std::size_t storyPos) const;
  // Mirror position to story position; -1 where the mirror has no story (the
  // block the mirror keeps before a table).
  long toStory(int viewPos) const;
  // [start, end) grown to cover whole every chip it touches (a collapsed range
  // only when it stands inside one).
  std::pair<std::size_t, std::size_t> coverChips(std::size_t start, std::size_t end) const;
  // The parts of [start, end) outside chips, in order.
  std::vector<std::pair<std::size_t, std::size_t>> outsideChips(std::size_t start,
                                                                std::size_t end) const;
  // The story's text as the mirror holds it: each chip gives back its field's
  // result, each paragraph ends with "\r", and a character no font can draw
  // stands as the replacement mark (U+FFFD).
  std::u16string storyText() const;

 private:
  friend class MirrorBuilder;
  std::shared_ptr<MirrorStyles> m_styles;
  PageSetup m_page;
  std::vector<MirrorParagraph> m_paragraphs;
};

}  // namespace qdx::word::view
