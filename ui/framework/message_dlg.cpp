// The message dialogs of forms_util.h: shown through the platform's prompt hook, so
// they need no widget of the library's own.
#include <algorithm>

#include "platform/win/message_box.h"
#include "shared/translator.h"
#include "ui/framework/forms_util.h"

namespace qdx {
namespace {

struct ButtonSet {
  TMsgDlgButtons buttons;
  UINT type;
};

// The button sets the platform's box offers, in its order.
const ButtonSet kButtonSets[] = {
    {{mbOK}, MB_OK},
    {{mbOK, mbCancel}, MB_OKCANCEL},
    {{mbAbort, mbRetry, mbIgnore}, MB_ABORTRETRYIGNORE},
    {{mbYes, mbNo, mbCancel}, MB_YESNOCANCEL},
    {{mbYes, mbNo}, MB_YESNO},
    {{mbRetry, mbCancel}, MB_RETRYCANCEL},
};

int resultOf(TMsgDlgBtn button) {
  static const int results[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore};
  return results[button];
}

// Buttons, icon and default button as a box type; a set the box cannot show falls
// back to the nearest it can (OK alone, or OK and Cancel when Cancel is asked for).
UINT boxType(const TMsgDlgButtons& asked, TMsgDlgType dialogType, int defaultResult) {
  TMsgDlgButtons sorted = asked;
  const bool help = std::erase(sorted, mbHelp) > 0;
  std::sort(sorted.begin(), sorted.end());
  const ButtonSet* chosen = &kButtonSets[0];
  for (const ButtonSet& set : kButtonSets) {
    TMsgDlgButtons candidate = set.buttons;
    std::sort(candidate.begin(), candidate.end());
    if (candidate == sorted) chosen = &set;
  }
  if (chosen == &kButtonSets[0] && std::count(sorted.begin(), sorted.end(), mbCancel))
    chosen = &kButtonSets[1];
  UINT type = chosen->type;
  for (std::size_t i = 0; i < chosen->buttons.size(); ++i)
    if (resultOf(chosen->buttons[i]) == defaultResult) type |= static_cast<UINT>(i) << 8;
  static const UINT icons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION,
                               0};
  return type | icons[dialogType] | (help ? MB_HELP : 0);
}

const char* typeCaption(TMsgDlgType dialogType) {
  static const char* const captions[] = {"Warning", "Error", "Information", "Confirm", ""};
  return captions[dialogType];
}

int show(HWND owner, const std::u16string& message, const std::u16string& caption, UINT type,
         int helpContext) {
  Prompt prompt;
  prompt.helpContext = helpContext;
  prompt.kind = PromptKind::MessageBox;
  prompt.owner = owner;
  prompt.text = message;
  prompt.caption = caption;
  prompt.type = type;
  return showPrompt(prompt).result;
}

}  // namespace

int MessageDlgCentered(HWND window, bool centerOnWindow, int defaultResult, int helpContext,
                       const TMsgDlgButtons& buttons, TMsgDlgType dialogType,
                       const std::u16string& message, const std::u16string& caption) {
  // The hook centres a box on its owner; no owner means the screen.
  HWND centreOn = centerOnWindow && IsWindow(window) ? window : nullptr;
  static const UINT beeps[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION};
  if (dialogType != mtCustom) MessageBeep(beeps[dialogType]);
  return show(centreOn, message, caption, boxType(buttons, dialogType, defaultResult), helpContext);
}

int WideMessageDlg(WideStringView message, TMsgDlgType dialogType, const TMsgDlgButtons& buttons) {
  return WideMessageDlgPos(message, dialogType, buttons, 0, -1, -1);
}

int WideMessageDlgPos(WideStringView message, TMsgDlgType dialogType, const TMsgDlgButtons& buttons,
                      int helpContext, int /*x*/, int /*y*/) {
  // The hook always centres its boxes; a position is not offered.
  return show(nullptr, WideString(message), TranslateToWide(typeCaption(dialogType)),
              boxType(buttons, dialogType, -1), helpContext);
}

void ShowErrorMessage(WideStringView text) {
  MessageBeep(MB_ICONERROR);
  WideMessageDlg(text, mtError, {mbOK});
}

}  // namespace qdx
