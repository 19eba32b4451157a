// What a range carries besides text: Font, ParagraphFormat, ListFormat,
// InlineShapes and Hyperlinks, and inserting another file.
#include "platform/word/engine/content.h"

#include <fstream>

#include "platform/base/unicode.h"
#include "platform/word/server/arguments.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

using com::DispatchMap;

void insertFile(WordDocument& doc, RangeEnds& range, const std::filesystem::path& file,
                AppState& app) {
  char magic[4] = {};
  std::ifstream(file, std::ios::binary).read(magic, sizeof magic);
  if (std::string_view(magic, 4) == std::string_view("PK\3\4", 4)) {
    insertDocumentFile(doc, range, file);
    return;
  }
  // Any other format (RTF signatures, text, binary Word) goes through LibreOffice.
  PdfRenderer& renderer = app.pdfRenderer();
  const std::filesystem::path copy = renderer.scratchFile(file.extension().string());
  std::filesystem::copy_file(file, copy);
  std::filesystem::path converted;
  try {
    converted = renderer.convert(copy, "docx");
  } catch (const com::AutomationError& e) {
    std::filesystem::remove(copy);
    throw com::AutomationError(
        err::kBadFormat, "The file \"" + file.string() + "\" cannot be inserted: " + e.what());
  }
  std::filesystem::remove(copy);
  try {
    insertDocumentFile(doc, range, converted);
  } catch (...) {
    std::filesystem::remove(converted);
    throw;
  }
  std::filesystem::remove(converted);
}

// ---- Font and ParagraphFormat ---------------------------------------------------

const DispatchMap<WdFont>& WdFont::dispatchMap() {
  static const DispatchMap<WdFont> map{QDX_DISP_GET(WdFont, Bold), QDX_DISP_PUT(WdFont, Bold)};
  return map;
}

HRESULT WdFont::get_Bold(VARIANT* r) {
  return guarded([&] { put(r, Variant(rangeBold(live(m_state, m_doc), *m_ends))); });
}

HRESULT WdFont::put_Bold(VARIANT v) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    // Word's wdToggle (9999998) flips the range's state.
    const VARIANT& value = deref(v);
    bool bold = false;
    if (value.vt == VT_BOOL)
      bold = value.boolVal != VARIANT_FALSE;
    else {
      const LONG n = number(value, "Bold", 0);
      bold = n == 9999998 ? rangeBold(d, *m_ends) != -1 : n != 0;
    }
    setRangeBold(d, *m_ends, bold);
  });
}

const DispatchMap<WdParagraphFormat>& WdParagraphFormat::dispatchMap() {
  static const DispatchMap<WdParagraphFormat> map{QDX_DISP_GET(WdParagraphFormat, Alignment),
                                                  QDX_DISP_PUT(WdParagraphFormat, Alignment)};
  return map;
}

HRESULT WdParagraphFormat::get_Alignment(VARIANT* r) {
  return guarded([&] { put(r, Variant(paragraphAlignment(live(m_state, m_doc), *m_ends))); });
}

HRESULT WdParagraphFormat::put_Alignment(VARIANT v) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    setParagraphAlignment(d, *m_ends, number(v, "Alignment", 0));
  });
}

// ---- ListFormat ------------------------------------------------------------------

const DispatchMap<WdListFormat>& WdListFormat::dispatchMap() {
  static const DispatchMap<WdListFormat> map{QDX_DISP_METHOD(WdListFormat, ApplyBulletDefault),
                                             QDX_DISP_METHOD(WdListFormat, ApplyNumberDefault)};
  return map;
}

HRESULT WdListFormat::ApplyBulletDefault(VARIANT behavior, VARIANT*) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    number(behavior, "DefaultListBehavior", 1);  // every behaviour looks the same here
    applyDefaultList(d, *m_ends, ListKind::Bullets);
  });
}

HRESULT WdListFormat::ApplyNumberDefault(VARIANT behavior, VARIANT*) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    number(behavior, "DefaultListBehavior", 1);
    applyDefaultList(d, *m_ends, ListKind::Numbers);
  });
}

// ---- InlineShapes ------------------------------------------------------------------

const DispatchMap<WdInlineShapes>& WdInlineShapes::dispatchMap() {
  static const DispatchMap<WdInlineShapes> map{QDX_DISP_METHOD(WdInlineShapes, AddPicture),
                                               QDX_DISP_GET(WdInlineShapes, Count)};
  return map;
}

std::shared_ptr<RangeEnds> rangeArgument(const VARIANT& v, const Doc& doc, const char* what) {
  const VARIANT& d = deref(v);
  if (d.vt != VT_DISPATCH || !d.pdispVal) mismatch(what);
  std::shared_ptr<RangeEnds> ends;
  Doc owner;
  ComPtr<IWdRange> range;
  ComPtr<IWdSelection> selection;
  ComPtr<IWdInlineShape> shape;
  if (SUCCEEDED(d.pdispVal->QueryInterface(IWdRange::iid, range.putVoid()))) {
    auto* r = static_cast<WdRange*>(range.get());
    ends = r->ends();
    owner = r->document();
  } else if (SUCCEEDED(d.pdispVal->QueryInterface(IWdSelection::iid, selection.putVoid()))) {
    auto* s = static_cast<WdSelection*>(selection.get());
    ends = s->ends();
    owner = s->document();
  } else if (SUCCEEDED(d.pdispVal->QueryInterface(IWdInlineShape::iid, shape.putVoid()))) {
    auto* s = static_cast<WdInlineShape*>(shape.get());
    ends = s->ends();
    owner = s->document();
  } else {
    mismatch(what);
  }
  if (owner != doc)
    throw com::AutomationError(err::kBadArgument, std::string(what) + " is in another document.");
  return ends;
}

HRESULT WdInlineShapes::AddPicture(VARIANT fileName, VARIANT linkToFile, VARIANT saveWithDocument,
                                   VARIANT range, VARIANT* r) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    required(fileName, "FileName");
    const bool link = flag(linkToFile, "LinkToFile", false);
    const bool save = flag(saveWithDocument, "SaveWithDocument", !link);
    std::shared_ptr<RangeEnds> at = given(range) ? rangeArgument(range, m_doc, "Range") : m_ends;
    addPicture(d, *at, text(fileName, "FileName"), link, save);
    auto shape = d.newRange(at->start, at->end);
    shape->shape = at->shape;
    putObject<WdInlineShape>(r, m_state, m_doc, shape);
  });
}

HRESULT WdInlineShapes::get_Count(VARIANT* r) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    int n = 0;
    for (pugi::xml_node p : d.story().paragraphsIn(m_ends->start, m_ends->end))
      n += static_cast<int>(p.select_nodes(".//w:drawing/*[local-name()='inline']").size());
    put(r, Variant(n));
  });
}

const DispatchMap<WdInlineShape>& WdInlineShape::dispatchMap() {
  static const DispatchMap<WdInlineShape> map{QDX_DISP_GET(WdInlineShape, Range)};
  return map;
}

HRESULT WdInlineShape::get_Range(VARIANT* r) {
  return guarded([&] {
    live(m_state, m_doc);
    putObject<WdRange>(r, m_state, m_doc, m_ends);
  });
}

// ---- Hyperlinks ------------------------------------------------------------------------

const DispatchMap<WdHyperlinks>& WdHyperlinks::dispatchMap() {
  static const DispatchMap<WdHyperlinks> map{QDX_DISP_METHOD(WdHyperlinks, Add),
                                             QDX_DISP_GET(WdHyperlinks, Count)};
  return map;
}

HRESULT WdHyperlinks::Add(VARIANT anchor, VARIANT address, VARIANT subAddress, VARIANT screenTip,
                          VARIANT textToDisplay, VARIANT target, VARIANT*) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    required(anchor, "Anchor");
    std::shared_ptr<RangeEnds> at = rangeArgument(anchor, m_doc, "Anchor");
    HyperlinkSpec link{text(address, "Address"), text(subAddress, "SubAddress"),
                       text(screenTip, "ScreenTip"), text(textToDisplay, "TextToDisplay"),
                       text(target, "Target")};
    addHyperlink(d, *at, link);
  });
}

HRESULT WdHyperlinks::get_Count(VARIANT* r) {
  return guarded([&] { put(r, Variant(hyperlinkCount(live(m_state, m_doc)))); });
}

}  // namespace qdx::word::server
