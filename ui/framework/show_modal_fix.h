// ShowModalFix: shows a dialog modally after disabling every visible, enabled
// top-level window of the host process (the process named by "SCODEF:" on the command
// line, else this one) in the platform's window table, and enables exactly those
// again afterwards, also when the dialog raises. GUI thread only.
#pragma once

class QDialog;

namespace qdx {

// Returns the dialog's modal result (QDialog::exec). The form goes through the
// platform's prompt hook, so a test works it by a scripted answer.
int ShowModalFix(QDialog& form);

}  // namespace qdx
