// What ranges put into the main story besides text: paragraph alignment, bold
// runs, Word's default bulleted and numbered lists (with the numbering part),
// inline pictures (embedded as media parts or linked), hyperlinks (external
// relationships), merge fields, bookmarks and the content of another document
// file. Every part, relation
// and content type they need is added to the package. One thread.
#pragma once

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

namespace qdx::word {

class WordDocument;
struct RangeEnds;

// Word's answer for a property that differs across a range.
inline constexpr int kUndefined = 9999999;

// The paragraphs a range stands for: a selected column's cells, else the
// paragraphs the range touches.
std::vector<pugi::xml_node> rangeParagraphs(WordDocument& doc, const RangeEnds& range);

// 0 left, 1 centred, 2 right, 3 justified.
int paragraphAlignment(WordDocument& doc, const RangeEnds& range);
void setParagraphAlignment(WordDocument& doc, const RangeEnds& range, int alignment);

// -1 (true) when every run is bold, 0 when none is, kUndefined otherwise.
int rangeBold(WordDocument& doc, RangeEnds& range);
void setRangeBold(WordDocument& doc, RangeEnds& range, bool bold);
// Sets or clears bold, italic or underline on the range's runs and on the marks
// of the paragraphs it covers whole.
enum class FontToggle { Bold, Italic, Underline };
void setRangeFont(WordDocument& doc, RangeEnds& range, FontToggle toggle, bool on);

enum class ListKind { Bullets, Numbers };
// Makes each paragraph of the range an item of a new list of Word's default look.
void applyDefaultList(WordDocument& doc, const RangeEnds& range, ListKind kind);

// Puts a picture in place of the range's text; the range then stands for it.
// fileName is a path or, linked only, an http(s) address. Throws com::AutomationError
// 0x800A1420 for a file that does not exist and kCommandFailed for one that is
// no picture.
void addPicture(WordDocument& doc, RangeEnds& range, const std::u16string& fileName, bool link,
                bool saveWithDocument);

struct HyperlinkSpec {
  std::u16string address, subAddress, screenTip, textToDisplay, target;
};
// Makes the range (or the picture it stands for) a hyperlink; an empty range
// or a text to display first puts that text (or the address) in place.
void addHyperlink(WordDocument& doc, RangeEnds& range, const HyperlinkSpec& link);
int hyperlinkCount(WordDocument& doc);

// Puts a complex merge field coded code (" MERGEFIELD name ...") in one instruction
// run in place of the range, showing the name in chevrons; the range and a selection
// inside it end up after the field. Returns the field's key; kBadArgument for
// a code that is no merge field.
pugi::xml_node addMergeField(WordDocument& doc, RangeEnds& range, std::u16string_view code);

// Bookmarks of the main story: a named start and end mark around a span. A name
// is a letter and up to 39 letters, digits or underscores (kBadArgument
// otherwise); adding a name that exists moves it.
void addBookmark(WordDocument& doc, const std::u16string& name, const RangeEnds& range);
// The span of the named bookmark (names compared ignoring case); nullopt when none.
std::optional<std::pair<std::size_t, std::size_t>> bookmarkSpan(WordDocument& doc,
                                                                const std::u16string& name);
void deleteBookmark(WordDocument& doc, const std::u16string& name);

// Puts the body of an Office Open XML document in place of the range, with the
// pictures and links it refers to; the range then covers what came in.
void insertDocumentFile(WordDocument& doc, RangeEnds& range, const std::filesystem::path& file);

}  // namespace qdx::word
