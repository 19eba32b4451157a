#include "ui/framework/forms_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVariant>
#include <algorithm>

#include "platform/win/message_box.h"
#include "shared/translator.h"

namespace qdx {

namespace {

void setIfPresent(QWidget* control, const char* name, bool value) {
  if (control->metaObject()->indexOfProperty(name) >= 0) control->setProperty(name, value);
}

// The edit area's colour: the button face (grey) or the window colour.
void setBaseColor(QWidget* control, bool buttonFace) {
  QPalette colors = control->palette();
  const QPalette standard = QApplication::palette(control);
  colors.setColor(QPalette::Base, standard.color(buttonFace ? QPalette::Button : QPalette::Base));
  control->setPalette(colors);
}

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

void DisableControlEditing(QWidget* control) {
  if (!control) return;
  setBaseColor(control, true);
  setIfPresent(control, "readOnly", false);
  setIfPresent(control, "enabled", false);
}

void DisableControlsEditing(std::initializer_list<QWidget*> controls) {
  for (QWidget* control : controls) DisableControlEditing(control);
}

void EnableControlEditing(QWidget* control, EditMode mode, ReadOnlyLook look) {
  if (!control) return;
  const bool readOnly = mode == EditMode::ReadOnly;
  setIfPresent(control, "enabled", true);
  setIfPresent(control, "readOnly", readOnly);
  const bool keepsColor = qobject_cast<QCheckBox*>(control) || qobject_cast<QGroupBox*>(control) ||
                          qobject_cast<QLabel*>(control) || qobject_cast<QRadioButton*>(control);
  if (!keepsColor) setBaseColor(control, readOnly && look == ReadOnlyLook::Grayed);
}

void EnableControlsEditing(std::initializer_list<QWidget*> controls, EditMode mode,
                           ReadOnlyLook look) {
  for (QWidget* control : controls) EnableControlEditing(control, mode, look);
}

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
