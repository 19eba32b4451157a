#include "platform/base/root.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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
  const fs::path normal = path.lexically_normal();
  // Mostly the folder is there already: one look at it, not a mkdir of every component.
  struct stat st;
  if (!normal.empty() && ::stat(normal.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  fs::path current;
  for (const fs::path& part : normal) {
    current /= part;
    if (part.empty() || part == current.root_path()) continue;
    if (::mkdir(current.c_str(), 0700) == 0) continue;
    const int error = errno;
    if (error == EEXIST && fs::is_directory(current)) continue;
    throw fs::filesystem_error("cannot create folder", current,
                               std::error_code(error, std::generic_category()));
  }
}

namespace {

// The environment a folder is made from, as one text; nothing when it depends on more
// (Documents reads a file, a relative QDX_ROOT the working folder).
std::optional<std::string> sourcesOf(PlatformDir which) {
  std::string sources;
  const auto add = [&](const char* name) {
    if (const char* value = std::getenv(name)) sources += value;
    sources += '\0';
  };
  add("QDX_ROOT");
  if (!sources.starts_with('\0')) {
    if (sources.front() != '/') return std::nullopt;
    return sources;
  }
  switch (which) {
    case PlatformDir::Data:
      add("XDG_DATA_HOME");
      break;
    case PlatformDir::Config:
      add("XDG_CONFIG_HOME");
      break;
    case PlatformDir::Cache:
      add("XDG_CACHE_HOME");
      break;
    case PlatformDir::Runtime:
      add("XDG_RUNTIME_DIR");
      add("XDG_CACHE_HOME");
      break;
    case PlatformDir::Machine:
      return sources;
    case PlatformDir::Documents:
      return std::nullopt;
    case PlatformDir::Temp:
      add("TMPDIR");
      return sources;
  }
  add("HOME");
  return sources;
}

fs::path computedDir(PlatformDir which) {
  const fs::path root = env("QDX_ROOT");
  return root.empty() ? defaultDir(which) : fs::absolute(root) / rootSubfolder(which);
}

// The registry asks for its hives' folder on every call: each thread keeps its last
// answers with the environment they were made from, and makes one again when that changed.
struct Remembered {
  PlatformDir which;
  bool own;  // platformPath's (below "qdx"), not platformDir's
  std::string sub;
  std::string sources;
  fs::path dir;
};
constexpr std::size_t kRemembered = 16;

fs::path folder(PlatformDir which, bool own, std::string_view sub) {
  const auto make = [&] {
    fs::path dir = computedDir(which);
    if (own) {
      dir /= "qdx";
      if (!sub.empty()) dir /= sub;
    }
    return dir;
  };
  const std::optional<std::string> sources = sourcesOf(which);
  if (!sources) return make();
  thread_local std::vector<Remembered> remembered;
  for (const Remembered& r : remembered)
    if (r.which == which && r.own == own && r.sub == sub && r.sources == *sources) return r.dir;
  if (remembered.size() == kRemembered) remembered.erase(remembered.begin());
  remembered.push_back({which, own, std::string(sub), *sources, make()});
  return remembered.back().dir;
}

}  // namespace

fs::path platformDir(PlatformDir which, CreateFolder create) {
  fs::path dir = folder(which, false, {});
  if (create == CreateFolder::IfMissing) createPrivateDirectories(dir);
  return dir;
}

fs::path platformPath(PlatformDir which, std::string_view sub, CreateFolder create) {
  fs::path dir = folder(which, true, sub);
  if (create == CreateFolder::IfMissing) createPrivateDirectories(dir);
  return dir;
}

}  // namespace qdx
