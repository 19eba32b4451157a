// QDXMMEngineW: the merge-engine library as an in-process server. Loading it opens
// the translator's dictionary and makes its class table; the four exports answer
// from that table.
#include "engine/host/engine_attachments.h"
#include "engine/host/params.h"
#include "engine/mail_merge_engine.h"
#include "platform/com/server/class_factory.h"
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

}  // namespace
}  // namespace qdx::engine

QDX_DEFINE_SERVER_EXPORTS(qdx::engine::serverModule);
