#include "shared/merge_field_parameters.h"

#include <stdexcept>

#include "shared/wide_string_util.h"

namespace qdx {

TMergeFieldParameters& TMergeFieldParameters::operator=(const TMergeFieldParameters& other) {
  if (this == &other) return *this;
  std::vector<std::unique_ptr<TMergeFieldParameter>> copy;
  copy.reserve(other.m_items.size());
  for (const auto& item : other.m_items)
    copy.push_back(std::make_unique<TMergeFieldParameter>(*item));
  m_items = std::move(copy);
  return *this;
}

TMergeFieldParameter& TMergeFieldParameters::Add() {
  return *m_items.emplace_back(std::make_unique<TMergeFieldParameter>());
}

TMergeFieldParameter& TMergeFieldParameters::Add(WideStringView name, WideStringView value,
                                                 bool wrap) {
  TMergeFieldParameter& item = Add();
  item.Name = name;
  item.Value = value;
  item.Wrap = wrap;
  return item;
}

TMergeFieldParameter& TMergeFieldParameters::GetItem(int index) {
  return *m_items.at(static_cast<std::size_t>(index));
}

const TMergeFieldParameter& TMergeFieldParameters::GetItem(int index) const {
  return *m_items.at(static_cast<std::size_t>(index));
}

TMergeFieldParameter* TMergeFieldParameters::FindByName(WideStringView name) {
  for (auto& item : m_items)
    if (WideCompareText(item->Name, name) == 0) return item.get();
  return nullptr;
}

const TMergeFieldParameter* TMergeFieldParameters::FindByName(WideStringView name) const {
  return const_cast<TMergeFieldParameters*>(this)->FindByName(name);
}

}  // namespace qdx
