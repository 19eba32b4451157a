// qdxhost register [--unregister]: registers (or unregisters) every server library
// of the build, the deliverables and the stand-ins for outside programs, found in
// the "lib" folder beside the program's "bin" folder, as qdxregsvr does one by one.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/client/host_command.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/runtime.h"
#include "platform/com/server_registration.h"

namespace qdx::host {
namespace {

std::filesystem::path libraryFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the program's own folder: " + error.message());
  return program.parent_path().parent_path() / "lib";
}

// Server libraries: modules of our own naming ("libqdx..." are the platform's
// shared libraries, "QdxTest..." the test suites' servers, which a user's registry
// should not list).
std::vector<std::filesystem::path> serverLibraries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".so" || name.starts_with("lib") || name.starts_with("QdxTest"))
      continue;
    found.push_back(entry.path());
  }
  if (error) throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
  std::sort(found.begin(), found.end());
  return found;
}

constexpr CommandOption kOptions[] = {
    {"--unregister", nullptr, "remove the libraries' registration instead"},
};

int registerAll(std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, kOptions);
  if (!parsed.operands().empty())
    throw UsageError{"unknown argument '" + parsed.operands().front() + "'"};
  const bool unregister = parsed.has("--unregister");
  ComApartment apartment;
  if (FAILED(apartment.result())) throw std::runtime_error("COM could not be initialised");
  const std::filesystem::path folder = libraryFolder();
  const std::vector<std::filesystem::path> libraries = serverLibraries(folder);
  if (libraries.empty()) throw std::runtime_error("no server libraries in " + folder.string());

  int failures = 0;
  for (const std::filesystem::path& library : libraries) {
    const ServerRegistration done = registerServerLibrary(library, unregister);
    switch (done.outcome) {
      case ServerRegistration::Outcome::NotLoaded:
        std::fprintf(stderr, "qdxhost register: %s failed to load: %s\n", library.c_str(),
                     done.loadError.c_str());
        ++failures;
        break;
      case ServerRegistration::Outcome::NoEntryPoint:
        break;  // not a server library
      case ServerRegistration::Outcome::EntryFailed:
        std::fprintf(stderr, "qdxhost register: %s in %s failed: 0x%08X %s\n", done.entry,
                     library.c_str(), static_cast<unsigned>(done.hr),
                     utf16ToUtf8(hresultMessage(done.hr)).c_str());
        ++failures;
        break;
      case ServerRegistration::Outcome::Done:
        std::printf("%s %s\n", unregister ? "Unregistered" : "Registered",
                    library.filename().c_str());
        break;
    }
  }
  return failures ? 1 : 0;
}

}  // namespace
}  // namespace qdx::host

QDX_HOST_COMMAND(register_servers, "register", "[--unregister]",
                 "register every server library of the build (the system's libraries and the "
                 "stand-ins for Word, Outlook and the fax services) in the user's registry",
                 qdx::host::kOptions, qdx::host::registerAll)
