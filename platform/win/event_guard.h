// The application's guard around every event of the GUI thread, as an application
// object guards its windows: an exception that escapes an event handler (a slot run by
// a click, a timer, a paint, a show) never leaves Qt's event loop; its message is shown
// in an error box and the event counts as handled. Where the exception was raised, the
// raising library's exception hook has already reported it.
// The host owns the QApplication, so the guard wraps Qt's delivery from outside it (Qt's
// notify callback). Qt runs every registered callback for each event, so the guard lives
// here, once per process, and installs are counted. GUI thread.
#pragma once

namespace qdx {

void InstallEventGuard();
void RemoveEventGuard();
bool EventGuardInstalled();

}  // namespace qdx
