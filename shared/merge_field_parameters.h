// TMergeFieldParameters: the named parameters of one merge field (name, value and
// whether the value is written inside a CDATA section). Names compare ignoring case.
// Plain values; one thread per object.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

struct TMergeFieldParameter {
  WideString Name;
  WideString Value;
  bool Wrap = false;
};

class TMergeFieldParameters {
 public:
  TMergeFieldParameters() = default;
  TMergeFieldParameters(const TMergeFieldParameters& other) { *this = other; }
  TMergeFieldParameters& operator=(const TMergeFieldParameters& other);

  // Items stay where they are while the list grows, so references remain valid.
  TMergeFieldParameter& Add();
  TMergeFieldParameter& Add(WideStringView name, WideStringView value, bool wrap = false);
  TMergeFieldParameter& GetItem(int index);
  const TMergeFieldParameter& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }
  // The first parameter of that name, ignoring case; null when none.
  TMergeFieldParameter* FindByName(WideStringView name);
  const TMergeFieldParameter* FindByName(WideStringView name) const;

 private:
  std::vector<std::unique_ptr<TMergeFieldParameter>> m_items;
};

}  // namespace qdx
