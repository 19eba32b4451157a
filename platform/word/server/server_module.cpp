// The Word stand-in's server exports. Registration writes the stock keys for the
// class "Word.Application.16" and then what callers of Word look for: the
// version-independent "Word.Application" with its class id and "CurVer", and a
// "LocalServer32" entry naming this module, which installation checks test for
// an existing file (the "/AUTOMATION" switch follows the path, as usual), the
// user's application-data shell folder and Word's global template in it.
#include "platform/com/server/class_factory.h"
#include "platform/registry/registry.h"
#include "platform/win/shell_folders.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {
namespace {

constexpr const char16_t* kProgId = u"Word.Application";
constexpr const char16_t* kVersionedProgId = u"Word.Application.16";

com::ServerModule& module() {
  static com::ServerModule instance(
      wordTypeLibrary(), {{CLSID_WordApplication, kVersionedProgId, u"Word stand-in application",
                           &com::createObject<WdApplication>}});
  return instance;
}

HRESULT registerVersionKeys() {
  try {
    com::registerVersionIndependentProgId(CLSID_WordApplication, kProgId, kVersionedProgId,
                                          u"Word stand-in application");
    RegKey cls =
        RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"CLSID\\" + guidToString(CLSID_WordApplication));
    RegKey::createOrThrow(cls.handle(), u"VersionIndependentProgID").writeString(u"", kProgId);
    RegKey::createOrThrow(cls.handle(), u"LocalServer32")
        .writeString(u"", utf8ToUtf16(module().path()) + u" /AUTOMATION");
    registerShellFolder(HKEY_CURRENT_USER, u"AppData",
                        shellFolderPath(ShellFolder::UserAppData, CreateFolder::IfMissing));
    ensureNormalTemplate();
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

}  // namespace

// The module's classes, then the settings of the programs it stands in for.
HRESULT registerLibrary() {
  const HRESULT hr = module().registerServer();
  if (FAILED(hr)) return hr;
  return registerVersionKeys();
}

HRESULT unregisterLibrary() {
  com::unregisterProgId(CLSID_WordApplication, kProgId);
  return module().unregisterServer();
}

}  // namespace qdx::word::server

using qdx::word::server::module;

QDX_DEFINE_SERVER_EXPORTS_WITH(module, qdx::word::server::registerLibrary(),
                               qdx::word::server::unregisterLibrary());
