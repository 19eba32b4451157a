// Small keyed tables of the dispatch reflection, each kept in the order items were
// added; a lookup takes the first match. TTypeElementItems (dispid to member) and
// TFunctionElementItems (event functions by name) refer to elements their reflection
// owns; TDispatchItems (dispid to a page script's handler) holds its references, and
// a null value there is an entry of its own, apart from no entry at all.
// One apartment thread.
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "platform/com/dispatch.h"

namespace qdx {

class TTypeElement;
class TFunctionElement;

struct TTypeElementItem {
  DISPID DispID = DISPID_UNKNOWN;
  TTypeElement* Value = nullptr;
};

class TTypeElementItems {
 public:
  void Add(DISPID id, TTypeElement* element) { m_items.push_back({id, element}); }
  // Replaces the element of the item with this dispid, or adds one.
  void SetItem(DISPID id, TTypeElement* element);
  bool Exists(DISPID id) const { return Find(id) != nullptr; }
  const TTypeElementItem* Find(DISPID id) const;
  TTypeElement* FindElement(DISPID id) const;
  const TTypeElementItem& ItemAt(size_t index) const { return m_items.at(index); }
  size_t Count() const { return m_items.size(); }

 private:
  std::vector<TTypeElementItem> m_items;
};

struct TFunctionElementItem {
  DISPID DispID = DISPID_UNKNOWN;
  WideString Name;
  TFunctionElement* Value = nullptr;
};

class TFunctionElementItems {
 public:
  // Adds an item named after the element.
  void AddItem(DISPID id, TFunctionElement* element);
  // Updates the item whose element has the new element's name (any case), or adds one.
  void SetByName(DISPID id, TFunctionElement* element);
  TFunctionElement* FindByDispID(DISPID id) const;
  bool TryFindByDispID(DISPID id, TFunctionElement** element) const;
  // Names compare without regard to case; nil and -1 when there is none.
  TFunctionElement* FindByName(WideStringView name, DISPID* id) const;
  const TFunctionElementItem* ItemByName(WideStringView name) const;
  const TFunctionElementItem& ItemAt(size_t index) const { return m_items.at(index); }
  size_t Count() const { return m_items.size(); }

 private:
  std::vector<TFunctionElementItem> m_items;
};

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
