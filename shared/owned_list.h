// A list that owns its items: Add appends an item made empty and hands it back to be
// filled; an item keeps its address until the list is cleared or goes. The lists of
// one kind of record derive from it and add their own look-ups.
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

namespace qdx {

template <typename Item>
class TOwnedList {
 public:
  TOwnedList() = default;
  TOwnedList(const TOwnedList&) = delete;
  TOwnedList& operator=(const TOwnedList&) = delete;

  Item& Add() {
    m_items.push_back(std::make_unique<Item>());
    return *m_items.back();
  }
  // std::out_of_range outside 0..Count-1.
  Item& GetItem(int index) const {
    if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
    return *m_items[static_cast<std::size_t>(index)];
  }
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }

 protected:
  std::vector<std::unique_ptr<Item>> m_items;
};

}  // namespace qdx
