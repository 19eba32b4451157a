// What every automation object of the Word stand-in does with its arguments and
// results: reading optional Variants (by value or by reference) as Word reads
// them, type mismatches as automation errors, results and objects put into the
// caller's Variant, and the open document an object points into. One apartment
// thread.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "platform/com/variant.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

// The Variant a by-reference Variant points to, or v itself.
const VARIANT& deref(const VARIANT& v);
// False for an empty or missing optional argument.
bool given(const VARIANT& v);
[[noreturn]] void mismatch(const char* what);
// The argument as text, number or flag; fallback when not given; what names it in errors.
std::u16string text(const VARIANT& v, const char* what, std::u16string fallback = {});
LONG number(const VARIANT& v, const char* what, LONG fallback);
bool flag(const VARIANT& v, const char* what, bool fallback);
void required(const VARIANT& v, const char* what);

// Results: r may be null when the caller wants none.
void put(VARIANT* r, Variant v);
template <typename T, typename... A>
void putObject(VARIANT* r, A&&... args) {
  ComPtr<T> object = makeObject<T>(std::forward<A>(args)...);
  put(r, Variant(static_cast<IDispatch*>(object.get())));
}
void putNothing(VARIANT* r);

std::filesystem::path pathOf(const std::u16string& name);
// The document an object points into, while Word runs and the document is open:
// an object the caller kept past Document.Close or Quit fails as Word's do.
WordDocument& live(const State& state, const Doc& doc);
// Names as Word compares them: ASCII letters ignoring case.
bool sameName(const std::u16string& a, const std::u16string& b);

}  // namespace qdx::word::server
