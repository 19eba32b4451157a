// QDXMMEngineW: the merge-engine library as an in-process server. Loading it opens
// the translator's dictionary and makes its class table; the four exports answer
// from that table.
#include "engine/host/engine_attachments.h"
#include "engine/host/params.h"
#include "engine/mail_merge_engine.h"
#include "platform/com/server/class_factory.h"
#include "platform/registry/registry.h"
#include "shared/mapi_loader.h"
#include "shared/transfer.h"
#include "shared/translator.h"

namespace qdx::engine {
namespace {

com::ServerModule& serverModule() {
  static com::ServerModule module = [] {
    // Opens the translation dictionary when the library loads.
    Translate("My Debug");
    RegisterTransferClasses();
    return com::ServerModule(
        enginew::typeLibrary(),
        {
            {enginew::CLSID_MailMergeEngine,
             enginew::kMailMergeEngineProgId,
             {},
             &com::createObject<TMailMergeEngine>},
            {enginew::CLSID_Params, enginew::kParamsProgId, {}, &com::createObject<TParams>},
            {enginew::CLSID_Attachments,
             enginew::kAttachmentsProgId,
             {},
             &com::createObject<TAttachments>},
        });
  }();
  return module;
}

// Outlook lets a library use its MAPI only when the library is listed among its MAPI
// applications; unregistering leaves the entry, as other versions may share it.
HRESULT registerServer() {
  const HRESULT hr = serverModule().registerServer();
  if (FAILED(hr) || !IsOutlookInstalled() || GetOutlookMajorVersion() < 9) return hr;
  RegKey key;
  if (key.create(HKEY_LOCAL_MACHINE,
                 u"SOFTWARE\\Microsoft\\Windows Messaging Subsystem\\MSMapiApps") != ERROR_SUCCESS)
    return hr;
  try {
    key.writeString(u"QDXMMEngineW.so", u"Microsoft Outlook");
  } catch (const std::exception&) {
    // The classes are registered; a hive that refuses this one entry does not undo that.
  }
  return hr;
}

}  // namespace
}  // namespace qdx::engine

QDX_DEFINE_SERVER_EXPORTS_WITH(qdx::engine::serverModule, qdx::engine::registerServer(),
                               qdx::engine::serverModule().unregisterServer());
