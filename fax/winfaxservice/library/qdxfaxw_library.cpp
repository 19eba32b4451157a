// QDXFaxW: the fax service's fax-provider plug-in as an in-process server. It owns
// the fax-provider type library; registering it also announces the provider as an
// installed fax provider.
#include "fax/common/fax_registration.h"
#include "fax/winfaxservice/fax_service_provider.h"
#include "shared/translator.h"

namespace qdx::fax {
namespace {

com::ServerModule& serverModule() {
  static com::ServerModule module = [] {
    // Loads the translator's dictionary ahead of the first message.
    Translate("");
    return com::ServerModule(faxw::typeLibrary(), {{faxw::CLSID_FaxProvider,
                                                    faxw::kFaxProviderProgId,
                                                    {},
                                                    &com::createObject<TFaxProvider>}});
  }();
  return module;
}

}  // namespace
}  // namespace qdx::fax

QDX_DEFINE_FAX_PROVIDER_EXPORTS(qdx::fax::serverModule, qdx::faxw::CLSID_FaxProvider,
                                qdx::fax::TFaxProvider::kDescription);
