#include "tests/common/test_support.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace qdx::test {

std::filesystem::path rootDir() {
  const char* root = std::getenv("QDX_ROOT");
  if (!root) throw std::runtime_error("QDX_ROOT is not set");
  return root;
}

std::filesystem::path makeTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  auto dir = rootDir() / "tmp" / (hint + "-" + std::to_string(++counter));
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path binDir() { return std::filesystem::path(QDX_BUILD_DIR) / "bin"; }

std::filesystem::path libDir() { return std::filesystem::path(QDX_BUILD_DIR) / "lib"; }

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out << bytes;
}

int runCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
    if (output) output->append(buf, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qdx::test
