// Registering a server library, as regsvr32 does: load it and call its
// DllRegisterServer or DllUnregisterServer. The library stays loaded for the life of
// the process, since objects it made may still be referenced. Call on a thread with
// COM initialised.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/status.h"

namespace qdx {

struct ServerRegistration {
  enum class Outcome { Done, NotLoaded, NoEntryPoint, EntryFailed };
  Outcome outcome = Outcome::Done;
  const char* entry = "";  // "DllRegisterServer" or "DllUnregisterServer"
  HRESULT hr = S_OK;       // the entry point's answer
  std::string loadError;   // why the library did not load
};

ServerRegistration registerServerLibrary(const std::filesystem::path& library, bool unregister);

}  // namespace qdx
