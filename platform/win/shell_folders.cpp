#include "platform/win/shell_folders.h"

#include "platform/base/root.h"
#include "platform/base/unicode.h"

namespace qdx {

std::filesystem::path shellFolderPath(ShellFolder folder, CreateFolder create) {
  PlatformDir dir = PlatformDir::Data;
  switch (folder) {
    case ShellFolder::CommonAppData:
      dir = PlatformDir::Machine;
      break;
    case ShellFolder::UserAppData:
      dir = PlatformDir::Data;
      break;
    case ShellFolder::PersonalData:
      dir = PlatformDir::Documents;
      break;
  }
  try {
    return platformDir(dir, create);
  } catch (const std::filesystem::filesystem_error&) {
    return {};  // the shell's answer for a folder it cannot make
  }
}

std::filesystem::path specialFolderPath(int csidl, CreateFolder create) {
  if (csidl & CSIDL_FLAG_CREATE) create = CreateFolder::IfMissing;
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_PERSONAL:
      return shellFolderPath(ShellFolder::PersonalData, create);
    case CSIDL_APPDATA:
      return shellFolderPath(ShellFolder::UserAppData, create);
    case CSIDL_COMMON_APPDATA:
      return shellFolderPath(ShellFolder::CommonAppData, create);
    default:
      return {};
  }
}

void registerShellFolder(HKEY root, const char16_t* name, const std::filesystem::path& path) {
  RegKey key = RegKey::createOrThrow(root, kShellFoldersKey);
  if (!key.valueExists(name)) key.writeString(name, utf8ToUtf16(path.string()));
}

}  // namespace qdx
