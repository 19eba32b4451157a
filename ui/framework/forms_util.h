// uFormsUtil and the library's message dialogs: switching edit controls between the
// editable and the read-only look through their Qt properties ("readOnly",
// "enabled") and the palette's Base role, and message dialogs shown through the
// platform's prompt hook. GUI thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/win/window.h"

class QWidget;

namespace qdx {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// mbHelp adds a Help button that shows the box's help context and answers nothing.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbHelp };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;
// Modal results equal the platform's button ids (IDOK 1 ... IDNO 7).
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo };

void DisableControlEditing(QWidget* control);
void DisableControlsEditing(std::initializer_list<QWidget*> controls);
// Whether an enabled control takes input, and whether a read-only one shows the
// greyed background that marks it.
enum class EditMode { ReadWrite, ReadOnly };
enum class ReadOnlyLook { Plain, Grayed };
void EnableControlEditing(QWidget* control, EditMode mode, ReadOnlyLook look);
void EnableControlsEditing(std::initializer_list<QWidget*> controls, EditMode mode,
                           ReadOnlyLook look);

// A message dialog centred on window when centerOnWindow and the window exists, else
// on the screen; the button whose result is defaultResult is the default one. Beeps
// by type first.
int MessageDlgCentered(HWND window, bool centerOnWindow, int defaultResult, int helpContext,
                       const TMsgDlgButtons& buttons, TMsgDlgType dialogType,
                       const std::u16string& message, const std::u16string& caption);
// A wide message box of the type's caption ("Warning", "Error"...), centred.
int WideMessageDlg(WideStringView message, TMsgDlgType dialogType, const TMsgDlgButtons& buttons);
int WideMessageDlgPos(WideStringView message, TMsgDlgType dialogType, const TMsgDlgButtons& buttons,
                      int helpContext, int x, int y);
// An error beep, then an error box with an OK button.
void ShowErrorMessage(WideStringView text);

}  // namespace qdx
