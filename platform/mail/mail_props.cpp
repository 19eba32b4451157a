#include "platform/mail/mail_props.h"

#include "platform/base/code_page.h"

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

std::vector<BYTE> htmlPropBytes(std::u16string_view html) {
  std::vector<BYTE> bytes;
  bytes.reserve(html.size());
  for (size_t i = 0; i < html.size();) {
    if (html[i] < 0x80) {
      bytes.push_back(static_cast<BYTE>(html[i++]));
      continue;
    }
    // One character, a surrogate pair taken whole.
    const bool pair = html[i] >= 0xD800 && html[i] <= 0xDBFF && i + 1 < html.size() &&
                      html[i + 1] >= 0xDC00 && html[i + 1] <= 0xDFFF;
    const std::u16string_view one = html.substr(i, pair ? 2 : 1);
    i += one.size();
    const std::string ansi = wideToAnsi(one);
    if (ansiToWide(ansi) == one) {
      bytes.insert(bytes.end(), ansi.begin(), ansi.end());
      continue;
    }
    const char32_t code = pair ? 0x10000 + ((one[0] - 0xD800) << 10) + (one[1] - 0xDC00) : one[0];
    const std::string reference = "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
    bytes.insert(bytes.end(), reference.begin(), reference.end());
  }
  return bytes;
}

std::u16string htmlFromPropBytes(const std::vector<BYTE>& bytes) {
  return ansiToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace qdx::mail
