// The user's override of the connection Word opens the job's data source with: a
// text with one "%s" that takes the data source's path. Pure function, any thread.
#pragma once

#include <string>

namespace qdx::engine {

// The first "%s" of `format` becomes `path`; nothing else of the text is interpreted
// (no other format marks, no "%%"), and a path holding "%s" stays as it is.
std::u16string SubstituteOnePath(const std::u16string& format, const std::u16string& path);

}  // namespace qdx::engine
