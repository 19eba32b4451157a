// Where the platform layer keeps things: every folder it resolves (registry hives,
// shell folders, temporary, spool and store folders) comes from here. By default the
// XDG base directories; with QDX_ROOT set, fixed folders under that one tree, so a test
// or a demo runs in private. Any thread; reads the environment on every call.
#pragma once

#include <filesystem>
#include <string_view>

namespace qdx {

enum class PlatformDir {
  Data,       // XDG_DATA_HOME (~/.local/share)        or $QDX_ROOT/data
  Config,     // XDG_CONFIG_HOME (~/.config)           or $QDX_ROOT/config
  Cache,      // XDG_CACHE_HOME (~/.cache)             or $QDX_ROOT/cache
  Runtime,    // XDG_RUNTIME_DIR (else Cache/qdx-runtime) or $QDX_ROOT/runtime
  Machine,    // machine-wide state, /var/lib          or $QDX_ROOT/machine
  Documents,  // XDG_DOCUMENTS_DIR (~/Documents)       or $QDX_ROOT/documents
  Temp,       // TMPDIR (/tmp)                         or $QDX_ROOT/temp
};

// Whether a folder asked for is made when missing.
enum class CreateFolder { No, IfMissing };

// The folder itself; IfMissing makes missing folders owner-only (0700).
// Throws std::filesystem::filesystem_error when that fails.
std::filesystem::path platformDir(PlatformDir which, CreateFolder create = CreateFolder::No);

// The platform layer's own folder inside one of them: platformDir(which)/"qdx"/sub.
std::filesystem::path platformPath(PlatformDir which, std::string_view sub,
                                   CreateFolder create = CreateFolder::No);

// Creates path and its missing parents, each new one owner-only (0700). Existing
// folders keep their modes. Throws std::filesystem::filesystem_error on failure.
void createPrivateDirectories(const std::filesystem::path& path);

}  // namespace qdx
