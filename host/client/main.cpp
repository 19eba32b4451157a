// qdxhost: the command-line stand-in for the CRM client. It hosts the system's
// libraries and answers them from the sample database, one subcommand per capability.
#include <algorithm>
#include <cstdio>
#include <exception>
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
      "db init and merge work on a PostgreSQL database instead of a file when the\n"
      "environment variable %s holds its connection string\n"
      "(\"Provider=PostgreSQL;Host=...;Port=...;Database=...;User ID=...;Password=...\");\n"
      "it is read once, removed from the environment and never printed.\n",
      qdx::crmdb::kHostConnectionVariable);
}

}  // namespace
}  // namespace qdx::host

int main(int argc, char** argv) {
  using namespace qdx::host;
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help") {
    printUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string name = argv[1];
  for (const auto& c : commandTable()) {
    if (name != c.name) continue;
    std::vector<std::string> args(argv + 2, argv + argc);
    // Asked for anywhere on the line, --help answers before the command parses anything.
    if (!c.ownHelp && std::find(args.begin(), args.end(), "--help") != args.end()) {
      std::printf("usage: qdxhost %s %s\n", c.name, c.usage);
      return 0;
    }
    try {
      return c.run(args);
    } catch (const UsageError& e) {
      std::fprintf(stderr, "qdxhost %s: %s\nusage: qdxhost %s %s\n", c.name, e.message.c_str(),
                   c.name, c.usage);
      return 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qdxhost %s: %s\n", c.name, e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "qdxhost: unknown command '%s'\n", name.c_str());
  printUsage(stderr);
  return 2;
}
