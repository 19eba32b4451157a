// Where the fax plug-ins meet the desktop: starting a fax program and the parent of
// their dialogs.
//
// Starts a fax program (an editor, a console) detached from the caller, with its
// arguments passed as they are: no shell reads them, so a file name with blanks or
// shell characters stays one argument. GUI or any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

class QWidget;

namespace qdx::fax {

// False when the program could not be started; *errorText then says why.
bool StartFaxProgram(const std::u16string& program, const std::vector<std::u16string>& arguments,
                     std::u16string* errorText);

// The parent of the providers' dialogs: the library's owner window (the web
// client's, as these libraries always are) when it is a Qt window, else none.
QWidget* FaxDialogParent(LONG ownerWnd);

}  // namespace qdx::fax
