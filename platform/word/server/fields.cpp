// The Fields collection, Field and its code.
#include "platform/word/server/arguments.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

using com::DispatchMap;

// ---- Fields -----------------------------------------------------------------------

const DispatchMap<WdFields>& WdFields::dispatchMap() {
  static const DispatchMap<WdFields> map{QDX_DISP_METHOD(WdFields, Item),
                                         QDX_DISP_GET(WdFields, Count)};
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

const DispatchMap<WdField>& WdField::dispatchMap() {
  static const DispatchMap<WdField> map{
      QDX_DISP_GET(WdField, Type), QDX_DISP_GET(WdField, Code), QDX_DISP_METHOD(WdField, Select),
      QDX_DISP_METHOD(WdField, Delete), QDX_DISP_METHOD(WdField, Update)};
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

}  // namespace qdx::word::server
