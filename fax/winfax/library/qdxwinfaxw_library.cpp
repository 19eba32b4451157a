// QDXWinFaxW: the WinFax fax-provider plug-in as an in-process server. Its class
// table holds the provider; registering it also announces it as an installed fax
// provider.
#include "fax/common/fax_registration.h"
#include "fax/winfax/winfax_provider.h"
#include "shared/translator.h"

namespace qdx::fax {
namespace {

com::ServerModule& serverModule() {
  static com::ServerModule module = [] {
    // Loads the translator's dictionary ahead of the first message.
    Translate("");
    return com::ServerModule(winfaxw::typeLibrary(), {{winfaxw::CLSID_WinFaxProvider,
                                                       winfaxw::kWinFaxProviderProgId,
                                                       {},
                                                       &com::createObject<TWinFaxProvider>}});
  }();
  return module;
}

}  // namespace
}  // namespace qdx::fax

QDX_DEFINE_FAX_PROVIDER_EXPORTS(qdx::fax::serverModule, qdx::winfaxw::CLSID_WinFaxProvider,
                                qdx::fax::TWinFaxProvider::kDescription);
