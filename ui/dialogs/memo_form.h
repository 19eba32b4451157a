// The body the long-text editors share: a memo with a vertical scroll bar beside OK,
// Cancel and Help buttons (BTN_OK, BTN_CANCEL, BTN_HELP). OK closes the form with
// mrOk, Cancel (and Esc in the memo) with mrCancel. GUI thread only.
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include "ui/framework/owner_window.h"

namespace qdx {

// Lays the body out in form; memoName: the memo's object name; helpCaption: the Help
// button's caption as the form shows it. Returns the memo.
QPlainTextEdit* BuildMemoForm(TQdxDialog& form, const char* memoName, const QString& helpCaption);

}  // namespace qdx
