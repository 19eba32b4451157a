// What every automation object of the Word stand-in does with its arguments and
// results: reading optional Variants (by value or by reference) as Word reads
// them, type mismatches as automation errors, results and objects put into the
// caller's Variant, and the open document an object points into. One apartment
// thread.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "platform/com/server/arguments.h"
#include "platform/com/variant.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

// Arguments and results, read and written as every stand-in does.
using com::args::deref, com::args::given, com::args::text, com::args::number, com::args::flag,
    com::args::put, com::args::putObject, com::args::putNothing;
[[noreturn]] void mismatch(const char* what);
void required(const VARIANT& v, const char* what);

std::filesystem::path pathOf(const std::u16string& name);
// The document an object points into, while Word runs and the document is open:
// an object the caller kept past Document.Close or Quit fails as Word's do.
WordDocument& live(const State& state, const Doc& doc);
// Names as Word compares them: ASCII letters ignoring case.
bool sameName(const std::u16string& a, const std::u16string& b);

}  // namespace qdx::word::server
