// Text objects: Range, Selection, Find and Characters.
#include "platform/word/engine/content.h"
#include "platform/word/server/arguments.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

using com::DispatchMap;

// ---- Range and Selection ------------------------------------------------------------

template <typename D, typename I>
WordDocument& RangeBase<D, I>::doc() {
  return live(m_state, m_doc);
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_Text(VARIANT* r) {
  return this->guarded([&] { put(r, Variant(doc().story().textOf(m_ends->start, m_ends->end))); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::put_Text(VARIANT v) {
  return this->guarded([&] { doc().setText(*m_ends, text(v, "Text")); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_Start(VARIANT* r) {
  return this->guarded([&] { put(r, Variant(static_cast<int>(m_ends->start))); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_End(VARIANT* r) {
  return this->guarded([&] { put(r, Variant(static_cast<int>(m_ends->end))); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::InsertAfter(VARIANT t, VARIANT*) {
  return this->guarded([&] { doc().insertAfter(*m_ends, text(t, "Text")); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::InsertParagraphAfter(VARIANT*) {
  return this->guarded([&] { doc().insertAfter(*m_ends, u"\r"); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::Collapse(VARIANT direction, VARIANT*) {
  return this->guarded([&] {
    doc();
    // wdCollapseStart (1, the default) or wdCollapseEnd (0).
    if (number(direction, "Direction", 1) == 0)
      m_ends->start = m_ends->end;
    else
      m_ends->end = m_ends->start;
    m_ends->clearMarks();
  });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::Select(VARIANT*) {
  return this->guarded([&] {
    WordDocument& d = doc();
    auto selection = d.selection();
    if (selection != m_ends) *selection = *m_ends;
    m_state->activate(m_doc);
  });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_Find(VARIANT* r) {
  return this->guarded([&] {
    doc();
    putObject<WdFind>(r, m_state, m_doc, m_ends, std::is_same_v<D, WdSelection>);
  });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::ConvertToTable(VARIANT separator, VARIANT, VARIANT, VARIANT,
                                        VARIANT format, VARIANT applyBorders, VARIANT applyShading,
                                        VARIANT applyFont, VARIANT applyColor,
                                        VARIANT applyHeadingRows, VARIANT applyLastRow,
                                        VARIANT applyFirstColumn, VARIANT applyLastColumn,
                                        VARIANT autoFit, VARIANT autoFitBehavior,
                                        VARIANT defaultTableBehavior, VARIANT* r) {
  return this->guarded([&] {
    WordDocument& d = doc();
    TableOptions o;
    // A separator is a character, or Word's numbers for tabs (1) and commas (2).
    const VARIANT& sep = deref(separator);
    if (given(sep) && sep.vt == VT_BSTR) {
      const std::u16string s = text(sep, "Separator");
      if (s.empty())
        throw com::AutomationError(err::kBadArgument, "The separator must be one character.");
      o.separator = s[0];
    } else if (given(sep)) {
      const LONG kind = number(sep, "Separator", 1);
      if (kind != 1 && kind != 2)
        throw com::AutomationError(err::kNotAvailable,
                                   "Only tabs, commas or a character separate cells here.");
      o.separator = kind == 1 ? u'\t' : u',';
    }
    o.format = number(format, "Format", 0);
    if (o.format < 0 || o.format > 42)
      throw com::AutomationError(err::kBadArgument, "The value is out of range.");
    o.applyBorders = flag(applyBorders, "ApplyBorders", true);
    o.applyShading = flag(applyShading, "ApplyShading", true);
    o.applyFont = flag(applyFont, "ApplyFont", true);
    o.applyColor = flag(applyColor, "ApplyColor", true);
    o.applyHeadingRows = flag(applyHeadingRows, "ApplyHeadingRows", true);
    o.applyLastRow = flag(applyLastRow, "ApplyLastRow", false);
    o.applyFirstColumn = flag(applyFirstColumn, "ApplyFirstColumn", true);
    o.applyLastColumn = flag(applyLastColumn, "ApplyLastColumn", false);
    o.autoFit = flag(autoFit, "AutoFit", false);
    o.autoFitBehavior = number(autoFitBehavior, "AutoFitBehavior", o.autoFit ? 1 : 0);
    if (given(autoFitBehavior)) o.autoFit = o.autoFitBehavior != 0 || o.autoFit;
    o.defaultTableBehavior = number(defaultTableBehavior, "DefaultTableBehavior", 0);
    if (o.autoFitBehavior < 0 || o.autoFitBehavior > 2 || o.defaultTableBehavior < 0 ||
        o.defaultTableBehavior > 1)
      throw com::AutomationError(err::kBadArgument, "The value is out of range.");
    pugi::xml_node table = convertToTable(d, *m_ends, o);
    putObject<WdTable>(r, TableRef{m_state, m_doc, table});
  });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_ListFormat(VARIANT* r) {
  return this->guarded([&] {
    doc();
    putObject<WdListFormat>(r, m_state, m_doc, m_ends);
  });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_InlineShapes(VARIANT* r) {
  return this->guarded([&] {
    doc();
    putObject<WdInlineShapes>(r, m_state, m_doc, m_ends);
  });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_Hyperlinks(VARIANT* r) {
  return this->guarded([&] {
    doc();
    putObject<WdHyperlinks>(r, m_state, m_doc);
  });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::InsertFile(VARIANT fileName, VARIANT range, VARIANT, VARIANT link,
                                    VARIANT attachment, VARIANT*) {
  return this->guarded([&] {
    WordDocument& d = doc();
    required(fileName, "FileName");
    if (!text(range, "Range").empty())
      throw com::AutomationError(err::kNotAvailable,
                                 "Inserting a part of a file is not available.");
    if (flag(link, "Link", false) || flag(attachment, "Attachment", false))
      throw com::AutomationError(err::kNotAvailable, "Files are inserted by content only.");
    const std::u16string name = text(fileName, "FileName");
    if (name.empty()) throw com::AutomationError(err::kFileNotFound, "The file name is empty.");
    const std::filesystem::path path = pathOf(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
      throw com::AutomationError(err::kFileNotFound,
                                 "The file \"" + path.string() + "\" could not be found.");
    insertFile(d, *m_ends, path, *m_state);
  });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_ParagraphFormat(VARIANT* r) {
  return this->guarded([&] {
    doc();
    putObject<WdParagraphFormat>(r, m_state, m_doc, m_ends);
  });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_Font(VARIANT* r) {
  return this->guarded([&] {
    doc();
    putObject<WdFont>(r, m_state, m_doc, m_ends);
  });
}

const DispatchMap<WdRange>& WdRange::dispatchMap() {
  static const DispatchMap<WdRange> map{
      QDX_DISP_GET(WdRange, Text),
      QDX_DISP_PUT(WdRange, Text),
      QDX_DISP_GET(WdRange, Start),
      QDX_DISP_GET(WdRange, End),
      QDX_DISP_METHOD(WdRange, InsertAfter),
      QDX_DISP_METHOD(WdRange, InsertParagraphAfter),
      QDX_DISP_METHOD(WdRange, Collapse),
      QDX_DISP_METHOD(WdRange, Select),
      QDX_DISP_GET(WdRange, Find),
      QDX_DISP_METHOD(WdRange, ConvertToTable),
      QDX_DISP_GET(WdRange, ListFormat),
      QDX_DISP_GET(WdRange, InlineShapes),
      QDX_DISP_GET(WdRange, Hyperlinks),
      QDX_DISP_METHOD(WdRange, InsertFile),
      QDX_DISP_GET(WdRange, ParagraphFormat),
      QDX_DISP_GET(WdRange, Font),
  };
  return map;
}

const DispatchMap<WdSelection>& WdSelection::dispatchMap() {
  static const DispatchMap<WdSelection> map{
      QDX_DISP_GET(WdSelection, Text),
      QDX_DISP_PUT(WdSelection, Text),
      QDX_DISP_GET(WdSelection, Start),
      QDX_DISP_GET(WdSelection, End),
      QDX_DISP_METHOD(WdSelection, InsertAfter),
      QDX_DISP_METHOD(WdSelection, InsertParagraphAfter),
      QDX_DISP_METHOD(WdSelection, Collapse),
      QDX_DISP_METHOD(WdSelection, Select),
      QDX_DISP_GET(WdSelection, Find),
      QDX_DISP_GET(WdSelection, Range),
      QDX_DISP_METHOD(WdSelection, ConvertToTable),
      QDX_DISP_GET(WdSelection, ListFormat),
      QDX_DISP_GET(WdSelection, InlineShapes),
      QDX_DISP_GET(WdSelection, Hyperlinks),
      QDX_DISP_METHOD(WdSelection, InsertFile),
      QDX_DISP_GET(WdSelection, ParagraphFormat),
      QDX_DISP_GET(WdSelection, Font),
  };
  return map;
}

HRESULT WdSelection::get_Range(VARIANT* r) {
  return guarded([&] {
    WordDocument& d = doc();
    putObject<WdRange>(r, m_state, m_doc, d.newRange(m_ends->start, m_ends->end));
  });
}

// ---- Find -----------------------------------------------------------------------

namespace {

// Word's special characters in find and replace texts.
std::u16string unescapeFind(const std::u16string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'^' && i + 1 < s.size()) {
      const char16_t c = s[i + 1];
      const char16_t mapped = c == u'p'   ? u'\r'
                              : c == u't' ? u'\t'
                              : c == u'l' ? u'\v'
                              : c == u'^' ? u'^'
                                          : 0;
      if (mapped) {
        out.push_back(mapped);
        ++i;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

const DispatchMap<WdFind>& WdFind::dispatchMap() {
  static const DispatchMap<WdFind> map{QDX_DISP_METHOD(WdFind, Execute),
                                       QDX_DISP_GET(WdFind, Found),
                                       QDX_DISP_METHOD(WdFind, ClearFormatting),
                                       QDX_DISP_GET(WdFind, Text), QDX_DISP_PUT(WdFind, Text)};
  return map;
}

HRESULT WdFind::Execute(VARIANT findText, VARIANT matchCase, VARIANT matchWholeWord,
                        VARIANT matchWildcards, VARIANT, VARIANT, VARIANT forward, VARIANT wrap,
                        VARIANT, VARIANT replaceWith, VARIANT replace, VARIANT, VARIANT, VARIANT,
                        VARIANT, VARIANT* r) {
  return guarded([&] {
    live(m_state, m_doc);
    if (flag(matchWildcards, "MatchWildcards", false))
      throw com::AutomationError(err::kNotAvailable, "Searches with wildcards are not available.");
    if (given(findText)) m_text = text(findText, "FindText");
    const std::u16string what = unescapeFind(m_text);
    const std::u16string with = unescapeFind(text(replaceWith, "ReplaceWith"));
    const LONG mode = number(replace, "Replace", 0);  // wdReplaceNone, wdReplaceOne, wdReplaceAll
    const bool ahead = flag(forward, "Forward", true);
    const bool wrapAround = number(wrap, "Wrap", 0) == 1;  // wdFindContinue
    FindOptions options{flag(matchCase, "MatchCase", false),
                        flag(matchWholeWord, "MatchWholeWord", false)};

    WordDocument& d = *m_doc;
    const std::size_t length = d.storyLength();
    // A collapsed selection searches on from where it stands; anything else
    // searches inside itself.
    std::size_t from = m_ends->start, to = m_ends->end;
    bool inside = from != to;
    if (!inside) {
      if (ahead)
        to = length;
      else
        from = 0;
    }
    auto hit = d.story().find(what, from, to, ahead, options);
    if (!hit && wrapAround) {
      hit = d.story().find(what, 0, length, ahead, options);
      inside = false;
    }
    m_found = hit.has_value();
    if (hit) {
      m_ends->clearMarks();
      m_ends->start = hit->first;
      m_ends->end = hit->second;
      // Replacing moves the end of a range's scope by what each replacement adds.
      auto replace = [&] {
        const std::size_t removed = m_ends->end - m_ends->start;
        d.setText(*m_ends, with);
        to = to - removed + (m_ends->end - m_ends->start);
      };
      if (mode != 0) {
        replace();
        if (mode == 2) {
          // Replace all: on through the rest of the scope, the range ending on the last.
          for (;;) {
            auto more =
                d.story().find(what, m_ends->end, inside ? to : d.storyLength(), true, options);
            if (!more) break;
            m_ends->start = more->first;
            m_ends->end = more->second;
            replace();
          }
        }
      }
    }
    put(r, Variant(m_found));
  });
}

HRESULT WdFind::get_Found(VARIANT* r) {
  return guarded([&] { put(r, Variant(m_found)); });
}

HRESULT WdFind::ClearFormatting(VARIANT*) {
  return S_OK;
}

HRESULT WdFind::get_Text(VARIANT* r) {
  return guarded([&] { put(r, Variant(m_text)); });
}

HRESULT WdFind::put_Text(VARIANT v) {
  return guarded([&] { m_text = text(v, "Text"); });
}

// ---- Characters -------------------------------------------------------------------

const DispatchMap<WdCharacters>& WdCharacters::dispatchMap() {
  static const DispatchMap<WdCharacters> map{QDX_DISP_GET(WdCharacters, Count),
                                             QDX_DISP_GET(WdCharacters, Last),
                                             QDX_DISP_GET(WdCharacters, First)};
  return map;
}

HRESULT WdCharacters::get_Count(VARIANT* r) {
  return guarded([&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).storyLength()))); });
}

HRESULT WdCharacters::get_Last(VARIANT* r) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    const std::size_t n = d.storyLength();
    putObject<WdRange>(r, m_state, m_doc, d.newRange(n - 1, n));
  });
}

HRESULT WdCharacters::get_First(VARIANT* r) {
  return guarded(
      [&] { putObject<WdRange>(r, m_state, m_doc, live(m_state, m_doc).newRange(0, 1)); });
}

template class RangeBase<WdRange, IWdRange>;
template class RangeBase<WdSelection, IWdSelection>;

}  // namespace qdx::word::server
