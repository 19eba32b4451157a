// The subcommands of qdxhost. Each source file defines one command and registers
// it with QDX_HOST_COMMAND; main() looks the first argument up in the table.
// Each command's options are one table that its parser reads (parseArgs) and its
// --help prints, so the two never drift apart. Commands return the process exit
// status. Start-up and the main thread only.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::host {

// One option: "--to" with its value's placeholder ("file|printer|fax|email"), or a
// switch (value null), and the line --help prints for it. A placeholder of several
// words ("TYPE ENTITY-ID") takes that many arguments.
struct CommandOption {
  const char* name;
  const char* value;
  const char* help;
};

// A sub-command of a command (db init, doc new).
struct SubCommand {
  const char* name;
  const char* usage;    // the arguments after the name, on one line
  const char* summary;  // what it does, on one line
  std::span<const CommandOption> options;
  int (*run)(std::span<const std::string> args);
};

struct HostCommand {
  const char* name;
  const char* usage;    // the arguments after the name, on one line
  const char* summary;  // what it does, on one line
  std::span<const CommandOption> options;
  int (*run)(std::span<const std::string> args);
  // A command of commands: the first argument names one, which has its own help.
  std::span<const SubCommand> subcommands = {};
  // A command that answers --help itself (gui, whose commands are its own table).
  bool ownHelp = false;
};

std::vector<HostCommand>& commandTable();

struct CommandRegistrar {
  explicit CommandRegistrar(HostCommand command) { commandTable().push_back(command); }
};

// Exit statuses every command shares (the table of docs/qdxhost.md). A window the user
// cancelled did not do the command's work: a script reads it as a failure.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitCanceled = kExitFailed;

// Thrown by a command for wrong arguments; main prints it with the usage.
struct UsageError {
  std::string message;
};

// A command's arguments read against its option table: options by name, in order,
// and the operands (arguments that are not options) in order. An argument is an
// option when it starts with "--".
class ParsedArgs {
 public:
  bool has(std::string_view name) const;
  // The last value given for name, or fallback.
  std::string value(std::string_view name, std::string fallback = {}) const;
  // The last values given for an option of several (empty when not given).
  std::vector<std::string> values(std::string_view name) const;
  const std::vector<std::string>& operands() const { return m_operands; }

 private:
  friend ParsedArgs parseArgs(std::span<const std::string>, std::span<const CommandOption>);
  std::vector<std::pair<std::string, std::vector<std::string>>> m_options;
  std::vector<std::string> m_operands;
};

// Throws UsageError naming the option at fault: one the table lacks, or one given
// without its value.
ParsedArgs parseArgs(std::span<const std::string> args, std::span<const CommandOption> options);

// "usage: PREFIX USAGE", the summary, then a line per option.
void printCommandHelp(FILE* out, const std::string& prefix, const char* usage, const char* summary,
                      std::span<const CommandOption> options);

// A name or message as UTF-8 for one of the host's lines, its control characters
// escaped ("\x0D") and the characters that reorder or hide text too ("\u202E"): a
// contact named with a line break cannot start a line of its own, nor one named with
// a directional override make the line read otherwise.
std::string printable(std::u16string_view text);
std::string printable(std::string_view utf8);

// Whether the arguments ask for help: "--help", or its short form "-h", anywhere.
bool asksHelp(std::span<const std::string> args);

}  // namespace qdx::host

#define QDX_HOST_COMMAND(id, name, usage, summary, options, fn)     \
  static const ::qdx::host::CommandRegistrar qdx_host_command_##id{ \
      ::qdx::host::HostCommand{name, usage, summary, options, fn}};
#define QDX_HOST_COMMANDS(id, name, usage, summary, subcommands)    \
  static const ::qdx::host::CommandRegistrar qdx_host_command_##id{ \
      ::qdx::host::HostCommand{name, usage, summary, {}, nullptr, subcommands}};
