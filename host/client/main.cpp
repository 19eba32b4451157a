// qdxhost: the command-line stand-in for the CRM client. It hosts the system's
// libraries and answers them from the sample database, one subcommand per capability.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "host/client/host_command.h"
#include "host/crmdb/crm_database.h"

namespace qdx::host {

std::vector<HostCommand>& commandTable() {
  static std::vector<HostCommand> table;
  return table;
}

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "usage: qdxhost COMMAND [ARGS]\n");
  for (const auto& c : commandTable()) std::fprintf(out, "  %s %s\n", c.name, c.usage);
  std::fprintf(
      out,
      "qdxhost COMMAND --help describes each command and its options.\n"
      "db init and merge work on a PostgreSQL database instead of a file when the\n"
      "environment variable %s holds its connection string\n"
      "(\"Provider=PostgreSQL;Host=...;Port=...;Database=...;User ID=...;Password=...\");\n"
      "it is read once, removed from the environment and never printed.\n",
      qdx::crmdb::kHostConnectionVariable);
}

// Runs run(args), answering a usage error with the usage of the command at fault.
int runReporting(const std::string& prefix, const char* usage,
                 int (*run)(std::span<const std::string>), std::span<const std::string> args) {
  try {
    return run(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nusage: %s %s\n(%s --help describes every option)\n",
                 prefix.c_str(), printable(e.message).c_str(), prefix.c_str(), usage,
                 prefix.c_str());
    return 2;
  } catch (const std::exception& e) {
    // A message of several lines keeps them; nothing else in it reaches the terminal raw.
    std::string text;
    std::string_view rest = e.what();
    for (;;) {
      const std::size_t at = rest.find('\n');
      text += printable(rest.substr(0, at));
      if (at == std::string_view::npos) break;
      text += '\n';
      rest.remove_prefix(at + 1);
    }
    std::fprintf(stderr, "%s: %s\n", prefix.c_str(), text.c_str());
    return 1;
  }
}

// A command of commands: its own help lists them; each has its own help.
int runSubCommand(const HostCommand& c, std::span<const std::string> args) {
  const std::string prefix = std::string("qdxhost ") + c.name;
  const bool named = !args.empty() && !args.front().starts_with("-");
  if (!named) {
    FILE* out = asksHelp(args) ? stdout : stderr;
    if (!args.empty() && !asksHelp(args))
      std::fprintf(stderr, "%s: unknown option '%s'\n", prefix.c_str(),
                   printable(args.front()).c_str());
    else if (args.empty())
      std::fprintf(stderr, "%s: missing subcommand\n", prefix.c_str());
    printCommandHelp(out, prefix, c.usage, c.summary, {});
    for (const SubCommand& sub : c.subcommands)
      std::fprintf(out, "  %s %s  %s\n", sub.name, sub.usage, sub.summary);
    return out == stdout ? 0 : 2;
  }
  for (const SubCommand& sub : c.subcommands) {
    if (args.front() != sub.name) continue;
    const std::string subPrefix = prefix + " " + sub.name;
    const auto rest = args.subspan(1);
    if (asksHelp(rest)) {
      printCommandHelp(stdout, subPrefix, sub.usage, sub.summary, sub.options);
      return 0;
    }
    return runReporting(subPrefix, sub.usage, sub.run, rest);
  }
  std::fprintf(stderr, "%s: unknown subcommand '%s'\nusage: %s %s\n", prefix.c_str(),
               printable(args.front()).c_str(), prefix.c_str(), c.usage);
  return 2;
}

}  // namespace
}  // namespace qdx::host

int main(int argc, char** argv) {
  using namespace qdx::host;
  const std::string first = argc < 2 ? std::string() : argv[1];
  if (argc < 2 || first == "--help" || first == "-h" || first == "help") {
    printUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string name = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  for (const auto& c : commandTable()) {
    if (name != c.name) continue;
    if (!c.subcommands.empty()) return runSubCommand(c, args);
    // Asked for anywhere on the line, --help answers before the command parses anything.
    if (!c.ownHelp && asksHelp(args)) {
      printCommandHelp(stdout, std::string("qdxhost ") + c.name, c.usage, c.summary, c.options);
      return 0;
    }
    return runReporting(std::string("qdxhost ") + c.name, c.usage, c.run, args);
  }
  std::fprintf(stderr, "qdxhost: unknown command '%s'\n", printable(name).c_str());
  printUsage(stderr);
  return 2;
}
