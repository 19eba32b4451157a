// qdxhost gui addressbook [--mode 4|5|6]: the address book as the mail-merge dialogs
// show it, with the lines chosen printed.
#include <iostream>
#include <span>
#include <string>

#include "host/client/gui_addressbook.h"
#include "host/client/gui_session.h"
#include "host/client/host_command.h"
#include "ui/framework/mapi_address_book.h"

namespace qdx::host {
namespace {

constexpr CommandOption kOptions[] = {
    {"--mode", "4|5|6", "the fields offered: 4 From, 5 CC and BCC (default), 6 Reply To"},
};

int addressBook(GuiSession&, std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, kOptions);
  if (!parsed.operands().empty())
    throw UsageError{"unknown argument '" + parsed.operands().front() + "'"};
  int mode = TMAPIAddressBook::kModeCopies;
  if (parsed.has("--mode")) {
    const std::string value = parsed.value("--mode");
    if (value != "4" && value != "5" && value != "6")
      throw UsageError{"--mode takes 4 (From), 5 (CC and BCC) or 6 (Reply To)"};
    mode = std::stoi(value);
  }
  const int result = RunGuiAddressBook(mode, std::cout);
  std::cout.flush();
  return result;
}

}  // namespace
}  // namespace qdx::host

QDX_GUI_COMMAND(addressbook, "addressbook", "[--mode 4|5|6]",
                "the mail client's address book, as the e-mail page's buttons open it",
                qdx::host::kOptions, qdx::host::addressBook)
