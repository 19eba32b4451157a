// The exports of a fax-provider plug-in: the stock server exports, with the
// plug-in announcing itself under HKEY_LOCAL_MACHINE
// "Software\Quendrel\FaxProviders\{class id}" (its description, and its module as
// "InprocServer32") once its classes are registered, and taking that key away
// before they are unregistered.
#pragma once

#include <string>

#include "platform/com/server/class_factory.h"

namespace qdx::fax {

inline constexpr char16_t kFaxProvidersKey[] = u"Software\\Quendrel\\FaxProviders";

HRESULT RegisterFaxProvider(const com::ServerModule& module, const CLSID& clsid,
                            std::u16string_view description);
HRESULT UnregisterFaxProvider(const com::ServerModule& module, const CLSID& clsid);

}  // namespace qdx::fax

#define QDX_DEFINE_FAX_PROVIDER_EXPORTS(moduleFunction, clsid, description)                  \
  QDX_DEFINE_SERVER_EXPORTS_WITH(                                                            \
      moduleFunction, ::qdx::fax::RegisterFaxProvider(moduleFunction(), clsid, description), \
      ::qdx::fax::UnregisterFaxProvider(moduleFunction(), clsid))
