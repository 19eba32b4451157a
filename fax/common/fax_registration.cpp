#include "fax/common/fax_registration.h"

#include "platform/base/unicode.h"
#include "platform/registry/registry.h"

namespace qdx::fax {
namespace {

std::u16string providerKey(const CLSID& clsid) {
  return std::u16string(kFaxProvidersKey) + u"\\" + guidToString(clsid);
}

}  // namespace

HRESULT RegisterFaxProvider(const com::ServerModule& module, const CLSID& clsid,
                            std::u16string_view description) {
  const HRESULT hr = module.registerServer();
  if (hr != S_OK) return hr;
  try {
    RegKey key = RegKey::createOrThrow(HKEY_LOCAL_MACHINE, providerKey(clsid));
    key.writeString(u"", description);
    if (!module.path().empty()) key.writeString(u"InprocServer32", utf8ToUtf16(module.path()));
  } catch (const std::exception&) {
    // The result stays the classes' registration's, by which callers judge the library;
    // without the announcement the provider is only not offered.
  }
  return hr;
}

HRESULT UnregisterFaxProvider(const com::ServerModule& module, const CLSID& clsid) {
  RegKey providers;
  if (providers.open(HKEY_LOCAL_MACHINE, kFaxProvidersKey, KEY_ALL_ACCESS) == ERROR_SUCCESS)
    providers.deleteTree(guidToString(clsid));
  return module.unregisterServer();
}

}  // namespace qdx::fax
