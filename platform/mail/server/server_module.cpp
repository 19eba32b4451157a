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
    const std::u16string clsid = guidToString(CLSID_OutlookApplication);
    RegKey prog = RegKey::createOrThrow(HKEY_CLASSES_ROOT, kOutlookProgId);
    prog.writeString(u"", u"Outlook stand-in application");
    RegKey::createOrThrow(prog.handle(), u"CLSID").writeString(u"", clsid);
    RegKey::createOrThrow(prog.handle(), u"CurVer").writeString(u"", kOutlookVersionedProgId);
    RegKey cls = RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid);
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

void removeOutlookKeys() {
  RegKey classes;
  if (classes.open(HKEY_CLASSES_ROOT, u"", KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
  RegKey prog;
  // Only while they still name this class, so another Outlook's registration stays.
  if (prog.open(HKEY_CLASSES_ROOT, std::u16string(kOutlookProgId) + u"\\CLSID") == ERROR_SUCCESS &&
      prog.readString(u"") == guidToString(CLSID_OutlookApplication)) {
    prog.close();
    classes.deleteTree(kOutlookProgId);
    RegKey provider;
    if (provider.open(HKEY_LOCAL_MACHINE, kProviderKey, KEY_ALL_ACCESS) == ERROR_SUCCESS)
      provider.deleteValue(u"DllPathEx");
  }
}

}  // namespace
}  // namespace qdx::mail::server

using qdx::mail::server::cdoModule;
using qdx::mail::server::mailClientModule;
using qdx::mail::server::outlookModule;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid,
                                                                            REFIID riid,
                                                                            void** ppv) {
  const HRESULT hr = outlookModule().getClassObject(rclsid, riid, ppv);
  if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
  const HRESULT cdo = cdoModule().getClassObject(rclsid, riid, ppv);
  if (cdo != CLASS_E_CLASSNOTAVAILABLE) return cdo;
  return mailClientModule().getClassObject(rclsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return outlookModule().canUnloadNow();  // one count of live objects for the whole module
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  HRESULT hr = outlookModule().registerServer();
  if (SUCCEEDED(hr)) hr = cdoModule().registerServer();
  if (SUCCEEDED(hr)) hr = mailClientModule().registerServer();
  if (FAILED(hr)) return hr;
  return qdx::mail::server::registerOutlookKeys();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  qdx::mail::server::removeOutlookKeys();
  const HRESULT client = mailClientModule().unregisterServer();
  const HRESULT cdo = cdoModule().unregisterServer();
  const HRESULT outlook = outlookModule().unregisterServer();
  return FAILED(outlook) ? outlook : FAILED(cdo) ? cdo : client;
}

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

[[maybe_unused]] static const bool loaded =
    (outlookModule(), cdoModule(), mailClientModule(), true);
