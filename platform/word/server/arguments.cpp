#include "platform/word/server/arguments.h"

#include "platform/base/case_map.h"
#include "platform/base/unicode.h"
#include "platform/com/server/arguments.h"

namespace qdx::word::server {

[[noreturn]] void mismatch(const char* what) {
  com::argumentMismatch<com::AutomationError>(what);
}

void required(const VARIANT& v, const char* what) {
  if (!given(v))
    throw com::AutomationError(DISP_E_PARAMNOTOPTIONAL,
                               std::string("The argument ") + what + " is required.");
}

std::filesystem::path pathOf(const std::u16string& name) {
  std::filesystem::path path = pathFromWide(name);
  // A whole path is kept as given: absolute would only parse a copy of it.
  if (path.is_absolute()) return path;
  return std::filesystem::absolute(path);
}

WordDocument& live(const State& state, const Doc& doc) {
  state->checkRunning();
  if (!state->isOpen(doc.get()))
    throw com::AutomationError(err::kNoSuchMember, "The object has been deleted.");
  return *doc;
}

bool sameName(const std::u16string& a, const std::u16string& b) {
  return a == b || SameText(a, b);
}

}  // namespace qdx::word::server
