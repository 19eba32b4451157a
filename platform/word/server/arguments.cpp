#include "platform/word/server/arguments.h"

#include "platform/base/case_map.h"
#include "platform/base/unicode.h"
#include "platform/com/server/arguments.h"

namespace qdx::word::server {

const VARIANT& deref(const VARIANT& v) {
  return com::argumentValue(v);
}

bool given(const VARIANT& v) {
  return com::argumentGiven(v);
}

[[noreturn]] void mismatch(const char* what) {
  com::argumentMismatch<com::AutomationError>(what);
}

std::u16string text(const VARIANT& v, const char* what, std::u16string fallback) {
  return com::convertArgument<com::AutomationError>(v, what, std::move(fallback),
                                                    [](const Variant& x) { return x.toString(); });
}

LONG number(const VARIANT& v, const char* what, LONG fallback) {
  return com::convertArgument<com::AutomationError>(v, what, fallback,
                                                    [](const Variant& x) { return x.toInt32(); });
}

bool flag(const VARIANT& v, const char* what, bool fallback) {
  return com::convertArgument<com::AutomationError>(v, what, fallback,
                                                    [](const Variant& x) { return x.toBool(); });
}

void required(const VARIANT& v, const char* what) {
  if (!given(v))
    throw com::AutomationError(DISP_E_PARAMNOTOPTIONAL,
                               std::string("The argument ") + what + " is required.");
}

void put(VARIANT* r, Variant v) {
  com::putResult(r, std::move(v));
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
    throw com::AutomationError(err::kNoSuchMember, "The object has been deleted.");
  return *doc;
}

bool sameName(const std::u16string& a, const std::u16string& b) {
  return SameText(a, b);
}

}  // namespace qdx::word::server
