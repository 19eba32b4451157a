// The Fields collection, Field and its code; the Bookmarks collection and Bookmark.
#include "platform/word/engine/content.h"
#include "platform/word/server/arguments.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

using com::DispatchMap;

// ---- Fields -----------------------------------------------------------------------

const DispatchMap<WdFields>& WdFields::dispatchMap() {
  static const DispatchMap<WdFields> map{QDX_DISP_METHOD(WdFields, Item),
                                         QDX_DISP_GET(WdFields, Count),
                                         QDX_DISP_METHOD(WdFields, Add)};
  return map;
}

HRESULT WdFields::Item(VARIANT index, VARIANT* r) {
  return guarded([&] {
    required(index, "Index");
    const LONG i = number(index, "Index", 0);
    const auto& fields = live(m_state, m_doc).fields();
    if (i < 1 || i > static_cast<LONG>(fields.size()))
      throw com::AutomationError(err::kNoSuchMember,
                                 "The requested member of the collection does not exist.");
    putObject<WdField>(r, m_state, m_doc, fields[static_cast<std::size_t>(i - 1)].key());
  });
}

HRESULT WdFields::get_Count(VARIANT* r) {
  return guarded([&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).fields().size()))); });
}

HRESULT WdFields::Add(VARIANT range, VARIANT type, VARIANT text, VARIANT preserveFormatting,
                      VARIANT* r) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    required(range, "Range");
    std::shared_ptr<RangeEnds> at = rangeArgument(range, m_doc, "Range");
    if (number(type, "Type", -1) != kFieldMergeField)
      throw com::AutomationError(err::kNotAvailable, "Only merge fields can be added.");
    std::u16string code = u" MERGEFIELD " + server::text(text, "Text");
    if (flag(preserveFormatting, "PreserveFormatting", false)) code += u" \\* MERGEFORMAT ";
    const pugi::xml_node key = addMergeField(d, *at, code);
    putObject<WdField>(r, m_state, m_doc, key);
  });
}

const DispatchMap<WdField>& WdField::dispatchMap() {
  static const DispatchMap<WdField> map{
      QDX_DISP_GET(WdField, Type),      QDX_DISP_GET(WdField, Code),
      QDX_DISP_METHOD(WdField, Select), QDX_DISP_METHOD(WdField, Delete),
      QDX_DISP_METHOD(WdField, Update), QDX_DISP_GET(WdField, Application)};
  return map;
}

HRESULT WdField::get_Type(VARIANT* r) {
  return guarded(
      [&] { put(r, Variant(fieldTypeOf(fieldCode(live(m_state, m_doc).fieldByKey(m_key))))); });
}

HRESULT WdField::get_Code(VARIANT* r) {
  return guarded([&] {
    live(m_state, m_doc).fieldByKey(m_key);
    putObject<WdFieldCode>(r, m_state, m_doc, m_key);
  });
}

HRESULT WdField::Select(VARIANT*) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    d.fieldByKey(m_key);
    const auto span = d.story().fieldSpan(m_key);
    auto selection = d.selection();
    selection->start = span ? span->first : 0;
    selection->end = span ? span->second : 0;
    selection->selectedField = m_key;
    m_state->activate(m_doc);
    d.notify(DocumentChange::Selection);
  });
}

HRESULT WdField::Delete(VARIANT*) {
  return guarded([&] { live(m_state, m_doc).deleteFieldByKey(m_key); });
}

HRESULT WdField::Update(VARIANT* r) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    const FieldNodes field = d.fieldByKey(m_key);
    MergeFieldInstruction instruction;
    // A merge field with no record to show displays its name in chevrons.
    if (parseMergeField(fieldCode(field), instruction))
      d.setFieldResultByKey(m_key, u"\u00AB" + instruction.name + u"\u00BB");
    put(r, Variant(true));
  });
}

HRESULT WdField::get_Application(VARIANT* r) {
  return guarded([&] {
    live(m_state, m_doc).fieldByKey(m_key);
    put(r, Variant(m_state->application));
  });
}

const DispatchMap<WdFieldCode>& WdFieldCode::dispatchMap() {
  static const DispatchMap<WdFieldCode> map{QDX_DISP_GET(WdFieldCode, Text),
                                            QDX_DISP_PUT(WdFieldCode, Text)};
  return map;
}

HRESULT WdFieldCode::get_Text(VARIANT* r) {
  return guarded([&] { put(r, Variant(fieldCode(live(m_state, m_doc).fieldByKey(m_key)))); });
}

HRESULT WdFieldCode::put_Text(VARIANT v) {
  return guarded([&] { live(m_state, m_doc).setFieldCodeByKey(m_key, text(v, "Text")); });
}

// ---- Bookmarks --------------------------------------------------------------------

const DispatchMap<WdBookmarks>& WdBookmarks::dispatchMap() {
  static const DispatchMap<WdBookmarks> map{QDX_DISP_METHOD(WdBookmarks, Item),
                                            QDX_DISP_METHOD(WdBookmarks, Add),
                                            QDX_DISP_METHOD(WdBookmarks, Exists)};
  return map;
}

HRESULT WdBookmarks::Item(VARIANT index, VARIANT* r) {
  return guarded([&] {
    required(index, "Index");
    const std::u16string name = text(index, "Index");
    if (!bookmarkSpan(live(m_state, m_doc), name))
      throw com::AutomationError(err::kNoSuchMember, "The requested bookmark does not exist.");
    putObject<WdBookmark>(r, m_state, m_doc, name);
  });
}

HRESULT WdBookmarks::Add(VARIANT name, VARIANT range, VARIANT* r) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    required(name, "Name");
    const std::u16string bookmark = text(name, "Name");
    // Without a range the bookmark marks the selection.
    const std::shared_ptr<RangeEnds> at =
        given(range) ? rangeArgument(range, m_doc, "Range") : d.selection();
    addBookmark(d, bookmark, *at);
    putObject<WdBookmark>(r, m_state, m_doc, bookmark);
  });
}

HRESULT WdBookmarks::Exists(VARIANT name, VARIANT* r) {
  return guarded([&] {
    required(name, "Name");
    put(r, Variant(bookmarkSpan(live(m_state, m_doc), text(name, "Name")).has_value()));
  });
}

const DispatchMap<WdBookmark>& WdBookmark::dispatchMap() {
  static const DispatchMap<WdBookmark> map{QDX_DISP_GET(WdBookmark, Name),
                                           QDX_DISP_METHOD(WdBookmark, Select),
                                           QDX_DISP_METHOD(WdBookmark, Delete)};
  return map;
}

HRESULT WdBookmark::get_Name(VARIANT* r) {
  return guarded([&] { put(r, Variant(m_name)); });
}

HRESULT WdBookmark::Select(VARIANT*) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    const auto span = bookmarkSpan(d, m_name);
    if (!span) throw com::AutomationError(err::kNoSuchMember, "The object has been deleted.");
    auto selection = d.selection();
    selection->clearMarks();
    selection->start = span->first;
    selection->end = span->second;
    m_state->activate(m_doc);
    d.notify(DocumentChange::Selection);
  });
}

HRESULT WdBookmark::Delete(VARIANT*) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    if (!bookmarkSpan(d, m_name))
      throw com::AutomationError(err::kNoSuchMember, "The object has been deleted.");
    deleteBookmark(d, m_name);
  });
}

}  // namespace qdx::word::server
