// The subcommands of qdxhost. Each source file defines one command and registers
// it with QDX_HOST_COMMAND; main() looks the first argument up in the table.
// Commands return the process exit status. Start-up and the main thread only.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::host {

struct HostCommand {
  const char* name;
  const char* usage;  // one line: the arguments after the name
  int (*run)(std::span<const std::string> args);
  // A command of commands answers --help itself, with the usage of the one asked for.
  bool ownHelp = false;
};

std::vector<HostCommand>& commandTable();

struct CommandRegistrar {
  explicit CommandRegistrar(HostCommand command) { commandTable().push_back(command); }
};

// Thrown by a command for wrong arguments; main prints it with the usage.
struct UsageError {
  std::string message;
};

}  // namespace qdx::host

#define QDX_HOST_COMMAND(id, name, usage, fn)                       \
  static const ::qdx::host::CommandRegistrar qdx_host_command_##id{ \
      ::qdx::host::HostCommand{name, usage, fn}};
