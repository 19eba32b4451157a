// TDispatchItems: a small table from dispid to an IDispatch (a page script's handler
// for an event), kept in the order items were added; a lookup takes the first item
// with the dispid. A null value is an entry of its own, apart from no entry at all.
// One apartment thread.
#pragma once

#include <vector>

#include "platform/com/dispatch.h"

namespace qdx {

struct TDispatchItem {
  DISPID DispID = DISPID_UNKNOWN;
  ComPtr<IDispatch> Value;
};

class TDispatchItems {
 public:
  // Replaces the value of the item with this dispid, or adds one.
  void SetItem(DISPID id, IDispatch* value);
  bool Exists(DISPID id) const { return Find(id) != nullptr; }
  const TDispatchItem* Find(DISPID id) const;
  const TDispatchItem& ItemAt(size_t index) const { return m_items.at(index); }
  size_t Count() const { return m_items.size(); }
  // Removes the first item with this dispid, if any.
  void DeleteItem(DISPID id);
  // True with the item's value (which may be null) when there is an item.
  bool TryGet(DISPID id, ComPtr<IDispatch>* value) const;

 private:
  std::vector<TDispatchItem> m_items;
};

}  // namespace qdx
