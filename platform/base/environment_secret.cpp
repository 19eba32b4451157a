#include "platform/base/environment_secret.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

namespace qdx {
namespace {

// Where the environment block the process started with lies (env_start and env_end,
// the 50th and 51st fields of /proc/self/stat); none when it cannot be read.
std::optional<std::pair<std::uintptr_t, std::uintptr_t>> environmentBlock() {
  std::ifstream in("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the program's name, which may hold blanks, start at the third.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  std::uintptr_t start = 0, end = 0;
  for (int n = 3; fields >> field; ++n) {
    if (n == 50) start = std::strtoull(field.c_str(), nullptr, 10);
    if (n == 51) {
      end = std::strtoull(field.c_str(), nullptr, 10);
      break;
    }
  }
  if (start == 0 || end <= start) return std::nullopt;
  return std::make_pair(start, end);
}

}  // namespace

std::string takeEnvironmentSecret(const char* name) {
  char* value = std::getenv(name);
  if (!value) return {};
  std::string secret = value;
  // "NAME=value" as the block holds it. Only the block's own bytes are overwritten:
  // a variable set later lives in the C library's memory, which keeps its own books.
  char* entry = value - std::strlen(name) - 1;
  const std::size_t length = std::strlen(entry);
  const auto block = environmentBlock();
  const auto at = reinterpret_cast<std::uintptr_t>(entry);
  ::unsetenv(name);
  if (block && at >= block->first && at + length <= block->second) ::explicit_bzero(entry, length);
  return secret;
}

}  // namespace qdx
