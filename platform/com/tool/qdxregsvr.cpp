// qdxregsvr: registers or unregisters a COM server library, like regsvr32.
//   qdxregsvr [/u] [/s] LIBRARY.so
// Exit codes: 0 done, 1 bad arguments, 2 COM could not start, 3 the library could
// not be loaded, 4 it lacks the entry point, 5 the entry point failed.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/runtime.h"
#include "platform/com/server_registration.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "Usage: qdxregsvr [/u] [/s] LIBRARY\n"
               "  /u  unregister the library (call DllUnregisterServer)\n"
               "  /s  silent: print nothing on success\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, silent = false;
  std::string library;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "/u" || arg == "-u" || arg == "/U")
      unregister = true;
    else if (arg == "/s" || arg == "-s" || arg == "/S")
      silent = true;
    else if (arg == "/?" || arg == "-h" || arg == "--help") {
      usage();
      return 0;
    } else if (library.empty() && !arg.empty() && arg[0] != '-')
      library = arg;
    else {
      std::fprintf(stderr, "qdxregsvr: unexpected argument '%s'\n", argv[k]);
      usage();
      return 1;
    }
  }
  if (library.empty()) {
    usage();
    return 1;
  }
  // The library registers the path it is loaded from: make it absolute.
  char resolved[PATH_MAX];
  if (realpath(library.c_str(), resolved)) library = resolved;

  qdx::ComApartment apartment;
  if (FAILED(apartment.result())) {
    std::fprintf(stderr, "qdxregsvr: COM could not be initialised (0x%08X)\n",
                 static_cast<unsigned>(apartment.result()));
    return 2;
  }
  const qdx::ServerRegistration done = qdx::registerServerLibrary(library, unregister);
  using Outcome = qdx::ServerRegistration::Outcome;
  const char* entry = done.entry;
  switch (done.outcome) {
    case Outcome::NotLoaded:
      std::fprintf(stderr, "qdxregsvr: the module \"%s\" failed to load.\n%s\n", library.c_str(),
                   done.loadError.c_str());
      return 3;
    case Outcome::NoEntryPoint:
      std::fprintf(
          stderr, "qdxregsvr: the module \"%s\" was loaded but the entry-point %s was not found.\n",
          library.c_str(), entry);
      return 4;
    case Outcome::EntryFailed:
      std::fprintf(stderr,
                   "qdxregsvr: the module \"%s\" was loaded but the call to %s failed with error "
                   "code 0x%08X (%s).\n",
                   library.c_str(), entry, static_cast<unsigned>(done.hr),
                   qdx::utf16ToUtf8(qdx::hresultMessage(done.hr)).c_str());
      return 5;
    case Outcome::Done:
      break;
  }
  if (!silent) std::printf("%s in %s succeeded.\n", entry, library.c_str());
  return 0;
}
