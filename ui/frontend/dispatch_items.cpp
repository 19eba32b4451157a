#include "ui/frontend/dispatch_items.h"

#include <algorithm>

namespace qdx {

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
