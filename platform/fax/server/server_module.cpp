// The fax stand-ins' server exports. Registration writes the stock keys of the three
// classes and then what the fax programs' installations leave behind and their
// clients test for: WinFax's version-independent "WinFax.SDKSend" with a
// "LocalServer32" naming this module, a configured WinFax modem, and the fax
// service's installed, device and user settings with its cover-page folders, so that
// both fax providers report installed and configured.
#include "platform/com/server/class_factory.h"
#include "platform/fax/fax_folders.h"
#include "platform/fax/server/fax_standin.h"
#include "platform/registry/registry.h"
#include "platform/win/shell_folders.h"

namespace qdx::fax::standin {
namespace {

constexpr char16_t kSdkSendProgId[] = u"WinFax.SDKSend";
constexpr char16_t kSdkSendVersionedProgId[] = u"WinFax.SDKSend8.0";
constexpr char16_t kModemKey[] = u"SOFTWARE\\Delrina\\CommSuite\\7.0\\WFXIFModems\\Fax Spool";
constexpr char16_t kDelrinaKey[] = u"SOFTWARE\\Delrina";
constexpr char16_t kFaxKey[] = u"Software\\Microsoft\\Fax";

com::ServerModule& module() {
  static com::ServerModule instance(
      faxStandInLibrary(), {{CLSID_SdkSend, kSdkSendVersionedProgId, u"WinFax send stand-in",
                             &com::createObject<SdkSend>},
                            {CLSID_CoverPageDatabase, u"WinFax.CoverPages",
                             u"WinFax cover-page stand-in", &com::createObject<CoverPageDatabase>},
                            {CLSID_FaxServer, u"FaxServer.FaxServer", u"Fax service stand-in",
                             &com::createObject<FaxServer>}});
  return instance;
}

std::u16string pathText(const std::filesystem::path& path) {
  return utf8ToUtf16(path.string());
}

HRESULT registerSettings() {
  try {
    com::registerVersionIndependentProgId(CLSID_SdkSend, kSdkSendProgId, kSdkSendVersionedProgId,
                                          u"WinFax send stand-in");
    RegKey cls = RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"CLSID\\" + guidToString(CLSID_SdkSend));
    RegKey::createOrThrow(cls.handle(), u"LocalServer32")
        .writeString(u"", utf8ToUtf16(module().path()));
    RegKey::createOrThrow(HKEY_LOCAL_MACHINE, kModemKey).writeDword(u"WFXIFWinFaxConfigured", 1);
    winFaxCoverPageDir(CreateFolder::IfMissing);

    RegKey::createOrThrow(HKEY_LOCAL_MACHINE, std::u16string(kFaxKey) + u"\\Setup")
        .writeDword(u"Installed", 1);
    RegKey::createOrThrow(HKEY_LOCAL_MACHINE, kFaxKey).writeDword(u"CfgWzdrDevice", 1);
    RegKey userSetup =
        RegKey::createOrThrow(HKEY_CURRENT_USER, std::u16string(kFaxKey) + u"\\Setup");
    userSetup.writeDword(u"CfgWzdrUserInfo", 1);
    userSetup.writeString(u"CoverPageDir", kFaxServicePersonalCoverPageDir);
    RegKey::createOrThrow(HKEY_LOCAL_MACHINE, std::u16string(kFaxKey) + u"\\Setup")
        .writeString(u"ServerCoverPageDir",
                     pathText(faxServiceCoverPageDir(CreateFolder::IfMissing)));
    registerShellFolder(HKEY_LOCAL_MACHINE, u"Common AppData",
                        shellFolderPath(ShellFolder::CommonAppData, CreateFolder::IfMissing));
    registerShellFolder(HKEY_CURRENT_USER, u"Personal",
                        shellFolderPath(ShellFolder::PersonalData, CreateFolder::IfMissing));
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

void removeSettings() {
  com::unregisterProgId(CLSID_SdkSend, kSdkSendProgId);
  for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    RegKey software;
    if (software.open(hive, u"", KEY_ALL_ACCESS) != ERROR_SUCCESS) continue;
    software.deleteTree(kDelrinaKey);
    software.deleteTree(kFaxKey);
  }
}

}  // namespace

// The module's classes, then the settings of the programs it stands in for.
HRESULT registerLibrary() {
  const HRESULT hr = module().registerServer();
  if (FAILED(hr)) return hr;
  return registerSettings();
}

HRESULT unregisterLibrary() {
  removeSettings();
  return module().unregisterServer();
}

}  // namespace qdx::fax::standin

using qdx::fax::standin::module;

QDX_DEFINE_SERVER_EXPORTS_WITH(module, qdx::fax::standin::registerLibrary(),
                               qdx::fax::standin::unregisterLibrary());
