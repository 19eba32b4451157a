// The Word stand-in's server exports. Registration writes the stock keys for the
// class "Word.Application.16" and then what callers of Word look for: the
// version-independent "Word.Application" with its class id and "CurVer", and a
// "LocalServer32" entry naming this module, which installation checks test for
// an existing file (the "/AUTOMATION" switch follows the path, as usual).
#include "platform/com/server/class_factory.h"
#include "platform/registry/registry.h"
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
    const std::u16string clsid = guidToString(CLSID_WordApplication);
    RegKey prog = RegKey::createOrThrow(HKEY_CLASSES_ROOT, kProgId);
    prog.writeString(u"", u"Word stand-in application");
    RegKey::createOrThrow(prog.handle(), u"CLSID").writeString(u"", clsid);
    RegKey::createOrThrow(prog.handle(), u"CurVer").writeString(u"", kVersionedProgId);
    RegKey cls = RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid);
    RegKey::createOrThrow(cls.handle(), u"VersionIndependentProgID").writeString(u"", kProgId);
    RegKey::createOrThrow(cls.handle(), u"LocalServer32")
        .writeString(u"", utf8ToUtf16(module().path()) + u" /AUTOMATION");
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

void removeVersionKeys() {
  RegKey classes;
  if (classes.open(HKEY_CLASSES_ROOT, u"", KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
  RegKey prog;
  // Only while it still names this class, so another Word's registration stays.
  if (prog.open(HKEY_CLASSES_ROOT, std::u16string(kProgId) + u"\\CLSID") == ERROR_SUCCESS &&
      prog.readString(u"") == guidToString(CLSID_WordApplication)) {
    prog.close();
    classes.deleteTree(kProgId);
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
  removeVersionKeys();
  return module().unregisterServer();
}

}  // namespace qdx::word::server

using qdx::word::server::module;

QDX_DEFINE_SERVER_EXPORTS_WITH(module, qdx::word::server::registerLibrary(),
                               qdx::word::server::unregisterLibrary());
