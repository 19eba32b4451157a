#include "host/client/gui_addressbook.h"

#include "host/client/host_command.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "ui/framework/mapi_address_book.h"
#include "ui/framework/owner_window.h"

namespace qdx::host {

int RunGuiAddressBook(int mode, std::ostream& out, std::array<TWideStringList, 3> prefilled) {
  ComApartment apartment;
  TMAPIAddressBook book(LibraryOwnerWnd());
  book.Connect();
  if (!book.Connected()) return 2;
  auto& [to, cc, bcc] = prefilled;
  bool canceled = false;
  if (!book.ShowAddressBook(to, cc, bcc, mode, canceled)) {
    out << (canceled ? "Cancelled.\n" : "The address book failed.\n");
    return canceled ? kExitCanceled : 2;
  }
  // The lists by the titles the mode gives their wells.
  const char* toTitle = mode == TMAPIAddressBook::kModeFrom      ? "From"
                        : mode == TMAPIAddressBook::kModeReplyTo ? "Reply To"
                                                                 : "To";
  const std::pair<const char*, const TWideStringList*> lists[] = {
      {toTitle, &to}, {"CC", &cc}, {"BCC", &bcc}};
  for (const auto& [title, list] : lists)
    for (const WideString& line : *list) out << title << ": " << utf16ToUtf8(line) << "\n";
  return 0;
}

}  // namespace qdx::host
