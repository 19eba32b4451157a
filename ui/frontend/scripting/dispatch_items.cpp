#include "ui/frontend/scripting/dispatch_items.h"

#include <algorithm>

#include "platform/base/case_map.h"
#include "ui/frontend/scripting/type_info.h"

namespace qdx {

void TTypeElementItems::SetItem(DISPID id, TTypeElement* element) {
  for (TTypeElementItem& item : m_items)
    if (item.DispID == id) {
      item.Value = element;
      return;
    }
  Add(id, element);
}

const TTypeElementItem* TTypeElementItems::Find(DISPID id) const {
  const auto found = std::find_if(m_items.begin(), m_items.end(),
                                  [id](const TTypeElementItem& item) { return item.DispID == id; });
  return found == m_items.end() ? nullptr : &*found;
}

TTypeElement* TTypeElementItems::FindElement(DISPID id) const {
  const TTypeElementItem* item = Find(id);
  return item ? item->Value : nullptr;
}

void TFunctionElementItems::AddItem(DISPID id, TFunctionElement* element) {
  m_items.push_back({id, element->Name, element});
}

void TFunctionElementItems::SetByName(DISPID id, TFunctionElement* element) {
  for (TFunctionElementItem& item : m_items)
    if (item.Value && SameText(item.Value->Name, element->Name)) {
      item.DispID = id;
      item.Name = element->Name;
      item.Value = element;
      return;
    }
  AddItem(id, element);
}

TFunctionElement* TFunctionElementItems::FindByDispID(DISPID id) const {
  TFunctionElement* element = nullptr;
  TryFindByDispID(id, &element);
  return element;
}

bool TFunctionElementItems::TryFindByDispID(DISPID id, TFunctionElement** element) const {
  for (const TFunctionElementItem& item : m_items)
    if (item.DispID == id) {
      *element = item.Value;
      return true;
    }
  *element = nullptr;
  return false;
}

TFunctionElement* TFunctionElementItems::FindByName(WideStringView name, DISPID* id) const {
  const TFunctionElementItem* item = ItemByName(name);
  *id = item ? item->DispID : -1;
  return item ? item->Value : nullptr;
}

const TFunctionElementItem* TFunctionElementItems::ItemByName(WideStringView name) const {
  for (const TFunctionElementItem& item : m_items)
    if (SameText(item.Name, name)) return &item;
  return nullptr;
}

void TDispatchItems::SetItem(DISPID id, IDispatch* value) {
  for (TDispatchItem& item : m_items)
    if (item.DispID == id) {
      item.Value = value;
      return;
    }
  m_items.push_back({id, ComPtr<IDispatch>(value)});
}

const TDispatchItem* TDispatchItems::Find(DISPID id) const {
  const auto found = std::find_if(m_items.begin(), m_items.end(),
                                  [id](const TDispatchItem& item) { return item.DispID == id; });
  return found == m_items.end() ? nullptr : &*found;
}

void TDispatchItems::DeleteItem(DISPID id) {
  const auto found = std::find_if(m_items.begin(), m_items.end(),
                                  [id](const TDispatchItem& item) { return item.DispID == id; });
  if (found != m_items.end()) m_items.erase(found);
}

bool TDispatchItems::TryGet(DISPID id, ComPtr<IDispatch>* value) const {
  const TDispatchItem* item = Find(id);
  *value = item ? item->Value : nullptr;
  return item != nullptr;
}

}  // namespace qdx
