#include "platform/base/root.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace qdx {
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

fs::path homeDir() {
  const std::string home = env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// XDG says a relative value is invalid and must be ignored.
fs::path xdgDir(const char* variable, const fs::path& fallback) {
  const fs::path value = env(variable);
  return value.is_absolute() ? value : fallback;
}

// XDG_DOCUMENTS_DIR lives in user-dirs.dirs as XDG_DOCUMENTS_DIR="$HOME/Documents"; only
// "$HOME/..." and absolute paths are valid there.
fs::path documentsDir() {
  const fs::path file = xdgDir("XDG_CONFIG_HOME", homeDir() / ".config") / "user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const std::size_t end = line.find('"', key.size());
    if (end == std::string::npos) break;
    std::string value = line.substr(key.size(), end - key.size());
    if (value.rfind("$HOME", 0) == 0) return homeDir().string() + value.substr(5);
    if (fs::path(value).is_absolute()) return value;
    break;
  }
  return homeDir() / "Documents";
}

fs::path defaultDir(PlatformDir which) {
  switch (which) {
    case PlatformDir::Data:
      return xdgDir("XDG_DATA_HOME", homeDir() / ".local" / "share");
    case PlatformDir::Config:
      return xdgDir("XDG_CONFIG_HOME", homeDir() / ".config");
    case PlatformDir::Cache:
      return xdgDir("XDG_CACHE_HOME", homeDir() / ".cache");
    case PlatformDir::Runtime:
      return xdgDir("XDG_RUNTIME_DIR", defaultDir(PlatformDir::Cache) / "qdx-runtime");
    case PlatformDir::Machine:
      return "/var/lib";
    case PlatformDir::Documents:
      return documentsDir();
    case PlatformDir::Temp:
      return xdgDir("TMPDIR", "/tmp");
  }
  return {};
}

const char* rootSubfolder(PlatformDir which) {
  switch (which) {
    case PlatformDir::Data:
      return "data";
    case PlatformDir::Config:
      return "config";
    case PlatformDir::Cache:
      return "cache";
    case PlatformDir::Runtime:
      return "runtime";
    case PlatformDir::Machine:
      return "machine";
    case PlatformDir::Documents:
      return "documents";
    case PlatformDir::Temp:
      return "temp";
  }
  return "";
}

}  // namespace

void createPrivateDirectories(const fs::path& path) {
  fs::path current;
  for (const fs::path& part : path.lexically_normal()) {
    current /= part;
    if (part.empty() || part == current.root_path()) continue;
    if (::mkdir(current.c_str(), 0700) == 0) continue;
    const int error = errno;
    if (error == EEXIST && fs::is_directory(current)) continue;
    throw fs::filesystem_error("cannot create folder", current,
                               std::error_code(error, std::generic_category()));
  }
}

fs::path platformDir(PlatformDir which, CreateFolder create) {
  const fs::path root = env("QDX_ROOT");
  const fs::path dir = root.empty() ? defaultDir(which) : fs::absolute(root) / rootSubfolder(which);
  if (create == CreateFolder::IfMissing) createPrivateDirectories(dir);
  return dir;
}

fs::path platformPath(PlatformDir which, std::string_view sub, CreateFolder create) {
  fs::path dir = platformDir(which) / "qdx";
  if (!sub.empty()) dir /= sub;
  if (create == CreateFolder::IfMissing) createPrivateDirectories(dir);
  return dir;
}

}  // namespace qdx
