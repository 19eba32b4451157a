// The custom document properties.
#include "platform/word/server/arguments.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

using com::DispatchMap;

// ---- Custom document properties -------------------------------------------------

const DispatchMap<WdDocumentProperties>& WdDocumentProperties::dispatchMap() {
  static const DispatchMap<WdDocumentProperties> map{QDX_DISP_METHOD(WdDocumentProperties, Item),
                                                     QDX_DISP_GET(WdDocumentProperties, Count)};
  return map;
}

HRESULT WdDocumentProperties::Item(VARIANT index, VARIANT* r) {
  return guarded([&] {
    required(index, "Index");
    WordDocument& d = live(m_state, m_doc);
    const int count = d.customPropertyCount();
    int found = 0;
    if (deref(index).vt == VT_BSTR) {
      const std::u16string name = text(index, "Index");
      for (int i = 1; i <= count && !found; ++i)
        if (sameName(d.customPropertyName(i), name)) found = i;
    } else {
      const LONG i = number(index, "Index", 0);
      if (i >= 1 && i <= count) found = static_cast<int>(i);
    }
    if (!found)
      throw com::AutomationError(err::kNoSuchMember,
                                 "The requested member of the collection does not exist.");
    putObject<WdDocumentProperty>(r, m_state, m_doc, found);
  });
}

HRESULT WdDocumentProperties::get_Count(VARIANT* r) {
  return guarded([&] { put(r, Variant(live(m_state, m_doc).customPropertyCount())); });
}

const DispatchMap<WdDocumentProperty>& WdDocumentProperty::dispatchMap() {
  static const DispatchMap<WdDocumentProperty> map{QDX_DISP_GET(WdDocumentProperty, Value),
                                                   QDX_DISP_PUT(WdDocumentProperty, Value),
                                                   QDX_DISP_GET(WdDocumentProperty, Name)};
  return map;
}

HRESULT WdDocumentProperty::get_Value(VARIANT* r) {
  return guarded([&] {
    const PropertyValue v = live(m_state, m_doc).customPropertyValue(m_index);
    switch (v.type) {
      case PropertyValue::Type::String:
        put(r, Variant(v.text));
        break;
      case PropertyValue::Type::Int:
        put(r, Variant(static_cast<int>(v.integer)));
        break;
      case PropertyValue::Type::Double:
        put(r, Variant(v.number));
        break;
      case PropertyValue::Type::Bool:
        put(r, Variant(v.flag));
        break;
      case PropertyValue::Type::Date:
        put(r, Variant::fromDate(v.number));
        break;
    }
  });
}

HRESULT WdDocumentProperty::put_Value(VARIANT value) {
  return guarded([&] {
    // The property keeps its type; the value is converted to it.
    WordDocument& d = live(m_state, m_doc);
    PropertyValue v = d.customPropertyValue(m_index);
    switch (v.type) {
      case PropertyValue::Type::String:
        v.text = text(value, "Value");
        break;
      case PropertyValue::Type::Int:
        v.integer = number(value, "Value", 0);
        break;
      case PropertyValue::Type::Bool:
        v.flag = flag(value, "Value", false);
        break;
      case PropertyValue::Type::Double:
      case PropertyValue::Type::Date:
        try {
          v.number = v.type == PropertyValue::Type::Date ? Variant(deref(value)).toDate()
                                                         : Variant(deref(value)).toDouble();
        } catch (...) {
          mismatch("Value");
        }
        break;
    }
    d.setCustomPropertyValue(m_index, v);
  });
}

HRESULT WdDocumentProperty::get_Name(VARIANT* r) {
  return guarded([&] { put(r, Variant(live(m_state, m_doc).customPropertyName(m_index))); });
}

}  // namespace qdx::word::server
