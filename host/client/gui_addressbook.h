// qdxhost gui addressbook: the MAPI address book as the mail-merge dialogs show it,
// its chosen lines printed. Needs a QApplication on the calling thread for the
// dialog itself; without one the prompt hook's scripted answers stand in.
#pragma once

#include <array>
#include <ostream>

#include "shared/wide_string_util.h"

namespace qdx::host {

// Shows the address book in mode 4 ("From"), 5 ("CC", "BCC") or 6 ("Reply To") with
// the To, CC and BCC lists pre-filled, and prints each chosen line after its well's
// title ("CC: Ann Lee <ann@example.com>"). 0 after OK, 1 when cancelled, 2 when the
// address book could not be opened (its own message box said why).
int RunGuiAddressBook(int mode, std::ostream& out, std::array<TWideStringList, 3> prefilled = {});

}  // namespace qdx::host
