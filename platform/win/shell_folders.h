// The shell's special folders, placed by the root rule (platform/base/root.h):
// UserAppData is the XDG data folder, CommonAppData the machine-wide state folder,
// PersonalData the documents folder. The registry's "Shell Folders" key names
// them for programs that look there. Any thread.
#pragma once

#include <filesystem>

#include "platform/base/root.h"
#include "platform/registry/registry.h"

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

namespace qdx {

enum class ShellFolder { CommonAppData, UserAppData, PersonalData };

// The folder; IfMissing makes it (owner-only) when missing. Empty when that fails.
std::filesystem::path shellFolderPath(ShellFolder folder, CreateFolder create = CreateFolder::No);
// The same by CSIDL (CSIDL_FLAG_CREATE asks to create); empty for other CSIDLs.
std::filesystem::path specialFolderPath(int csidl, CreateFolder create = CreateFolder::No);

inline constexpr char16_t kShellFoldersKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Writes a folder's path as the value name of root's "Shell Folders" key, only
// where nothing else set it. Throws when the registry refuses.
void registerShellFolder(HKEY root, const char16_t* name, const std::filesystem::path& path);

}  // namespace qdx
