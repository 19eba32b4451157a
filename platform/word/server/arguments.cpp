#include "platform/word/server/arguments.h"

#include "platform/base/unicode.h"

namespace qdx::word::server {

const VARIANT& deref(const VARIANT& v) {
  return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
}

bool given(const VARIANT& v) {
  const VARIANT& d = deref(v);
  return d.vt != VT_EMPTY && !(d.vt == VT_ERROR && d.scode == DISP_E_PARAMNOTFOUND);
}

[[noreturn]] void mismatch(const char* what) {
  throw WordError(DISP_E_TYPEMISMATCH,
                  std::string("Type mismatch: ") + what + " has the wrong type.");
}

std::u16string text(const VARIANT& v, const char* what, std::u16string fallback) {
  if (!given(v)) return fallback;
  try {
    return Variant(deref(v)).toString();
  } catch (...) {
    mismatch(what);
  }
}

LONG number(const VARIANT& v, const char* what, LONG fallback) {
  if (!given(v)) return fallback;
  try {
    return Variant(deref(v)).toInt32();
  } catch (...) {
    mismatch(what);
  }
}

bool flag(const VARIANT& v, const char* what, bool fallback) {
  if (!given(v)) return fallback;
  try {
    return Variant(deref(v)).toBool();
  } catch (...) {
    mismatch(what);
  }
}

void required(const VARIANT& v, const char* what) {
  if (!given(v))
    throw WordError(DISP_E_PARAMNOTOPTIONAL, std::string("The argument ") + what + " is required.");
}

void put(VARIANT* r, Variant v) {
  if (!r) return;
  VariantClear(r);
  v.detach(r);
}

void putNothing(VARIANT* r) {
  put(r, Variant(static_cast<IDispatch*>(nullptr)));
}

std::filesystem::path pathOf(const std::u16string& name) {
  return std::filesystem::absolute(pathFromWide(name));
}

WordDocument& live(const State& state, const Doc& doc) {
  state->checkRunning();
  if (!state->isOpen(doc.get()))
    throw WordError(err::kNoSuchMember, "The object has been deleted.");
  return *doc;
}

bool sameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) {
      return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace qdx::word::server
