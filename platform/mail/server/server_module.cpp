// The mail stand-ins' server exports (Outlook, CDO and the CRM mail client). Registration writes
// the stock keys of each class, then what callers of Outlook look for: the version-independent
// "Outlook.Application" with its class id and "CurVer", a "LocalServer32" entry
// naming this module (installation checks test it for an existing file), and this
// module as the MAPI provider of the mail client "Microsoft Outlook", where the
// MAPI loader finds it. The module also exports the provider's entry points.
#include "platform/com/memory_stream.h"
#include "platform/com/server/class_factory.h"
#include "platform/mail/body/compressed_rtf.h"
#include "platform/mail/mapi.h"
#include "platform/mail/server/mail_client.h"
#include "platform/mail/server/objects.h"
#include "platform/registry/registry.h"

namespace qdx::mail::server {
namespace {

constexpr const char16_t* kOutlookProgId = u"Outlook.Application";
constexpr const char16_t* kOutlookVersionedProgId = u"Outlook.Application.16";
constexpr const char16_t* kProviderKey = u"SOFTWARE\\Clients\\Mail\\Microsoft Outlook";

com::ServerModule& outlookModule() {
  static com::ServerModule instance(
      outlookTypeLibrary(), {{CLSID_OutlookApplication, kOutlookVersionedProgId,
                              u"Outlook stand-in application", &com::createObject<OlApplication>}});
  return instance;
}

com::ServerModule& cdoModule() {
  static com::ServerModule instance(cdoTypeLibrary(),
                                    {{CLSID_CdoSession, u"MAPI.Session", u"CDO stand-in session",
                                      &com::createObject<CdoSession>}});
  return instance;
}

com::ServerModule& mailClientModule() {
  static com::ServerModule instance(
      mailClientTypeLibrary(),
      {{CLSID_CoMailConnection, u"QDMailClient.MailConnection", u"CRM mail client connection",
        &com::createObject<MailConnection>}});
  return instance;
}

HRESULT registerOutlookKeys() {
  try {
    com::registerVersionIndependentProgId(CLSID_OutlookApplication, kOutlookProgId,
                                          kOutlookVersionedProgId, u"Outlook stand-in application");
    RegKey cls = RegKey::createOrThrow(HKEY_CLASSES_ROOT,
                                       u"CLSID\\" + guidToString(CLSID_OutlookApplication));
    RegKey::createOrThrow(cls.handle(), u"VersionIndependentProgID")
        .writeString(u"", kOutlookProgId);
    const std::u16string path = utf8ToUtf16(outlookModule().path());
    RegKey::createOrThrow(cls.handle(), u"LocalServer32").writeString(u"", path + u" /AUTOMATION");
    RegKey::createOrThrow(HKEY_LOCAL_MACHINE, kProviderKey).writeString(u"DllPathEx", path);
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

// The provider entry goes with the ProgID, while it still names this class.
void removeOutlookKeys() {
  if (!com::unregisterProgId(CLSID_OutlookApplication, kOutlookProgId)) return;
  RegKey provider;
  if (provider.open(HKEY_LOCAL_MACHINE, kProviderKey, KEY_ALL_ACCESS) == ERROR_SUCCESS)
    provider.deleteValue(u"DllPathEx");
}

// The three libraries' classes answered as one module.
const com::ServerModuleGroup& modules() {
  static const com::ServerModuleGroup group({&outlookModule(), &cdoModule(), &mailClientModule()});
  return group;
}

// The modules' classes, then the keys of the program Outlook's callers look for.
HRESULT registerLibrary() {
  const HRESULT hr = modules().registerServer();
  if (FAILED(hr)) return hr;
  return registerOutlookKeys();
}

HRESULT unregisterLibrary() {
  removeOutlookKeys();
  return modules().unregisterServer();
}

}  // namespace
}  // namespace qdx::mail::server

using qdx::mail::server::modules;

QDX_DEFINE_SERVER_EXPORTS_WITH(modules, qdx::mail::server::registerLibrary(),
                               qdx::mail::server::unregisterLibrary());

// MAPI needs no set-up here: the store is opened by the objects that use it.
extern "C" __attribute__((visibility("default"))) HRESULT MAPIInitialize(void*) {
  return S_OK;
}
extern "C" __attribute__((visibility("default"))) void MAPIUninitialize() {}

// Reading only: the uncompressed RTF of a compressed-RTF stream, as a new stream.
extern "C" __attribute__((visibility("default"))) HRESULT WrapCompressedRTFStream(
    IStream* compressed, ULONG flags, IStream** uncompressed) {
  if (!compressed || !uncompressed) return qdx::mail::MAPI_E_INVALID_PARAMETER;
  *uncompressed = nullptr;
  if (flags & qdx::mail::MAPI_MODIFY) return qdx::mail::MAPI_E_NO_SUPPORT;
  try {
    const std::vector<BYTE> bytes = qdx::readAllBytes(compressed);
    const std::string rtf = qdx::decompressRtf(bytes);
    *uncompressed = qdx::createMemoryStream(std::vector<BYTE>(rtf.begin(), rtf.end())).detach();
    return S_OK;
  } catch (const qdx::CompressedRtfError&) {
    return qdx::mail::MAPI_E_CORRUPT_DATA;
  } catch (const std::exception&) {
    return qdx::mail::MAPI_E_NOT_ENOUGH_MEMORY;
  }
}
