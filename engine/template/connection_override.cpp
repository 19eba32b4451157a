#include "engine/template/connection_override.h"

namespace qdx::engine {

std::u16string SubstituteOnePath(const std::u16string& format, const std::u16string& path) {
  const std::size_t at = format.find(u"%s");
  if (at == std::u16string::npos) return format;
  return format.substr(0, at) + path + format.substr(at + 2);
}

}  // namespace qdx::engine
