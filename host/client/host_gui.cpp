// The program's side of its window library: `qdxhost gui` is listed with the other
// commands, and the library is loaded only when a windowed command or merge --gui runs.
#include "host/client/host_gui.h"

#include "host/client/host_command.h"
#include "platform/win/library_loader.h"

namespace qdx::host {
namespace {

template <class Function>
Function guiEntry(const char* name) {
  return loadLibraryFunction<Function>(platformLibraryPath(kHostGuiLibrary), name,
                                       "host window library");
}

int gui(std::span<const std::string> args) {
  static RunGuiCommandFn entry = nullptr;  // main thread only
  if (!entry) entry = guiEntry<RunGuiCommandFn>(kRunGuiCommandEntry);
  return entry(args.data(), args.size());
}

// gui answers --help itself, with the usage of the command named.
const CommandRegistrar kGuiCommand{
    HostCommand{"gui",
                "COMMAND [--db FILE] [--screenshot FILE] [--press NAME,...] [ARGS]",
                "a library window on the sample database, as ADMIN (qdxhost gui --help lists "
                "them)",
                {},
                gui,
                {},
                true}};

}  // namespace

std::unique_ptr<MergeWindowSession> OpenMergeWindows(const std::string& screenshot,
                                                     const std::string& press) {
  static OpenMergeWindowsFn entry = nullptr;  // main thread only
  if (!entry) entry = guiEntry<OpenMergeWindowsFn>(kOpenMergeWindowsEntry);
  return std::unique_ptr<MergeWindowSession>(entry(&screenshot, &press));
}

}  // namespace qdx::host
