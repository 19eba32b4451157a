// What every program of ours that shows windows sets before it creates its
// QApplication: Qt's runtime folder and a filter on what Qt prints. Call once, on the
// thread that will run the application, before the QApplication exists.
#pragma once

namespace qdx {

// XDG_RUNTIME_DIR, when unset, becomes the platform's runtime folder (private to the
// user, as Qt wants it); Qt's notices that a platform plugin lacks a window-manager
// feature (raise, size hints: the offscreen platform of scripted runs has none) and
// the browser engine's notices of how it started are dropped, and every other message
// reaches the handler that was there before.
void PrepareQtApplication();

}  // namespace qdx
