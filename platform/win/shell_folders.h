// The shell's special folders, placed by the root rule (platform/base/root.h):
// UserAppData is the XDG data folder, CommonAppData the machine-wide state folder,
// PersonalData the documents folder. Any thread.
#pragma once

#include <filesystem>

#include "platform/base/root.h"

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

}  // namespace qdx
