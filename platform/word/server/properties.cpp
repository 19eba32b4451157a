// The custom document properties.
#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/word/server/arguments.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

using com::DispatchMap;

// ---- Custom document properties -------------------------------------------------

const DispatchMap<WdDocumentProperties>& WdDocumentProperties::dispatchMap() {
  static const DispatchMap<WdDocumentProperties> map{QDX_DISP_METHOD(WdDocumentProperties, Item),
                                                     QDX_DISP_GET(WdDocumentProperties, Count),
                                                     QDX_DISP_METHOD(WdDocumentProperties, Add)};
  return map;
}

namespace {

// Office's property types (msoPropertyType) and the values they hold.
constexpr std::pair<LONG, PropertyValue::Type> kPropertyTypes[] = {
    {1, PropertyValue::Type::Int},
    {2, PropertyValue::Type::Bool},
    {3, PropertyValue::Type::Date},
    {4, PropertyValue::Type::String},
    {5, PropertyValue::Type::Double}};

// The value converted to the property's type.
void setTypedValue(PropertyValue& v, const VARIANT& value) {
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
}

}  // namespace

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

HRESULT WdDocumentProperties::Add(VARIANT name, VARIANT linkToContent, VARIANT type, VARIANT value,
                                  VARIANT, VARIANT* r) {
  return guarded([&] {
    WordDocument& d = live(m_state, m_doc);
    required(name, "Name");
    const std::u16string property = text(name, "Name");
    if (property.empty()) throw com::AutomationError(err::kBadArgument, "The name is empty.");
    if (flag(linkToContent, "LinkToContent", false))
      throw com::AutomationError(err::kNotAvailable, "Linked properties are not available.");
    const LONG kind = number(type, "Type", 0);
    PropertyValue v;
    const auto* known = std::find_if(std::begin(kPropertyTypes), std::end(kPropertyTypes),
                                     [&](const auto& t) { return t.first == kind; });
    if (known == std::end(kPropertyTypes))
      throw com::AutomationError(err::kBadArgument, "The property type is not valid.");
    v.type = known->second;
    required(value, "Value");
    setTypedValue(v, value);
    putObject<WdDocumentProperty>(r, m_state, m_doc, d.addCustomProperty(property, v));
  });
}

const DispatchMap<WdDocumentProperty>& WdDocumentProperty::dispatchMap() {
  static const DispatchMap<WdDocumentProperty> map{
      QDX_DISP_GET(WdDocumentProperty, Value), QDX_DISP_PUT(WdDocumentProperty, Value),
      QDX_DISP_GET(WdDocumentProperty, Name), QDX_DISP_GET(WdDocumentProperty, Type)};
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
    setTypedValue(v, value);
    d.setCustomPropertyValue(m_index, v);
  });
}

HRESULT WdDocumentProperty::get_Name(VARIANT* r) {
  return guarded([&] { put(r, Variant(live(m_state, m_doc).customPropertyName(m_index))); });
}

HRESULT WdDocumentProperty::get_Type(VARIANT* r) {
  return guarded([&] {
    const PropertyValue::Type type = live(m_state, m_doc).customPropertyValue(m_index).type;
    for (const auto& [kind, held] : kPropertyTypes)
      if (held == type) put(r, Variant(static_cast<int>(kind)));
  });
}

}  // namespace qdx::word::server
