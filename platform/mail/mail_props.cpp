#include "platform/mail/mail_props.h"

namespace qdx::mail {

void setProp(PropMap& props, ULONG tag, PropValue value) {
  props[propId(tag)] = StoredProp{propType(tag), std::move(value)};
}

const StoredProp* findProp(const PropMap& props, ULONG tag) {
  const auto it = props.find(propId(tag));
  return it == props.end() ? nullptr : &it->second;
}

std::u16string textProp(const PropMap& props, ULONG tag) {
  const StoredProp* p = findProp(props, tag);
  if (!p) return {};
  if (const auto* text = std::get_if<std::u16string>(&p->value)) return *text;
  return {};
}

int32_t longProp(const PropMap& props, ULONG tag, int32_t fallback) {
  const StoredProp* p = findProp(props, tag);
  if (!p) return fallback;
  if (const auto* n = std::get_if<int32_t>(&p->value)) return *n;
  if (const auto* b = std::get_if<bool>(&p->value)) return *b ? 1 : 0;
  return fallback;
}

bool boolProp(const PropMap& props, ULONG tag) {
  return longProp(props, tag, 0) != 0;
}

std::vector<BYTE> binaryProp(const PropMap& props, ULONG tag) {
  const StoredProp* p = findProp(props, tag);
  if (!p) return {};
  if (const auto* bytes = std::get_if<std::vector<BYTE>>(&p->value)) return *bytes;
  return {};
}

}  // namespace qdx::mail
